// How far above its maximum tempo each built-in style still plays: every style's take composed at
// its maximum, played at the maximum + 40 BPM (at most 320; the chart itself stops at 220). Prints,
// per style, whether the drums still pass the recovery witness and the bass the fretboard admission
// there, then the totals. A report to read by hand, not a pass or fail:
//
//   build/release/bench/tempo_reach_survey

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "player-core/compose/chart_compose.hpp"
#include "test-support/composer/charts.hpp"

int main() {
    using namespace tarvel;
    using namespace tarvel::player;
    const auto& registry = arranger::global_style_registry();
    int drums_pass = 0;
    int bass_pass = 0;
    int composed = 0;
    int synth = 0;
    for (std::size_t index = 0; index < arranger::builtin_style_count; ++index) {
        const auto style = static_cast<arranger::BuiltinStyle>(index);
        const auto& manifest = arranger::lookup_style(registry, arranger::builtin_style_id(style))->get();
        const float played = std::min(manifest.tempo.maximumBpm + 40.0f, 320.0f);
        Settings settings = new_default_settings(drum_part_profile);
        settings.chart = arranger::test_charts::default_chart_text(8);
        settings.bpm = static_cast<std::uint16_t>(std::min(std::ceil(played), 220.0f));
        settings.style = style;
        const auto result = compose_chart_accompaniment(drum_part_profile, settings);
        if (!result) {
            std::printf("%s: not composed: %s\n", manifest.id.text.c_str(), result.error().c_str());
            continue;
        }
        ++composed;
        auto song = result->first;
        song.tempo = played;
        auto hits = result->second.drums;
        std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        const auto drums = arranger::find_drum_recovery_witness(55, 70, song, hits, played);
        auto bass = result->second.bass;
        const auto technique =
            result->second.timbre ? result->second.timbre->bassTechnique : arranger::BassTechnique::Finger;
        const auto reach =
            arranger::check_catalog_reachability(song, technique, bass, played, arranger::fixed_bass_hand_profile());
        drums_pass += drums ? 1 : 0;
        bass_pass += reach && *reach ? 1 : 0;
        synth += reach && !*reach ? 1 : 0;
        std::printf("%s max %.0f played %.0f: drums %s; bass %s\n", manifest.id.text.c_str(), manifest.tempo.maximumBpm,
                    played, drums ? "pass" : arranger::format_generation_error(drums.error()).c_str(),
                    reach ? (*reach ? "pass" : "synth, no hands")
                          : arranger::format_bass_realization_error(reach.error()).c_str());
    }
    std::printf("composed %d; drums pass %d; bass pass %d, synth %d\n", composed, drums_pass, bass_pass, synth);
}
