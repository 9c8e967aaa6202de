#include "player-core/builtin/builtin_sources.hpp"

#include <algorithm>
#include <exception>
#include <span>
#include <system_error>

#include "player-core/library/packed/recordings_bank.hpp"
#include "sync-core/thread/thread_name.hpp"
#include "synth-core/error/synth_error.hpp"
#include "synth-core/soundfont/synth/soundfont_synth.hpp"
#include "synth-core/synth/piano/piano_synth.hpp"
#include "synth-core/synth/voice_pool/notes.hpp"

namespace tarvel::player {
namespace {

class BankSynth final : public SynthSource {
public:
    explicit BankSynth(synth::SoundFontSynth synth) : synth_(std::move(synth)) {}
    void note_on(std::uint8_t channel, std::uint8_t program, std::uint8_t key, std::uint8_t velocity) override {
        synth::soundfont_note_on(synth_, channel, program, key, velocity);
    }
    void note_off(std::uint8_t channel, std::uint8_t key) override { synth::soundfont_note_off(synth_, channel, key); }
    void notes_off(bool immediate) override { synth::soundfont_notes_off(synth_, immediate); }
    bool render(float* left, float* right, std::size_t frames) override {
        return synth::render_soundfont_synth(synth_, std::span(left, frames), std::span(right, frames));
    }
    bool mix(float* left, float* right, std::size_t frames) override {
        return synth::mix_soundfont_synth(synth_, std::span(left, frames), std::span(right, frames));
    }
    bool rest(std::size_t frames) override { return synth::rest_soundfont_synth(synth_, frames); }

private:
    synth::SoundFontSynth synth_;
};

class BuiltinPiano final : public PianoSource {
public:
    explicit BuiltinPiano(std::unique_ptr<synth::PianoSynth> piano) : piano_(std::move(piano)) {}
    void note_on(std::uint8_t key, float velocity) override { synth::piano_note(*piano_, key, 0.0f, velocity); }
    void note_off(std::uint8_t key) override {
        if (key > 127 || !piano_->keys_down.test(key)) return;
        synth::piano_note(*piano_, key, 0.0f, 0.0f);
    }
    void set_sustain(bool down) override { synth::piano_set_sustain(*piano_, down); }
    void all_notes_off(bool immediate) override {
        synth::piano_set_sustain(*piano_, false);
        piano_->keys_down.reset();
        if (immediate) {
            synth::pool_fade_all(piano_->pool);
        } else {
            synth::pool_release_all(piano_->pool);
        }
    }
    void render(float* left, float* right, std::size_t frames) override {
        // The piano adds into its buffers; the interface overwrites them.
        std::fill_n(left, frames, 0.0f);
        std::fill_n(right, frames, 0.0f);
        synth::render_piano_block(*piano_, std::span(left, frames), std::span(right, frames));
    }

private:
    std::unique_ptr<synth::PianoSynth> piano_;
};

// A rack's performance and audition kits.
constexpr std::size_t rack_drum_synths = 2 * kit_channel_count;

SoundBankKind bank_kind(BankKind bank) {
    switch (bank) {
        case BankKind::bass:
            return SoundBankKind::Bass;
        case BankKind::drums:
            return SoundBankKind::Drums;
        case BankKind::guitar:
            break;
    }
    return SoundBankKind::Guitar;
}

// The kit's synthesizers share the bank's voice plan: made with the bank, beside the kit's
// FluidSynth side, it is ready when the first of them is built.
void preload_drum_bank() {
    if (auto bank = sound_bank(SoundBankKind::Drums)) synth::plan_soundfont_voices(*bank);
}

// `work` on a named thread of its own, done ahead of whoever needs it. With no thread to spare
// there is none, and with an exhausted heap the work stops: in both cases the first that needs it
// (the kit's load, its first build) does it, and meets the same failure.
std::thread start_ahead(const char* name, void (*work)()) {
    try {
        return std::thread([name, work] {
            sync::set_current_thread_name(name);
            try {
                work();
            } catch (const std::exception&) {}
        });
    } catch (const std::system_error&) {
        return {};
    }
}

}  // namespace

DrumBankPreload::DrumBankPreload()
    : thread_(start_ahead("drum-bank-preload", preload_drum_bank)),
      synth_start_(start_ahead("synth-start", synth::start_soundfont_synthesis)) {}

DrumBankPreload::~DrumBankPreload() {
    if (thread_.joinable()) thread_.join();
    if (synth_start_.joinable()) synth_start_.join();
}

InstrumentSources builtin_instrument_sources() {
    InstrumentSources sources;
    sources.make_synth = [](BankKind bank, std::uint32_t sample_rate,
                            std::uint16_t voices) -> std::expected<std::unique_ptr<SynthSource>, std::string> {
        // The FluidSynth side of the rack's kit synthesizers first: while a preload still unpacks
        // the drum bank, this waits for nothing.
        if (bank == BankKind::drums)
            synth::warm_soundfont_synthesis(static_cast<std::int32_t>(sample_rate), voices, rack_drum_synths);
        auto shared = sound_bank(bank_kind(bank));
        if (!shared) return std::unexpected(shared.error());
        auto synth = synth::new_soundfont_synth(*shared, static_cast<std::int32_t>(sample_rate), voices);
        if (!synth) return std::unexpected(synth::display(synth.error()));
        return std::make_unique<BankSynth>(std::move(*synth));
    };
    sources.make_piano = [](std::uint32_t sample_rate,
                            std::uint16_t voices) -> std::expected<std::unique_ptr<PianoSource>, std::string> {
        return std::make_unique<BuiltinPiano>(synth::new_piano_synth(static_cast<float>(sample_rate), voices));
    };
    return sources;
}

}  // namespace tarvel::player
