#pragma once
// The inside of a SoundFontSynth: the FluidSynth objects, the voice plan shared over the bank with
// this synthesizer's own sample headers and presets and, above 96 kHz, the upsampler and the
// upsampled frames not yet handed out.

#include <fluidsynth.h>

#include <array>
#include <memory>
#include <vector>

#include "synth-core/soundfont/synth/detail/voice_plan.hpp"
#include "synth-core/soundfont/synth/half_band.hpp"

namespace tarvel::synth::detail {

inline constexpr std::size_t fluid_step_frames = 64;

// FluidSynth's preset over one of the plan's, playing this synthesizer's sample headers.
struct SynthPreset {
    const PresetPlan* plan = nullptr;
    const SynthSamples* samples = nullptr;
    fluid_preset_t* preset = nullptr;
};

// Shared by the synthesizers of one rate and polyphony; freed after the last of them.
using SharedSettings = std::shared_ptr<fluid_settings_t>;

struct SoundFontSynthState {
    SoundFontSynthState() = default;
    SoundFontSynthState(const SoundFontSynthState&) = delete;
    SoundFontSynthState& operator=(const SoundFontSynthState&) = delete;
    ~SoundFontSynthState();

    std::shared_ptr<const SoundFontBank> bank;
    std::shared_ptr<const VoicePlan> plan;
    SynthSamples samples;
    std::vector<SynthPreset> presets;  // in the plan's order; FluidSynth holds pointers into it
    SharedSettings settings;
    fluid_synth_t* synth = nullptr;
    std::size_t preset_cursor = 0;

    // What FluidSynth has rendered ahead of what it handed out (under one step, at the synth's
    // own rate), and the silent frames owed from time passed over while nothing sounded: the
    // frames a synthesizer that rendered all along would still hand out before its next step.
    std::size_t fluid_ahead = 0;
    std::size_t owed_silence = 0;

    bool half_rate = false;
    std::size_t quiet_half_rate_frames = 0;  // exactly silent half-rate frames in a row, up to the newest
    HalfBandUpsampler upsampler;
    std::array<float, fluid_step_frames> half_rate_left{};
    std::array<float, fluid_step_frames> half_rate_right{};
    std::array<float, 2 * fluid_step_frames> full_rate_left{};  // one half-rate step, upsampled
    std::array<float, 2 * fluid_step_frames> full_rate_right{};
    std::size_t full_rate_read = 2 * fluid_step_frames;  // next unread upsampled frame
};

}  // namespace tarvel::synth::detail
