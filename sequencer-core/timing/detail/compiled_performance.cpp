/*
 * Turns a song and a playing order of its sections into the song that is heard when that order is
 * played. compile_performance validates the sequence and fills in the default steps if it has
 * none, then takes one of two paths. If the order leaves the song as it lies, the song is copied
 * and just the list of parts is built. Otherwise the steps are expanded on a new timeline, and the
 * tick ranges of the resulting parts serve as the map that carries clock and playback instructions
 * over. The assembled song must pass validate_song before it is returned.
 */
#include "sequencer-core/timing/compiled_performance.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::sequencer {
namespace {

using Error = SequenceError;

std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

// Keeps only the text of an error from another layer, so callers see one error type whichever
// stage failed.
std::unexpected<Error> invalid_performance(std::string text) {
    return fail({.kind = Error::Kind::InvalidPerformance, .text = std::move(text)});
}

// The pointer leads into the song that the index was built from, so it must not outlive that song.
std::expected<const Section*, Error> find_section(const detail::SectionIndex& sections, const PerformanceStep& step) {
    const auto found = sections.find(step.section_reference);
    if (found == sections.end()) {
        return fail({.kind = Error::Kind::UnknownSection, .text = step.section_reference});
    }
    return found->second;
}

// The sections, chords and parts of the performance timeline, before the clock and instructions.
struct Expansion {
    std::vector<Section> sections;
    std::vector<ChordEvent> chords;
    // One entry per repetition, in playing order and at the same index as its section in
    // `sections`.
    std::vector<PerformedPart> parts;
    std::uint64_t length_ticks = 0;
};

// Copies the chords that sound inside source..source_end to the repetition starting at `cursor`,
// cut to the section's edges.
void copy_chords(const Song& song, const Section& source, std::uint64_t cursor, std::string_view occurrence,
                 std::vector<ChordEvent>& chords) {
    for (const ChordEvent& chord : song.chords) {
        const std::uint64_t start = std::max(chord.start_tick, source.start_tick);
        // The sum saturates because a wrapped end would fall before the start and the chord would
        // be dropped.
        const std::uint64_t end = std::min(source.end_tick, base::saturating_add(chord.start_tick, chord.length_ticks));
        // Skips chords that miss the section or merely touch its edge, and chords of no length.
        // For section 3840..7680, a chord at 3000 with length 1800 gives 3840..4800 and is kept
        // with length 960.
        if (start >= end) continue;
        ChordEvent copy = chord;
        // The occurrence keeps the ids of a chord apart when its section is played more than once.
        copy.id = fmt::format("performance-chord:{}:{}", occurrence, chord.id);
        // Subtracting first cannot underflow, since `start` was raised to at least the section's
        // start.
        copy.start_tick = start - source.start_tick + cursor;
        copy.length_ticks = end - start;
        chords.push_back(std::move(copy));
    }
}

// Each repetition appends one section, its chords and one part, all placed from the same cursor.
// Two repetitions of a 3840 tick section give 0..3840 and 3840..7680, and a length of 7680.
std::expected<Expansion, Error> expand_steps(const Song& song, const PerformanceSequence& resolved,
                                             const detail::SectionIndex& sections) {
    Expansion expansion;
    std::uint64_t cursor = 0;
    for (const PerformanceStep& step : resolved.steps) {
        const auto section = find_section(sections, step);
        if (!section) return std::unexpected(section.error());
        const Section& source = **section;
        for (std::uint16_t n = 0; n < step.repeat_count; ++n) {
            const auto end = base::checked_add(cursor, source.end_tick - source.start_tick);
            if (!end) return fail({.kind = Error::Kind::TimelineOverflow});
            // Ids count repetitions from 1, while the part's `repetition` field counts from 0.
            const std::string occurrence = fmt::format("{}:{}", step.id, n + 1);
            expansion.sections.push_back({
                .id = "performance-section:" + occurrence,
                .label = source.label,
                .start_tick = cursor,
                .end_tick = *end,
                .weight = source.weight,
                .velocity_level = source.velocity_level,
            });
            copy_chords(song, source, cursor, occurrence, expansion.chords);
            expansion.parts.push_back({
                .step_id = step.id,
                .section_id = source.id,
                .source_start = source.start_tick,
                .source_end = source.end_tick,
                .performance_start = cursor,
                .performance_end = *end,
                .repetition = n,
            });
            // The next repetition starts exactly here, so gaps between the source sections vanish
            // from the performance.
            cursor = *end;
        }
    }
    expansion.length_ticks = cursor;
    return expansion;
}

// An identity sequence plays every section once where it already lies: the song stays as it is.
std::expected<PerformedSong, Error> identity_performance(const Song& song, const PerformanceSequence& resolved,
                                                         const detail::SectionIndex& sections) {
    PerformedSong performed{.song = song, .parts = {}, .identity = true};
    performed.parts.reserve(resolved.steps.size());
    for (const PerformanceStep& step : resolved.steps) {
        const auto section = find_section(sections, step);
        if (!section) return std::unexpected(section.error());
        const Section& source = **section;
        performed.parts.push_back({
            .step_id = step.id,
            .section_id = source.id,
            .source_start = source.start_tick,
            .source_end = source.end_tick,
            .performance_start = source.start_tick,
            .performance_end = source.end_tick,
            .repetition = 0,
        });
    }
    return performed;
}

}  // namespace

