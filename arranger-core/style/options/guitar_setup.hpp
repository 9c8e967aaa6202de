#pragma once
// The one physical guitar and the guitarist's hand limits that a guitar source is planned and
// admitted under, and the configuration (setup + revision + renderer) that generation options carry
// and every captured guitar source stores. Validation here is the gate in front of every planner.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {

// The playing-mode byte of a setup without an explicit catalog playing mode.
inline constexpr std::uint8_t no_playing_mode = 8;

// Tuning, capo, usable neck window, voicing limits, touch levels and the seven hand bounds in
// milliseconds (turned into ticks at the planning tempo by the admission checks).
struct GuitarSetup {
    std::optional<rhythm::GrooveFeel> groove_feel;  // the band's shared feel; none = no override
    std::uint64_t seed = 0;
    std::uint8_t barre_allowed = 1;  // a barre at the lowest fret is allowed in fingering analysis
    std::array<std::uint8_t, 6> open_strings{40, 45, 50, 55, 59, 64};  // MIDI pitch, string 0 first
    std::uint8_t capo = 0;
    std::uint8_t lowest_fret = 0;  // relative to the capo
    std::uint8_t highest_fret = 12;
    std::uint8_t max_fret_span = 4;
    std::uint8_t min_voiced_strings = 3;
    float intensity = 0.82f;
    float fill = 0.35f;
    std::uint16_t min_gate_ms = 60;
    std::uint16_t sweep_ms_per_string = 6;
    std::uint16_t recovery_ms = 45;
    std::uint16_t recovery_ms_per_string = 3;
    std::uint16_t shift_ms_per_fret = 18;
    std::uint16_t finger_change_ms = 8;
    std::uint16_t preparation_ms = 8;
    std::uint8_t loops = 1;                       // the part repeats: admission also checks the wrap
    std::uint8_t hand_position = 0;               // HandPosition: 0 natural, 1 first, 2 second, 3 third
    std::uint8_t playing_mode = no_playing_mode;  // explicit catalog playing mode, or none

    bool operator==(const GuitarSetup&) const = default;
};

// A setup plus the configuration revision (1 legacy, 2 catalogue) and the renderer byte. The
// defaults are the standard configuration except the playing mode, which the options builder picks.
struct GuitarConfiguration {
    GuitarSetup setup;
    std::uint32_t revision = 2;
    std::uint8_t renderer = 2;

    bool operator==(const GuitarConfiguration&) const = default;
};

// An exact copy of a setup inside every bound, else an `Options` error with one of four fixed
// texts; the first failing check wins.
[[nodiscard]] std::expected<GuitarSetup, GuitarError> validate_guitar_setup(const GuitarSetup& setup);

// Nothing when the revision rules hold (revision 2, or revision 1 with renderer 0, no playing mode
// and the natural hand), else "unsupported guitar configuration revision". Callers that plan
// nothing yet ask this before any planner reads the revision.
[[nodiscard]] std::expected<void, std::string> check_guitar_configuration_revision(
    const GuitarConfiguration& configuration);

// The configuration unchanged when its revision rules and its setup hold, else the error text
// ("unsupported guitar configuration revision" or the rendered setup error).
[[nodiscard]] std::expected<GuitarConfiguration, std::string> validate_guitar_configuration(
    const GuitarConfiguration& configuration);

}  // namespace tarvel::arranger
