#pragma once
// Score preparation: one take's settings become the prepared score of the product's part. The
// last unshaped composition is cached under its composition key (the settings with sound and
// shaping neutral), so a sound change composes nothing, a shaping change only re-shapes, and an
// added region composes one more take and splices its beats in. The whole takes composed lately
// are kept as well, so a region re-take composes only its new take and settings asked for again
// (an undo, the other take slot) compose nothing.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "player-core/document/document.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::player {

// What the composer returns for one chart: the song it composed for and the plan.
struct ComposedChart {
    sequencer::Song song;
    arranger::AccompanimentPlan plan;
};

// Composes a chart for settings (no regions, one take); errors are the composer's display texts.
using ChartComposer = std::function<std::expected<ComposedChart, std::string>(const PartProfile&, const Settings&)>;

// One whole take, composed and scored, of the chart settings `chart_key` (a composition key with
// take 0 and no regions).
struct ComposedTake {
    Settings chart_key;
    std::uint32_t take = 0;
    std::shared_ptr<const PreparedScore> score;
};

// Enough for the base and every region of both take slots.
inline constexpr std::size_t composed_take_capacity = 2 * (max_variations + 1);

// The last unshaped composition and its key, and the whole takes used lately, the most recent
// first (at most composed_take_capacity); empty at first.
struct ScoreCache {
    std::optional<Settings> key;
    std::shared_ptr<const PreparedScore> score;
    std::vector<ComposedTake> takes;
};

// The settings with the sound neutral (zero kit, direct, not bypassed) and the shaping neutral.
[[nodiscard]] Settings composition_key(const Settings& settings);

// The shared, shaped score of the settings' take with its regions. The cache changes only after a
// successful composition that did not reuse it unchanged.
[[nodiscard]] std::expected<std::shared_ptr<const PreparedScore>, std::string> prepare_score(
    const PartProfile& profile, const Settings& settings, ScoreCache& cache, const ChartComposer& composer);

// One whole take of the key's chart, scored for the profile's part.
[[nodiscard]] std::expected<PreparedScore, std::string> compose_take(const Settings& key, const PartProfile& profile,
                                                                     std::uint32_t take, const ChartComposer& composer);

// The base with the beats [first, end) taken from another take of the same chart; "Mismatched
// performance region" when the window is empty, beyond the base or the scores differ in clock.
[[nodiscard]] std::expected<PreparedScore, std::string> splice_region_take(const PreparedScore& base,
                                                                           std::uint16_t first, std::uint16_t end,
                                                                           const PreparedScore& take);

}  // namespace tarvel::player