// Reduces a part to its two tick ranges, which is what the clock and instruction remapping take.
PerformanceRange performance_range(const PerformedPart& part) {
    return {
        .source_start = part.source_start,
        .source_end = part.source_end,
        .performance_start = part.performance_start,
        .performance_end = part.performance_end,
    };
}

std::expected<PerformedSong, SequenceError> compile_performance(const Song& song, const PerformanceSequence& sequence) {
    if (auto valid = validate_performance_sequence(song, sequence); !valid) {
        return std::unexpected(valid.error());
    }
    const PerformanceSequence resolved = resolve_performance_sequence(sequence, song);
    const detail::SectionIndex sections = detail::index_sections(song);
    // An empty sequence also counts as identity, and its parts then come from the default steps in
    // `resolved`.
    if (is_identity_sequence(sequence, song)) {
        return identity_performance(song, resolved, sections);
    }

    auto expansion = expand_steps(song, resolved, sections);
    if (!expansion) return std::unexpected(expansion.error());
    std::vector<PerformanceRange> map;
    map.reserve(expansion->parts.size());
    for (const PerformedPart& part : expansion->parts) map.push_back(performance_range(part));

    const auto clock = song_clock(song);
    if (!clock) return invalid_performance(to_string(clock.error()));
    const auto carried = remap_clock(*clock, map);
    if (!carried) return invalid_performance(to_string(carried.error()));
    std::vector<MeterPoint> meter_map = canonical_meter_points(*carried);
    auto instructions = remap_playback_instructions(song.playback_instructions, song.length_ticks, map);
    if (!instructions) return invalid_performance(to_string(instructions.error()));
    // The time signature is read from the carried clock, because the performance may open with a
    // section in another meter than the song does.
    const auto opening = clock_position_at(*carried, 0);
    if (!opening) return invalid_performance(to_string(opening.error()));

    // Must be read before both lists are moved into the song below. The source song's schema plays
    // no role: a schema 3 song whose instructions all fall outside the played sections becomes
    // schema 2.
    const bool needs_schema_3 = !meter_map.empty() || !instructions->empty();
    Song performed{
        .name = song.name,
        .schema = needs_schema_3 ? 3u : 2u,
        .tempo = song.tempo,
        .time_signature = opening->meter,
        .ticks_per_quarter = song.ticks_per_quarter,
        .length_ticks = expansion->length_ticks,
        .meter_map = std::move(meter_map),
        .playback_instructions = std::move(*instructions),
        .sections = std::move(expansion->sections),
        .chords = std::move(expansion->chords),
        .extra = song.extra,
    };
    // Joined ids can still coincide: step `a` with chord `1:x` and step `a:1` with chord `x` both
    // give `performance-chord:a:1:1:x`, which is rejected here as a duplicate.
    if (auto valid = validate_song(performed); !valid) {
        return invalid_performance(to_string(valid.error()));
    }
    return PerformedSong{
        .song = std::move(performed),
        .parts = std::move(expansion->parts),
        .identity = false,
    };
}

}  // namespace tarvel::sequencer
