#pragma once
// The inside of a SoundFontSynth: the FluidSynth objects, the voice plan over the shared bank and,
// above 96 kHz, the half-rate frames waiting for the upsampler.

#include <fluidsynth.h>

#include <array>
#include <memory>

#include "synth-core/soundfont/synth/half_band.hpp"
#include "synth-core/soundfont/synth/voice_plan.hpp"

namespace tarvel::synth::detail {

inline constexpr std::size_t fluid_step_frames = 64;

struct SoundFontSynthState {
    SoundFontSynthState() = default;
    SoundFontSynthState(const SoundFontSynthState&) = delete;
    SoundFontSynthState& operator=(const SoundFontSynthState&) = delete;
    ~SoundFontSynthState();

    std::shared_ptr<const SoundFontBank> bank;
    std::unique_ptr<VoicePlan> plan;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::size_t preset_cursor = 0;

    bool half_rate = false;
    HalfBandUpsampler upsampler;
    std::array<float, fluid_step_frames> half_rate_left{};
    std::array<float, fluid_step_frames> half_rate_right{};
    std::size_t half_rate_read = fluid_step_frames;  // next unread half-rate frame
    bool second_frame_waiting = false;               // the second output frame of the last pair
    float waiting_left = 0.0f, waiting_right = 0.0f;
};

}  // namespace tarvel::synth::detail
