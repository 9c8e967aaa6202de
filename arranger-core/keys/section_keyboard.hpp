#pragma once
// One source section's keyboard, arranged from its song and settings: voiced, phrased and checked.

#include <expected>
#include <string>

#include "arranger-core/keys/comping_settings.hpp"
#include "arranger-core/keys/keyboard_part.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The section's keyboard, or the first failure's text.
[[nodiscard]] std::expected<SectionKeyboard, std::string> arrange_section_keyboard(
    const sequencer::Song& section, const KeyboardCompingSettings& settings);

// The refusal of settings the phrasing has no rule for (also a rate byte without a factor).
[[nodiscard]] std::expected<void, std::string> check_keyboard_comping_settings(const KeyboardCompingSettings& settings);

// True when `keyboard` was made from this section song: same clock, meter and chords (spans,
// symbols and rests). A locked keyboard is reused only then.
[[nodiscard]] bool compare_section_keyboard_source(const SectionKeyboard& keyboard, const sequencer::Song& section);

}  // namespace tarvel::arranger
