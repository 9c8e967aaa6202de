// The piano's audio-thread side: notes, the pedal and the block render.

#include <algorithm>

#include "synth-core/synth/piano/piano_synth.hpp"

namespace tarvel::synth {

// Keys above 127 play key 127. The on or off decision uses the rounded velocity byte, so a
// velocity of 0.003 is a note-off.
void piano_note(PianoSynth& piano, std::uint8_t key, float detune_cents, float velocity) {
    key = std::min<std::uint8_t>(key, 127);
    if (velocity_byte(velocity) != 0) {
        piano.keys_down.set(key);
        choose_voice(piano.pool, key, detune_cents, velocity);
        return;
    }
    // A note-off for a key that is not down changes nothing.
    if (!piano.keys_down.test(key)) return;
    piano.keys_down.reset(key);
    // With the pedal down the voice keeps sounding; since the key is no longer marked down,
    // lifting the pedal releases it.
    if (!piano.sustain) pool_release_key(piano.pool, key);
}

void piano_set_sustain(PianoSynth& piano, bool down) {
    if (piano.sustain == down) return;
    piano.sustain = down;
    if (down) return;
    // Keys still held are skipped, so lifting the pedal does not end their notes.
    for (unsigned key = 0; key < 128; ++key)
        if (!piano.keys_down.test(key)) pool_release_key(piano.pool, static_cast<std::uint8_t>(key));
}

void render_piano_block(PianoSynth& piano, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    // With no active voice the output is left as it was, since the piano only adds to it.
    if (n == 0 || std::none_of(piano.pool.voices.begin(), piano.pool.voices.end(), piano_voice_active)) return;
    // The scratch buffers have a fixed size, so longer blocks are rendered in pieces and nothing
    // is allocated. Voices keep their state between pieces, so the split does not change the
    // sound.
    for (std::size_t at = 0; at < n; at += piano_chunk_frames) {
        const std::size_t chunk = std::min(piano_chunk_frames, n - at);
        const std::span<float> scratch_left(piano.scratch_left.data(), chunk);
        const std::span<float> scratch_right(piano.scratch_right.data(), chunk);
        std::ranges::fill(scratch_left, 0.0f);
        std::ranges::fill(scratch_right, 0.0f);
        for (PianoVoice& voice : piano.pool.voices)
            if (piano_voice_active(voice)) render_piano_voice(voice, scratch_left, scratch_right);
        for (std::size_t i = 0; i < chunk; ++i) {
            left[at + i] += scratch_left[i] * piano.output_level;
            right[at + i] += scratch_right[i] * piano.output_level;
        }
    }
}

}  // namespace tarvel::synth
