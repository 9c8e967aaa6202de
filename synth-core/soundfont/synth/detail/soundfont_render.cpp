// The audio-thread side of a SoundFontSynth: notes and rendering, allocation- and lock-free
// (FluidSynth's thread-safe API is off because one thread drives each synthesizer).

#include <algorithm>
#include <array>
#include <functional>

#include "synth-core/soundfont/synth/detail/synth_state.hpp"
#include "synth-core/soundfont/synth/soundfont_synth.hpp"

namespace tarvel::synth {
namespace {

constexpr std::uint8_t last_channel = 15;
constexpr std::uint8_t data_byte_limit = 128;

constexpr std::size_t step_frames = detail::fluid_step_frames;

// How a render hands its frames to the caller: written over the buffers, or added to what they
// hold. One synthesizer keeps to one of them: FluidSynth's write and its additive process each keep
// their own count of the frames rendered ahead, and neither sees the other's.
enum class Output : std::uint8_t { write, add };

template <Output output>
void put_silence(std::span<float> left, std::span<float> right, std::size_t at, std::size_t count) {
    if constexpr (output == Output::write) {
        std::fill_n(left.begin() + static_cast<std::ptrdiff_t>(at), count, 0.0f);
        std::fill_n(right.begin() + static_cast<std::ptrdiff_t>(at), count, 0.0f);
    }
}

// FluidSynth's next `count` frames at `at`. Its process adds each frame's float to the buffers, as
// its write stores it: the same float, one addition.
template <Output output>
void put_fluid_frames(detail::SoundFontSynthState& s, std::span<float> left, std::span<float> right, std::size_t at,
                      std::size_t count) {
    if constexpr (output == Output::write) {
        fluid_synth_write_float(s.synth, static_cast<int>(count), left.data() + at, 0, 1, right.data() + at, 0, 1);
    } else {
        std::array<float*, 2> out{left.data() + at, right.data() + at};
        fluid_synth_process(s.synth, static_cast<int>(count), 0, nullptr, 2, out.data());
    }
}

template <Output output>
void put_frames(std::span<const float> from_left, std::span<const float> from_right, std::span<float> left,
                std::span<float> right, std::size_t at) {
    const auto to = static_cast<std::ptrdiff_t>(at);
    if constexpr (output == Output::write) {
        std::ranges::copy(from_left, left.begin() + to);
        std::ranges::copy(from_right, right.begin() + to);
    } else {
        std::ranges::transform(from_left, left.subspan(at, from_left.size()), left.begin() + to, std::plus<>{});
        std::ranges::transform(from_right, right.subspan(at, from_right.size()), right.begin() + to, std::plus<>{});
    }
}

bool nothing_sounds(detail::SoundFontSynthState& s) { return fluid_synth_get_active_voice_count(s.synth) == 0; }

// Frames a synthesizer that renders in whole steps of `step` has left over after handing out
// `count` frames with `ahead` left over before.
std::size_t ahead_after(std::size_t ahead, std::size_t count, std::size_t step) {
    return count <= ahead ? ahead - count : (step - (count - ahead) % step) % step;
}

// Hands out the silence owed, or, when `silent_ahead` (nothing sounds and nothing is rendered
// ahead), the rest of the call as silence, owing what a synthesizer that rendered it would have left.
// Returns how many frames it handed out.
template <Output output>
std::size_t put_owed_silence(detail::SoundFontSynthState& s, std::span<float> left, std::span<float> right,
                             std::size_t at, std::size_t n, bool silent_ahead, std::size_t step) {
    if (s.owed_silence > 0) {
        const std::size_t count = std::min(s.owed_silence, n - at);
        put_silence<output>(left, right, at, count);
        s.owed_silence -= count;
        return count;
    }
    if (!silent_ahead) return 0;
    const std::size_t count = n - at;
    put_silence<output>(left, right, at, count);
    s.owed_silence = ahead_after(0, count, step);
    return count;
}

// The synth's own rate: FluidSynth hands out what it rendered ahead, then renders whole steps.
template <Output output>
bool render_direct(detail::SoundFontSynthState& s, std::span<float> left, std::span<float> right, std::size_t n) {
    bool sounded = false;
    for (std::size_t done = 0; done < n;) {
        const bool silent = nothing_sounds(s);
        if (const std::size_t quiet =
                put_owed_silence<output>(s, left, right, done, n, silent && s.fluid_ahead == 0, step_frames)) {
            done += quiet;
            continue;
        }
        // Nothing sounds but frames rendered ahead may still hold a voice's last samples: those first.
        const std::size_t count = silent ? std::min(s.fluid_ahead, n - done) : n - done;
        put_fluid_frames<output>(s, left, right, done, count);
        s.fluid_ahead = ahead_after(s.fluid_ahead, count, step_frames);
        sounded = true;
        done += count;
    }
    return sounded;
}

// Exactly silent frames in a row at the end of a half-rate step, added to those before it.
std::size_t quiet_frames_after(const detail::SoundFontSynthState& s) {
    std::size_t trailing = 0;
    for (std::size_t i = s.half_rate_left.size();
         i-- > 0 && s.half_rate_left[i] == 0.0f && s.half_rate_right[i] == 0.0f;)
        ++trailing;
    return trailing == s.half_rate_left.size() ? std::min(s.quiet_half_rate_frames + trailing, std::size_t{1} << 20)
                                               : trailing;
}

bool history_silent(const detail::SoundFontSynthState& s) {
    return s.quiet_half_rate_frames >= detail::HalfBandUpsampler::history - 1;
}

// Nothing rendered ahead waits to be handed out: no frames of FluidSynth's last step, or, above
// 96 kHz, no upsampled frames and no sound left in the upsampler's history.
bool nothing_ahead(const detail::SoundFontSynthState& s) {
    return s.half_rate ? s.full_rate_read == s.full_rate_left.size() && history_silent(s) : s.fluid_ahead == 0;
}

// Above 96 kHz: FluidSynth renders half-rate steps and each step is upsampled to twice its frames,
// handed out across as many calls as the host's blocks take. Once nothing sounds and the
// upsampler's history is silent, every further step would upsample to silence.
template <Output output>
bool render_upsampled(detail::SoundFontSynthState& s, std::span<float> left, std::span<float> right, std::size_t n) {
    constexpr std::size_t full_step = 2 * step_frames;
    bool sounded = false;
    for (std::size_t done = 0; done < n;) {
        const bool step_used_up = s.full_rate_read == s.full_rate_left.size();
        const bool silent = nothing_ahead(s) && nothing_sounds(s);
        if (const std::size_t quiet = put_owed_silence<output>(s, left, right, done, n, silent, full_step)) {
            done += quiet;
            continue;
        }
        if (step_used_up) {
            fluid_synth_write_float(s.synth, static_cast<int>(s.half_rate_left.size()), s.half_rate_left.data(), 0, 1,
                                    s.half_rate_right.data(), 0, 1);
            s.quiet_half_rate_frames = quiet_frames_after(s);
            s.upsampler.process(s.half_rate_left, s.half_rate_right, s.full_rate_left, s.full_rate_right);
            s.full_rate_read = 0;
        }
        const std::size_t count = std::min(n - done, s.full_rate_left.size() - s.full_rate_read);
        put_frames<output>(std::span(s.full_rate_left).subspan(s.full_rate_read, count),
                           std::span(s.full_rate_right).subspan(s.full_rate_read, count), left, right, done);
        s.full_rate_read += count;
        sounded = true;
        done += count;
    }
    return sounded;
}

template <Output output>
bool hand_out(detail::SoundFontSynthState& s, std::span<float> left, std::span<float> right, std::size_t n) {
    return s.half_rate ? render_upsampled<output>(s, left, right, n) : render_direct<output>(s, left, right, n);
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

bool rest_soundfont_synth(SoundFontSynth& synth, std::size_t frames) {
    detail::SoundFontSynthState& s = synth.state();
    // What a render would check at its start; nothing that it does before its end can change it.
    if (!nothing_ahead(s) || !nothing_sounds(s)) return false;
    const std::size_t step = s.half_rate ? 2 * step_frames : step_frames;
    s.owed_silence = frames <= s.owed_silence ? s.owed_silence - frames : ahead_after(0, frames - s.owed_silence, step);
    return true;
}

bool render_soundfont_synth(SoundFontSynth& synth, std::span<float> left, std::span<float> right) {
    const std::size_t n = std::min(left.size(), right.size());
    detail::SoundFontSynthState& s = synth.state();
    const bool sounded = hand_out<Output::write>(s, left, right, n);
    std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
    std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
    return sounded;
}

bool mix_soundfont_synth(SoundFontSynth& synth, std::span<float> left, std::span<float> right) {
    return hand_out<Output::add>(synth.state(), left, right, std::min(left.size(), right.size()));
}

}  // namespace tarvel::synth
