#pragma once
// The strum planner's one result: a strummed guitar part on six strings (notes, the picks that play
// them, one chosen voicing per chord, the silences), the clock it was timed against, the captured
// planning context of its sources and the stored physical witness that proves it playable. Every
// consumer re-proves the witness before use, so the record is plain data that copies deeply.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "fret-core/fretboard/fingering.hpp"
#include "fret-core/fretboard/voicing.hpp"
#include "sequencer-core/model/playback_instructions.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The chart-pulse byte of a source planned without a chart pulse.
inline constexpr std::uint8_t no_chart_pulse = 2;

// One hand change the verification proved: leaving one voicing and being ready for the next.
struct TransitionWitness {
    std::uint64_t from_span = 0;
    std::uint64_t to_span = 0;
    std::uint64_t release_tick = 0;
    std::uint64_t next_onset_tick = 0;  // shifted by the length for the wrap pair
    std::uint64_t required_ticks = 0;
    std::uint8_t fret_shift = 0;
    std::uint8_t changed_fingers = 0;
};

// An optional stroke the planner dropped, and why.
struct OmissionRecord {
    std::string chord_id;
    std::string reason;
    std::uint64_t tick = 0;
};

// The stored physical witness; verification recomputes it and must reproduce it exactly.
struct GuitarAdmission {
    std::uint64_t min_pick_slack_present = 0;  // 0 or 1
    std::uint64_t min_pick_slack = 0;
    std::vector<TransitionWitness> transitions;
    std::vector<OmissionRecord> omissions;
    std::uint64_t note_count = 0;
    std::uint64_t gesture_count = 0;
    std::uint32_t policy_revision = 2;
    float planning_tempo = 0.0f;
    std::uint8_t loops = 0;
};

// The captured planning context of one source: its style, guitar and meter interpretation.
struct GuitarSourceRecord {
    StyleManifest manifest;
    std::optional<std::string> section_key;  // assembled parts: the canonical source section
    GuitarSetup setup;
    std::uint32_t revision = 1;  // chart-meter revision; read only with a chart pulse
    std::uint8_t chart_pulse = no_chart_pulse;
    std::uint8_t meter_factor = 0;  // 0 = 1.0, 1 = 0.5, 2 = 2.0, 3 = no catalogue interpretation
    std::uint8_t texture = 0;       // texture code (catalogue) or planner family (legacy)
};

// The sounding pitch of one string of a voicing.
struct StringPitch {
    std::uint8_t present = 0;
    std::uint8_t pitch = 0;
};
using SixStringPitches = std::array<StringPitch, 6>;

// The chosen voicing of one chord of the chart.
struct HarmonicSpan {
    std::string chord_id;
    std::string symbol;
    std::vector<fret::FingerAssignment> fingering;
    std::optional<std::string> section;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t source = 0;
    std::uint64_t candidate_count = 0;
    std::uint64_t candidate = 0;
    SixStringPitches pitches{};
    fret::SixStringVoicing voicing;
    std::optional<fret::Barre> barre;
    std::uint8_t material_byte = 0;
};

// One sounding string.
struct GuitarNote {
    std::string chord_id;
    std::optional<std::string> section;
    std::uint64_t id = 0;
    std::uint64_t origin = 0;  // the note it continues; the part scoring's variation key
    std::uint64_t onset = 0;
    std::uint64_t gate_end = 0;
    std::uint64_t gesture = 0;
    std::uint64_t span = 0;
    std::uint8_t upstroke = 0;
    std::uint8_t string = 0;  // 0 = lowest
    std::uint8_t fret = 0;    // 0 = open
    std::uint8_t pitch = 0;
    std::uint8_t velocity = 0;
};

// One pick across one or more strings.
struct GuitarGesture {
    std::vector<std::uint64_t> notes;  // note ids in sweep order
    std::uint64_t index = 0;
    std::uint64_t span = 0;
    std::uint64_t attack = 0;
    std::uint64_t sweep_end = 0;
    std::uint8_t upstroke = 0;
    std::uint8_t flag = 0;  // catalogue: closes a fill bar; planning entry: optional turnaround
};

// Rest kinds: 0 "N.C.", 1 chord-change preparation window, 2 disabled source guitar, 3 comping
// silence. Every kind but 1 is a silence no sounding note may cross.
struct RestRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t kind = 0;
};

// The strummed guitar part of one song.
struct GuitarPerformance {
    GuitarAdmission admission;
    std::vector<sequencer::MeterPoint> meter_points;
    std::vector<sequencer::PlaybackInstruction> instructions;
    std::vector<GuitarSourceRecord> sources;
    std::vector<GuitarNote> notes;
    std::vector<GuitarGesture> gestures;
    std::vector<HarmonicSpan> spans;
    std::vector<RestRange> rests;
    std::uint64_t length_ticks = 0;
    std::uint32_t schema = 1;           // 1 plain, 2 instruction-bearing, 3 chart pulse
    std::uint32_t policy_revision = 2;  // 1 legacy planning, 2 catalogue planning
    float tempo_bpm = 120.0f;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint16_t ticks_per_quarter = 960;
};

// The planned guitar of one source section; no performance = the section's guitar is disabled.
struct CanonicalGuitarSource {
    std::optional<GuitarPerformance> performance;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Source section name to its planned guitar, in key order.
using CanonicalGuitarSourceMap = std::map<std::string, CanonicalGuitarSource>;

// A complete explicit silence: nothing sounds and kind-0 rests tile 0..length without a gap.
[[nodiscard]] bool is_uncontrolled_contiguous_source(const GuitarPerformance& performance);

// Equality of guitar records. Floats compare by value (NaN is never equal); a source's revision is
// read only with a chart pulse; a setup's groove feel compares its ratio only for swing; voicings
// compare frets only where fretted and pitches only where both are present.
[[nodiscard]] bool guitar_records_equal(const GuitarPerformance& a, const GuitarPerformance& b);
[[nodiscard]] bool guitar_records_equal(const GuitarSourceRecord& a, const GuitarSourceRecord& b);
[[nodiscard]] bool guitar_records_equal(const GuitarSetup& a, const GuitarSetup& b);
[[nodiscard]] bool guitar_records_equal(const HarmonicSpan& a, const HarmonicSpan& b);
[[nodiscard]] bool guitar_records_equal(const GuitarNote& a, const GuitarNote& b);
[[nodiscard]] bool guitar_records_equal(const GuitarGesture& a, const GuitarGesture& b);
[[nodiscard]] bool guitar_records_equal(const RestRange& a, const RestRange& b);
[[nodiscard]] bool guitar_records_equal(const OmissionRecord& a, const OmissionRecord& b);
[[nodiscard]] bool guitar_records_equal(const TransitionWitness& a, const TransitionWitness& b);
[[nodiscard]] bool guitar_records_equal(const GuitarAdmission& a, const GuitarAdmission& b);

// The record equality above as the operator, so that records holding a performance (a plan's
// captured guitar) compare it by the guitar rules.
[[nodiscard]] bool operator==(const GuitarPerformance& a, const GuitarPerformance& b);

// Voicing equality as the guitar records use it: states everywhere, frets where fretted.
[[nodiscard]] bool voicings_equal(const fret::SixStringVoicing& a, const fret::SixStringVoicing& b);
// Pitch equality: presence everywhere, the pitch where both are present.
[[nodiscard]] bool sounding_pitches_equal(const SixStringPitches& a, const SixStringPitches& b);

}  // namespace tarvel::arranger
