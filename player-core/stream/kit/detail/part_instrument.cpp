#include "player-core/stream/kit/part_instrument.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/invariant.hpp"
#include "player-core/stream/kit/detail/program_request.hpp"

namespace tarvel::player {
namespace {

constexpr std::uint8_t drum_midi_channel = 9;
constexpr float clip_knee = 0.82f;
constexpr float clip_width = 0.16f;

struct PartTraits {
    float gain;
    std::uint16_t voices;
    std::uint8_t companion_kind;
};

// Indexed by the part role byte: keys, bass, drums, guitar.
constexpr std::array<PartTraits, 4> part_traits{{
    {1.48f, 24, 2},
    {6.5f, 12, 1},
    {6.0f, 16, 255},
    {1.8f, 48, 0},
}};

const PartTraits& traits(PartRole part) { return part_traits[static_cast<std::size_t>(part)]; }

// Release noises ring on their own channels, one per string, skipping the drum channel 9.
constexpr std::array<std::uint8_t, 6> release_noise_channel{6, 7, 8, 10, 11, 12};

bool differs(float a, float b) { return !(a == b); }  // a NaN always differs

std::uint8_t synth_channel(PartRole part, const PlayedNote& note) { return part == PartRole::Guitar ? note.string : 0; }

// One frame of a channel's gain ramp; on its last frame the gain lands exactly on its target.
void step_gain(KitChannel& channel) {
    --channel.ramp_remaining;
    channel.current.left += channel.step.left;
    channel.current.right += channel.step.right;
    if (channel.ramp_remaining == 0) channel.current = channel.target;
}

// A silent chunk adds nothing, but the channel's ramp moves on as if it had played.
void pass_silent_chunk(KitChannel& channel, std::size_t frames) {
    if (channel.ramp_remaining <= frames) {
        if (channel.ramp_remaining > 0) channel.current = channel.target;
        channel.ramp_remaining = 0;
        return;
    }
    for (std::size_t i = 0; i < frames; ++i) step_gain(channel);
}

// Adds a sounding chunk at the channel's gain: per frame while it ramps, then at its resting gain
// in a loop the compiler vectorises.
void mix_chunk(KitChannel& channel, const float* from_left, const float* from_right, float* left, float* right,
               std::size_t frames) {
    std::size_t i = 0;
    for (; i < frames && channel.ramp_remaining > 0; ++i) {
        step_gain(channel);
        left[i] += channel.current.left * from_left[i];
        right[i] += channel.current.right * from_right[i];
    }
    const StereoGain gain = channel.current;
    for (; i < frames; ++i) {
        left[i] += gain.left * from_left[i];
        right[i] += gain.right * from_right[i];
    }
}

// The part gain on a finished sum: (x + 0.0) · gain, where the added 0.0 changes nothing but a
// -0.0 into +0.0, as a sum that starts at +0.0 would have it. Returns whether a sample needs the
// soft clip, as an integer OR of each comparison: a bool accumulated with |= keeps the compiler
// from vectorising the pass.
unsigned scale_sum(float* samples, std::size_t frames, float gain) {
    unsigned beyond_knee = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const float scaled = (samples[i] + 0.0f) * gain;
        samples[i] = scaled;
        beyond_knee |= std::fabs(scaled) <= clip_knee ? 0u : 1u;  // NaN included
    }
    return beyond_knee;
}

// The chunk's last sounding channel added at its gain and the part gain applied in the same pass:
// each sample the same operations as the mix and then the scaling, one pass fewer.
unsigned mix_last_chunk(KitChannel& channel, const float* from_left, const float* from_right, float* left, float* right,
                        std::size_t frames, float part) {
    unsigned beyond_knee = 0;
    const auto put = [&](float* to, std::size_t i, float sum) {
        const float scaled = (sum + 0.0f) * part;
        to[i] = scaled;
        beyond_knee |= std::fabs(scaled) <= clip_knee ? 0u : 1u;
    };
    std::size_t i = 0;
    for (; i < frames && channel.ramp_remaining > 0; ++i) {
        step_gain(channel);
        put(left, i, left[i] + channel.current.left * from_left[i]);
        put(right, i, right[i] + channel.current.right * from_right[i]);
    }
    const StereoGain gain = channel.current;
    for (; i < frames; ++i) {
        const float l = (left[i] + gain.left * from_left[i] + 0.0f) * part;
        const float r = (right[i] + gain.right * from_right[i] + 0.0f) * part;
        left[i] = l;
        right[i] = r;
        beyond_knee |= (std::fabs(l) <= clip_knee ? 0u : 1u) | (std::fabs(r) <= clip_knee ? 0u : 1u);
    }
    return beyond_knee;
}

void clip(float* samples, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) samples[i] = soft_clip(samples[i]);
}

