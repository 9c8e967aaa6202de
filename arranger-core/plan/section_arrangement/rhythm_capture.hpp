#pragma once
// The records of played rhythm controls: the settings a plan's bass and drum controls are played
// and proved with, the captured ordinary source that reproduces them, and the error of every
// control step. A plan stores the capture so that its controlled parts can be proved again and its
// ordinary parts recovered for regeneration.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arranger-core/playability/drum_kit/drum_kit_error.hpp"
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"
#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/fretboard_error.hpp"
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// How the controls must stay playable. Without a drummer the drum controls are not limb-solved;
// without a bass policy the bass controls are not fretboard-solved.
struct RhythmControlSettings {
    std::optional<DrummerSetup> drummer;
    float tempo_ceiling = 120.0f;      // finite, song tempo..=320
    std::uint16_t preparation_ms = 0;  // 0..=32; also the bass solver's phrase release
    std::optional<FretboardPolicy> bass_policy;

    bool operator==(const RhythmControlSettings&) const = default;
};

inline constexpr std::uint16_t max_control_preparation_ms = 32;
inline constexpr std::size_t max_controlled_events = 65536;
inline constexpr std::uint32_t rhythm_capture_schema = 1;

// The played bass and drum controls of a plan: the ordinary source they were derived from and,
// per controlled event, the ordinary event it keeps or copies.
struct RhythmCapture {
    sequencer::Song source;
    std::vector<BassEvent> ordinary_bass;
    std::vector<DrumHit> ordinary_drums;
    std::vector<std::uint64_t> bass_binding;
    std::vector<std::uint64_t> drum_binding;
    RhythmControlSettings settings;
    std::uint32_t schema = rhythm_capture_schema;

    bool operator==(const RhythmCapture&) const = default;
};

// Why controls cannot be played, admitted or proved again.
struct RhythmControlError {
    // "rhythm control source: {}"
    struct Source {
        std::string message;
        bool operator==(const Source&) const = default;
    };
    // "rhythm control exceeds its bounded event/work admission"
    struct AdmissionExceeded {
        bool operator==(const AdmissionExceeded&) const = default;
    };
    // "{} control at tick {}: {}" ("Bass" or "Drums")
    struct AtTick {
        sequencer::PlaybackTarget target = sequencer::PlaybackTarget::Bass;
        std::uint64_t tick = 0;
        std::string_view message;
        bool operator==(const AtTick&) const = default;
    };
    // The fretboard error's own display.
    struct Fretboard {
        FretboardError error;
        bool operator==(const Fretboard&) const = default;
    };
    // The drum-kit error's own display.
    struct DrumKit {
        DrumKitError error;
        bool operator==(const DrumKit&) const = default;
    };

    using Variant = std::variant<Source, AdmissionExceeded, AtTick, Fretboard, DrumKit>;
    Variant value;

    bool operator==(const RhythmControlError&) const = default;
};

// The display text of a rhythm control error.
[[nodiscard]] std::string format_rhythm_control_error(const RhythmControlError& error);
[[nodiscard]] std::string to_string(const RhythmControlError& error);

}  // namespace tarvel::arranger
