#pragma once
// Played rhythm controls: a song's bass and drum playback instructions (hold, shot, no new attacks,
// silence) played on an ordinary plan's parts. The ordinary parts become a captured source; the
// controlled parts are derived from the instructions (strikes copied from the captured harmony's
// bass attack and the captured bar's first drum strokes), trimmed around them, admitted on the
// fretboard and the drum kit, and stored with the capture so that they can be proved again and
// taken back to the ordinary stage for regeneration.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/plan/section_arrangement/rhythm_capture.hpp"
#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

// One event of a controlled part: the ordinary event it keeps or the one it copies (`origin`),
// and whether it is a control strike (`required` 1) or a kept ordinary event (0).
template <typename Event>
struct ControlEvent {
    Event event;
    std::uint64_t origin = 0;
    std::uint8_t required = 0;

    bool operator==(const ControlEvent&) const = default;
};

using ControlledBass = std::vector<ControlEvent<BassEvent>>;
using ControlledDrums = std::vector<ControlEvent<DrumHit>>;

// The ordinary parts as composed, with the song they were composed on.
struct CapturedRhythmSource {
    sequencer::Song song;
    std::vector<BassEvent> bass;
    std::vector<DrumHit> drums;
};

// The physical outcome of admitting controlled parts.
struct RhythmAdmission {
    ControlledBass bass;
    ControlledDrums drums;
    std::vector<std::uint64_t> omitted_bass;   // origins the bass solver left out
    std::vector<std::uint64_t> omitted_drums;  // origins the limb solver left out
    std::optional<FretboardSolution> solution;
    std::optional<DrumLimbPlan> limb_plan;
};

// The outcome of realizing controls; `capture` is present when any control exists.
struct RealizedRhythm {
    RhythmAdmission admission;
    std::vector<std::uint64_t> bass_binding;
    std::vector<std::uint64_t> drum_binding;
    std::optional<RhythmCapture> capture;
};

// The plan with its controlled parts and capture, validated; the input plan is not changed. A
// song without bass or drum instructions gives the plan unchanged.
[[nodiscard]] std::expected<AccompanimentPlan, RhythmControlError> attach_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& song, const RhythmControlSettings& settings);

// Checks the plan and realizes the controls on its parts as the captured source.
[[nodiscard]] std::expected<RealizedRhythm, RhythmControlError> prepare_rhythm_controls(
    const AccompanimentPlan& plan, const sequencer::Song& song, const RhythmControlSettings& settings);

// Derives, trims and admits the controlled parts of a captured source. Deterministic.
[[nodiscard]] std::expected<RealizedRhythm, RhythmControlError> realize_rhythm_controls(
    const CapturedRhythmSource& source, const RhythmControlSettings& settings);

// The controlled drum part of the source under its drum instructions (canonical order).
[[nodiscard]] std::expected<ControlledDrums, RhythmControlError> realize_drum_controls(
    const CapturedRhythmSource& source, std::span<const sequencer::PlaybackInstruction> instructions);

// Solves the controlled parts physically; a required strike may never be left out.
[[nodiscard]] std::expected<RhythmAdmission, RhythmControlError> admit_rhythm_controls(
    const sequencer::Song& song, const RhythmControlSettings& settings, ControlledBass bass, ControlledDrums drums,
    bool bass_controls, bool drum_controls);

// The tempo ceiling and preparation the controls are proved at, and the bass policy.
[[nodiscard]] std::expected<void, RhythmControlError> check_control_admission(const sequencer::Song& song,
                                                                              const RhythmControlSettings& settings);
// The captured parts are within bounds and sound on the song's timeline.
[[nodiscard]] std::expected<void, RhythmControlError> check_captured_source(const CapturedRhythmSource& source);

// Realizes a stored capture again; its bindings must come out as stored.
[[nodiscard]] std::expected<RealizedRhythm, RhythmControlError> rebuild_rhythm_capture(const RhythmCapture& capture);

// The plan's stored parts are exactly what its capture reproduces.
[[nodiscard]] std::expected<void, RhythmControlError> verify_captured_rhythm_events(const RhythmCapture& capture,
                                                                                    const AccompanimentPlan& plan);
// The capture was made from the current performed song and still realizes.
[[nodiscard]] std::expected<void, RhythmControlError> verify_rhythm_capture_against_song(const RhythmCapture& capture,
                                                                                         const sequencer::Song& song);

// The plan taken back to its ordinary stage: no capture, keyboard or guitar, the guitar off and
// the keyboard lock cleared everywhere, and the schema set anew. Cannot fail.
[[nodiscard]] AccompanimentPlan regeneration_base(const AccompanimentPlan& plan);
// The validated regeneration base with the captured ordinary parts put back.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> prepare_plan_for_regeneration(
    const AccompanimentPlan& plan);

// The span of `spans` (by start, disjoint) that holds `tick`, by bisection on the ends.
[[nodiscard]] std::optional<std::size_t> find_span_at_tick_by_end(std::span<const sequencer::PlaybackInstruction> spans,
                                                                  std::uint64_t tick);

}  // namespace tarvel::arranger
