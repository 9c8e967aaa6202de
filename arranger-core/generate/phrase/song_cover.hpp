#pragma once
// Which chord and which section hold a tick. Generators stamp every stroke and note with the ids of
// both, and skip positions that neither holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The first chord event (in song order) whose half-open span holds `tick`; null when none does.
[[nodiscard]] inline const sequencer::ChordEvent* covering_chord(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (tick >= chord.start_tick && tick - chord.start_tick < chord.length_ticks) return &chord;
    }
    return nullptr;
}

// The first section (in song order) whose half-open span holds `tick`; null when none does.
[[nodiscard]] inline const sequencer::Section* covering_section(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::Section& section : song.sections) {
        if (tick >= section.start_tick && tick < section.end_tick) return &section;
    }
    return nullptr;
}

// The exclusive end tick of a chord event, saturated.
[[nodiscard]] inline std::uint64_t chord_end(const sequencer::ChordEvent& chord) {
    const std::uint64_t end = chord.start_tick + chord.length_ticks;
    return end < chord.start_tick ? UINT64_MAX : end;
}

namespace detail {

// One span of a song list: where it starts, how many ticks it holds, and its place in the list.
struct CoverSpan {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    std::size_t index = 0;

    bool operator==(const CoverSpan&) const = default;
};

// The first span (in list order) holding a tick. Charts keep their spans apart, and then at most
// one span holds any tick, so the look-up bisects; lists with overlaps are scanned in order.
class SpanIndex {
public:
    // `spans` in list order.
    explicit SpanIndex(std::vector<CoverSpan> spans);

    [[nodiscard]] std::optional<std::size_t> at(std::uint64_t tick) const;

private:
    std::vector<CoverSpan> spans_;  // by start when `disjoint_`, in list order otherwise
    bool disjoint_ = true;
};

}  // namespace detail

// The chord and section look-ups of one song, built once per generation call so that stamping
// every stroke and note no longer scans the whole chart. Answers exactly as covering_chord and
// covering_section do. Holds the song by reference: it must outlive the cover, unchanged.
class SongCover {
public:
    explicit SongCover(const sequencer::Song& song);
    SongCover(sequencer::Song&&) = delete;

    [[nodiscard]] const sequencer::Song& song() const { return *song_; }

    // Position in song.chords of the first chord whose span holds `tick`.
    [[nodiscard]] std::optional<std::size_t> chord_index(std::uint64_t tick) const { return chords_.at(tick); }
    // Position in song.sections of the first section whose span holds `tick`.
    [[nodiscard]] std::optional<std::size_t> section_index(std::uint64_t tick) const { return sections_.at(tick); }

    // The chord covering_chord would give; null when none holds `tick`.
    [[nodiscard]] const sequencer::ChordEvent* chord(std::uint64_t tick) const;
    // The section covering_section would give; null when none holds `tick`.
    [[nodiscard]] const sequencer::Section* section(std::uint64_t tick) const;

private:
    const sequencer::Song* song_;
    detail::SpanIndex chords_;
    detail::SpanIndex sections_;
};

}  // namespace tarvel::arranger
