#pragma once
// The built-in piano of the keys part: a fixed set of voices behind the voice pool, key and
// sustain-pedal handling, and a block renderer that adds every voice into the caller's buffers in
// chunks of at most 256 frames. Built where the part instrument is built; everything else runs on
// the audio thread and allocates nothing.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "synth-core/synth/piano/layers.hpp"
#include "synth-core/synth/piano/piano_model.hpp"
#include "synth-core/synth/voice_pool/notes.hpp"

namespace tarvel::synth {

inline constexpr std::size_t piano_chunk_frames = 256;

// One piano: its pool, held keys, scratch buffers, model and pedal.
struct PianoSynth {
    VoicePool pool;
    std::bitset<128> keys_down;
    std::array<float, piano_chunk_frames> scratch_left{};
    std::array<float, piano_chunk_frames> scratch_right{};
    PianoModel model;
    float output_level = 0.9f;
    bool sustain = false;
    float sample_rate = 48000.0f;
    std::optional<PianoSampleBank> bank;
};

// The piano's inner construction: rate at least 8,000 Hz (48,000 when not finite), 1 to 64 voices,
// the model normalised; with a bank every voice is a sampled voice, else a modal one.
[[nodiscard]] std::unique_ptr<PianoSynth> build_piano_synth(float sample_rate, std::size_t voice_count,
                                                            std::optional<PianoSampleBank> bank,
                                                            const PianoModel& model);

// The built-in piano: default model, no bank.
[[nodiscard]] std::unique_ptr<PianoSynth> new_piano_synth(float sample_rate, std::size_t voice_count);

// Note-on, or note-off when the velocity rounds to byte 0; keys above 127 play 127.
void piano_note(PianoSynth& piano, std::uint8_t key, float detune_cents, float velocity);

// Sustain pedal; lifting it releases every key that is no longer down.
void piano_set_sustain(PianoSynth& piano, bool down);

// Adds min(len(left), len(right)) frames of the piano into the buffers; never overwrites them.
void render_piano_block(PianoSynth& piano, std::span<float> left, std::span<float> right);

}  // namespace tarvel::synth
