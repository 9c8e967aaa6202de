/*
 * Turns the static catalogue tables into answers about single styles and into complete
 * StyleManifest values. A built-in style's enum value is a position in the catalogue, and the
 * small accessors read one field of that row. Manifests are layered: family_base_manifest fills
 * one from the family defaults, then builtin_style_manifest or compatibility_manifest overwrites
 * what its own row decides, so the base must come first. Both manifest lists and the document name
 * list are built on first use in function-local statics, and callers get views into them. Lookups
 * by text or family search linearly and fall back to a fixed answer.
 */
#include "arranger-core/style/assembly/builtin_style.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "arranger-core/style/assembly/detail/builtin_style_table.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

// Built-in manifests overwrite the base revision with this one, while compatibility manifests keep
// base_recipe_revision. The two kinds therefore stay distinguishable even where they share an id,
// as with "pop-ballad" and "blues-rock".
constexpr std::uint8_t builtin_recipe_revision = 4;
constexpr std::uint8_t base_recipe_revision = 3;
constexpr std::string_view chinese_locale = "zh-CN";

// Direct indexing works because the table asserts at compile time that row i holds style i. The
// range check catches values cast from a number, such as the stored "none" code 54, which is one
// past the last row.
const detail::CatalogueRow& row_of(BuiltinStyle style) {
    const auto rows = detail::catalogue_rows();
    const auto index = static_cast<std::size_t>(style);
    if (index >= rows.size()) base::invariant_failure("built-in style index is within the catalogue");
    return rows[index];
}

// Chinese when the locale's first "-" part is exactly "zh" in any ASCII case.
bool wants_chinese(std::string_view locale) {
    // Without a '-', find returns npos and substr keeps the whole text, so "zh" and "ZH-Hant"
    // match. "zh_CN" does not, since its first part is five characters long. The size test comes
    // first so that an empty locale is never indexed.
    const std::string_view first = locale.substr(0, locale.find('-'));
    return first.size() == 2 && (first[0] == 'z' || first[0] == 'Z') && (first[1] == 'h' || first[1] == 'H');
}

std::string_view choose(std::string_view english, std::string_view chinese, std::string_view locale) {
    return wants_chinese(locale) ? chinese : english;
}

// The family's row; a family without one (None) takes the rock row.
const detail::FamilyDefaultsRow& defaults_of(StyleFamily family) {
    // The span is a local, but the returned reference points into the static table and stays
    // valid. The fallback is by position, so the rock row has to remain first.
    const auto rows = detail::family_defaults_rows();
    const auto found = std::ranges::find(rows, family, &detail::FamilyDefaultsRow::family);
    return found != rows.end() ? *found : rows.front();
}

// Iterators do not convert to std::string, so the braces pick the vector's range constructor,
// which copies each view into an owned string.
std::vector<std::string> texts(std::span<const std::string_view> views) { return {views.begin(), views.end()}; }

// Kept apart from the rest of the family defaults because a compatibility style may take its sound
// from one family and its engine settings from another.
TimbreProfile timbre_of(const detail::FamilyDefaultsRow& row) {
    return TimbreProfile{
        .timbreSchema = 1,
        .drums = {.brightness = row.drums_brightness,
                  .body = row.drums_body,
                  .decay = row.drums_decay,
                  .noise = row.drums_noise},
        .drumVoice = row.drum_voice,
        .bass = {.brightness = row.bass_brightness, .sustain = row.bass_sustain},
        .bassTechnique = row.bass_technique,
    };
}

// The code is used as a position, so anything past the table, including the derive-from-id code
// 14, yields the first row instead of failing.
const detail::GenreGroupRow& group_row(std::uint8_t code) {
    const auto rows = detail::genre_group_rows();
    return code < rows.size() ? rows[code] : rows.front();
}

