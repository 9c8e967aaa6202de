/*
 * Checks the MIDI and WAV exports from the bytes or request they produce, with scores built in
 * memory and no audio device. The float WAV tests drive the writer alone and read header fields
 * back at fixed offsets. The MIDI tests look mostly at the request built before encoding. The
 * WavFixture tests run whole takes through the offline renderer into a MemoryOutput, with test
 * sources except in the onset test, which uses the built-in kit. The last test hands a file to
 * sox, so that a reader other than this code confirms the format.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "player-core/builtin/builtin_sources.hpp"
#include "player-kit/export/float_wav.hpp"
#include "player-kit/export/midi_export.hpp"
#include "player-kit/export/wav_export.hpp"
#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"
#include "test-support/wav/memory_wav_output.hpp"

namespace tarvel::player_kit {
namespace {

// An export's bytes in memory.
using MemoryOutput = tarvel::testing::MemoryWavOutput;

// Three frames of stereo float are 3 * 8 = 24 data bytes after the 68-byte header. The sizes are
// checked after finalize, because the header is first written for zero frames and patched at the
// end.
TEST(FloatWav, HeaderOfTheExtensibleFormat) {
    MemoryOutput out;
    auto writer = create_float_wav(out, 48000);
    ASSERT_TRUE(writer);
    const std::vector<float> left(3, 0.25f), right(3, -0.5f);
    ASSERT_TRUE(write_float_wav_block(*writer, left, right));
    ASSERT_TRUE(finalize_float_wav(*writer));
    ASSERT_EQ(out.bytes.size(), 68u + 24u);
    EXPECT_EQ(std::memcmp(out.bytes.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own tag and size field: 68 - 8 = 60 header bytes, plus the
    // data.
    EXPECT_EQ(out.u32(4), 60u + 24u);
    EXPECT_EQ(out.u32(16), 40u);
    // Fields are little-endian, so a 32-bit read over two 16-bit fields shows the first one in the
    // low half.
    EXPECT_EQ(out.u32(20), 0x0002FFFEu);  // tag 0xFFFE, two channels
    EXPECT_EQ(out.u32(24), 48000u);
    EXPECT_EQ(out.u32(28), 384000u);
    EXPECT_EQ(out.u32(32), 0x00200008u);  // block align 8, 32 bits
    EXPECT_EQ(out.u32(36), 0x00200016u);  // extension 22, 32 valid bits
    EXPECT_EQ(out.u32(40), 3u);
    EXPECT_EQ(out.u32(44), 3u);  // IEEE float sub-format
    EXPECT_EQ(std::memcmp(&out.bytes[60], "data", 4), 0);
    EXPECT_EQ(out.u32(64), 24u);
    float first[2];
    // The first eight data bytes are one frame, left then right, which shows that the two planar
    // inputs were interleaved.
    std::memcpy(first, &out.bytes[68], 8);
    EXPECT_EQ(first[0], 0.25f);
    EXPECT_EQ(first[1], -0.5f);
}

TEST(FloatWav, RefusesBadRatesAndBlocksWithoutWriting) {
    MemoryOutput out;
    EXPECT_EQ(create_float_wav(out, 0).error(), "Float WAV requires a valid rate");
    // 536,870,912 * 8 is exactly 2^32, so the byte rate would no longer fit its 32-bit field. This
    // is the first rate above the limit.
    EXPECT_EQ(create_float_wav(out, 536'870'912).error(), "Float WAV requires a valid rate");
    auto writer = create_float_wav(out, 48000);
    const std::string refused = "Float WAV block must be finite stereo within the RIFF size limit";
    const std::vector<float> two(2, 0.0f), three(3, 0.0f), nan_block{0.0f, std::nanf("")};
    // One block has channels of unequal length, the other a NaN in the right channel. Both must be
    // refused before a byte goes out, which the size at the end of the test confirms.
    EXPECT_EQ(write_float_wav_block(*writer, two, three).error(), refused);
    EXPECT_EQ(write_float_wav_block(*writer, two, nan_block).error(), refused);
    const std::vector<float> loud(2, 3.0f);
    EXPECT_TRUE(write_float_wav_block(*writer, loud, loud)) << "beyond full scale is written as it is";
    // Only the header and the loud block's two frames, 2 * 8 = 16 bytes, have reached the output.
    EXPECT_EQ(out.bytes.size(), 68u + 16u);
}

// Builds a finished score. With 480 ticks to the beat, the default 1920 ticks at 120 bpm are four
// beats or 2 s, hence the 96000 frames expected at 48 kHz further down.
player::PreparedScore take(player::PartRole part, std::vector<player::NoteEvent> events, std::uint64_t length = 1920,
                           float bpm = 120.0f) {
    return test_support::finalized_score(part, std::move(events), {.length_ticks = length, .tempo_bpm = bpm});
}

// The voice is the string index for guitar notes, where it picks the MIDI track. The drum notes in
// these tests repeat the key there.
player::NoteEvent note(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t voice) {
    return test_support::note_event(start, end, key, voice);
}

TEST(MidiExport, TracksChannelsProgramsAndTempoByPart) {
    const auto drums = take_midi_request(take(player::PartRole::Drums, {note(0, 10, 36, 36)}, 1920, 106.0f), "Tarvel");
    // 60,000,000 / 106 is 566037.7, so this also shows that the tempo is rounded and not cut off.
    EXPECT_EQ(drums.tempo, 566038u);
    ASSERT_EQ(drums.tracks.size(), 1u);
    EXPECT_EQ(drums.tracks[0].channel, 9);
    EXPECT_FALSE(drums.tracks[0].has_program);

    const auto guitar =
        take_midi_request(take(player::PartRole::Guitar, {note(0, 10, 40, 0), note(0, 10, 64, 5)}), "Tarvel");
    ASSERT_EQ(guitar.tracks.size(), 6u);
    for (std::uint8_t i = 0; i < 6; ++i) {
        EXPECT_EQ(guitar.tracks[i].channel, i + 1);
        EXPECT_EQ(guitar.tracks[i].program, 27);
        EXPECT_EQ(guitar.tracks[i].name, "Tarvel " + std::to_string(i + 1));
        // The two notes are on voices 0 and 5, so the first and last tracks get one each. The four
        // between stay in the request with no notes.
        EXPECT_EQ(guitar.tracks[i].notes.size(), (i == 0 || i == 5) ? 1u : 0u);
    }

    auto keys = take(player::PartRole::Keys, {note(0, 960, 60, 1)});
    // The pedal entry is appended and then sorted in by tick. The sort is stable, so entries at
    // the same tick keep their order, with this one last among those at tick 0.
    keys.timeline.push_back({player::TimelineKind::pedal_down, 0, 0});
    std::stable_sort(keys.timeline.begin(), keys.timeline.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    const auto keys_request = take_midi_request(keys, "Tarvel");
    // The note's own timeline entries must not turn into controls; the pedal is the one entry that
    // does.
    ASSERT_EQ(keys_request.controls.size(), 1u);
    EXPECT_EQ(keys_request.controls[0].controller, 64);
    EXPECT_EQ(keys_request.tracks[0].channel, 7);

    EXPECT_EQ(take_midi_request(take(player::PartRole::Bass, {}, 1920, 120.0f), "T").tempo, 500000u);
    auto nan_tempo = take(player::PartRole::Bass, {});
    // A NaN tempo becomes 0 microseconds per quarter in the request, and the refusal then comes
    // from the encoder.
    nan_tempo.tempo_bpm = std::nanf("");
    EXPECT_EQ(export_take_midi(nan_tempo, "T").error(), "invalid SMF export: tempo or PPQ outside SMF bounds");
}

struct WavFixture : ::testing::Test {
    player::InstrumentSources sources =
        test_support::test_instrument_sources(std::make_shared<test_support::CallLog>());
    player::Settings settings;
    MemoryOutput out;

    // Reads the interleaved samples after the 68-byte header, so sample 2 * i is frame i's left
    // and 2 * i + 1 its right. It needs an export in `out`: with fewer than 68 bytes the unsigned
    // subtraction would wrap.
    std::vector<float> samples() const {
        std::vector<float> values((out.bytes.size() - 68) / 4);
        std::memcpy(values.data(), out.bytes.data() + 68, values.size() * 4);
        return values;
    }
};

TEST_F(WavFixture, WritesExactlyTheTakesFrames) {
    const auto score = take(player::PartRole::Drums, {note(0, 240, 36, 36), note(960, 1200, 38, 38)});
    auto frames = export_take_wav(out, score, 48000, 0.85f, settings, sources, nullptr);
    ASSERT_TRUE(frames) << frames.error();
    EXPECT_EQ(*frames, 96000u);
    EXPECT_EQ(out.u32(64), 96000u * 8);
    const auto values = samples();
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](float s) { return s != 0.0f; }));

    MemoryOutput silent;
    // The export starts its running gain at the requested gain, so at zero there is no fade and
    // even the first frame must be silent. The comparison below accepts -0.0 as well.
    ASSERT_TRUE(export_take_wav(silent, score, 48000, 0.0f, settings, sources, nullptr));
    EXPECT_EQ(silent.bytes.size(), out.bytes.size());
    for (std::size_t i = 68; i < silent.bytes.size(); i += 4) {
        float s;
        std::memcpy(&s, &silent.bytes[i], 4);
        ASSERT_EQ(s, 0.0f);
    }
}

TEST_F(WavFixture, RefusedGainsAndRates) {
    const auto score = take(player::PartRole::Drums, {});
    // The gain is checked, not clamped as OutputLevel would do with 1.01, nor ignored as it would
    // do with NaN.
    EXPECT_EQ(export_take_wav(out, score, 48000, 1.01f, settings, sources, nullptr).error(), "Invalid output gain");
    EXPECT_EQ(export_take_wav(out, score, 48000, std::nanf(""), settings, sources, nullptr).error(),
              "Invalid output gain");
    EXPECT_TRUE(export_take_wav(out, score, 48000, 1.0f, settings, sources, nullptr));
    // 8000 is a rate the WAV writer itself accepts; the refusal comes from building the
    // instrument.
    EXPECT_EQ(export_take_wav(out, score, 8000, 1.0f, settings, sources, nullptr).error(), "Unsupported audio clock");
}

// A pure delay of `latency` frames, or one that emits NaN.
class TestInsert final : public player::InsertProcessor {
public:
    // The line holds `latency` stereo frames, interleaved, and starts as silence.
    TestInsert(std::uint32_t latency, bool emit_nan) : latency_(latency), emit_nan_(emit_nan), line_(latency * 2) {}
    std::uint32_t insert_latency() override { return latency_; }
    std::expected<void, player::InsertBlockError> process_insert_block(const player::InsertContext&, float* left,
                                                                       std::size_t nl, float* right,
                                                                       std::size_t) override {
        for (std::size_t i = 0; i < nl; ++i) {
            if (emit_nan_) {
                left[i] = std::nanf("");
                continue;
            }
            // Without latency the block passes unchanged. Leaving here also keeps the modulo below
            // from dividing by zero.
            if (latency_ == 0) continue;
            // The swap puts out the frame stored `latency` frames ago and stores the new one in
            // its slot. With a latency of 2, the input 1, 2, 3, 4 comes out as 0, 0, 1, 2, and the
            // line carries 3 and 4 into the next block.
            std::swap(line_[2 * at_], left[i]);
            std::swap(line_[2 * at_ + 1], right[i]);
            at_ = (at_ + 1) % latency_;
        }
        return {};
    }

private:
    std::uint32_t latency_;
    bool emit_nan_;
    std::vector<float> line_;
    std::size_t at_ = 0;
};

// Each call of the factory makes a fresh insert, so no delayed audio passes from one export to the
// next.
InsertFactory factory_of(std::uint32_t latency, bool emit_nan = false) {
    return [=](std::uint32_t) -> std::expected<std::unique_ptr<player::InsertProcessor>, std::string> {
        return std::make_unique<TestInsert>(latency, emit_nan);
    };
}

TEST_F(WavFixture, APureDelayInsertGivesTheSameFile) {
    const auto score = take(player::PartRole::Drums, {note(0, 240, 36, 36), note(960, 1200, 42, 42)});
    ASSERT_TRUE(export_take_wav(out, score, 48000, 0.85f, settings, sources, nullptr));
    // These latencies meet the 512-frame render block in different ways: 1 drops a single frame of
    // the first block, 511 leaves one frame of it, and 4096 drops exactly eight whole blocks.
    for (std::uint32_t latency : {1u, 511u, 4096u}) {
        MemoryOutput delayed;
        ASSERT_TRUE(export_take_wav(delayed, score, 48000, 0.85f, settings, sources, factory_of(latency)));
        EXPECT_EQ(delayed.bytes, out.bytes) << latency;
    }
}

TEST_F(WavFixture, InsertLimitsAndFaults) {
    const auto score = take(player::PartRole::Drums, {note(0, 240, 36, 36)});
    MemoryOutput a, b, c;
    // 131072 is the largest delay accepted, and one frame more is refused.
    EXPECT_TRUE(export_take_wav(a, score, 48000, 0.85f, settings, sources, factory_of(131072)));
    EXPECT_EQ(export_take_wav(b, score, 48000, 0.85f, settings, sources, factory_of(131073)).error(),
              "Unsupported plug-in delay");
    // The insert reports success for its NaN block, so it is the WAV writer's finite check that
    // stops the export.
    EXPECT_EQ(export_take_wav(c, score, 48000, 0.85f, settings, sources, factory_of(0, true)).error(),
              "Float WAV block must be finite stereo within the RIFF size limit");
    const InsertFactory failing =
        [](std::uint32_t) -> std::expected<std::unique_ptr<player::InsertProcessor>, std::string> {
        return std::unexpected(std::string("plug-in could not be restored"));
    };
    EXPECT_EQ(export_take_wav(c, score, 48000, 0.85f, settings, sources, failing).error(),
              "plug-in could not be restored");
}

// The real kit, exported: every hit starts sounding at its tick's frame (the tick at the take's tempo
// and rate), never early and no later than the synthesizer's own 64-frame step, which starts a note
// at the next step it renders. Each sample's own attack is measured on the same hit at tick 0 and
// taken off. The hits stand 1.5 s apart on ticks that fall between frames and between
// render blocks, so that each tail has died away before the next onset.
TEST_F(WavFixture, TheRealKitsOnsetsSitOnTheScoresTicks) {
    const std::vector<std::pair<std::uint64_t, std::uint8_t>> hits = {{137, 36},  {1577, 38}, {3001, 42},
                                                                      {4459, 37}, {5897, 45}, {7343, 40}};
    constexpr float tempo = 100.0f;
    constexpr std::uint16_t ticks_per_beat = 480;
    constexpr std::size_t window = 4800;  // 100 ms either side
    const auto kit = player::builtin_instrument_sources();
    const auto render = [&](const std::vector<player::NoteEvent>& events) {
        // Cleared first, so that samples() sees this export alone.
        out.bytes.clear();
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a lambda returning
        // samples cannot do.
        EXPECT_TRUE(export_take_wav(out, take(player::PartRole::Drums, events, 8640, tempo), 48000, 0.85f, settings,
                                    kit, nullptr));
        return samples();
    };
    // Returns the first frame in [from, to) where either channel reaches the threshold, or `to`
    // when none does.
    const auto first_audible = [](const std::vector<float>& values, std::size_t from, std::size_t to) {
        constexpr float audible = 1e-3f;
        while (from < to && std::fabs(values[2 * from]) < audible && std::fabs(values[2 * from + 1]) < audible) ++from;
        return from;
    };

    std::vector<player::NoteEvent> events;
    for (const auto& [tick, key] : hits) events.push_back(note(tick, tick + 60, key, key));
    const auto take_values = render(events);
    for (const auto& [tick, key] : hits) {
        SCOPED_TRACE("key " + std::to_string(key) + " at tick " + std::to_string(tick));
        // At tick 0 the onset is the sample's own attack plus nothing, so this frame count can be
        // added to the expected frame of the same key in the full take.
        const std::size_t attack = first_audible(render({note(0, 60, key, key)}), 0, window);
        ASSERT_LT(attack, window) << "the key does not sound";
        // One tick is 48000 * 60 / (480 * 100) = 60 frames, so tick 137 is expected at frame 8220.
        const double frame = static_cast<double>(tick) * 48000.0 * 60.0 / (ticks_per_beat * tempo);
        const auto expected = static_cast<std::size_t>(std::llround(frame));
        // The search starts 100 ms early so that a premature onset is caught. The first hit, at
        // frame 8220, is later than the 4800-frame window, so the unsigned subtraction does not
        // wrap.
        const std::size_t onset = first_audible(take_values, expected - window, expected + window);
        EXPECT_GE(onset, expected + attack);
        EXPECT_LT(onset, expected + attack + 64);
    }
}

// The peer: sox reads the file back.
TEST_F(WavFixture, SoxReadsTheFile) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    const auto score = take(player::PartRole::Drums, {note(0, 240, 36, 36), note(480, 700, 38, 38)});
    ASSERT_TRUE(export_take_wav(out, score, 48000, 0.85f, settings, sources, nullptr));
    // The process id keeps test runs at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("tarvel-wav-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before sox opens it.
    std::ofstream(dir / "take.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(out.bytes.data()), static_cast<std::streamsize>(out.bytes.size()));
    const std::string command =
        "sox " + (dir / "take.wav").string() + " -t f32 " + (dir / "take.f32").string() + " 2>/dev/null";
    // The output type f32 is raw 32-bit float without a header, so the result can be compared
    // sample by sample from its first byte.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream raw(dir / "take.f32", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(raw)), {});
    // The bytes are in memory by now, so the directory goes before the checks below, which may
    // leave the test early.
    std::filesystem::remove_all(dir);
    const auto expected = samples();
    ASSERT_EQ(bytes.size(), expected.size() * 4);
    std::vector<float> back(expected.size());
    std::memcpy(back.data(), bytes.data(), bytes.size());
    // A small tolerance is allowed because sox carries samples as 32-bit integers inside, so the
    // floats need not come back bit for bit.
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_NEAR(back[i], expected[i], 1e-7) << i;
}

}  // namespace
}  // namespace tarvel::player_kit
