#pragma once
// Every source section of a song is composed as a song of its own. This module cuts that song out
// of the written one, checks that a plan's events stay inside the occurrences of its section
// arrangements, and wraps the ALT TIME song check in the options error the adapters report.

#include <expected>
#include <string_view>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The song's section whose id is `key`, or InvalidSong "section band settings refer to a missing
// source".
[[nodiscard]] std::expected<sequencer::Section, GenerationError> find_band_source_section(const sequencer::Song& song,
                                                                                          std::string_view key);

// A copy of the song restricted to the section: it becomes the only section, starting at 0, and the
// chords are clipped to it. Meter map and instructions are copied unchanged.
[[nodiscard]] sequencer::Song clip_song_to_section(const sequencer::Song& song, const sequencer::Section& section);

// The section's source song on its own clock: its window of the meter map and its clipped
// playback instructions (song schema 3 when either remains).
[[nodiscard]] std::expected<sequencer::Song, GenerationError> extract_section_source_song(const sequencer::Song& song,
                                                                                          std::string_view key);
// The slow-practice form: the clipped song keeps the whole song's meter map and instructions.
[[nodiscard]] std::expected<sequencer::Song, GenerationError> extract_practice_section_source_song(
    const sequencer::Song& song, std::string_view key);

// Every event of the plan lies in an occurrence of a well-formed section arrangement.
[[nodiscard]] std::expected<void, GenerationError> check_section_arrangement_spans(const AccompanimentPlan& plan);

// A failed check of a tempo-scaled song as InvalidOptions "ALT TIME is unavailable: {}".
[[nodiscard]] std::expected<void, GenerationError> alt_time_unavailable_error(
    const std::expected<void, sequencer::SongError>& validation);

// A song error as the generation error of its kind (InvalidSong or InvalidChord).
[[nodiscard]] GenerationError song_generation_error(const sequencer::SongError& error);

// The shared form of one occurrence's checks: texts bounded and non-empty, ordinal bounded, spans
// ordered, within the timeline and of equal length, not before `previous_end`.
[[nodiscard]] bool is_well_formed_occurrence(const SectionOccurrence& occurrence, std::uint64_t previous_end,
                                             std::uint64_t timeline_length);

}  // namespace tarvel::arranger
