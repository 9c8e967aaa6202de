#pragma once
// The piano's voice pool: which key each voice plays, how recently it started and whether its key
// still holds it. It decides which voice a new note takes (a re-strike of the same key, a free
// voice, or a stolen one, with fixed tie-breaks), and releases or fades voices. Audio thread only;
// every operation is one pass over at most 64 voices.

#include <cstdint>
#include <vector>

#include "synth-core/synth/piano/piano_voice.hpp"

namespace tarvel::synth {

inline constexpr std::size_t most_piano_voices = 64;

struct VoicePool {
    std::vector<PianoVoice> voices;     // fixed at creation, 1 to 64
    std::vector<std::uint8_t> keys;     // key each voice was last started with
    std::vector<std::uint64_t> stamps;  // start stamp of each voice's last note
    std::vector<std::uint8_t> held;     // 1 while the voice's key has not released it
    std::uint64_t start_counter = 0;
    bool bank_present = false;  // with a sample bank a repeated key takes a fresh voice
};

[[nodiscard]] VoicePool new_voice_pool(std::vector<PianoVoice> voices, bool bank_present);

// Picks a voice (same key, else idle, else longest releasing, else oldest), stamps it and starts
// the note on it. Returns the voice's index.
std::size_t choose_voice(VoicePool& pool, std::uint8_t key, float detune_cents, float velocity);

// Releases the held, sounding, not yet releasing voices of the key.
void pool_release_key(VoicePool& pool, std::uint8_t key);

// Clears every held flag and releases every sounding voice not already releasing.
void pool_release_all(VoicePool& pool);

// Clears every held flag and fades every sounding voice (restarting a fade under way).
void pool_fade_all(VoicePool& pool);

}  // namespace tarvel::synth
