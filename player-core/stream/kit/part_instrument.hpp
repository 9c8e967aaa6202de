#pragma once
// The built-in sound source of one part: the piano for keys, one SoundFont synthesizer for bass or
// guitar, and for drums six synthesizers behind a six-channel kit mixer with 5 ms gain ramps. It
// takes score notes on and off, renders stereo scaled by the part's gain and soft-clipped, and can
// silence itself. Built off the audio thread; everything else here runs on it and allocates nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player-core/document/document.hpp"
#include "player-core/stream/voice/sound_source.hpp"

namespace tarvel::player {

// A note as the instruments play it: what a score note or an auditioned note comes down to.
struct PlayedNote {
    std::uint8_t key = 0;
    std::uint8_t string = 0;  // the string for bass and guitar, the hand for keys
    std::uint8_t velocity = 0;
    std::uint8_t program = 0;
    bool release_noise = false;  // guitar: sound the string's release noise at note-off
    std::uint8_t release_program = 0;
    bool operator==(const PlayedNote&) const = default;
};

// One kit mixer channel: its synthesizer and a gain that ramps to its target.
struct KitChannel {
    std::unique_ptr<SynthSource> synth;
    StereoGain current;
    StereoGain target;
    StereoGain step;
    std::uint64_t ramp_remaining = 0;
};

enum class InstrumentKind : std::uint8_t { piano, synth, kit };

// The kit's mixing chunk: the device output's largest block.
inline constexpr std::size_t kit_chunk_frames = 512;

struct PartInstrument {
    InstrumentKind kind = InstrumentKind::synth;
    std::unique_ptr<PianoSource> piano;
    std::unique_ptr<SynthSource> synth;
    std::vector<KitChannel> kit;  // six channels for drums; sized at build, never resized
    KitMix mix;
    std::uint64_t ramp_frames = 1;
    std::uint32_t sample_rate = 48000;
    PartRole part = PartRole::Drums;
    // The kit renders its channels through these a chunk at a time.
    std::array<float, kit_chunk_frames> scratch_left{};
    std::array<float, kit_chunk_frames> scratch_right{};
};

// The banks a part's synthesizers play: 0 bass, 1 drums, 2 guitar.
enum class BankKind : std::uint8_t { bass = 0, drums = 1, guitar = 2 };

// Where instruments get their sound sources: the built-in banks and piano in the product, test
// sources in tests. Errors are display texts.
struct InstrumentSources {
    std::function<std::expected<std::unique_ptr<SynthSource>, std::string>(BankKind bank, std::uint32_t sample_rate,
                                                                           std::uint16_t voices)>
        make_synth;
    std::function<std::expected<std::unique_ptr<PianoSource>, std::string>(std::uint32_t sample_rate,
                                                                           std::uint16_t voices)>
        make_piano;
};

// The kit mixer channel a General MIDI drum key plays on: 0 bass drum, 1 snare, 2 hats, 3 toms,
// 4 ride, 5 crash and every other key.
std::uint8_t kit_channel_for_key(std::uint8_t key);

// The linear gain applied to everything the part renders.
float part_gain(PartRole part);

// The gain then the soft clip: samples up to 0.82 pass, louder ones bend toward 0.98, non-finite
// ones become silence.
float soft_clip(float sample);

std::expected<PartInstrument, std::string> build_part_instrument(PartRole part, std::uint32_t sample_rate,
                                                                 const Sound& sound, const InstrumentSources& sources);

void part_note(PartInstrument& instrument, const PlayedNote& note, bool on);
void part_all_notes_off(PartInstrument& instrument, bool immediate);
// Sets the piano's sustain pedal; other kinds have none.
void part_set_sustain(PartInstrument& instrument, bool down);
// New kit gain targets, ramped over 5 ms; only kits react, and an unchanged mix changes nothing.
void apply_channel_mix(PartInstrument& instrument, const KitMix& mix);
void render_part_instrument(PartInstrument& instrument, float* left, std::size_t left_frames, float* right,
                            std::size_t right_frames);

}  // namespace tarvel::player
