/*
 * Decides whether a guitar configuration lies within the bounds the planner accepts. The revision
 * is judged first, then the setup's touch levels, groove feel, neck and hand timings, and the
 * first failure is returned. Nothing is clamped or corrected: an accepted value comes back as an
 * unchanged copy. Setup failures are GuitarError values, which the configuration check turns into
 * display text for callers that report plain strings.
 */
#include "arranger-core/style/options/guitar_setup.hpp"

#include <cmath>
#include <utility>

#include "base-core/unit_range.hpp"

namespace tarvel::arranger {

namespace {

// GuitarError::Options keeps only a view of its message, so these texts must be literals that
// outlive every error.
constexpr std::string_view touch_message = "intensity/fill must be finite in0..=1";
constexpr std::string_view groove_message = "invalid shared groove feel";
constexpr std::string_view neck_message = "invalid six-string pitch/capo/neck/span bounds";
constexpr std::string_view hand_message = "invalid declared hand recovery/preparation bounds";

// The member pointer lets one loop check all the timings, so a new bound needs only a table row.
// Both limits are inclusive.
struct HandBound {
    std::uint16_t GuitarSetup::*field;
    std::uint16_t lowest;
    std::uint16_t highest;
};

// The seven hand bounds in field order: each is a human limit, so values outside describe no
// guitarist the planner can prove playable for.
constexpr HandBound hand_bounds[] = {
    {&GuitarSetup::min_gate_ms, 20, 500},     {&GuitarSetup::sweep_ms_per_string, 2, 30},
    {&GuitarSetup::recovery_ms, 25, 500},     {&GuitarSetup::recovery_ms_per_string, 1, 30},
    {&GuitarSetup::shift_ms_per_fret, 5, 80}, {&GuitarSetup::finger_change_ms, 2, 30},
    {&GuitarSetup::preparation_ms, 2, 50},
};

constexpr unsigned max_capo = 12;
constexpr unsigned max_fret_from_nut = 24;
constexpr unsigned max_midi_pitch = 127;

// A missing feel is valid, and the ratio is looked at for swing only, so other kinds may carry any
// value there.
bool groove_feel_is_valid(const std::optional<rhythm::GrooveFeel>& feel) {
    if (!feel || feel->kind != rhythm::GrooveKind::Swing) return true;
    return std::isfinite(feel->ratio) && feel->ratio >= 1.0f && feel->ratio <= 3.0f;
}

// Frets are counted from the capo: with the capo at 5, the highest fret may be at most 24 - 5 =
// 19. The capo must be checked first, or the unsigned subtraction could wrap to a huge limit.
bool neck_is_valid(const GuitarSetup& setup) {
    if (setup.capo > max_capo) return false;
    if (setup.lowest_fret > setup.highest_fret) return false;
    if (setup.highest_fret > max_fret_from_nut - setup.capo) return false;
    if (setup.max_fret_span < 1 || setup.max_fret_span > 5) return false;
    if (setup.min_voiced_strings < 2 || setup.min_voiced_strings > 6) return false;
    for (const std::uint8_t pitch : setup.open_strings) {
        if (pitch < 24 || pitch > 96) return false;
        // The highest playable note of every string must still be a MIDI pitch.
        if (unsigned{pitch} + setup.capo + setup.highest_fret > max_midi_pitch) return false;
    }
    return true;
}

bool hand_bounds_are_valid(const GuitarSetup& setup) {
    for (const HandBound& bound : hand_bounds) {
        const std::uint16_t value = setup.*bound.field;
        if (value < bound.lowest || value > bound.highest) return false;
    }
    return true;
}

GuitarError options_error(std::string_view message) { return GuitarError{GuitarError::Options{message}}; }

// Revision 2 may use every feature. Revision 1 is accepted only while the newer fields hold their
// neutral values, and any other revision is refused.
bool revision_is_supported(const GuitarConfiguration& configuration) {
    if (configuration.revision == 2) return true;
    if (configuration.revision != 1) return false;
    // The legacy planner knows no renderer, playing mode or hand position.
    return configuration.renderer == 0 && configuration.setup.playing_mode == no_playing_mode &&
           configuration.setup.hand_position == 0;
}

}  // namespace

std::expected<GuitarSetup, GuitarError> validate_guitar_setup(const GuitarSetup& setup) {
    if (!base::in_unit_range(setup.intensity) || !base::in_unit_range(setup.fill)) {
        return std::unexpected(options_error(touch_message));
    }
    if (!groove_feel_is_valid(setup.groove_feel)) {
        return std::unexpected(options_error(groove_message));
    }
    if (!neck_is_valid(setup)) return std::unexpected(options_error(neck_message));
    if (!hand_bounds_are_valid(setup)) return std::unexpected(options_error(hand_message));
    return setup;
}

std::expected<void, std::string> check_guitar_configuration_revision(const GuitarConfiguration& configuration) {
    if (!revision_is_supported(configuration)) {
        return std::unexpected(std::string("unsupported guitar configuration revision"));
    }
    return {};
}

// The revision text is passed on bare, while a setup failure gains the "guitar options: " prefix
// from its display text. The generation options then put their own prefix in front of either.
std::expected<GuitarConfiguration, std::string> validate_guitar_configuration(
    const GuitarConfiguration& configuration) {
    if (auto revision = check_guitar_configuration_revision(configuration); !revision) {
        return std::unexpected(std::move(revision.error()));
    }
    if (auto setup = validate_guitar_setup(configuration.setup); !setup) {
        return std::unexpected(format_guitar_error(setup.error()));
    }
    return configuration;
}

}  // namespace tarvel::arranger