// Name, description and genre in English in the base fields and in Chinese under "zh-CN".
void set_texts(StyleManifest& manifest, std::string_view english_name, std::string_view chinese_name,
               std::string_view english_description, std::string_view chinese_description, std::uint8_t group_code) {
    manifest.metadata.displayName = english_name;
    manifest.metadata.description = english_description;
    manifest.metadata.genre = group_row(group_code).english;
    // For manifests from family_base_manifest the "zh-CN" entry already exists, so this edits it
    // in place and leaves its tags alone.
    StyleLocalization& chinese = manifest.metadata.localizations[std::string(chinese_locale)];
    chinese.displayName = std::string(chinese_name);
    chinese.description = std::string(chinese_description);
    chinese.genre = std::string(group_row(group_code).chinese);
}

// Starts from the family's manifest and applies the row's changes, where each "no change" value
// leaves the family setting standing. The recipe revision, tempo, meters and tags are never
// touched here, and catalogRecipe stays empty because these styles are identified by phraseRecipe.
StyleManifest compatibility_manifest(const detail::CompatibilityRow& row) {
    StyleManifest manifest = family_base_manifest(row.family);
    manifest.id = StyleId{std::string(row.id)};
    manifest.genreGroup = row.group_code;
    manifest.engine.phraseRecipe = row.phrase_recipe;
    set_texts(manifest, row.english_name, row.chinese_name, row.english_description, row.chinese_description,
              row.group_code);
    // Zero means keep the family's value. Britpop's 2 turns the rock pair {2, 4} into {2, 2},
    // while Disco Pop's 0 leaves the pop pair {2, 4}.
    if (row.second_subdivision != 0) manifest.engine.subdivisions[1] = row.second_subdivision;
    if (row.feel == detail::FeelChange::Straight) {
        manifest.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 2.0f};
    }
    if (row.feel == detail::FeelChange::Triplet) {
        manifest.engine.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 2.0f};
    }
    if (row.zero_swing) manifest.engine.swing = 0.0f;
    // Replaces the whole timbre, not single fields. Blues Rock keeps rock intensities, fills and
    // tempo but gets the blues drum voice and finger bass.
    if (row.timbre_family) manifest.timbre = timbre_of(defaults_of(*row.timbre_family));
    return manifest;
}

std::vector<StyleManifest> build_builtin_manifests() {
    std::vector<StyleManifest> manifests;
    manifests.reserve(builtin_style_count);
    for (BuiltinStyle style : all_builtin_styles()) manifests.push_back(builtin_style_manifest(style));
    return manifests;
}

std::vector<StyleManifest> build_compatibility_manifests() {
    std::vector<StyleManifest> manifests;
    for (const detail::CompatibilityRow& row : detail::compatibility_rows()) {
        manifests.push_back(compatibility_manifest(row));
    }
    return manifests;
}

// Computed at compile time, so it is ready before any dynamic initialisation runs. The cast is
// valid because the enumerators run from 0 without gaps.
constexpr auto builtin_style_list = [] {
    std::array<BuiltinStyle, builtin_style_count> styles{};
    for (std::size_t i = 0; i < styles.size(); ++i) styles[i] = static_cast<BuiltinStyle>(i);
    return styles;
}();

const std::array<std::string_view, builtin_style_count>& document_name_list() {
    static const auto names = [] {
        std::array<std::string_view, builtin_style_count> list{};
        for (BuiltinStyle style : builtin_style_list) {
            list[static_cast<std::size_t>(style)] = row_of(style).document_name;
        }
        return list;
    }();
    return names;
}

}  // namespace

std::span<const BuiltinStyle> all_builtin_styles() { return builtin_style_list; }

std::string_view builtin_style_id(BuiltinStyle style) { return row_of(style).registry_id; }

std::string_view builtin_style_document_name(BuiltinStyle style) { return row_of(style).document_name; }

// Matches the document name and not the registry id: "classic_rock" gives ClassicRock, while
// "rock" gives nothing.
std::optional<BuiltinStyle> builtin_style_from_id(std::string_view name) {
    const auto rows = detail::catalogue_rows();
    const auto found = std::ranges::find(rows, name, &detail::CatalogueRow::document_name);
    if (found == rows.end()) return std::nullopt;
    return found->style;
}

