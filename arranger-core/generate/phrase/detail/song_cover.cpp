#include "arranger-core/generate/phrase/song_cover.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvel::arranger {
namespace detail {
namespace {

// The half-open test of covering_chord, written without an end tick so that a span reaching past
// the last representable tick still holds it.
bool holds(const CoverSpan& span, std::uint64_t tick) { return tick >= span.start && tick - span.start < span.length; }

}  // namespace

SpanIndex::SpanIndex(std::vector<CoverSpan> spans) {
    // Empty spans hold nothing, so leaving them out changes no answer.
    std::vector<CoverSpan> sorted;
    sorted.reserve(spans.size());
    std::ranges::copy_if(spans, std::back_inserter(sorted), [](const CoverSpan& span) { return span.length != 0; });
    if (!std::ranges::is_sorted(sorted, {}, &CoverSpan::start)) {
        std::ranges::sort(sorted, {}, &CoverSpan::start);
    }
    disjoint_ = std::ranges::adjacent_find(sorted, [](const CoverSpan& first, const CoverSpan& second) {
                    return second.start - first.start < first.length;
                }) == sorted.end();
    // Disjoint spans give every tick at most one holder, so the list order no longer matters.
    spans_ = disjoint_ ? std::move(sorted) : std::move(spans);
}

std::optional<std::size_t> SpanIndex::at(std::uint64_t tick) const {
    if (disjoint_) {
        // The only span that can hold `tick` is the last one starting at or before it.
        const auto after = std::ranges::upper_bound(spans_, tick, {}, &CoverSpan::start);
        if (after == spans_.begin() || !holds(*std::prev(after), tick)) return std::nullopt;
        return std::prev(after)->index;
    }
    const auto found = std::ranges::find_if(spans_, [&](const CoverSpan& span) { return holds(span, tick); });
    if (found == spans_.end()) return std::nullopt;
    return found->index;
}

}  // namespace detail

namespace {

detail::SpanIndex chord_spans(const sequencer::Song& song) {
    std::vector<detail::CoverSpan> spans;
    spans.reserve(song.chords.size());
    for (std::size_t i = 0; i < song.chords.size(); ++i) {
        spans.push_back({song.chords[i].start_tick, song.chords[i].length_ticks, i});
    }
    return detail::SpanIndex(std::move(spans));
}

detail::SpanIndex section_spans(const sequencer::Song& song) {
    std::vector<detail::CoverSpan> spans;
    spans.reserve(song.sections.size());
    for (std::size_t i = 0; i < song.sections.size(); ++i) {
        const sequencer::Section& section = song.sections[i];
        const std::uint64_t length = section.end_tick > section.start_tick ? section.end_tick - section.start_tick : 0;
        spans.push_back({section.start_tick, length, i});
    }
    return detail::SpanIndex(std::move(spans));
}

}  // namespace

SongCover::SongCover(const sequencer::Song& song)
    : song_(&song), chords_(chord_spans(song)), sections_(section_spans(song)) {}

const sequencer::ChordEvent* SongCover::chord(std::uint64_t tick) const {
    const auto index = chords_.at(tick);
    return index ? &song_->chords[*index] : nullptr;
}

const sequencer::Section* SongCover::section(std::uint64_t tick) const {
    const auto index = sections_.at(tick);
    return index ? &song_->sections[*index] : nullptr;
}

}  // namespace tarvel::arranger
