#pragma once
// The drum side of a phrase recipe: thins and recolours the generated drum part and adds one to
// three seeded motif strokes per bar, so a compatibility style sounds like its genre's phrasing.

#include <cstdint>
#include <vector>

#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Applies the style's phrase recipe to `hits` in place (motif strokes are appended); nothing
// without a recipe.
void drum_phrase_motif(const sequencer::Song& song, const EngineSettings& engine, std::uint64_t seed,
                       PatternLevel level, std::vector<DrumHit>& hits);

namespace detail {

// The drum part by start, for what a motif stroke asks about the hits around its own tick: each
// question reads only the hits near that tick, so a long part costs no more per stroke than a short
// one. Strokes appended while the motif runs are added too, since later strokes of the bar hear them.
class StrokeIndex {
public:
    // `hits` in any order.
    explicit StrokeIndex(const std::vector<DrumHit>& hits);

    // Takes in a stroke appended to the part.
    void add(const DrumHit& hit);

    // Whether a hit of `kind` starts within `tolerance` of `tick`, or, when `kind` is a snare or low
    // tom, more than one hand stroke (any kind but kick and pedal hi-hat) starts exactly at `tick`.
    [[nodiscard]] bool crowded(std::uint64_t tick, DrumKind kind, std::uint64_t tolerance) const;

    // The highest velocity of the `kind` hits starting in [bar_start, bar_end); when that is 0 (none,
    // or all silent) the highest of all hits starting there; when that is 0 too, 1.
    [[nodiscard]] std::uint8_t loudest_in_bar(std::uint64_t bar_start, std::uint64_t bar_end, DrumKind kind) const;

private:
    struct Stroke {
        std::uint64_t start = 0;
        DrumKind kind = DrumKind::Kick;
        std::uint8_t velocity = 0;
    };

    // Calls `visit` for every stroke starting in [first, last].
    template <typename Visit>
    void visit_starts(std::uint64_t first, std::uint64_t last, Visit visit) const;

    std::vector<Stroke> part_;  // the hits given, by start
    // The strokes added since, by start. They come bar by bar, so an insertion moves at most the
    // strokes of its own bar.
    std::vector<Stroke> placed_;
};

}  // namespace detail

}  // namespace tarvel::arranger
