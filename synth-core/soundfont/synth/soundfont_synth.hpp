#pragma once
// SoundFont synthesizers on a shared bank. FluidSynth does the synthesis (envelopes, filter, LFOs,
// interpolation, exclusive classes) and no audio driver of its own: our bank plugs in through its
// soundfont-loader interface, so every synthesizer reads the one sample buffer of the bank and
// only keeps its own sample headers, which FluidSynth writes into.
//
// FluidSynth steps in 64-frame blocks, so an event lands at the start of the next step (at most
// 1.3 ms late at 48 kHz, always the same for the same input); it runs at 8 to 96 kHz, so above
// 96 kHz the synthesizer runs at half the rate and a fixed half-band filter upsamples it 2x.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "synth-core/error/synth_error.hpp"
#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::synth {

namespace detail {
struct SoundFontSynthState;
}

// One synthesizer bound to one bank; driven by one thread at a time (the audio thread), which
// may call the note and render functions without allocating or locking.
class SoundFontSynth {
public:
    explicit SoundFontSynth(std::unique_ptr<detail::SoundFontSynthState> state);
    SoundFontSynth(SoundFontSynth&&) noexcept;
    SoundFontSynth& operator=(SoundFontSynth&&) noexcept;
    ~SoundFontSynth();

    [[nodiscard]] detail::SoundFontSynthState& state() { return *state_; }

private:
    std::unique_ptr<detail::SoundFontSynthState> state_;
};

inline constexpr std::int32_t lowest_synth_rate = 16000;
inline constexpr std::int32_t highest_synth_rate = 192000;
inline constexpr std::uint32_t fewest_synth_voices = 8;
inline constexpr std::uint32_t most_synth_voices = 256;

// A synthesizer for the rate (16,000 to 192,000 Hz) with `voices` polyphony (8 to 256), reverb and
// chorus off and gain 1.0; a setting out of range is `InvalidInput`.
[[nodiscard]] std::expected<SoundFontSynth, SynthError> new_soundfont_synth(std::shared_ptr<const SoundFontBank> bank,
                                                                            std::int32_t sample_rate,
                                                                            std::uint32_t voices);

// Makes the FluidSynth side of `synthesizers` synthesizers for the rate and polyphony ahead of
// their builds (the first of the process also fills FluidSynth's tables), so that a caller about
// to wait for something else, such as its bank, pays for them before the wait. Each is taken by a
// later `new_soundfont_synth` with the same rate and polyphony; nothing is made while one of them
// is still spare, and an invalid rate or polyphony makes none. `new_soundfont_synth` needs no call
// before it and gives the same synthesizer either way.
void warm_soundfont_synthesis(std::int32_t sample_rate, std::uint32_t voices, std::size_t synthesizers);

// FluidSynth's once-a-process start (its tables, and the library its DLS loader starts with the
// first synthesizer), made ahead of any build by a caller with a thread to spare; otherwise the
// first build makes it. It lasts until the process exits.
void start_soundfont_synthesis();

// Works out, ahead of the first synthesizer on `bank`, what every synthesizer on it shares (which
// voices each note starts, and where each loop is loudest), so that a caller holding the bank with
// nothing else to do, such as its loader, spares the first build that work; it runs beside other
// threads' builds. `new_soundfont_synth` needs no call before it and gives the same synthesizer
// either way.
void plan_soundfont_voices(const std::shared_ptr<const SoundFontBank>& bank);

// Program change then note-on on a channel up to 15 with data bytes below 128; anything else is
// dropped. Velocity 0 is a note-off, as in MIDI.
void soundfont_note_on(SoundFontSynth& synth, std::uint8_t channel, std::uint8_t program, std::uint8_t key,
                       std::uint8_t velocity);

// The synthesizer's own note-off.
void soundfont_note_off(SoundFontSynth& synth, std::uint8_t channel, std::uint8_t key);

// Immediate: every voice stops at once and every channel returns to its initial state. Otherwise
// every playing voice goes into its release.
void soundfont_notes_off(SoundFontSynth& synth, bool immediate);

// Renders min(len(left), len(right)) frames over both buffers and zeroes the rest of the longer.
// A synthesizer with nothing sounding (no voice, nothing rendered ahead) does not run FluidSynth:
// it writes the silence FluidSynth would have written and keeps its step timing, so that its next
// note lands on the same frame. Returns false when every frame written is that silence (+0.0).
bool render_soundfont_synth(SoundFontSynth& synth, std::span<float> left, std::span<float> right);

// As the render, but adds each of the min(len(left), len(right)) frames to what the buffers hold,
// one float addition a sample, and leaves the silence and the rest of the longer buffer as they
// are: a mix of several synthesizers needs no buffer of its own for each. Returns false when
// nothing was added. A synthesizer is either rendered or mixed over its life, never both.
bool mix_soundfont_synth(SoundFontSynth& synth, std::span<float> left, std::span<float> right);

// When the next `frames` frames a render would hand out are all that silence, passes over them
// as the render would (the same step timing) without writing them, and returns true; otherwise
// does nothing and returns false.
bool rest_soundfont_synth(SoundFontSynth& synth, std::size_t frames);

}  // namespace tarvel::synth
