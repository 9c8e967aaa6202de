/*
 * Cuts one section out of a song as a song of its own, and checks that a plan's events lie inside
 * the occurrences they are performed in. Both extraction functions validate the whole song, find
 * the section by id and clip the chords to it. The full extraction then also moves the meter map
 * and playback instructions into the section's time, while the practice form leaves them as they
 * were, and each validates its result. The span check first proves the occurrences ordered and
 * disjoint, because the event lookup depends on that.
 */
#include "arranger-core/plan/section_arrangement/section_source.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {
namespace {

GenerationError invalid_song(std::string text) {
    return GenerationError{GenerationError::InvalidSong{std::move(text)}};
}

std::expected<void, GenerationError> validated(const sequencer::Song& song) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    return {};
}

struct ClippedSource {
    sequencer::Song song;
    sequencer::Section section;
};

// Shared first half of both extractions. The section is returned beside the clipped song because
// the clip's own section already starts at 0, and the caller still needs the original start and
// end.
std::expected<ClippedSource, GenerationError> clip_source(const sequencer::Song& song, std::string_view key) {
    if (auto valid = validated(song); !valid) return std::unexpected(valid.error());
    auto section = find_band_source_section(song, key);
    if (!section) return std::unexpected(section.error());
    // Braced initializers run left to right, so the clip reads the section before it is moved
    // from.
    return ClippedSource{clip_song_to_section(song, *section), std::move(*section)};
}

// Succeeds when one occurrence holds the event. With occurrences at 0 to 7680 and 7680 to 15360,
// an event starting at 7680 belongs to the second, and one that ends exactly at 7680 still fits
// the first.
std::expected<void, GenerationError> has_event_inside_occurrence(const AccompanimentPlan& plan, std::uint64_t start,
                                                                 std::uint64_t duration) {
    // Saturating keeps a huge duration from wrapping to a small end that would seem to fit.
    const std::uint64_t end = base::saturating_add(start, duration);
    // Occurrences are ordered and disjoint: the last one starting at or before `start` is the only
    // one that can hold it.
    const auto after = std::ranges::upper_bound(plan.occurrences, start, {}, &SectionOccurrence::performance_start);
    if (after != plan.occurrences.begin()) {
        const SectionOccurrence& occurrence = *std::prev(after);
        // The start must lie inside in every case; a rhythm capture only lifts the limit on the
        // end, so its notes may ring on.
        if (start < occurrence.performance_end && (plan.rhythm_capture || end <= occurrence.performance_end)) {
            return {};
        }
    }
    return std::unexpected(invalid_song("event escapes its section arrangement"));
}

}  // namespace

// Chord errors keep their own kind, and the other kinds become InvalidSong with the same message.
GenerationError song_generation_error(const sequencer::SongError& error) {
    if (error.kind == sequencer::SongError::Kind::InvalidChord) {
        return GenerationError{GenerationError::InvalidChord{error.message}};
    }
    return invalid_song(error.message);
}

std::expected<sequencer::Section, GenerationError> find_band_source_section(const sequencer::Song& song,
                                                                            std::string_view key) {
    const auto found = std::ranges::find(song.sections, key, &sequencer::Section::id);
    if (found == song.sections.end()) {
        return std::unexpected(invalid_song("section band settings refer to a missing source"));
    }
    return *found;
}

// Rebases the section to tick 0 and trims chords to it, without validating anything. The meter map
// and instructions are copied in the whole song's ticks, so a caller that needs them in section
// time must replace them. The section's end must not lie before its start, or the length would
// wrap.
sequencer::Song clip_song_to_section(const sequencer::Song& song, const sequencer::Section& section) {
    const std::uint64_t start = section.start_tick;
    const std::uint64_t end = section.end_tick;
    sequencer::Song clipped;
    clipped.name = song.name;
    clipped.schema = song.schema;
    clipped.tempo = song.tempo;
    clipped.time_signature = song.time_signature;
    clipped.ticks_per_quarter = song.ticks_per_quarter;
    clipped.length_ticks = end - start;
    clipped.meter_map = song.meter_map;
    clipped.playback_instructions = song.playback_instructions;
    clipped.extra = song.extra;
    sequencer::Section own = section;
    own.start_tick = 0;
    own.end_tick = end - start;
    clipped.sections.push_back(std::move(own));
    for (const sequencer::ChordEvent& chord : song.chords) {
        const std::uint64_t clipped_start = std::max(chord.start_tick, start);
        // For a section at 960 to 2880, a chord at 0 with length 1920 is trimmed to 960 to 1920
        // and stored at 0 with length 960.
        const std::uint64_t clipped_end = std::min(base::saturating_add(chord.start_tick, chord.length_ticks), end);
        // Chords that merely touch the section's edge come out empty and are dropped, as are those
        // wholly outside.
        if (clipped_end <= clipped_start) continue;
        sequencer::ChordEvent copy = chord;
        copy.start_tick = clipped_start - start;
        copy.length_ticks = clipped_end - clipped_start;
        clipped.chords.push_back(std::move(copy));
    }
    return clipped;
}

