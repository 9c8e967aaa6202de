#pragma once
// What the part instruments need of a sound source, and nothing more: a SoundFont-style synthesizer
// (note-on with its program, note-off, notes off, planar render) and the piano (velocity as a
// fraction, its own held-key and pedal rules). The built-in synthesizers implement these; tests use
// deterministic sources of their own. Every call but construction runs on the audio thread and must
// not allocate, lock or throw.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvel::player {

class SynthSource {
public:
    virtual ~SynthSource() = default;
    // A program change with `program`, then the note-on. Channels above 15 and program, key or
    // velocity of 128 and above are ignored.
    virtual void note_on(std::uint8_t channel, std::uint8_t program, std::uint8_t key, std::uint8_t velocity) = 0;
    virtual void note_off(std::uint8_t channel, std::uint8_t key) = 0;
    // Immediate cuts every voice; otherwise every voice goes into its release.
    virtual void notes_off(bool immediate) = 0;
    // Writes `frames` frames into both planar buffers (overwriting them). False when every frame
    // written is silence (+0.0): a source with nothing sounding, which the caller need not mix.
    virtual bool render(float* left, float* right, std::size_t frames) = 0;
    // Adds `frames` frames to both planar buffers, each sample the buffer's plus the frame's as a
    // render would write it. False when nothing was added. A source is either rendered or mixed
    // over its life. This one renders a block at a time and adds it; a source that can add as it
    // renders does better.
    virtual bool mix(float* left, float* right, std::size_t frames) {
        constexpr std::size_t block = 256;
        std::array<float, block> block_left, block_right;
        bool sounded = false;
        for (std::size_t done = 0; done < frames; done += block) {
            const std::size_t n = std::min(block, frames - done);
            if (!render(block_left.data(), block_right.data(), n)) continue;
            for (std::size_t i = 0; i < n; ++i) {
                left[done + i] += block_left[i];
                right[done + i] += block_right[i];
            }
            sounded = true;
        }
        return sounded;
    }
    // When the next `frames` frames would be all silence, lets them pass without writing them
    // (as a render of them would) and returns true; otherwise does nothing and returns false.
    virtual bool rest(std::size_t) { return false; }
};

class PianoSource {
public:
    virtual ~PianoSource() = default;
    virtual void note_on(std::uint8_t key, float velocity) = 0;
    // Marks the key not held; its voice releases unless the sustain pedal is down. A key that is
    // not held is ignored.
    virtual void note_off(std::uint8_t key) = 0;
    virtual void set_sustain(bool down) = 0;
    // Lifts the pedal (releasing keys no longer held), forgets every held key, then cuts every
    // voice (immediate) or releases it.
    virtual void all_notes_off(bool immediate) = 0;
    virtual void render(float* left, float* right, std::size_t frames) = 0;
};

}  // namespace tarvel::player
