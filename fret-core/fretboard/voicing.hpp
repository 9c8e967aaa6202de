#pragma once
// Six-string guitar voicings: which strings sound, open or fretted, and the MIDI pitches they sound
// on a given set of open strings. A validated voicing carries its pitches so stored material can be
// re-proved later without the instrument's tuning.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "fret-core/fretboard/phrase_arrangement_error.hpp"

namespace tarvel::fret {

// How one string is played. Validation reads every byte other than Muted and Open as Fretted.
enum class StringKind : std::uint8_t { Muted = 0, Open = 1, Fretted = 2 };

// One string's state; the fret (1..=24) is read only when the string is fretted.
struct StringState {
    StringKind kind = StringKind::Muted;
    std::uint8_t fret = 0;

    bool operator==(const StringState&) const = default;
};

inline constexpr std::size_t six_strings = 6;

// Position 0 is string 6, the lowest-sounding string; position p is string 6 - p.
struct SixStringVoicing {
    std::array<StringState, six_strings> strings{};

    bool operator==(const SixStringVoicing&) const = default;
};

// The open-string MIDI pitches in the same positions as a voicing's strings.
using OpenStringPitches = std::array<std::uint8_t, six_strings>;

// A validated voicing: a sounding pitch exactly for each Open or Fretted string, and the voicing.
struct SoundedVoicing {
    std::array<std::optional<std::uint8_t>, six_strings> pitches{};
    SixStringVoicing voicing;

    bool operator==(const SoundedVoicing&) const = default;
};

// The string number (6 for position 0 ... 1 for position 5).
[[nodiscard]] constexpr std::uint8_t string_number_at(std::size_t position) {
    return static_cast<std::uint8_t>(six_strings - position);
}

// True for a state that validation treats as fretted (anything but Muted and Open).
[[nodiscard]] constexpr bool is_fretted(const StringState& state) {
    return state.kind != StringKind::Muted && state.kind != StringKind::Open;
}

// The sounding pitches of `voicing` on `open_pitches`, or InvalidVoicing with the first string's
// fault, checked from position 0 upwards.
[[nodiscard]] std::expected<SoundedVoicing, PhraseArrangementError> validate_six_string_voicing(
    const OpenStringPitches& open_pitches, const SixStringVoicing& voicing);

// Re-proves a stored voicing: none when its pitches and string states agree, else the message.
[[nodiscard]] std::optional<std::string_view> check_sounded_voicing(const SoundedVoicing& sounded);

}  // namespace tarvel::fret