// A channel resting at unity gain: its frames are the sum's own terms.
bool at_unity(const KitChannel& channel) {
    return channel.ramp_remaining == 0 && channel.current.left == 1.0f && channel.current.right == 1.0f;
}

// The kit's channels summed in chunks, the part gain and the soft clip applied to each chunk's
// sum. A channel with nothing sounding rests (its silence is neither handed out nor mixed, and its
// gain ramp moves on); the channels do not touch one another, so all rest first and the rest sound
// in order. A channel at unity gain mixes straight into the sum, FluidSynth adding its frames as it
// converts them: no scratch and no mixing pass of ours. Each term lands on the sum as the chunk's
// +0.0 start plus the terms before it, so a sum differs from one that started at its first term
// only in a zero's sign, which the part gain's added 0.0 makes +0.0 either way. Any other channel
// mixes into zeroed scratch and is added at its gain; the last channel mixed that way applies the
// part gain in its own pass. A chunk where nothing sounded stays +0.0, as the gain and the clip
// would leave it. The chunks are as long as the device output's blocks: each chunk costs every
// sounding synthesizer a FluidSynth call of its own (its fixed work and one pass per voice), and
// the frames it hands out do not depend on how the calls cut them.
void render_kit(PartInstrument& instrument, float* left, float* right, std::size_t frames) {
    const float part = part_gain(instrument.part);
    float* const scratch_left = instrument.scratch_left.data();
    float* const scratch_right = instrument.scratch_right.data();
    for (std::size_t done = 0; done < frames; done += kit_chunk_frames) {
        const std::size_t chunk = std::min(kit_chunk_frames, frames - done);
        float* const sum_left = left + done;
        float* const sum_right = right + done;
        std::fill_n(sum_left, chunk, 0.0f);
        std::fill_n(sum_right, chunk, 0.0f);
        std::array<KitChannel*, kit_channel_count> sounding{};
        std::size_t count = 0;
        for (KitChannel& channel : instrument.kit) {
            if (channel.synth->rest(chunk)) {
                pass_silent_chunk(channel, chunk);
            } else if (count < sounding.size()) {
                sounding[count++] = &channel;
            }
        }
        bool chunk_sounded = false, chunk_scaled = false;
        unsigned beyond_knee = 0;
        for (std::size_t k = 0; k < count; ++k) {
            KitChannel& channel = *sounding[k];
            if (at_unity(channel)) {
                chunk_sounded |= channel.synth->mix(sum_left, sum_right, chunk);
                continue;
            }
            std::fill_n(scratch_left, chunk, 0.0f);
            std::fill_n(scratch_right, chunk, 0.0f);
            if (!channel.synth->mix(scratch_left, scratch_right, chunk)) {
                pass_silent_chunk(channel, chunk);
                continue;
            }
            if (k + 1 == count) {
                beyond_knee = mix_last_chunk(channel, scratch_left, scratch_right, sum_left, sum_right, chunk, part);
                chunk_scaled = true;
            } else {
                mix_chunk(channel, scratch_left, scratch_right, sum_left, sum_right, chunk);
            }
            chunk_sounded = true;
        }
        if (!chunk_sounded) continue;
        if (!chunk_scaled) beyond_knee = scale_sum(sum_left, chunk, part) | scale_sum(sum_right, chunk, part);
        if (beyond_knee != 0) {
            clip(sum_left, chunk);
            clip(sum_right, chunk);
        }
    }
}

