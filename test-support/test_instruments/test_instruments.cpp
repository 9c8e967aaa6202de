/*
 * Implements a polyphonic test synth, a piano built on top of it, and the factories that hand both
 * to the engine. Calls go to a shared log first and then change voice state; render turns that
 * state into samples one frame at a time. A voice keeps its age in frames and the age at which it
 * was released, and its samples are computed from those alone.
 */
#include "test-support/test_instruments/test_instruments.hpp"

#include <cmath>

namespace tarvel::test_support {

TestSynth::TestSynth(std::uint32_t sample_rate, std::shared_ptr<CallLog> log, int source_index)
    : sample_rate_(sample_rate), log_(std::move(log)), source_index_(source_index) {}

// The call is logged before it is checked, so rejected notes also appear in the log. Velocity 0
// starts nothing and releases nothing, and when all 64 voices are busy the new note is dropped
// rather than stealing one.
void TestSynth::note_on(std::uint8_t channel, std::uint8_t program, std::uint8_t key, std::uint8_t velocity) {
    log_->add({SourceCall::note_on, channel, program, key, velocity, false});
    if (channel > 15 || program > 127 || key > 127 || velocity > 127 || velocity == 0) return;
    for (Voice& voice : voices_) {
        if (!voice.active) {
            voice = {true, channel, key, velocity, program, 0, -1};
            return;
        }
    }
}

void TestSynth::note_off(std::uint8_t channel, std::uint8_t key) {
    log_->add({SourceCall::note_off, channel, 0, key, 0, false});
    for (Voice& voice : voices_) {
        // Each unreleased voice of this key is released, including repeated strikes. Voices
        // already fading keep their first release age, so a second note-off does not restart the
        // fade.
        if (voice.active && voice.channel == channel && voice.key == key && voice.released_at < 0) {
            voice.released_at = static_cast<std::int64_t>(voice.age);
        }
    }
}

void TestSynth::notes_off(bool immediate) {
    log_->add({SourceCall::notes_off, 0, 0, 0, 0, immediate});
    for (Voice& voice : voices_) {
        if (!voice.active) continue;
        if (immediate) {
            voice.active = false;
        } else if (voice.released_at < 0) {
            voice.released_at = static_cast<std::int64_t>(voice.age);
        }
    }
}

float TestSynth::sample(const Voice& voice) const {
    const double rate = sample_rate_;
    const double age = static_cast<double>(voice.age);
    // The decay constant is half a second: at 48000 Hz, a voice 24000 frames old is at about 0.37
    // of its start level.
    double envelope = std::exp(-age / (0.5 * rate));
    // The release constant is 10 ms, so after the 100 ms that render allows, this factor is about
    // 0.00005 and the cut is inaudible.
    if (voice.released_at >= 0) envelope *= std::exp(-(age - static_cast<double>(voice.released_at)) / (0.01 * rate));
    // Key 45 is 110 Hz and key 57 is 220 Hz. Each source index adds one percent, so index 2 plays
    // key 45 at 112.2 Hz.
    const double frequency = 110.0 * std::pow(2.0, (voice.key - 45) / 12.0) * (1.0 + 0.01 * source_index_);
    const double amplitude = voice.velocity / 127.0 * 0.05 * (1.0 + 0.1 * voice.program);
    return static_cast<float>(amplitude * envelope * std::sin(6.283185307179586 * frequency * age / rate));
}

// Overwrites both buffers instead of mixing into them, and returns whether a voice was active in
// at least one frame; zero frames give false.
bool TestSynth::render(float* left, float* right, std::size_t frames) {
    bool sounded = false;
    for (std::size_t i = 0; i < frames; ++i) {
        float value = 0.0f;
        for (Voice& voice : voices_) {
            if (!voice.active) continue;
            sounded = true;
            value += sample(voice);
            ++voice.age;
            // Age has already advanced here. At 48000 Hz, a voice released at age 1000 ends when
            // its age reaches 5801. A voice that is not released keeps its slot however quiet it
            // gets.
            if (voice.released_at >= 0 &&
                voice.age - static_cast<std::uint64_t>(voice.released_at) > sample_rate_ / 10) {
                voice.active = false;
            }
        }
        left[i] = value;
        right[i] = value * 0.5f;
    }
    return sounded;
}

std::size_t TestSynth::sounding_voices() const {
    std::size_t count = 0;
    for (const Voice& voice : voices_) count += voice.active ? 1 : 0;
    return count;
}

// The inner synth gets a log of its own, so the shared log holds each piano call once and not the
// synth calls it leads to.
TestPiano::TestPiano(std::uint32_t sample_rate, std::shared_ptr<CallLog> log)
    : voices_(sample_rate, std::make_shared<CallLog>(), 0), log_(std::move(log)) {}

void TestPiano::note_on(std::uint8_t key, float velocity) {
    // Velocity 0.5 gives 63.5, which rounds to 64. One small enough to round to 0 marks the key
    // held but starts no voice.
    const auto byte = static_cast<std::uint8_t>(std::lround(velocity * 127.0f));
    log_->add({SourceCall::note_on, 0, 0, key, byte, false});
    held_[key & 127] = true;
    voices_.note_on(0, 0, key, byte);
}

void TestPiano::note_off(std::uint8_t key) {
    log_->add({SourceCall::note_off, 0, 0, key, 0, false});
    if (!held_[key & 127]) return;
    held_[key & 127] = false;
    // With the pedal down the voice sounds on; held_ now says the key is up, which is how
    // set_sustain finds it later.
    if (!sustain_) voices_.note_off(0, key);
}

void TestPiano::set_sustain(bool down) {
    log_->add({SourceCall::sustain, 0, 0, 0, 0, down});
    // Only a change from down to up releases notes. Keys still held are skipped, and a release for
    // a key with no voice does nothing.
    if (sustain_ && !down) {
        for (std::uint8_t key = 0; key < 128; ++key) {
            if (!held_[key]) voices_.note_off(0, key);
        }
    }
    sustain_ = down;
}

void TestPiano::all_notes_off(bool immediate) {
    log_->add({SourceCall::notes_off, 0, 0, 0, 0, immediate});
    // The pedal is cleared too, so later notes end at their own note-off until it is pressed
    // again.
    sustain_ = false;
    held_.fill(false);
    voices_.notes_off(immediate);
}

void TestPiano::render(float* left, float* right, std::size_t frames) { (void)voices_.render(left, right, frames); }

player::InstrumentSources test_instrument_sources(std::shared_ptr<CallLog> log) {
    auto counter = std::make_shared<int>(0);
    player::InstrumentSources sources;
    // A kit asks for its six channel synths in order; each channel gets its own tone, and every
    // build of the same part sounds the same.
    sources.make_synth = [log, counter](
                             player::BankKind bank, std::uint32_t rate,
                             std::uint16_t) -> std::expected<std::unique_ptr<player::SynthSource>, std::string> {
        // Other banks use index 0 and leave the counter alone, so building them between drum
        // synths does not shift the drum tones. The seventh drum synth starts again at index 0.
        const int index = bank == player::BankKind::drums ? (*counter)++ % 6 : 0;
        return std::make_unique<TestSynth>(rate, log, index);
    };
    sources.make_piano = [log](std::uint32_t rate,
                               std::uint16_t) -> std::expected<std::unique_ptr<player::PianoSource>, std::string> {
        return std::make_unique<TestPiano>(rate, log);
    };
    return sources;
}

}  // namespace tarvel::test_support