std::span<const std::string_view> builtin_style_document_names() { return document_name_list(); }

StyleFamily builtin_style_family(BuiltinStyle style) { return row_of(style).family; }

GenreGroup builtin_style_genre_group(BuiltinStyle style) { return row_of(style).group; }

rhythm::GrooveKind builtin_style_groove(BuiltinStyle style) { return row_of(style).groove; }

std::string_view builtin_style_display_name(BuiltinStyle style, std::string_view locale) {
    const auto& row = row_of(style);
    return choose(row.english_name, row.chinese_name, locale);
}

std::string_view builtin_style_description(BuiltinStyle style, std::string_view locale) {
    const auto& row = row_of(style);
    return choose(row.english_description, row.chinese_description, locale);
}

std::string_view genre_group_display_name(std::uint8_t code, std::string_view locale) {
    const auto& row = group_row(code);
    return choose(row.english, row.chinese, locale);
}

StyleFamily genre_family_from_text(std::string_view text) {
    struct FamilyName {
        StyleFamily family;
        std::string_view name;
    };
    static constexpr FamilyName names[] = {
        {StyleFamily::Rock, "rock"},   {StyleFamily::Pop, "pop"},         {StyleFamily::Blues, "blues"},
        {StyleFamily::Metal, "metal"}, {StyleFamily::Indie, "indie"},     {StyleFamily::Funk, "funk"},
        {StyleFamily::Punk, "punk"},   {StyleFamily::Country, "country"}, {StyleFamily::Alternative, "alternative"},
        {StyleFamily::Jazz, "jazz"},
    };
    // The whole text must match, so "pop-rock" gives None rather than Pop.
    const auto found = std::ranges::find(names, text, &FamilyName::name);
    return found != std::end(names) ? found->family : StyleFamily::None;
}

GenreGroup family_genre_group(StyleFamily family) {
    struct FamilyGroup {
        StyleFamily family;
        GenreGroup group;
    };
    static constexpr FamilyGroup groups[] = {
        {StyleFamily::Rock, GenreGroup::Rock},          {StyleFamily::Pop, GenreGroup::Pop},
        {StyleFamily::Blues, GenreGroup::BluesAndSoul}, {StyleFamily::Metal, GenreGroup::Metal},
        {StyleFamily::Indie, GenreGroup::Rock},         {StyleFamily::Funk, GenreGroup::BluesAndSoul},
        {StyleFamily::Punk, GenreGroup::Rock},          {StyleFamily::Country, GenreGroup::FolkAndCountry},
        {StyleFamily::Alternative, GenreGroup::Rock},   {StyleFamily::Jazz, GenreGroup::Jazz},
    };
    const auto found = std::ranges::find(groups, family, &FamilyGroup::family);
    return found != std::end(groups) ? found->group : GenreGroup::OtherStyles;
}

// Folds codes 3 and 4 into Blues & Soul and 6 into Folk & Country. For code 14 an id of "metal"
// gives Metal, but "thrash-metal" is no family name and lands in Other styles. Remaining codes
// pass through unchanged, even those without an enumerator.
GenreGroup manifest_genre_group(const StyleManifest& manifest) {
    switch (manifest.genreGroup) {
        case static_cast<std::uint8_t>(GenreGroup::Blues):
        case static_cast<std::uint8_t>(GenreGroup::Funk):
            return GenreGroup::BluesAndSoul;
        case static_cast<std::uint8_t>(GenreGroup::Country):
            return GenreGroup::FolkAndCountry;
        case genre_group_from_id:
            return family_genre_group(genre_family_from_text(manifest.id.text));
        default:
            return static_cast<GenreGroup>(manifest.genreGroup);
    }
}

