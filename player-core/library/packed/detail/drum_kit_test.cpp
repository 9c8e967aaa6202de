// The built-in drum kit as the kit mixer will play it: levelled under the soft-clip knee, with
// audibly different variants, rendered without touching the heap, sounding exactly as
// FluidSynth's own program renders the same SF2 and MIDI, and on every key of every variant as
// FluidSynth plays FluidR3's Standard kit it was packed from.

#include <gtest/gtest.h>

#include <fluidsynth.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "player-core/library/packed/embedded_drum_bank.hpp"
#include "player-core/library/packed/packed_soundfont.hpp"
#include "player-core/library/packed/recordings_bank.hpp"
#include "synth-core/soundfont/synth/soundfont_synth.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/peer/fluidsynth_peer.hpp"
#include "test-support/soundfont/fixture_kit.hpp"

namespace tarvel::player {
namespace {

using synth::SoundFontSynth;
constexpr std::uint8_t drum_channel = 9;
constexpr double part_gain = 6.0;
constexpr double soft_clip_knee = 0.82;

SoundFontSynth kit_synth(std::int32_t rate, SharedSoundFontBank bank = *sound_bank(SoundBankKind::Drums)) {
    auto synth = synth::new_soundfont_synth(std::move(bank), rate, 16);
    if (!synth) throw std::runtime_error(synth::display(synth.error()));
    return std::move(*synth);
}

struct Stereo {
    std::vector<float> left, right;
};

// One hit held for `held` frames, then released and rendered for `tail` frames more.
Stereo render_hit(SoundFontSynth& synth, std::uint8_t program, std::uint8_t key, std::uint8_t velocity,
                  std::size_t held, std::size_t tail) {
    Stereo out{std::vector<float>(held + tail), std::vector<float>(held + tail)};
    synth::soundfont_note_on(synth, drum_channel, program, key, velocity);
    synth::render_soundfont_synth(synth, std::span(out.left).first(held), std::span(out.right).first(held));
    synth::soundfont_note_off(synth, drum_channel, key);
    synth::render_soundfont_synth(synth, std::span(out.left).subspan(held), std::span(out.right).subspan(held));
    return out;
}

double peak(const Stereo& s) {
    double p = 0.0;
    for (const auto* channel : {&s.left, &s.right})
        for (float v : *channel) p = std::max(p, double{std::fabs(v)});
    return p;
}

double rms(const Stereo& s) {
    double sum = 0.0;
    for (std::size_t i = 0; i < s.left.size(); ++i)
        sum += double{s.left[i]} * s.left[i] + double{s.right[i]} * s.right[i];
    return std::sqrt(sum / (2.0 * s.left.size()));
}

TEST(DrumKit, TheLoudestFullVelocityHitStaysUnderTheSoftClipKnee) {
    SoundFontSynth synth = kit_synth(48000);
    double loudest = 0.0;
    for (std::uint8_t program = 0; program < 4; ++program)
        for (std::uint8_t key = 0; key < 128; ++key) {
            synth::soundfont_notes_off(synth, true);
            loudest = std::max(loudest, peak(render_hit(synth, program, key, 127, 24000, 0)));
        }
    EXPECT_GT(loudest * part_gain, 0.5 * soft_clip_knee) << "levelled near the knee, not far below it";
    EXPECT_LT(loudest * part_gain, soft_clip_knee);
}

// Each hit on a fresh synthesizer: FluidSynth's voices ramp their gain from where the previous
// note of their slot left it, so a shared history would blur the comparison.
TEST(DrumKit, VariantsDifferAudiblyButByLessThanADecibel) {
    const auto level = [](std::uint8_t program, std::uint8_t key, Stereo* out) {
        SoundFontSynth synth = kit_synth(48000);
        *out = render_hit(synth, program, key, 100, 24000, 0);
        return rms(*out);
    };
    for (std::uint8_t key : {36, 38, 42, 45, 51, 49}) {
        Stereo first, variant;
        const double first_level = level(0, key, &first);
        for (std::uint8_t program = 1; program < 4; ++program) {
            const double variant_level = level(program, key, &variant);
            EXPECT_NE(variant.left, first.left) << "key " << int{key} << " program " << int{program};
            EXPECT_LT(std::fabs(20.0 * std::log10(variant_level / first_level)), 1.0)
                << "key " << int{key} << " program " << int{program};
        }
    }
}

// A bar of rock groove, repeated: kick, snare, closed and open hats, crash on the one, with
// note-offs, both kinds of notes-off and blocks of odd lengths, at a rate FluidSynth runs directly
// and at one it runs at half rate behind the upsampler. Not one heap call.
class DrumKitGroove : public testing::TestWithParam<std::int32_t> {};

TEST_P(DrumKitGroove, AllocatesNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns malloc";
#endif
    SoundFontSynth synth = kit_synth(GetParam());
    std::vector<float> left(512), right(512);
    struct Hit {
        std::uint8_t key, velocity;
    };
    constexpr Hit eighths[8][3] = {{{36, 110}, {42, 90}, {49, 100}}, {{42, 60}, {0, 0}, {0, 0}},
                                   {{38, 115}, {42, 85}, {0, 0}},    {{42, 60}, {0, 0}, {0, 0}},
                                   {{36, 105}, {42, 88}, {0, 0}},    {{36, 90}, {46, 70}, {0, 0}},
                                   {{38, 118}, {42, 86}, {0, 0}},    {{42, 64}, {45, 96}, {0, 0}}};
    const test_support::HeapCallCounter counter;
    for (int bar = 0; bar < 8; ++bar) {
        for (std::uint8_t program = 0; const auto& eighth : eighths) {
            for (const Hit& hit : eighth)
                if (hit.key) synth::soundfont_note_on(synth, drum_channel, program++ % 4, hit.key, hit.velocity);
            for (std::size_t block : {256u, 511u, 433u, 300u, 6u}) {  // 1,506 frames, about an eighth at 120 BPM
                synth::render_soundfont_synth(synth, std::span(left).first(block), std::span(right).first(block));
            }
            for (const Hit& hit : eighth)
                if (hit.key) synth::soundfont_note_off(synth, drum_channel, hit.key);
        }
        synth::soundfont_notes_off(synth, bar % 2 == 0);
    }
    EXPECT_EQ(counter.calls(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Rates, DrumKitGroove, testing::Values(48000, 192000));

// --- The peer: FluidSynth's own program on the reconstructed SF2 and a MIDI file of the hits ---

constexpr std::uint8_t peer_keys[] = {36, 38, 42, 45, 51, 49};
constexpr int rate = 48000;
constexpr std::size_t held_frames = 24000, hit_frames = 48000;

// Each hit at a whole second, held 0.5 s (480 ticks a quarter at the default 120 BPM).
std::vector<std::uint8_t> hits_midi() {
    std::vector<test_support::MidiEvent> events{{0, 0xC9, 0, 0}};
    for (std::uint32_t i = 0; i < std::size(peer_keys); ++i) {
        events.push_back({i * 960, 0x99, peer_keys[i], 100});
        events.push_back({i * 960 + 480, 0x89, peer_keys[i], 0});
    }
    events.push_back({static_cast<std::uint32_t>(std::size(peer_keys)) * 960, 0xB9, 123, 0});
    return test_support::format0_midi(events, 480);
}

// Largest difference between our frames [from, to) and the peer's frames shifted by `lag`.
double largest_difference(const Stereo& ours, const std::vector<float>& peer, std::size_t from, std::size_t to,
                          std::size_t lag) {
    double worst = 0.0;
    for (std::size_t f = from; f < to; ++f) {
        const std::size_t p = 2 * (f + lag);
        if (p + 1 >= peer.size()) return INFINITY;
        worst = std::max(
            {worst, std::fabs(double{ours.left[f]} - peer[p]), std::fabs(double{ours.right[f]} - peer[p + 1])});
    }
    return worst;
}

// Our synthesizer and FluidSynth's program on the same SF2 run the same voices on the same
// generators and samples: the output must be identical (a difference means our zone or generator
// reading differs from FluidSynth's own loader).
void expect_sounds_like_fluidsynth(std::span<const std::uint8_t> sf2, SharedSoundFontBank bank) {
    const auto dir = std::filesystem::temp_directory_path() / ("tarvel-peer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    test_support::write_file(dir / "kit.sf2", sf2);
    test_support::write_file(dir / "hit.mid", hits_midi());
    const auto peer = test_support::fluidsynth_render(dir / "kit.sf2", dir / "hit.mid", dir / "out.raw", rate);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(peer.has_value()) << "fluidsynth failed";

    SoundFontSynth synth = kit_synth(rate, std::move(bank));
    Stereo ours{std::vector<float>(std::size(peer_keys) * hit_frames),
                std::vector<float>(std::size(peer_keys) * hit_frames)};
    for (std::size_t i = 0; i < std::size(peer_keys); ++i) {
        const Stereo hit = render_hit(synth, 0, peer_keys[i], 100, held_frames, hit_frames - held_frames);
        std::copy(hit.left.begin(), hit.left.end(), ours.left.begin() + static_cast<std::ptrdiff_t>(i * hit_frames));
        std::copy(hit.right.begin(), hit.right.end(), ours.right.begin() + static_cast<std::ptrdiff_t>(i * hit_frames));
    }
    // The peer's MIDI player times events to its 64-frame steps and lands them one step later than
    // we do; so each hit may sit one step late, and its note-off one step later still.
    constexpr std::size_t step = 64;
    for (std::size_t i = 0; i < std::size(peer_keys); ++i) {
        const std::size_t start = i * hit_frames, release = start + held_frames, end = start + hit_frames - 2 * step;
        const double on_time = largest_difference(ours, *peer, start, release, 0);
        const double one_step_late = largest_difference(ours, *peer, start, release, step);
        const std::size_t lag = on_time <= one_step_late ? 0 : step;
        EXPECT_LE(std::min(on_time, one_step_late), 1e-5) << "key " << int{peer_keys[i]} << " held";
        const double tail = std::min(largest_difference(ours, *peer, release + step, end, lag),
                                     largest_difference(ours, *peer, release + step, end, lag + step));
        EXPECT_LE(tail, 1e-5) << "key " << int{peer_keys[i]} << " after its note-off";
    }
}

TEST(DrumKit, SoundsAsFluidSynthsOwnProgramRendersIt) {
    if (!test_support::fluidsynth_available()) GTEST_SKIP() << "no fluidsynth program";
    const RecordingsBankRow& row = recordings_bank_row(SoundBankKind::Drums);
    auto sf2 = unpack_soundfont(embedded_drum_container(), row.container_sha256, row.expected_total_size,
                                row.soundfont_sha256);
    ASSERT_TRUE(sf2.has_value()) << sf2.error();
    expect_sounds_like_fluidsynth(*sf2, *sound_bank(SoundBankKind::Drums));
}

TEST(TestKit, SoundsAsFluidSynthsOwnProgramRendersIt) {
    if (!test_support::fluidsynth_available()) GTEST_SKIP() << "no fluidsynth program";
    const RecordingsBankRow row{SoundBankKind::Drums,
                                128,
                                4,
                                std::nullopt,
                                generated::fixture_kit_total_size,
                                generated::fixture_kit_container_sha256,
                                generated::fixture_kit_soundfont_sha256,
                                {}};
    auto bank = load_recordings_bank(row, test_support::fixture_container());
    ASSERT_TRUE(bank.has_value()) << bank.error();
    expect_sounds_like_fluidsynth(test_support::fixture_soundfont(), *bank);
}

// --- The source: FluidSynth's own loader and voices on FluidR3's Standard kit ---

constexpr const char* fluidr3_path = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// How the packer makes variants 1 to 3 of FluidR3's kit: cents of fine tune and centibels of
// attenuation added to every preset zone (the SF2 stores raw units, read at 0.4 cB each).
struct VariantNudge {
    float cents;
    float centibels;
};
constexpr VariantNudge variant_nudges[] = {{0.0f, 0.0f}, {3.0f, 4 * 0.4f}, {-3.0f, 7 * 0.4f}, {5.0f, 2 * 0.4f}};

class FluidR3Kit {
public:
    FluidR3Kit() {
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", rate);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.polyphony", 16);
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        fluid_settings_setnum(settings_, "synth.gain", 1.0);
        synth_ = new_fluid_synth(settings_);
        loaded_ = synth_ && fluid_synth_sfload(synth_, fluidr3_path, 1) != FLUID_FAILED;
    }
    ~FluidR3Kit() {
        if (synth_) delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }
    [[nodiscard]] bool loaded() const { return loaded_; }

    // One hit after the reset our immediate notes-off makes: the Standard kit with the variant's
    // nudges as channel offsets.
    Stereo hit(const VariantNudge& nudge, std::uint8_t key, std::size_t held, std::size_t tail) {
        fluid_synth_system_reset(synth_);
        fluid_synth_all_sounds_off(synth_, -1);
        fluid_synth_program_change(synth_, drum_channel, 0);
        fluid_synth_set_gen(synth_, drum_channel, GEN_FINETUNE, nudge.cents);
        fluid_synth_set_gen(synth_, drum_channel, GEN_ATTENUATION, nudge.centibels);
        Stereo out{std::vector<float>(held + tail), std::vector<float>(held + tail)};
        fluid_synth_noteon(synth_, drum_channel, key, 100);
        fluid_synth_write_float(synth_, static_cast<int>(held), out.left.data(), 0, 1, out.right.data(), 0, 1);
        fluid_synth_noteoff(synth_, drum_channel, key);
        fluid_synth_write_float(synth_, static_cast<int>(tail), out.left.data() + held, 0, 1, out.right.data() + held,
                                0, 1);
        return out;
    }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    bool loaded_ = false;
};

// The packed kit as the product loads it (container, FLAC, zlib, SF2, our synthesizer), every key
// of every variant, against FluidSynth playing FluidR3's Standard kit with the variant's nudges:
// the same waveforms, scaled by the one level the packer gave the whole kit. What is left is the
// rounding of each scaled sample point to 16 bits; a wrong sample, loop, zone, generator or a
// damaged block of the packed track is far louder than that.
TEST(DrumKit, EveryKeyOfEveryVariantIsFluidR3sStandardKitLevelled) {
    if (!std::filesystem::exists(fluidr3_path)) GTEST_SKIP() << "no " << fluidr3_path;
    FluidR3Kit source;
    ASSERT_TRUE(source.loaded()) << "FluidSynth cannot load " << fluidr3_path;
    constexpr std::size_t held = 9600, tail = 14400;
    // One synthesizer each, reset the same way before every hit: FluidSynth's voices ramp their gain
    // from where the previous note of their slot left it, so both sides keep the same history.
    // Played twice: once to find the kit's level, then to compare at it.
    SoundFontSynth synth = kit_synth(rate);
    const auto each_hit = [&](const auto& look) {
        for (std::uint8_t program = 0; program < 4; ++program) {
            for (std::uint8_t key = 0; key < 128; ++key) {
                synth::soundfont_notes_off(synth, true);
                const Stereo ours = render_hit(synth, program, key, 100, held, tail);
                look(program, key, ours, source.hit(variant_nudges[program], key, held, tail));
            }
        }
    };
    double cross = 0.0, power = 0.0;
    each_hit([&](std::uint8_t, std::uint8_t, const Stereo& ours, const Stereo& theirs) {
        for (std::size_t i = 0; i < held + tail; ++i) {
            cross += double{ours.left[i]} * theirs.left[i] + double{ours.right[i]} * theirs.right[i];
            power += double{theirs.left[i]} * theirs.left[i] + double{theirs.right[i]} * theirs.right[i];
        }
    });
    ASSERT_GT(power, 0.0);
    const double level = cross / power;
    EXPECT_GT(level, 0.05);
    EXPECT_LT(level, 1.0);
    // FluidR3's samples do not all end in the zero points SF2 asks for (the packer adds them), so
    // the last interpolated frames of a sample may read other points there: a few frames at the end
    // of each sound are held to a looser bound than the rest.
    constexpr std::size_t end_frames = 16;
    std::size_t sounding_keys = 0;
    each_hit([&](std::uint8_t program, std::uint8_t key, const Stereo& ours, const Stereo& theirs) {
        std::size_t sound_end = 0;
        for (std::size_t i = 0; i < held + tail; ++i)
            if (ours.left[i] != 0.0f || ours.right[i] != 0.0f) sound_end = i + 1;
        if (sound_end > 0) ++sounding_keys;
        double within = 0.0, at_end = 0.0;
        for (std::size_t i = 0; i < held + tail; ++i) {
            const double difference = std::max(std::fabs(ours.left[i] - level * theirs.left[i]),
                                               std::fabs(ours.right[i] - level * theirs.right[i]));
            double& worst = i + end_frames >= sound_end ? at_end : within;
            worst = std::max(worst, difference);
        }
        EXPECT_LE(within, 5e-5) << "program " << int{program} << " key " << int{key};
        EXPECT_LE(at_end, 0.1 * std::max(peak(ours), 1e-3)) << "program " << int{program} << " key " << int{key};
    });
    EXPECT_GE(sounding_keys, 4u * 47u) << "the Standard kit sounds on keys 35 to 81 at least";
}

}  // namespace
}  // namespace tarvel::player
