/*
 * Composes a song's bass part as tick-timed events, either from a catalogue recipe or from the
 * style engine. The engine route turns the chords into spans measured in seconds, composes line
 * notes over them, converts those notes to ticks, and then adjusts neighbouring events before
 * variation, embellishment and a phrase motif. Both routes share one copy of the settings with the
 * groove override applied, and both end in the same placement step. The catalogue route also needs
 * a clock worked out beforehand, and afterwards checks playability and lengthens connected notes.
 * Errors travel back as unexpected values, and no partial line is returned.
 */
#include "arranger-core/generate/engine/engine_bass.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "arranger-core/generate/bassline/jazz/detail/bass_position.hpp"
#include "arranger-core/generate/bassline/jazz/walking_bass.hpp"
#include "arranger-core/generate/bassline/lines/detail/line_section.hpp"
#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/generate/engine/detail/bass_variation.hpp"
#include "arranger-core/generate/phrase/detail/bass_motif.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "arranger-core/playability/entry/bass_playability.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "base-core/musical_time.hpp"

namespace tarvel::arranger {
namespace {

// Two separate styles despite the similar names: 3 is composed span by span and gets its approach
// notes refined, while 7 is walked over the whole song by walk_bass_line.
constexpr std::uint8_t walking_jazz_style = 3;
constexpr std::uint8_t jazz_walking_style = 7;
// Level given to chord spans that lie outside a phrase; line_note_event falls back to the same
// value when no section covers a note.
constexpr std::uint8_t free_span_level = 10;
// One past the real pitch classes 0 to 11, so it marks a line note without a pitch, which later
// becomes an unpitched event.
constexpr std::uint8_t no_pitch_class = 12;

// Rows are found by their style code, not by index, except that the first row is the fallback for
// unknown codes and so has to stay first.
constexpr std::array<BassStyleProfile, 8> bass_style_profiles = {{
    {0, "neutral", "Neutral Bass", 32, 0.85f, 0, 12},
    {1, "rock_eighth_drive", "Rock Eighth Drive", 64, 0.95f, 0, 12},
    {2, "funk_octave_ghost", "Funk Octave Ghost", 96, 1.0f, 0, 14},
    {3, "walking_jazz", "Walking Jazz", 48, 0.86f, 0, 12},
    {4, "metal_low_pedal", "Metal Low Pedal", 96, 1.05f, 1, 12},
    {5, "pop_pocket", "Pop Pocket", 64, 0.88f, 0, 12},
    {6, "country_two_beat", "Country Root-Fifth", 96, 0.86f, 0, 12},
    {7, "jazz_walking", "Harmonic Jazz Walking", 256, 0.88f, 0, 12},
}};

// One bar of the song's initial meter in ticks.
std::uint64_t initial_bar_ticks(const sequencer::Song& song) {
    return base::bar_ticks(song.time_signature, song.ticks_per_quarter);
}

// Recipe 17 is the manifest's way of writing "no recipe".
bool has_phrase_recipe(const EngineSettings& settings) {
    return settings.phraseRecipe.has_value() && *settings.phraseRecipe != 17;
}

// Style 7 returns 0 for a sparse pattern or for recipes 12 and 13, and 1 otherwise. The styles
// other than 3 and 7 use their first subdivision, halved when sparse but never below 1: a rate of
// 4 becomes 2, and a rate of 1 would halve to 0 and is raised back to 1.
std::uint8_t notes_per_beat(const EngineSettings& settings, PatternLevel pattern_level) {
    const auto style = settings.styleCodeA;
    if (style == walking_jazz_style) return 1;
    if (style == jazz_walking_style) {
        const bool two_feel_recipe = settings.phraseRecipe == 12 || settings.phraseRecipe == 13;
        return pattern_level != PatternLevel::Sparse && !two_feel_recipe ? 1 : 0;
    }
    auto rate = settings.subdivisions[0];
    if (pattern_level == PatternLevel::Sparse) rate /= 2;
    return std::max<std::uint8_t>(rate, 1);
}

// The approach refinement of the walking-jazz style: an approach note right before a root moves to
// the chromatic neighbour of that root that lies on the neck, the one nearer the line's last note.
void refine_walking_approaches(std::vector<LineNote>& notes, const BassProfile& profile) {
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        auto& note = notes[i];
        const auto& next = notes[i + 1];
        if (note.role != BassNoteRole::Approach || next.role != BassNoteRole::Root) continue;
        if (next.pitch_class == no_pitch_class) continue;
        // The root must follow within half the approach note's length plus 10 ms: a note of 0.4 s
        // allows a gap of 0.21 s. Overlapping notes give a negative gap and pass.
        const float window = std::max(note.end - note.start, 0.01f) * 0.5f + 0.01f;
        if (!(next.start - note.end <= window)) continue;

        const int target = next.pitch;
        // A line that opens with an approach note has no earlier pitch, so the target stands in;
        // both neighbours are then equally near and the lower one is tried first.
        const int reference = i > 0 ? notes[i - 1].pitch : target;
        // With a target of 40 and a previous note of 45, the distances are 6 for 39 and 4 for 41,
        // so 41 is tried first.
        std::array<int, 2> candidates = {target - 1, target + 1};
        // Stable by distance, so the neighbour below wins a tie.
        if (std::abs(candidates[1] - reference) < std::abs(candidates[0] - reference)) {
            std::swap(candidates[0], candidates[1]);
        }
        // Pitch, pitch class and neck position change together so that they keep describing the
        // same note. If neither neighbour has a position on the neck, the note stays as composed.
        for (const int candidate : candidates) {
            const auto position = bass_position_of_pitch(candidate, profile);
            if (!position) continue;
            note.pitch = static_cast<std::uint16_t>(candidate);
            note.pitch_class = static_cast<std::uint8_t>(candidate % 12);
            note.position = *position;
            break;
        }
    }
}

// Flattens the measures into one list for walk_bass_line. Free spans come after the phrase spans
// whatever their start time, and carry no label.
std::vector<ChordSegment> walking_segments(const EngineMeasures& measures) {
    std::vector<ChordSegment> segments;
    for (const auto& phrase : measures.phrases) {
        for (const auto& span : phrase.spans) {
            segments.push_back({span.symbol, span.start_seconds, span.end_seconds, phrase.label, phrase.level_class});
        }
    }
    for (const auto& span : measures.free_spans) {
        segments.push_back({span.symbol, span.start_seconds, span.end_seconds, std::nullopt, free_span_level});
    }
    return segments;
}

std::uint8_t line_velocity(const LineNote& note, std::uint8_t level, float intensity, float velocity_swing) {
    return shaped_velocity(raw_velocity(note.velocity_level), level, intensity, velocity_swing, note.accent != 0);
}

// One line note on the tick timeline, with the holding chord and section and the style's touch.
BassEvent line_note_event(const SongCover& cover, const LineNote& note, float intensity,
                          const BassProgramTouch& touch) {
    const sequencer::Song& song = cover.song();
    const auto length = song.length_ticks;
    // Needs a song of at least one tick, since the start is capped at length - 1. In a song of
    // 1920 ticks, a note converted to 1920 through 1950 becomes 1919 through 1920, so it still
    // lasts one tick.
    const auto start = std::min(length - 1, seconds_to_ticks(song, note.start));
    const auto end = std::min(std::max(start + 1, seconds_to_ticks(song, note.end)), length);
    const auto* chord = cover.chord(start);
    const auto* section = cover.section(start);

    BassEvent event;
    if (chord != nullptr) event.chord_id = chord->id;
    if (section != nullptr) event.section_id = section->id;
    event.start_tick = start;
    // Lower intensity shortens notes, and full intensity leaves them whole. With a tightening of
    // 0.2 and an intensity of 0.5 the share is 0.9, so 480 ticks become 432.
    const float share = 1.0f - touch.length_tightening * (1.0f - intensity);
    const auto touched =
        std::max<std::uint64_t>(1, base::round_saturating<std::uint64_t>(static_cast<float>(end - start) * share));
    // A note may not ring past the end of the chord it starts in; without a chord, the song's end
    // is the limit. The minimum of 1 keeps the event from vanishing.
    const auto room = (chord != nullptr ? chord_end(*chord) : length) - start;
    event.duration_ticks = std::min(touched, std::max<std::uint64_t>(1, room));
    if (note.pitch_class == no_pitch_class) {
        event.kind = bass_kind_unpitched;
        event.pitch = 0;
    } else {
        event.kind = bass_kind_pitched;
        event.pitch = static_cast<std::uint8_t>(std::min<std::uint16_t>(note.pitch, 127));
    }
    event.accent = note.accent;
    event.role = note.role;
    event.articulation = note.articulation;
    event.level = section != nullptr ? section->velocity_level : 10;
    event.velocity = line_velocity(note, event.level, intensity, touch.accent_contrast);
    return event;
}

GenerationError bass_error(BassLineError error) { return GenerationError{GenerationError::Bass{std::move(error)}}; }

std::expected<std::vector<BassEvent>, GenerationError> compose_engine_bass(
    const sequencer::Song& song, std::span<const sequencer::ChordEvent> supported_chords,
    const EngineSettings& settings, const GenerationOptions& bass_options) {
    // The walk reads chords by index, so it runs on a copy that holds only the supported ones.
    sequencer::Song harmony = song;
    harmony.chords.assign(supported_chords.begin(), supported_chords.end());
    std::vector<std::size_t> indices(harmony.chords.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    // Measures come from the filtered copy, while the steps below take the original song, so the
    // chord ids on the events are looked up among all of its chords.
    const auto measures = collect_engine_measures(harmony, indices);
    const auto profile = build_bass_profile(song, settings, bass_options.bass_pattern_level);

    const auto style = settings.styleCodeA;
    auto line = style == jazz_walking_style
                    ? walk_bass_line(walking_segments(measures), profile, bass_options.base_seed)
                    : compose_line_bass(measures, profile);
    if (!line) return std::unexpected(bass_error(line.error()));

    auto events = bass_events_from_line(song, *line, style, bass_options.intensity);
    // fix_approach_notes compares each event with the one after it, so the events have to be in
    // order first.
    sort_bass_events(events);
    // The walked line of style 7 skips both steps. For the others, a phrase recipe switches off
    // the variation but not the approach fix.
    if (style != jazz_walking_style) {
        fix_approach_notes(events);
        if (!has_phrase_recipe(settings))
            vary_bass_line(song, settings, bass_options.base_seed, bass_options.bass_pattern_level, events);
    }
    if (bass_options.bass_pattern_level == PatternLevel::Full) {
        embellish_bass_line(song, settings, bass_options.bass_pattern_level, bass_options.intensity, events);
    }
    // Runs last and for all styles, so the motif works on the line after approach fixes, variation
    // and embellishment.
    if (auto phrased =
            bass_phrase_motif(song, settings, bass_options.base_seed, bass_options.bass_pattern_level, events);
        !phrased) {
        return std::unexpected(phrased.error());
    }
    return events;
}

}  // namespace

// An unknown code yields the neutral row instead of an error. The reference points into the static
// table and stays valid.
const BassStyleProfile& bass_style_profile(std::uint8_t style) {
    for (const auto& row : bass_style_profiles) {
        if (row.style == style) return row;
    }
    return bass_style_profiles[0];
}

// Works on a copy, so the style's own settings stay untouched. An override also clears the swing
// amount, which would otherwise still reach the bass profile beside the new feel.
EngineSettings effective_engine_settings(const EngineSettings& settings,
                                         const std::optional<rhythm::GrooveFeel>& groove_override) {
    EngineSettings effective = settings;
    if (groove_override) {
        effective.grooveFeel = groove_override;
        effective.swing = 0.0f;
    }
    return effective;
}

BassProfile build_bass_profile(const sequencer::Song& song, const EngineSettings& settings,
                               PatternLevel pattern_level) {
    const auto& row = bass_style_profile(settings.styleCodeA);
    BassProfile profile;
    profile.tuning_kind = row.tuning_kind;
    profile.candidate_budget = row.candidate_budget;
    profile.fret_limit = row.fret_limit;
    // Keeps the requested code even when the row is the neutral fallback, so later style checks
    // see what was asked for.
    profile.style = settings.styleCodeA;
    profile.open_strings = 1;
    profile.low_string_cost = 1;
    profile.tempo_kind = BassTempoKind::Fixed;
    profile.tempo = song.tempo;
    profile.meter = {song.time_signature.numerator, song.time_signature.denominator};
    profile.groove_feel = settings.grooveFeel;
    profile.swing = std::clamp(settings.swing, 0.0f, 0.45f);
    // Caps the product of the row's drive and the intensity setting: 1.05 times 1.3 is 1.365 and
    // becomes 1.25.
    profile.drive = std::clamp(row.drive * settings.bassIntensity, 0.0f, 1.25f);
    profile.notes_per_beat = notes_per_beat(settings, pattern_level);
    return profile;
}

// Composes each chord span on its own and joins the results. The first span that fails ends the
// work, and the notes gathered so far are dropped.
std::expected<std::vector<LineNote>, BassLineError> compose_line_bass(const EngineMeasures& measures,
                                                                      const BassProfile& profile) {
    std::vector<LineNote> notes;
    const auto add_span = [&](const ChordSpanSeconds& span, const std::optional<std::string>& text,
                              std::uint8_t level) -> std::expected<void, BassLineError> {
        const LineSpan line_span{span.symbol, span.start_seconds, span.end_seconds};
        auto section = compose_line_section(line_span, profile, text, level);
        if (!section) return std::unexpected(section.error());
        notes.insert(notes.end(), std::make_move_iterator(section->begin()), std::make_move_iterator(section->end()));
        return {};
    };
    for (const auto& phrase : measures.phrases) {
        const std::optional<std::string> text = phrase.label;
        for (const auto& span : phrase.spans) {
            if (auto added = add_span(span, text, phrase.level_class); !added) {
                return std::unexpected(added.error());
            }
        }
    }
    for (const auto& span : measures.free_spans) {
        if (auto added = add_span(span, std::nullopt, free_span_level); !added) {
            return std::unexpected(added.error());
        }
    }
    // Free spans were appended after the phrases, so the notes need sorting before the refinement,
    // which looks at the notes on either side.
    sort_line_notes(notes);
    if (profile.style == walking_jazz_style) refine_walking_approaches(notes, profile);
    return notes;
}

std::vector<BassEvent> bass_events_from_line(const sequencer::Song& song, std::span<const LineNote> line,
                                             std::uint8_t style, float intensity) {
    const auto touch = bass_program_touch(style);
    std::vector<BassEvent> events;
    events.reserve(line.size());
    // Built once and shared by all notes, which look up their chord and section in it.
    const SongCover cover(song);
    for (const auto& note : line) events.push_back(line_note_event(cover, note, intensity, touch));
    return events;
}

// Expects sorted events. Moves an approach note to a semitone beside the root that follows it,
// whichever is nearer the note's own pitch. Unlike the refinement on line notes, it measures from
// that pitch rather than the previous note and does not consult the neck.
void fix_approach_notes(std::vector<BassEvent>& events) {
    for (std::size_t i = 0; i + 1 < events.size(); ++i) {
        auto& event = events[i];
        const auto& next = events[i + 1];
        if (event.role != BassNoteRole::Approach || !is_pitched(event)) continue;
        if (!is_pitched(next) || next.role != BassNoteRole::Root) continue;
        const auto end = base::saturating_add(event.start_tick, event.duration_ticks);
        // Overlap counts as no gap, which also avoids an unsigned wrap. The limit is half the
        // duration plus 2 ticks: a note of 100 ticks accepts a gap of 52 but not 53.
        const auto gap = next.start_tick > end ? next.start_tick - end : 0;
        if (gap > event.duration_ticks / 2 + 2) continue;
        const int target = next.pitch;
        const int own = event.pitch;
        const int below = target - 1;
        const int above = target + 1;
        const bool below_ok = below >= 0;
        const bool above_ok = above <= 127;
        // The lower neighbour wins ties. For a root of 40, an own pitch of 43 gives 41, while 40
        // gives 39. A root of 0 can only be approached from 1, and a root of 127 only from 126.
        int chosen = below_ok ? below : above;
        if (below_ok && above_ok && std::abs(above - own) < std::abs(below - own)) chosen = above;
        event.pitch = static_cast<std::uint8_t>(chosen);
    }
}

// A catalogue recipe in the settings selects the catalogue route; otherwise the supported chords
// go to the engine. The planning tempo matters only to the catalogue route's playability check.
std::expected<std::vector<BassEvent>, GenerationError> compose_bass_score(
    const sequencer::Song& song, std::span<const sequencer::ChordEvent> supported_chords, const GenerationStyle& style,
    const GenerationOptions& bass_options, float planning_tempo) {
    const auto settings = effective_engine_settings(style.engine, bass_options.groove_override);
    const bool catalog = settings.catalogRecipe.has_value();
    std::vector<BassEvent> events;
    if (catalog) {
        const auto clock = small_meter_bass_clock(song);
        if (!clock) return std::unexpected(message_error(clock.error()));
        auto composed = compose_catalog_bass(song, settings, bass_options, *clock);
        if (!composed) return std::unexpected(composed.error());
        events = std::move(*composed);
    } else {
        auto composed = compose_engine_bass(song, supported_chords, settings, bass_options);
        if (!composed) return std::unexpected(composed.error());
        events = std::move(*composed);
    }
    place_bass_line(song, settings, bass_options, events);
    // Engine lines are finished after placement. Catalogue lines are checked with the durations
    // they have at this point, and only then extended.
    if (!catalog) return events;
    if (auto playable = check_bass_playability(30, 12, song, events, planning_tempo); !playable) {
        return std::unexpected(playable.error());
    }
    extend_connected_bass_notes(song, bass_options.intensity, events);
    return events;
}

// Doubles the beat until it is at least a quarter note: at 480 ticks per quarter, a beat of 120
// goes to 240 and then 480. Bars of a quarter or longer keep the measure layout of the uniform
// grid.
std::expected<MeasureGrid, std::string> small_meter_bass_clock(const sequencer::Song& song) {
    auto grid = uniform_measure_grid(song);
    if (!grid) return std::unexpected(grid.error());
    const std::uint64_t quarter = song.ticks_per_quarter;
    // Doubling zero would never reach a quarter, so the loop below relies on this check.
    if (grid->beat_ticks == 0) base::invariant_failure(base::invariant_text::input_is_validated);
    while (grid->beat_ticks < quarter) grid->beat_ticks *= 2;

    const auto bar = initial_bar_ticks(song);
    if (bar >= quarter) return grid;

    // A bar shorter than a quarter cannot hold a bass cell: measures span whole bars and whole
    // four-beat groups at once.
    constexpr std::string_view too_large = "small-meter bass cell exceeds the supported clock";
    // The measure becomes the least common multiple of the bar and four beats. With a bar of 180
    // and a beat of 480, the group is 1920 and the divisor 60, giving 32 * 180 = 5760 ticks: 32
    // bars or 3 groups. Dividing before multiplying avoids needless overflow, and a bar of 0 is
    // refused because it would lead to a division by zero.
    const auto group = base::checked_mul<std::uint64_t>(4, grid->beat_ticks);
    if (!group || bar == 0) return std::unexpected(std::string(too_large));
    const auto divisor = std::gcd(*group, bar);
    const auto length = base::checked_mul<std::uint64_t>(*group / divisor, bar);
    if (!length) return std::unexpected(std::string(too_large));
    grid->measure_length = *length;
    // Rounds up so that a partial last measure counts: 6000 ticks over 5760 make 2 measures.
    grid->measure_count = song.length_ticks / *length + (song.length_ticks % *length != 0 ? 1 : 0);
    return grid;
}

// The restriction applies only when a bar is shorter than a quarter; otherwise each tick passes.
// With a beat of 480, tick 960 is then a boundary and 720 is not. A grid without a beat accepts
// only tick 0.
bool is_bass_cell_boundary(const sequencer::Song& song, const MeasureGrid& grid, std::uint64_t tick) {
    if (initial_bar_ticks(song) >= song.ticks_per_quarter) return true;
    if (grid.beat_ticks == 0) return tick == 0;
    return tick % grid.beat_ticks == 0;
}

// Builds a cover for this one call; when placing many ticks, the overload taking a ready cover
// avoids repeating that work.
std::uint64_t place_swung_pickup(const sequencer::Song& song, std::optional<BuiltinStyle> catalog_style,
                                 const EngineSettings& settings, const CompositionMeasure& measure,
                                 std::uint64_t tick) {
    return place_swung_pickup(SongCover(song), catalog_style, settings, measure, tick);
}

// Moves a samba pickup from three quarters of the beat to its middle when a groove other than
// straight is set: with a beat of 480, tick 360 becomes 240. Ticks that do not qualify come back
// unchanged.
std::uint64_t place_swung_pickup(const SongCover& cover, std::optional<BuiltinStyle> catalog_style,
                                 const EngineSettings& settings, const CompositionMeasure& measure,
                                 std::uint64_t tick) {
    const sequencer::Song& song = cover.song();
    if (catalog_style != BuiltinStyle::Samba || !settings.grooveFeel) return tick;
    if (settings.grooveFeel->kind == rhythm::GrooveKind::Straight) return tick;
    const auto meter = song.time_signature;
    // Eighth-based or finer meters with a numerator divisible by 3, such as 6/8, keep their
    // pickups, but only while the measure is not phased.
    const bool compound = meter.denominator >= 8 && meter.numerator % 3 == 0;
    const bool uniform = measure.phased == 0;
    if (uniform && compound) return tick;
    const auto beat = measure.beat_ticks;
    if (beat == 0) return tick;
    // Phased measures count beats from their own start, others from tick 0. The min turns a tick
    // before the measure into 0 instead of wrapping around.
    const auto from = uniform ? tick : tick - std::min(tick, measure.start);
    // Comparing products avoids rounding: a match implies that the beat divides by 4 and that the
    // tick is at least three quarters of a beat, so the subtraction below is exact and cannot
    // wrap.
    if ((from % beat) * 4 != 3 * beat) return tick;

    const auto earlier = tick - beat / 4;
    // The pickup stays if moving it would put it before the start of its chord: with a chord from
    // 300, tick 360 is not moved to 240, where the earlier harmony would apply.
    if (const auto* chord = cover.chord(tick);
        chord != nullptr && (tick == chord->start_tick || earlier < chord->start_tick)) {
        return tick;
    }
    return earlier;
}

}  // namespace tarvel::arranger
