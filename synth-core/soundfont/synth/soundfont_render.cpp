// The audio-thread side of a SoundFontSynth: notes and rendering, allocation- and lock-free
// (FluidSynth's thread-safe API is off because one thread drives each synthesizer).

#include <algorithm>

#include "synth-core/soundfont/synth/soundfont_synth.hpp"
#include "synth-core/soundfont/synth/synth_state.hpp"

namespace tarvel::synth {
namespace {

constexpr std::uint8_t last_channel = 15;
constexpr std::uint8_t data_byte_limit = 128;

// Above 96 kHz: FluidSynth renders half-rate steps and each step is upsampled to twice its frames,
// handed out across as many calls as the host's blocks take.
void render_upsampled(detail::SoundFontSynthState& s, std::span<float> left, std::span<float> right, std::size_t n) {
    for (std::size_t done = 0; done < n;) {
        if (s.full_rate_read == s.full_rate_left.size()) {
            fluid_synth_write_float(s.synth, static_cast<int>(s.half_rate_left.size()), s.half_rate_left.data(), 0, 1,
                                    s.half_rate_right.data(), 0, 1);
            s.upsampler.process(s.half_rate_left, s.half_rate_right, s.full_rate_left, s.full_rate_right);
            s.full_rate_read = 0;
        }
        const std::size_t count = std::min(n - done, s.full_rate_left.size() - s.full_rate_read);
        const auto from = static_cast<std::ptrdiff_t>(s.full_rate_read);
        const auto to = static_cast<std::ptrdiff_t>(done);
        std::copy_n(s.full_rate_left.begin() + from, count, left.begin() + to);
        std::copy_n(s.full_rate_right.begin() + from, count, right.begin() + to);
        s.full_rate_read += count;
        done += count;
    }
}

}  // namespace

void soundfont_note_on(SoundFontSynth& synth, std::uint8_t channel, std::uint8_t program, std::uint8_t key,
                       std::uint8_t velocity) {
    if (channel > last_channel || program >= data_byte_limit || key >= data_byte_limit || velocity >= data_byte_limit)
        return;
    fluid_synth_t* fluid = synth.state().synth;
    fluid_synth_program_change(fluid, channel, program);
    fluid_synth_noteon(fluid, channel, key, velocity);
}

void soundfont_note_off(SoundFontSynth& synth, std::uint8_t channel, std::uint8_t key) {
    fluid_synth_noteoff(synth.state().synth, channel, key);
}

void soundfont_notes_off(SoundFontSynth& synth, bool immediate) {
    fluid_synth_t* fluid = synth.state().synth;
    if (immediate) {
        // FluidSynth 2.3's system reset leaves playing voices sounding (and drops a voice-off queued
        // before it); the all-sounds-off after it stops them.
        fluid_synth_system_reset(fluid);
        fluid_synth_all_sounds_off(fluid, -1);
    } else {
        fluid_synth_all_notes_off(fluid, -1);
    }
}

void render_soundfont_synth(SoundFontSynth& synth, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    detail::SoundFontSynthState& s = synth.state();
    if (s.half_rate) {
        render_upsampled(s, left, right, n);
    } else if (n > 0) {
        fluid_synth_write_float(s.synth, static_cast<int>(n), left.data(), 0, 1, right.data(), 0, 1);
    }
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
}

}  // namespace tarvel::synth