// The part gain, then the soft clip for the few samples above its knee: one pass scales and
// notes whether any sample needs more, the second only then.
void apply_part_gain(float* samples, std::size_t frames, float gain) {
    unsigned beyond_knee = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const float scaled = samples[i] * gain;
        samples[i] = scaled;
        beyond_knee |= std::fabs(scaled) <= clip_knee ? 0u : 1u;  // NaN included
    }
    if (beyond_knee != 0) clip(samples, frames);
}

}  // namespace

std::uint8_t kit_channel_for_key(std::uint8_t key) {
    switch (key) {
        case 35:
        case 36:
            return 0;
        case 37:
        case 38:
        case 39:
        case 40:
            return 1;
        case 42:
        case 44:
        case 46:
            return 2;
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50:
            return 3;
        case 51:
        case 53:
        case 59:
            return 4;
        default:
            return 5;
    }
}

float part_gain(PartRole part) { return traits(part).gain; }

float soft_clip(float y) {
    const float magnitude = std::fabs(y);
    if (magnitude <= clip_knee) return y;  // false for NaN
    if (!std::isfinite(y)) return 0.0f;
    return std::copysign(clip_knee + clip_width * std::tanh((magnitude - clip_knee) / clip_width), y);
}

std::expected<PartInstrument, std::string> build_part_instrument(PartRole part, std::uint32_t sample_rate,
                                                                 const Sound& sound, const InstrumentSources& sources) {
    if (sample_rate < 16000 || sample_rate > 192000 || !sound_valid_for_part(sound, part)) {
        return std::unexpected(std::string("Unsupported audio clock"));
    }
    PartInstrument instrument;
    instrument.part = part;
    instrument.sample_rate = sample_rate;
    const PartTraits& part_traits_row = traits(part);
    if (part != PartRole::Drums) {
        const SoundPatch patch = sound.bypass ? SoundPatch{DirectPatch{}} : sound.patch;
        if (auto accepted = request_local_program(part_traits_row.companion_kind, patch, sample_rate); !accepted) {
            return std::unexpected(accepted.error());
        }
    }
    switch (part) {
        case PartRole::Keys: {
            auto piano = sources.make_piano(sample_rate, part_traits_row.voices);
            if (!piano) return std::unexpected(piano.error());
            instrument.kind = InstrumentKind::piano;
            instrument.piano = std::move(*piano);
            return instrument;
        }
        case PartRole::Bass:
        case PartRole::Guitar: {
            const BankKind bank = part == PartRole::Bass ? BankKind::bass : BankKind::guitar;
            auto synth = sources.make_synth(bank, sample_rate, part_traits_row.voices);
            if (!synth) return std::unexpected(synth.error());
            instrument.kind = InstrumentKind::synth;
            instrument.synth = std::move(*synth);
            return instrument;
        }
        case PartRole::Drums:
            break;
    }
    instrument.kind = InstrumentKind::kit;
    instrument.mix = sound.bypass ? KitMix{} : sound.kit;
    instrument.ramp_frames = std::max<std::uint64_t>(sample_rate / 200, 1);
    const auto gains = kit_channel_gains(instrument.mix.channels);
    instrument.kit.reserve(kit_channel_count);
    for (std::size_t c = 0; c < kit_channel_count; ++c) {
        auto synth = sources.make_synth(BankKind::drums, sample_rate, part_traits_row.voices);
        if (!synth) return std::unexpected(synth.error());
        instrument.kit.push_back({std::move(*synth), gains[c], gains[c], {}, 0});
    }
    return instrument;
}

