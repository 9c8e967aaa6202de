/*
 * Turns one song section plus comping settings into a SectionKeyboard, and tells whether a stored
 * one still matches its section. arrange_section_keyboard refuses bad input first, then picks a
 * grip per written chord, phrases notes over those grips and validates the assembled result; the
 * first failing step ends the run with its message. Voicing must come before phrasing, which reads
 * the grips. compare_section_keyboard_source works from the written chords and clock values alone
 * and voices nothing again.
 */
#include "arranger-core/keys/section_keyboard.hpp"

#include <cmath>

#include "arranger-core/keys/harmony/keyboard_harmony.hpp"
#include "arranger-core/keys/phrasing/keyboard_phrasing.hpp"
#include "arranger-core/keys/validation/detail/keyboard_validation.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/unit_range.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

std::expected<void, std::string> check_keyboard_comping_settings(const KeyboardCompingSettings& settings) {
    // Exact comparison works because 0.5, 1 and 2 have exact float values. A NaN factor equals
    // none of them and is refused, as a NaN bias is by the <= test below.
    const bool rate_known =
        settings.rate_factor == 2.0f || settings.rate_factor == 0.5f || settings.rate_factor == 1.0f;
    // Techniques 1..=4 and hand positions 0..=3 are the only ones the phrasing has rules for.
    const bool bounded = settings.technique >= 1 && settings.technique <= 4 && settings.hand_position <= 3 &&
                         settings.keyboard_mode <= 2 && std::fabs(settings.register_bias) <= 1.0f && rate_known &&
                         base::in_unit_range(settings.intensity) && base::in_unit_range(settings.fill_level) &&
                         base::in_unit_range(settings.humanize);
    if (!bounded) return std::unexpected(std::string("Keyboard needs a resolved pattern and bounded controls."));
    return {};
}

std::expected<SectionKeyboard, std::string> arrange_section_keyboard(const sequencer::Song& section,
                                                                     const KeyboardCompingSettings& settings) {
    if (auto valid = sequencer::validate_song(section); !valid) {
        return std::unexpected(sequencer::to_string(valid.error()));
    }
    if (auto bounded = check_keyboard_comping_settings(settings); !bounded) {
        return std::unexpected(std::move(bounded.error()));
    }
    // The ratio is held to 1 to 3 for swing alone, so another groove kind can carry a ratio
    // outside that range.
    if (settings.groove_kind == static_cast<std::uint32_t>(rhythm::GrooveKind::Swing) &&
        !(std::isfinite(settings.groove_ratio) && settings.groove_ratio >= 1.0f && settings.groove_ratio <= 3.0f)) {
        return std::unexpected(rhythm::to_string(rhythm::GrooveError::SwingRatio));
    }
    auto chords = voice_section_harmony(section);
    if (!chords) return std::unexpected(std::move(chords.error()));
    auto performance = phrase_keyboard_part(section, *chords, settings);
    if (!performance) return std::unexpected(std::move(performance.error()));
    // The chords are moved only now, because the phrasing above still had to read them.
    SectionKeyboard keyboard{section.meter_map,
                             std::move(*chords),
                             std::move(*performance),
                             section.length_ticks,
                             section.ticks_per_quarter,
                             section.time_signature.numerator,
                             section.time_signature.denominator};
    if (auto valid = validate_keyboard_chords(keyboard); !valid) return std::unexpected(std::move(valid.error()));
    return keyboard;
}

bool compare_section_keyboard_source(const SectionKeyboard& keyboard, const sequencer::Song& section) {
    if (keyboard.length != section.length_ticks || keyboard.resolution != section.ticks_per_quarter ||
        keyboard.meter_numerator != section.time_signature.numerator ||
        keyboard.meter_denominator != section.time_signature.denominator ||
        !sequencer::meter_points_equal(keyboard.meter_points, section.meter_map) ||
        keyboard.chords.size() != section.chords.size()) {
        return false;
    }
    for (std::size_t i = 0; i < section.chords.size(); ++i) {
        const KeyboardChord& stored = keyboard.chords[i];
        const sequencer::ChordEvent& written = section.chords[i];
        // The end is rebuilt with the same saturating sum as in voice_section_harmony, so an
        // unchanged chord compares equal even at the tick limit. Of the grip, only emptiness is
        // compared: it must be empty exactly when the written chord is a rest.
        if (stored.start_tick != written.start_tick ||
            stored.end_tick != base::saturating_add(written.start_tick, written.length_ticks) ||
            stored.symbol != written.symbol || stored.grip.empty() != is_keyboard_rest(written)) {
            return false;
        }
    }
    return true;
}

}  // namespace tarvel::arranger
