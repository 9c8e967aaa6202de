#pragma once
// Deterministic sound sources for tests of the audio engine. Each note is a decaying tone whose
// samples depend only on the frames since its note-on (and since its note-off), so any split of a
// render into blocks gives the same samples. Every call is recorded, into storage reserved up front
// so that recording allocates nothing on the audio thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "player-core/stream/kit/part_instrument.hpp"

namespace tarvel::test_support {

enum class SourceCall : std::uint8_t { note_on, note_off, notes_off, sustain };

struct RecordedCall {
    SourceCall call;
    std::uint8_t channel = 0;
    std::uint8_t program = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    bool flag = false;  // immediate for notes_off, down for sustain
    bool operator==(const RecordedCall&) const = default;
};

// The calls every test source of one build made, in order.
struct CallLog {
    CallLog() { calls.reserve(1 << 16); }
    void add(const RecordedCall& call) {
        if (calls.size() < calls.capacity()) calls.push_back(call);
    }
    std::vector<RecordedCall> calls;
};

class TestSynth final : public player::SynthSource {
public:
    TestSynth(std::uint32_t sample_rate, std::shared_ptr<CallLog> log, int source_index);
    void note_on(std::uint8_t channel, std::uint8_t program, std::uint8_t key, std::uint8_t velocity) override;
    void note_off(std::uint8_t channel, std::uint8_t key) override;
    void notes_off(bool immediate) override;
    bool render(float* left, float* right, std::size_t frames) override;
    std::size_t sounding_voices() const;

private:
    struct Voice {
        bool active = false;
        std::uint8_t channel = 0, key = 0, velocity = 0, program = 0;
        std::uint64_t age = 0;
        std::int64_t released_at = -1;
    };
    float sample(const Voice& voice) const;

    std::uint32_t sample_rate_;
    std::shared_ptr<CallLog> log_;
    int source_index_;
    std::array<Voice, 64> voices_{};
};

class TestPiano final : public player::PianoSource {
public:
    TestPiano(std::uint32_t sample_rate, std::shared_ptr<CallLog> log);
    void note_on(std::uint8_t key, float velocity) override;
    void note_off(std::uint8_t key) override;
    void set_sustain(bool down) override;
    void all_notes_off(bool immediate) override;
    void render(float* left, float* right, std::size_t frames) override;

private:
    TestSynth voices_;
    std::shared_ptr<CallLog> log_;
    std::array<bool, 128> held_{};
    bool sustain_ = false;
};

// Sources for every part, each recording its calls into `log`.
player::InstrumentSources test_instrument_sources(std::shared_ptr<CallLog> log);

}  // namespace tarvel::test_support