void part_note(PartInstrument& instrument, const PlayedNote& note, bool on) {
    switch (instrument.kind) {
        case InstrumentKind::kit: {
            SynthSource& synth = *instrument.kit[kit_channel_for_key(note.key)].synth;
            if (on && note.velocity > 0) {
                synth.note_on(drum_midi_channel, note.program, note.key, note.velocity);
            } else if (note.key < 128) {
                synth.note_off(drum_midi_channel, note.key);
            }
            return;
        }
        case InstrumentKind::synth: {
            SynthSource& synth = *instrument.synth;
            const std::uint8_t channel = synth_channel(instrument.part, note);
            if (on) {
                synth.note_on(channel, note.program, note.key, note.velocity);
                return;
            }
            if (channel < 16 && note.key < 128) synth.note_off(channel, note.key);
            if (!note.release_noise) return;
            if (note.string > 5) base::invariant_failure(base::invariant_text::input_is_validated);
            const std::uint8_t velocity = static_cast<std::uint8_t>(std::clamp<int>(note.velocity, 24, 94) / 2);
            synth.note_on(release_noise_channel[note.string], note.release_program, note.key, velocity);
            return;
        }
        case InstrumentKind::piano:
            if (on) {
                instrument.piano->note_on(note.key, static_cast<float>(note.velocity) / 127.0f);
            } else {
                instrument.piano->note_off(std::min<std::uint8_t>(note.key, 127));
            }
            return;
    }
}

void part_all_notes_off(PartInstrument& instrument, bool immediate) {
    switch (instrument.kind) {
        case InstrumentKind::kit:
            for (KitChannel& channel : instrument.kit) {
                channel.synth->notes_off(immediate);
                if (immediate) {
                    channel.ramp_remaining = 0;
                    channel.current = channel.target;
                }
            }
            return;
        case InstrumentKind::synth:
            instrument.synth->notes_off(immediate);
            return;
        case InstrumentKind::piano:
            instrument.piano->all_notes_off(immediate);
            return;
    }
}

void part_set_sustain(PartInstrument& instrument, bool down) {
    if (instrument.kind == InstrumentKind::piano) instrument.piano->set_sustain(down);
}

void apply_channel_mix(PartInstrument& instrument, const KitMix& mix) {
    if (instrument.kind != InstrumentKind::kit || mix == instrument.mix) return;
    instrument.mix = mix;
    const auto gains = kit_channel_gains(mix.channels);
    const float frames = static_cast<float>(instrument.ramp_frames);
    for (std::size_t c = 0; c < instrument.kit.size(); ++c) {
        KitChannel& channel = instrument.kit[c];
        const StereoGain& wanted = gains[c];
        if (!differs(wanted.left, channel.target.left) && !differs(wanted.right, channel.target.right)) {
            continue;
        }
        channel.target = wanted;
        channel.ramp_remaining = instrument.ramp_frames;
        channel.step = {(wanted.left - channel.current.left) / frames, (wanted.right - channel.current.right) / frames};
    }
}

void render_part_instrument(PartInstrument& instrument, float* left, std::size_t left_frames, float* right,
                            std::size_t right_frames) {
    const std::size_t n = std::min(left_frames, right_frames);
    const auto apply_gain = [&] {
        const float gain = part_gain(instrument.part);
        apply_part_gain(left, n, gain);
        apply_part_gain(right, n, gain);
    };
    switch (instrument.kind) {
        case InstrumentKind::synth:
            instrument.synth->render(left, right, n);
            apply_gain();
            break;
        case InstrumentKind::piano:
            instrument.piano->render(left, right, n);
            apply_gain();
            break;
        case InstrumentKind::kit:
            render_kit(instrument, left, right, n);
            break;  // gained as it mixes
    }
    std::fill(left + n, left + left_frames, 0.0f);
    std::fill(right + n, right + right_frames, 0.0f);
}

}  // namespace tarvel::player
