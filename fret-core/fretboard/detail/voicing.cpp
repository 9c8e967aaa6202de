/*
 * Turns string states and open-string pitches into sounding pitches, and later re-checks such a
 * result from its own contents. Validation walks from position 0 and returns at the first fault,
 * so one error describes one string. The re-check has no tuning at hand, so it proves that a pitch
 * is present exactly where a string sounds and that pitch and fret are in range, not that pitch
 * equals open plus fret.
 */
#include "fret-core/fretboard/voicing.hpp"

#include <string>

namespace tarvel::fret {

namespace {

constexpr std::uint8_t highest_midi = 127;
constexpr std::uint8_t highest_fret = 24;

std::unexpected<PhraseArrangementError> invalid_voicing(std::string_view message) {
    return std::unexpected(PhraseArrangementError{PhraseArrangementError::InvalidVoicing{std::string(message)}});
}

// Kinds other than Muted and Open fall through to the fret range, matching how validation reads
// them; the fret of a muted or open string is ignored.
bool string_agrees(const StringState& state, const std::optional<std::uint8_t>& pitch) {
    if (state.kind == StringKind::Muted) return !pitch.has_value();
    if (!pitch || *pitch > highest_midi) return false;
    if (state.kind == StringKind::Open) return true;
    return state.fret >= 1 && state.fret <= highest_fret;
}

}  // namespace

std::expected<SoundedVoicing, PhraseArrangementError> validate_six_string_voicing(const OpenStringPitches& open_pitches,
                                                                                  const SixStringVoicing& voicing) {
    SoundedVoicing sounded{.pitches = {}, .voicing = voicing};
    for (std::size_t position = 0; position < six_strings; ++position) {
        const std::uint8_t open = open_pitches[position];
        const StringState& state = voicing.strings[position];
        // A tuning beyond MIDI is refused even on a muted string: the instrument itself is wrong.
        if (open > highest_midi) return invalid_voicing("An open-string pitch exceeds MIDI 127");
        if (state.kind == StringKind::Muted) continue;
        if (state.kind == StringKind::Open) {
            sounded.pitches[position] = open;
            continue;
        }
        if (state.fret == 0) return invalid_voicing("Fret zero must be represented as Open");
        if (state.fret > highest_fret) return invalid_voicing("A fret exceeds the instrument range");
        // The sum is formed as int and checked before narrowing: open 120 with fret 7 gives 127
        // and passes, fret 8 gives 128 and is refused.
        const int pitch = open + state.fret;
        if (pitch > highest_midi) return invalid_voicing("A fretted pitch exceeds MIDI 127");
        sounded.pitches[position] = static_cast<std::uint8_t>(pitch);
    }
    return sounded;
}

std::optional<std::string_view> check_sounded_voicing(const SoundedVoicing& sounded) {
    for (std::size_t position = 0; position < six_strings; ++position) {
        if (!string_agrees(sounded.voicing.strings[position], sounded.pitches[position])) {
            return "String frets and sounding pitches disagree or exceed their range";
        }
    }
    return std::nullopt;
}

}  // namespace tarvel::fret
