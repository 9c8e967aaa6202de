#pragma once
// The composer's product: the whole arrangement of one song (occurrences, bass, drums, explanation
// lines, optional guitar source and keyboard part), the settings every section was planned with,
// the clock it was planned on, and the captured context (chart clock, played rhythm controls, style
// manifest, sampled seeds) that lets a later composition keep locked parts unchanged. Every plan
// that leaves the composer has passed validate_accompaniment_plan.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arranger-core/generate/phrase/motif_selection.hpp"
#include "arranger-core/keys/keyboard_part.hpp"
#include "arranger-core/plan/section_arrangement/rhythm_capture.hpp"
#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/assembly/band_settings.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// A section's band settings as planned, with the resolved manifest.
using SectionArrangement = BandSettings;

// Source section key → the settings a section is composed with.
using BandSettingsMap = std::map<std::string, BandSettings>;

// (bass seed, drum seed) of one section or of the whole plan: `seed` is the bass seed, `second`
// the drum seed.
using SeedPair = MotifSeedPair;

// The seeds a plan was sampled with, so that a locked part keeps its seed next time.
struct CapturedSampledSeeds {
    SeedPair plan;
    std::map<std::string, SeedPair> sections;
    std::uint32_t revision = 1;

    bool operator==(const CapturedSampledSeeds&) const = default;
};

inline constexpr std::uint32_t captured_seed_revision = 1;

// One source section's chart clock, at its own range of the common source address space.
struct CapturedChartSource {
    std::vector<sequencer::MeterPoint> meter_points;
    std::uint32_t chart_meter_revision = 1;
    std::uint8_t pulse_policy = 2;  // 0 even, 1 triplet, 2 plain (no explicit policy)
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;  // start + the source song's length
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const CapturedChartSource&) const = default;
};

// The pulse policy value of options without a chart-meter interpretation.
inline constexpr std::uint8_t plain_pulse_policy = 2;

// The clock a chart plan was composed on: the performed meter map and every source's clock.
struct ChartClockCapture {
    std::vector<sequencer::MeterPoint> meter_points;
    std::map<std::string, CapturedChartSource> sources;
    std::uint32_t revision = 1;

    bool operator==(const ChartClockCapture&) const = default;
};

inline constexpr std::uint32_t chart_clock_capture_revision = 1;

// One source section's guitar as captured: its part (absent for a disabled guitar), its effective
// configuration (absent without a guitar) and its span.
struct GuitarSourceCapture {
    std::optional<GuitarPerformance> performance;
    std::optional<GuitarConfiguration> configuration;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;

    bool operator==(const GuitarSourceCapture&) const = default;
};

// The plan's guitar: the whole-timeline part, the occurrences it was laid out on and each source
// section's capture.
struct CapturedGuitarSource {
    GuitarPerformance performance;
    std::vector<SectionOccurrence> occurrences;
    std::map<std::string, GuitarSourceCapture> captures;
    std::uint32_t capture_kind = 1;      // 1 assembled, 2 controlled, 3 chart clock, 4 template fallback
    std::uint8_t template_fallback = 0;  // 1 exactly when capture_kind is 4

    bool operator==(const CapturedGuitarSource&) const = default;
};

// Schema versions: what the plan carries beyond a plain drums-and-bass part.
namespace plan_schema {
inline constexpr std::uint32_t plain = 1;
inline constexpr std::uint32_t with_occurrences = 2;
inline constexpr std::uint32_t guitar_source = 3;
inline constexpr std::uint32_t sampled_seeds = 4;  // or slow practice
inline constexpr std::uint32_t rhythm_capture = 5;
inline constexpr std::uint32_t chart_clock = 6;
inline constexpr std::uint32_t keyboard = 7;
}  // namespace plan_schema

// The whole arrangement of one song; fields in the record's order.
struct AccompanimentPlan {
    std::optional<CapturedSampledSeeds> sampled_seeds;
    std::optional<CapturedGuitarSource> guitar_source;
    std::vector<SectionOccurrence> occurrences;  // performance order
    std::vector<BassEvent> bass;                 // by start tick
    std::vector<DrumHit> drums;                  // part order
    std::vector<std::string> explanations;
    std::optional<ChartClockCapture> chart_clock;
    std::optional<std::string> style_id;
    std::optional<StyleManifest> style_manifest;
    std::optional<RhythmCapture> rhythm_capture;
    std::optional<KeyboardPart> keyboard;
    std::uint32_t sampled_performance = 0;           // 1 = the plan carries a sampled performance
    std::uint32_t sampled_performance_revision = 0;  // 1..=3 when the flag is 1
    GenerationOptions options;
    std::map<std::string, SectionArrangement> sections;
    std::map<std::string, std::uint32_t> sampled_performance_laws;  // 0..=3 per section
    std::uint64_t length_ticks = 0;
    std::optional<TimbreProfile> timbre;
    std::uint32_t schema_version = plan_schema::plain;
    float tempo = 120.0f;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint16_t ticks_per_quarter = 960;
    std::uint8_t style_family = 0;

    bool operator==(const AccompanimentPlan&) const = default;
};

// Plan totals the arrangement checks bound.
inline constexpr std::size_t max_plan_bass_events = 65536;
inline constexpr std::size_t max_plan_drum_hits = 262144;
inline constexpr std::size_t max_section_arrangements = 512;

// A deep copy: every list, text and optional record.
[[nodiscard]] AccompanimentPlan clone_accompaniment_plan(const AccompanimentPlan& plan);

// The schema the plan stands on: the keyboard part's underlying one when it has a keyboard.
[[nodiscard]] std::uint32_t effective_schema_version(const AccompanimentPlan& plan);
// Writes the schema the plan stands on (into the keyboard part when there is one).
void set_effective_schema_version(AccompanimentPlan& plan, std::uint32_t version);

// Base seed plus the bass and drum take offsets, wrapping.
[[nodiscard]] SeedPair fresh_seed_pair(const GenerationOptions& options);
// A section's seeds: the captured pair when the plan holds one for the key, else the fresh pair of
// the section's options (the plan's options without an arrangement for the key).
[[nodiscard]] SeedPair section_part_seeds(const AccompanimentPlan& plan, std::string_view key);

// True when the options or any section arrangement's options ask for slow practice.
[[nodiscard]] bool plan_uses_slow_practice(const AccompanimentPlan& plan);

// The pulse policy byte of options: 0 or 1 for a chart-meter interpretation, 2 without.
[[nodiscard]] std::uint8_t pulse_policy_of(const GenerationOptions& options);
// The chart-meter revision of options; 1 without an interpretation (the options' default).
[[nodiscard]] std::uint32_t chart_meter_revision_of(const GenerationOptions& options);

// Tempi that a locked or captured part must match exactly: the same bits, so NaN matches NaN and
// 0.0 does not match -0.0.
[[nodiscard]] bool same_tempo_bits(float a, float b);

}  // namespace tarvel::arranger
