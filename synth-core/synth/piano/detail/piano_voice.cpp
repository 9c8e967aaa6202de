/*
 * Gives modal and sampled voices one interface, by visiting whichever model the voice holds. On
 * top of both it lays a short fade that silences a voice within about 3 ms without a click. The
 * fade gain multiplies the model's output frame by frame, and once it drops below the floor the
 * voice is cut and ready for a new note.
 */
#include "synth-core/synth/piano/piano_voice.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/overloaded.hpp"

namespace tarvel::synth {
namespace {

constexpr float fade_floor = 0.001f;

// Resetting the gain matters as much as silencing the model, or the next note would start quiet.
void cut(PianoVoice& voice) {
    std::visit(
        base::Overloaded{[](ModalVoice& m) { cut_modal_voice(m); }, [](SampledVoice& s) { reset_sampled_voice(s); }},
        voice.model);
    voice.fading = false;
    voice.fade_gain = 1.0f;
}

}  // namespace

float piano_fade_factor(float sample_rate) {
    // exp(-6.9077554) is about 0.001, the fade floor, reached after 3 ms of frames. At 48 kHz that
    // is 144 frames with a factor near 0.953.
    return static_cast<float>(std::exp(-6.9077554 / (std::max(sample_rate, 8000.0f) * 0.003)));
}

bool piano_voice_active(const PianoVoice& voice) {
    return std::visit(base::Overloaded{[](const ModalVoice& m) { return m.active; },
                                       [](const SampledVoice& s) { return s.envelope.stage != EnvelopeStage::Idle; }},
                      voice.model);
}

bool piano_voice_releasing(const PianoVoice& voice) {
    return std::visit(
        base::Overloaded{[](const ModalVoice& m) { return m.active && m.releasing; },
                         [](const SampledVoice& s) { return s.envelope.stage == EnvelopeStage::Release; }},
        voice.model);
}

void start_piano_voice(PianoVoice& voice, std::uint8_t key, float detune_cents, float velocity) {
    // The new note must not inherit the fade. This also clears a fade whose voice ended by itself
    // before the gain reached the floor.
    if (voice.fading) cut(voice);
    std::visit(base::Overloaded{[&](ModalVoice& m) { modal_note(m, key, detune_cents, velocity); },
                                [&](SampledVoice& s) { sampled_note(s, key, detune_cents, velocity); }},
               voice.model);
}

void release_piano_voice(PianoVoice& voice) {
    std::visit(base::Overloaded{[](ModalVoice& m) { release_modal_voice(m); },
                                [](SampledVoice& s) { release_sampled_voice(s); }},
               voice.model);
}

void fade_piano_voice(PianoVoice& voice) {
    voice.fading = true;
    voice.fade_gain = 1.0f;
}

void render_piano_voice(PianoVoice& voice, std::span<float> left, std::span<float> right) {
    for (std::size_t i = 0; i < left.size(); ++i) {
        // The voice can end inside the block; the frames after that point are left untouched.
        if (!piano_voice_active(voice)) return;
        StereoFrame frame = std::visit(base::Overloaded{[](ModalVoice& m) { return render_modal_voice(m); },
                                                        [](SampledVoice& s) { return render_sampled_voice(s); }},
                                       voice.model);
        if (voice.fading) {
            frame.left *= voice.fade_gain;
            frame.right *= voice.fade_gain;
            voice.fade_gain *= voice.fade_factor;
            // The frame was computed before the cut, so this last, nearly silent frame is still
            // added below.
            if (voice.fade_gain < fade_floor) cut(voice);
        }
        left[i] += frame.left;
        right[i] += frame.right;
    }
}

}  // namespace tarvel::synth