std::expected<sequencer::Song, GenerationError> extract_section_source_song(const sequencer::Song& song,
                                                                            std::string_view key) {
    auto source = clip_source(song, key);
    if (!source) return std::unexpected(source.error());
    const std::uint64_t start = source->section.start_tick;
    const std::uint64_t end = source->section.end_tick;
    // The clock is built from the whole song, because the window's start and end are ticks of that
    // song and not of the clip.
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(invalid_song(clock.error().message));
    auto window = sequencer::clock_window(*clock, start, end);
    if (!window) return std::unexpected(invalid_song(sequencer::to_string(window.error())));
    sequencer::Song& copy = source->song;
    // A section that starts under a later meter of the song starts its own song in that meter.
    copy.time_signature = window->initial_meter;
    copy.meter_map = sequencer::canonical_meter_points(*window);
    // Clipping starts from the original list and length for the same reason, and replaces the
    // unshifted copy made by the clip.
    auto instructions =
        sequencer::clip_playback_instructions(song.playback_instructions, song.length_ticks, start, end);
    if (!instructions) return std::unexpected(invalid_song(sequencer::to_string(instructions.error())));
    copy.playback_instructions = std::move(*instructions);
    // The schema is raised only when meter points or instructions survive the cut; otherwise the
    // clip keeps the song's own schema.
    if (!copy.meter_map.empty() || !copy.playback_instructions.empty()) copy.schema = 3;
    if (auto valid = validated(copy); !valid) return std::unexpected(valid.error());
    // copy is a reference into source, so without the move the song would be copied on return.
    return std::move(copy);
}

std::expected<sequencer::Song, GenerationError> extract_practice_section_source_song(const sequencer::Song& song,
                                                                                     std::string_view key) {
    auto source = clip_source(song, key);
    if (!source) return std::unexpected(source.error());
    // This validation is what turns away songs whose unshifted meter points or instructions do not
    // fit the shorter length.
    if (auto valid = validated(source->song); !valid) return std::unexpected(valid.error());
    return std::move(source->song);
}

// previous_end is the performed end of the occurrence before, or 0 for the first. Comparing the
// starts and ends before the lengths means the subtractions in the last test cannot wrap.
bool is_well_formed_occurrence(const SectionOccurrence& occurrence, std::uint64_t previous_end,
                               std::uint64_t timeline_length) {
    const auto bounded = [](const std::string& text) {
        return !text.empty() && text.size() <= max_occurrence_text_chars;
    };
    return bounded(occurrence.source_key) && bounded(occurrence.occurrence_id) &&
           occurrence.repeat_ordinal <= max_repeat_ordinal && occurrence.source_start < occurrence.source_end &&
           occurrence.performance_start >= previous_end && occurrence.performance_start < occurrence.performance_end &&
           occurrence.performance_end <= timeline_length &&
           occurrence.source_end - occurrence.source_start == occurrence.performance_end - occurrence.performance_start;
}

std::expected<void, GenerationError> check_section_arrangement_spans(const AccompanimentPlan& plan) {
    // A plan with neither sections nor occurrences has no mapping to check, so its events are not
    // bounded here either.
    if (plan.sections.empty() && plan.occurrences.empty()) return {};
    if (plan.bass.size() > max_plan_bass_events || plan.drums.size() > max_plan_drum_hits) {
        return std::unexpected(message_error("section arrangement exceeds the supported total note count"));
    }
    // The schema is read through effective_schema_version, so a plan with a keyboard is judged by
    // the schema kept in its part.
    if (effective_schema_version(plan) < plan_schema::with_occurrences ||
        plan.sections.size() > max_section_arrangements || plan.occurrences.empty() ||
        plan.occurrences.size() > max_section_occurrences) {
        return std::unexpected(invalid_song("invalid section arrangement mapping"));
    }
    // The prepared style is discarded; the call only proves that each arrangement can be prepared.
    for (const auto& [key, arrangement] : plan.sections) {
        if (auto prepared = prepare_section_style(arrangement); !prepared) {
            return std::unexpected(prepared.error());
        }
    }
    // This loop has to finish before the events are looked at, since their binary search needs
    // sorted, non-overlapping occurrences.
    std::uint64_t previous_end = 0;
    for (const SectionOccurrence& occurrence : plan.occurrences) {
        if (!is_well_formed_occurrence(occurrence, previous_end, plan.length_ticks) ||
            !plan.sections.contains(occurrence.source_key)) {
            return std::unexpected(invalid_song("invalid section arrangement span"));
        }
        previous_end = occurrence.performance_end;
    }
    for (const BassEvent& event : plan.bass) {
        if (auto inside = has_event_inside_occurrence(plan, event.start_tick, event.duration_ticks); !inside) {
            return inside;
        }
    }
    for (const DrumHit& hit : plan.drums) {
        if (auto inside = has_event_inside_occurrence(plan, hit.start, hit.duration); !inside) {
            return inside;
        }
    }
    return {};
}

// A failed validation is reported as an options error that carries the song error's text, while a
// valid song passes through.
std::expected<void, GenerationError> alt_time_unavailable_error(
    const std::expected<void, sequencer::SongError>& validation) {
    if (validation) return {};
    return std::unexpected(message_error("ALT TIME is unavailable: " + sequencer::to_string(validation.error())));
}

}  // namespace tarvel::arranger
