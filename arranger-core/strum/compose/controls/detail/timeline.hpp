#pragma once
// The time line of a controlled guitar part: the player's comping controls resolved against the
// part's silences into one canonical list, and the assembled harmonic spans cut and re-joined along
// those controls (a strike starts its own span, a hold carries it on, a rest silences it).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/playback_instructions.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The controlled spans of a part, the assembled span each one clones, the silences between them
// and the source records they use, re-indexed in first-use order.
struct ControlledSpans {
    std::vector<HarmonicSpan> spans;
    std::vector<std::uint64_t> span_origins;
    std::vector<RestRange> rests;
    std::vector<GuitarSourceRecord> sources;
};

using TickRange = std::pair<std::uint64_t, std::uint64_t>;  // [start, end)

// The index of the range of a sorted, disjoint list that contains `tick`, found by bisection.
[[nodiscard]] std::optional<std::size_t> find_covering_range(std::span<const TickRange> ranges, std::uint64_t tick);

// The song's comping controls resolved against the part's silences (kinds 2 and 3): one list of
// holds, strikes, no-attack spans and rests on the comping target.
[[nodiscard]] std::expected<std::vector<sequencer::PlaybackInstruction>, GuitarError> resolve_guitar_controls(
    const sequencer::Song& song, const GuitarPerformance& part);

// The assembled spans cut along the resolved controls.
[[nodiscard]] std::expected<ControlledSpans, GuitarError> build_controlled_spans(
    const GuitarPerformance& part, std::span<const sequencer::PlaybackInstruction> controls);

}  // namespace tarvel::arranger
