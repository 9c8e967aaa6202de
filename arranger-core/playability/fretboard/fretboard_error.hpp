#pragma once
// The fretboard solver's error, and the plucking modes its articulation check names.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "arranger-core/playability/fretboard/bass_event.hpp"

namespace tarvel::arranger {

// How the plucking hand alternates: two fingers, or down and up strokes of a pick.
enum class PluckingMode : std::uint8_t { Fingerstyle = 0, AlternatePick = 1 };

// "Fingerstyle" or "AlternatePick".
[[nodiscard]] std::string_view plucking_mode_name(PluckingMode mode);

// The most notes one solve takes: the search keeps a layer of states per note.
inline constexpr std::uint64_t max_fretboard_events = 16384;

// Why a line cannot be solved; each alternative carries the data its text shows.
struct FretboardError {
    // "invalid fretboard policy: {}"
    struct InvalidOptions {
        std::string_view text;  // a fixed text
        bool operator==(const InvalidOptions&) const = default;
    };
    // "invalid fretboard timeline: {}"
    struct InvalidTimeline {
        std::string text;
        bool operator==(const InvalidTimeline&) const = default;
    };
    // "fretboard input exceeds 16384 events"
    struct TooManyEvents {
        bool operator==(const TooManyEvents&) const = default;
    };
    // "bass event {} must be a pitched note in MIDI range 28..=55"
    struct UnsupportedPitch {
        std::uint64_t index = 0;
        bool operator==(const UnsupportedPitch&) const = default;
    };
    // "bass event {} uses unsupported articulation {} for {}"
    struct UnsupportedArticulation {
        std::uint64_t index = 0;
        BassArticulation articulation = BassArticulation::Finger;
        PluckingMode mode = PluckingMode::Fingerstyle;
        bool operator==(const UnsupportedArticulation&) const = default;
    };
    // "required bass event {} at tick {} has no reachable fingering under this policy"
    struct RequiredNoteUnreachable {
        std::uint64_t index = 0;
        std::uint64_t start_tick = 0;
        bool operator==(const RequiredNoteUnreachable&) const = default;
    };

    using Variant = std::variant<InvalidOptions, InvalidTimeline, TooManyEvents, UnsupportedPitch,
                                 UnsupportedArticulation, RequiredNoteUnreachable>;
    Variant value;

    bool operator==(const FretboardError&) const = default;
};

// The display text.
[[nodiscard]] std::string to_string(const FretboardError& error);

}  // namespace tarvel::arranger
