#pragma once
// The humanising of one generated part: its humaniser from the options and the style, and the
// moved start of one event, which never leaves its chord or section and never leaves the beat.

#include <cstdint>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "rhythm-core/feel/humanizer.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// What the humaniser of a part reads of its options: the part's seed, the humanise amount and the
// switch that silences the style's humanising.
struct HumanizeControls {
    std::uint64_t seed = 0;
    float amount = 0.0f;
    std::uint8_t off = 0;  // nonzero: the style's humanise scale counts as 0

    bool operator==(const HumanizeControls&) const = default;
};

// The humanise controls of one part's resolved options.
[[nodiscard]] HumanizeControls humanize_controls(const GenerationOptions& part_options);

// The humaniser of one part; options and style are validated before generation, so a rejected
// humaniser is a broken invariant.
[[nodiscard]] rhythm::Humanizer part_humanizer(const sequencer::Song& song, const EngineSettings& engine,
                                               const HumanizeControls& controls);

// The humanised start of the event at `tick`. Beats, quarter-grid ticks and chord or section
// starts stay put, so the groove's anchors never smear.
[[nodiscard]] std::uint64_t humanize_hit_start(const sequencer::Song& song, const rhythm::Humanizer& humanizer,
                                               std::uint64_t tick);
// The same on a cover built once for a whole part.
[[nodiscard]] std::uint64_t humanize_hit_start(const SongCover& cover, const rhythm::Humanizer& humanizer,
                                               std::uint64_t tick);

}  // namespace tarvel::arranger