StyleManifest family_base_manifest(StyleFamily family) {
    // Everything below uses row.family, not the argument. For None the row is rock's, so the tags
    // and menu group are rock's too, not Other styles.
    const detail::FamilyDefaultsRow& row = defaults_of(family);
    StyleManifest manifest;
    manifest.engine = EngineSettings{
        .grooveFeel = row.groove_feel,
        .swing = row.swing,
        .bassIntensity = row.bass_intensity,
        .drumIntensity = row.drum_intensity,
        .bassOctaveChance = row.bass_octave_chance,
        .fillProbability = row.fill_probability,
        .fillDensity = row.fill_density,
        .humanizeScale = row.humanize_scale,
        .styleCodeA = row.style_code_a,
        .styleCodeB = row.style_code_b,
        .phraseRecipe = std::nullopt,
        .catalogRecipe = std::nullopt,
        .subdivisions = row.subdivisions,
        .velocityVariation = row.velocity_variation,
    };
    manifest.tempo = StyleTempo{row.minimum_bpm, row.preferred_bpm, row.maximum_bpm};
    manifest.timbre = timbre_of(row);
    manifest.metadata.defaultLocale = "en";
    const auto tag_rows = detail::family_tags_rows();
    const auto tags = std::ranges::find(tag_rows, row.family, &detail::FamilyTagsRow::family);
    StyleLocalization chinese;
    // Sets a present but empty list, so a family without a tags row still differs from a
    // localization that has no tag list at all.
    chinese.tags = std::vector<std::string>{};
    if (tags != tag_rows.end()) {
        manifest.metadata.tags = texts(tags->english);
        chinese.tags = texts(tags->chinese);
    }
    manifest.metadata.localizations.emplace(std::string(chinese_locale), std::move(chinese));
    const auto meters = detail::base_meters();
    manifest.supportedTimeSignatures.assign(meters.begin(), meters.end());
    manifest.schema = 2;
    manifest.recipeRevision = base_recipe_revision;
    manifest.genreGroup = static_cast<std::uint8_t>(family_genre_group(row.family));
    return manifest;
}

// Tempo, timbre, intensities, fills and subdivisions stay as the family set them; the catalogue
// row replaces identity, texts, group and groove.
StyleManifest builtin_style_manifest(BuiltinStyle style) {
    const detail::CatalogueRow& row = row_of(style);
    StyleManifest manifest = family_base_manifest(row.family);
    manifest.recipeRevision = builtin_recipe_revision;
    const auto extra = detail::builtin_extra_meters();
    manifest.supportedTimeSignatures.insert(manifest.supportedTimeSignatures.end(), extra.begin(), extra.end());
    manifest.id = StyleId{std::string(row.registry_id)};
    manifest.genreGroup = static_cast<std::uint8_t>(row.group);
    // Reads manifest.genreGroup for the genre text, so the group has to be assigned before this
    // call.
    set_texts(manifest, row.english_name, row.chinese_name, row.english_description, row.chinese_description,
              manifest.genreGroup);
    manifest.metadata.tags = {std::string(row.registry_id), "bass", "drums"};
    // The tags were just replaced in English, so the family's Chinese tags no longer correspond to
    // them and the list is removed.
    manifest.metadata.localizations[std::string(chinese_locale)].tags = std::nullopt;
    manifest.engine.phraseRecipe = std::nullopt;
    manifest.engine.catalogRecipe = style;
    manifest.engine.grooveFeel = rhythm::GrooveFeel{row.groove, 2.0f};
    // Clears the family's swing amount so that the feel comes from the row's groove alone: Soul
    // would otherwise inherit 0.12 from the blues family.
    manifest.engine.swing = 0.0f;
    return manifest;
}

std::span<const StyleManifest> builtin_style_manifests() {
    // Initialised once, even under concurrent first calls, and not modified afterwards, so
    // returned spans keep pointing at the same elements.
    static const std::vector<StyleManifest> manifests = build_builtin_manifests();
    return manifests;
}

std::span<const StyleManifest> compatibility_style_manifests() {
    static const std::vector<StyleManifest> manifests = build_compatibility_manifests();
    return manifests;
}

}  // namespace tarvel::arranger
