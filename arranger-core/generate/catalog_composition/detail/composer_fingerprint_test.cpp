// Fingerprints of every drum and bass part the composer writes over the property charts: all
// built-in styles, the compatibility and family styles, every meter of the charts, several tempi,
// pattern levels, touches, takes, swing and humanising. A refactoring must leave every part
// bit-identical; the recorded table beside this file says what the parts were. After a deliberate
// change of results, rewrite it with TARVEL_WRITE_FINGERPRINTS=1 and list the changed rows.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/strum/generation_style.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer/styles.hpp"

#ifndef TARVEL_FINGERPRINT_TABLE
#error "the build names the recorded fingerprint table"
#endif

namespace tarvel::arranger {
namespace {

using test_charts::ChartShape;

// FNV-1a over the fields of a part, each value at its own width, so that any changed byte of
// any note changes the print.
class Fingerprint {
public:
    // Bytes go in lowest first by shifting, so the print does not depend on the machine's byte
    // order: add(0x1234, 2) feeds 0x34, then 0x12. Bits above the given width are dropped, so the
    // width must cover the field.
    void add(std::uint64_t value, int bytes = 8) {
        for (int i = 0; i < bytes; ++i) byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    void add(const std::optional<std::string>& text) {
        // The presence byte keeps a missing text apart from an empty one: the first feeds a single
        // 0, the second a 1 followed by a zero length.
        add(text.has_value(), 1);
        if (!text) return;
        add(text->size(), 4);
        for (const char c : *text) byte(static_cast<std::uint8_t>(c));
    }
    void add_text(std::string_view text) {
        // The length goes first so that neighbouring texts cannot run together: "ab" then "c"
        // feeds different bytes from "a" then "bc".
        add(text.size(), 4);
        for (const char c : text) byte(static_cast<std::uint8_t>(c));
    }
    [[nodiscard]] std::uint64_t value() const { return state_; }

private:
    void byte(std::uint8_t b) {
        // The XOR before the multiplication is what makes this FNV-1a rather than FNV-1. The
        // unsigned product is meant to wrap at 64 bits.
        state_ ^= b;
        state_ *= 0x100000001b3ULL;
    }
    // The standard 64-bit FNV starting value, which is also the print of a part to which nothing
    // was added.
    std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

void add_hits(Fingerprint& print, std::span<const DrumHit> hits) {
    // The count marks where one variant's hits end, since several variants go into the same print.
    // The order and widths of the fields below are part of the recorded format: changing them
    // changes prints even when the music stays the same.
    print.add(hits.size(), 4);
    for (const DrumHit& hit : hits) {
        print.add(hit.chord_id);
        print.add(hit.section_id);
        print.add(hit.start);
        print.add(hit.duration);
        print.add(hit.accent, 1);
        print.add(hit.fill, 1);
        print.add(hit.articulation, 1);
        print.add(static_cast<std::uint8_t>(hit.kind), 1);
        print.add(hit.level, 1);
        print.add(hit.velocity, 1);
    }
}

void add_line(Fingerprint& print, std::span<const BassEvent> line) {
    print.add(line.size(), 4);
    for (const BassEvent& event : line) {
        print.add(event.chord_id);
        print.add(event.section_id);
        print.add(event.start_tick);
        print.add(event.duration_ticks);
        print.add(event.kind, 1);
        // An unpitched event feeds 0, so whatever its pitch member holds cannot affect the print.
        print.add(is_pitched(event) ? event.pitch : 0, 1);
        print.add(event.accent, 1);
        print.add(static_cast<std::uint8_t>(event.role), 1);
        print.add(static_cast<std::uint8_t>(event.articulation), 1);
        print.add(event.level, 1);
        print.add(event.velocity, 1);
    }
}

void add_admission(Fingerprint& print, const CatalogAdmissionResult& admission) {
    // Three outcomes stay distinct: an error feeds 0 and its text, a success without an admission
    // feeds 1 and 0, and a real admission feeds 1, 1 and its contents.
    print.add(admission.has_value(), 1);
    if (!admission) {
        print.add_text(to_string(admission.error()));
        return;
    }
    print.add(admission->has_value(), 1);
    if (!admission->has_value()) return;
    // The first star opens the expected result and the second the optional inside it; both were
    // tested above.
    const CatalogBassAdmission& admitted = **admission;
    for (const BassFingering& at : admitted.solution.positions) {
        print.add(at.event);
        print.add(at.kept);
        print.add(at.start_tick);
        for (const std::uint8_t b : {at.fretted, at.finger, at.stroke, at.midi, at.string, at.fret, at.hand_position}) {
            print.add(b, 1);
        }
    }
    for (const std::uint64_t index : admitted.solution.omitted) print.add(index);
    for (const std::uint64_t index : admitted.solution.repitched) print.add(index);
    for (const ShortenedNote& note : admitted.solution.shortened) {
        print.add(note.event);
        print.add(note.removed_ticks);
    }
    print.add(admitted.solution.hand_shifts);
    // The hand limits are printed along with the solution, so a changed limit shows even when each
    // fingering stays the same.
    const BassHand& hand = admitted.limits.hand;
    for (const std::uint16_t v : {hand.attack_ms, hand.repeat_ms, hand.crossing_ms, hand.shift_ms_per_fret}) {
        print.add(v, 2);
    }
    for (const std::uint8_t v : {hand.hand_width, hand.max_leap, admitted.limits.pick_permission, hand.legato_code}) {
        print.add(v, 1);
    }
}

constexpr std::string_view progression_with_rest[] = {"Dm7", "G7", "N.C.", "Cmaj7", "Bb/D", "A7", "Dm", "E7"};
constexpr std::string_view colourful_progression[] = {"C",    "C(add9)", "G7(b9)", "F#m7b5",
                                                      "Bb13", "Eb/G",    "Asus4",  "Dm9"};
// Symbols the chord reading once got wrong (an accidental in brackets joined the root, "M7b5" read
// as half-diminished): now unsupported, they stay free labels that no part plays.
constexpr std::string_view misread_progression[] = {"C(b9)", "E(b5)", "Am7", "G(#11)", "C(#5)", "CM7b5", "Dm7", "G7"};

struct Chart {
    // The name becomes part of the table key, so renaming a chart makes its rows count as not
    // recorded.
    const char* name;
    ChartShape shape;
};

// Every meter the charts reach, with tempi across the range and section layouts whose levels
// differ (10, 8, 9, 7).
// clang-format off
const Chart charts[] = {
    {"4/4 x8", {.numerator = 4, .denominator = 4, .tempo = 120.0f, .bars = 8}},
    {"4/4 x12 mid-bar changes, 3 sections",
     {.numerator = 4, .denominator = 4, .tempo = 176.0f, .bars = 12, .chords_per_bar = 2,
      .sections = 3, .progression = colourful_progression}},
    {"3/4 x12, 2 sections", {.numerator = 3, .denominator = 4, .tempo = 96.0f, .bars = 12, .sections = 2}},
    {"6/8 x16, 3 sections", {.numerator = 6, .denominator = 8, .tempo = 132.0f, .bars = 16, .sections = 3}},
    {"7/8 x4", {.numerator = 7, .denominator = 8, .tempo = 150.0f, .bars = 4}},
    {"2/4 x9, 2 sections, 480 tpq, a rest",
     {.numerator = 2, .denominator = 4, .tempo = 100.0f, .bars = 9, .sections = 2,
      .ticks_per_quarter = 480, .progression = progression_with_rest}},
    {"12/8 x6", {.numerator = 12, .denominator = 8, .tempo = 72.0f, .bars = 6}},
    {"5/4 x6, 2 sections", {.numerator = 5, .denominator = 4, .tempo = 84.0f, .bars = 6, .sections = 2}},
    {"4/4 x32 fast, 4 sections", {.numerator = 4, .denominator = 4, .tempo = 212.0f, .bars = 32, .sections = 4}},
    {"3/8 x8 slow", {.numerator = 3, .denominator = 8, .tempo = 58.0f, .bars = 8}},
    {"4/4 x8, once misread chords",
     {.numerator = 4, .denominator = 4, .tempo = 104.0f, .bars = 8, .sections = 2,
      .progression = misread_progression}},
};
// clang-format on

// The player's settings that a take varies, folded into one print per level.
struct Variant {
    std::uint32_t take = 0;
    std::uint8_t touch = 0;
    // Left empty, this clears the override in the options rather than choosing a straight feel.
    std::optional<rhythm::GrooveFeel> groove = std::nullopt;
    std::uint8_t humanize_off = 0;
    std::uint8_t chord_accent = 0;
    // apply writes this value in every case, so variants that name no intensity run at 0.82,
    // whatever default_generation_options holds.
    float intensity = 0.82f;
};

// The variants are hashed one after another into the same print, so adding, removing or reordering
// one changes the recorded rows even if the composer is untouched.
const Variant variants[] = {
    {},
    {.take = 1, .touch = 1},
    {.take = 2, .touch = 2, .chord_accent = 1, .intensity = 0.4f},
    {.take = 3, .groove = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.62f}},
    {.take = 5, .touch = 3, .groove = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f}, .intensity = 1.0f},
    {.take = 7, .humanize_off = 1, .intensity = 0.15f},
};

// Overwrites just the settings a variant controls; the rest keep the values the caller put in.
// Drums and bass get the same level, touch and take, so one variant describes both parts.
void apply(GenerationOptions& o, const Variant& v, std::uint8_t level) {
    o.groove_override = v.groove;
    o.humanize_off = v.humanize_off;
    o.drum_chord_accent = v.chord_accent;
    o.intensity = v.intensity;
    o.drum_pattern_level = static_cast<PatternLevel>(level);
    o.bass_pattern_level = static_cast<PatternLevel>(level);
    o.drum_touch_mode = v.touch;
    o.bass_touch_mode = v.touch;
    // The take is stored per part here and takes effect when part_generation_options is given the
    // offset of the part being composed.
    o.take_offsets.drums = v.take;
    o.take_offsets.bass = v.take;
}

// Built-in styles, then the styles of the engine path (compatibility, family and program styles).
std::vector<StyleManifest> fingerprinted_styles() {
    std::vector<StyleManifest> styles(builtin_style_manifests().begin(), builtin_style_manifests().end());
    std::vector<StyleManifest> engine_path = test_styles::engine_path_styles();
    // The numbering relies on engine_path_styles listing the compatibility styles first. With
    // three of them, the nameless style at i = 3 becomes "family-0"; a nameless style before that
    // point would make the unsigned subtraction wrap.
    const std::size_t first_family = compatibility_style_manifests().size();
    for (std::size_t i = 0; i < engine_path.size(); ++i) {
        // Family styles carry no id; the table names them by family number.
        if (engine_path[i].id.text.empty()) {
            engine_path[i].id.text = fmt::format("family-{}", i - first_family);
        }
        // A style's position in this list becomes the number in its table keys and test name, so
        // inserting one in the middle renumbers all that follow.
        styles.push_back(std::move(engine_path[i]));
    }
    return styles;
}

std::uint64_t drum_print(const StyleManifest& manifest, const Chart& chart, std::uint8_t level) {
    Fingerprint print;
    ChartShape shape = chart.shape;
    // The chart's tempo is fitted to the style first, and the song is then built from a local
    // copy, so the shared chart table stays unchanged for the next style.
    shape.tempo = test_charts::fitted_tempo(manifest, shape.tempo);
    const sequencer::Song song = test_charts::chart_song(shape);
    const auto chords = test_charts::supported_chord_indices(song);
    const float ceiling = test_charts::planning_tempo(manifest);
    for (const Variant& variant : variants) {
        GenerationOptions options = default_generation_options();
        apply(options, variant, level);
        const auto resolved = validate_generation_options(options);
        if (!resolved) {
            // A refusal is hashed as its message and the loop goes on, so a variant that starts or
            // stops failing, or fails differently, also changes the print.
            print.add_text(format_generation_error(resolved.error()));
            continue;
        }
        // Narrows the shared options to the drums: their own take offset, intensity mode and
        // controls, all read from the validated options rather than the raw ones.
        const GenerationOptions drum_options = part_generation_options(
            *resolved, resolved->take_offsets.drums, resolved->intensity_modes.drums, resolved->part_controls.drums);
        const auto hits = generate_section_drums(song, manifest.engine, drum_options, chords, ceiling);
        if (!hits) {
            print.add_text(format_generation_error(hits.error()));
            continue;
        }
        add_hits(print, *hits);
    }
    return print.value();
}

std::uint64_t bass_print(const StyleManifest& manifest, const Chart& chart, std::uint8_t level) {
    Fingerprint print;
    const GenerationStyle style = assemble_generation_style(manifest.id, manifest);
    ChartShape shape = chart.shape;
    shape.tempo = test_charts::fitted_tempo(manifest, shape.tempo);
    const sequencer::Song song = test_charts::chart_song(shape);
    const auto chords = test_charts::supported_chords(song);
    // Unlike the ceiling for the drums, this one also depends on the song's tempo, so it has to be
    // taken after the song is built.
    const float ceiling = test_charts::bass_planning_tempo(manifest, song.tempo);
    for (const Variant& variant : variants) {
        GenerationOptions options = default_generation_options();
        apply(options, variant, level);
        const GenerationOptions bass_options = part_generation_options(
            options, options.take_offsets.bass, options.intensity_modes.bass, options.part_controls.bass);
        // The line is left mutable, unlike the reference below, because it is handed to the
        // admission step and printed again afterwards.
        auto composed = compose_bass_score(song, chords, style, bass_options, ceiling);
        if (!composed) {
            print.add_text(format_generation_error(composed.error()));
            continue;
        }
        add_line(print, *composed);
        // Styles without a catalog recipe are finished here. Catalog styles go on to a second
        // composition and the admission step.
        if (!style.engine.catalogRecipe) continue;
        // Only the tempo differs from the original song, so the chords collected above still fit
        // this copy.
        sequencer::Song fastest = song;
        fastest.tempo = ceiling;
        // The same style, options and chords are composed once more at the ceiling tempo, giving
        // admission a line to set beside the one at the song's tempo.
        const auto reference = compose_bass_score(fastest, chords, style, bass_options, ceiling);
        if (!reference) {
            print.add_text(format_generation_error(reference.error()));
            continue;
        }
        add_line(print, *reference);
        const auto admission = admit_catalog_bass(song, test_styles::admitted_technique(manifest), *composed,
                                                  *reference, ceiling, fixed_bass_hand_profile());
        add_admission(print, admission);
        // Printed before and after admission, so that any change admission makes to the line
        // itself is recorded along with its result.
        add_line(print, *composed);
    }
    return print.value();
}

const std::vector<StyleManifest>& styles() {
    // Built on first use and then kept, so the tests, their names and the table writer share one
    // numbering and do not depend on the order in which globals are initialised.
    static const std::vector<StyleManifest> all = fingerprinted_styles();
    return all;
}

// "<part> <style number> <style> | <chart> | level <n>" -> print, for one style (compatibility
// styles may share a built-in style's id).
std::map<std::string, std::uint64_t> current_prints(std::size_t style) {
    const StyleManifest& manifest = styles()[style];
    std::map<std::string, std::uint64_t> prints;
    for (const Chart& chart : charts) {
        // Eleven charts at three levels with two parts give 66 rows per style, and each row's
        // print covers all six variants.
        for (std::uint8_t level = 0; level <= 2; ++level) {
            const std::string key = fmt::format("{:02} {} | {} | level {}", style, manifest.id.text, chart.name, level);
            prints["drums " + key] = drum_print(manifest, chart, level);
            prints["bass " + key] = bass_print(manifest, chart, level);
        }
    }
    return prints;
}

const std::map<std::string, std::uint64_t>& recorded_prints() {
    // The table is read once per process. A file that cannot be opened gives no lines and so an
    // empty map, which the comparing test reports as missing fingerprints.
    static const std::map<std::string, std::uint64_t> prints = [] {
        std::map<std::string, std::uint64_t> read;
        std::ifstream in(TARVEL_FINGERPRINT_TABLE);
        std::string line;
        while (std::getline(in, line)) {
            // Keys contain spaces themselves, so the last space is the one that separates key and
            // print.
            const auto split = line.rfind(' ');
            if (line.empty() || line[0] == '#' || split == std::string::npos) continue;
            // The print is read as hexadecimal. A last word that does not begin with a number
            // makes stoull throw instead of being skipped.
            read[line.substr(0, split)] = std::stoull(line.substr(split + 1), nullptr, 16);
        }
        return read;
    }();
    return prints;
}

// The parameter is an index into styles(), so each style is a test of its own and can be run or
// fail alone.
class ComposerFingerprints : public testing::TestWithParam<std::size_t> {};

TEST_P(ComposerFingerprints, EveryDrumAndBassPartOfTheStyleIsTheRecordedOne) {
    ASSERT_FALSE(recorded_prints().empty()) << "no recorded fingerprints at " TARVEL_FINGERPRINT_TABLE;
    for (const auto& [key, print] : current_prints(GetParam())) {
        const auto found = recorded_prints().find(key);
        if (found == recorded_prints().end()) {
            ADD_FAILURE() << "not recorded: " << key;
            // Going on after a missing row lets a single run report all the differing rows of the
            // style.
            continue;
        }
        // Both sides are compared as 16-digit hex text, so a failure message shows the print just
        // as the table writes it.
        EXPECT_EQ(fmt::format("{:016x}", print), fmt::format("{:016x}", found->second)) << key;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, ComposerFingerprints, testing::Range<std::size_t>(0, styles().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // Test names must be unique, and styles may share an id, so the index
                             // comes first. Characters other than letters and digits become
                             // underscores because GoogleTest does not accept them in names.
                             std::string name = fmt::format("{}_", info.param);
                             for (const char c : styles()[info.param].id.text) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Rewrites the recorded table from the current composer (TARVEL_WRITE_FINGERPRINTS=1); the rows of
// a deliberate change are then listed by `git diff`.
TEST(ComposerFingerprintTable, RewritesWhenAsked) {
    // An ordinary run stops here and leaves the table as it is; the variable only has to exist,
    // its value is not read.
    if (std::getenv("TARVEL_WRITE_FINGERPRINTS") == nullptr) GTEST_SKIP() << "set TARVEL_WRITE_FINGERPRINTS=1";
    std::map<std::string, std::uint64_t> all;
    // merge keeps the existing entry when keys collide, but the style number in each key prevents
    // collisions between styles.
    for (std::size_t style = 0; style < styles().size(); ++style) all.merge(current_prints(style));
    // Opening the file empties it, so this comes after all prints have been computed.
    std::ofstream out(TARVEL_FINGERPRINT_TABLE);
    out << "# Fingerprints of the composer's drum and bass parts (composer_fingerprint_test).\n";
    // The map writes rows in key order, which keeps a diff down to the rows that changed. The
    // single space before the print is the one recorded_prints splits at.
    for (const auto& [key, print] : all) out << key << ' ' << fmt::format("{:016x}", print) << '\n';
}

}  // namespace
}  // namespace tarvel::arranger
