// The exports of the product's opening take end to end: the default document's take composed and
// scored by the real session road, then written by the WAV and MIDI jobs. Their bytes are pinned by
// the digests recorded beside this file; after a change that means to alter them, rewrite the table
// with TARVEL_WRITE_DIGESTS=1 and list the changed rows.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "player-core/builtin/builtin_sources.hpp"
#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/session/product_services.hpp"
#include "player-kit/export/wav_export.hpp"
#include "player-kit/jobs/file_job.hpp"
#include "test-support/digests/output_digests.hpp"
#include "test-support/wav/memory_wav_output.hpp"

#ifndef TARVEL_EXPORT_DIGESTS
#error "the build names the recorded digest table"
#endif

namespace tarvel::player_kit {
namespace {

namespace fs = std::filesystem;

// Answers both kinds of dialog with one fixed path, so a job gets its target without a user.
class FixedDialogs final : public FileDialogs {
public:
    explicit FixedDialogs(std::string path) : path_(std::move(path)) {}
    DialogAnswer pick_file(const DialogRequest&) override { return std::optional<std::string>(path_); }
    DialogAnswer save_file(const DialogRequest&) override { return std::optional<std::string>(path_); }

private:
    std::string path_;
};

// The default document's first take, scored as the session scores it.
std::expected<std::shared_ptr<const player::PreparedScore>, std::string> default_score(
    const player::Document& document) {
    // A new cache for each call keeps one export from reusing a score prepared for another, which
    // matters where two exports are compared.
    player::ScoreCache cache;
    auto score = player::prepare_score(player::drum_part_profile, document.takes[0], cache, player::chart_composer());
    // A failed expectation does not stop the function, so the caller still receives the error
    // result.
    EXPECT_TRUE(score) << (score ? "" : score.error());
    return score;
}

// An export's bytes in memory.
using MemoryOutput = tarvel::testing::MemoryWavOutput;

struct DefaultTake : ::testing::Test {
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("tarvel-default-take-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the whole job as the product would, from a new default document to a file on disk, and
    // reads that file back. Only the level is overridden, and it is set before the score is
    // prepared, so score and snapshot come from the same document.
    std::vector<char> export_file(FileAction action, const std::string& name, float level) {
        player::Document document = player::new_default_document(player::drum_part_profile);
        document.level = level;
        auto score = default_score(document);
        FileJobRequest request;
        request.action = action;
        request.display_name = "Tarvel";
        request.snapshot.document = document;
        request.score = *score;
        request.instrument_sources = player::builtin_instrument_sources();
        request.dialogs = std::make_shared<FixedDialogs>((dir / name).string());
        auto outcome = run_file_job(request);
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
        // Binary mode keeps the bytes exact. A file that cannot be opened yields an empty vector,
        // which the size checks of the later tests catch.
        std::ifstream file(dir / name, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(file)), {});
    }

    // The WAV export of the default document's take at another rate than the job's, as the job
    // renders it: the document's level, its first take, the built-in instruments, no insert.
    static std::vector<std::byte> wav_at(std::uint32_t rate) {
        const player::Document document = player::new_default_document(player::drum_part_profile);
        const auto score = default_score(document);
        // default_score has already reported the failure; leaving here avoids dereferencing a
        // missing score.
        if (!score) return {};
        MemoryOutput output;
        const auto frames = export_take_wav(output, **score, rate, document.level, document.takes[0],
                                            player::builtin_instrument_sources(), InsertFactory());
        EXPECT_TRUE(frames) << (frames ? "" : frames.error());
        return output.bytes;
    }
};

std::string digest(const std::vector<char>& bytes) {
    // The length is passed explicitly because exported bytes contain zeros, at which a plain C
    // string would end.
    return test_support::sha256_of(std::string_view(bytes.data(), bytes.size()));
}

TEST_F(DefaultTake, ItsExportsAreTheRecordedBytes) {
    // Taken from the default document rather than written as a number, so the digests cover the
    // level the product opens with.
    const float level = player::new_default_document(player::drum_part_profile).level;
    // The two job rows go through a file, while the other rates are rendered into memory by
    // wav_at. Each name is the key under which a digest is compared with the table.
    const test_support::OutputDigests current = {
        {"take.wav", digest(export_file(FileAction::export_wav, "take.wav", level))},
        {"take-44100.wav", test_support::sha256_of(wav_at(44100))},
        {"take-192000.wav", test_support::sha256_of(wav_at(192000))},
        {"take.mid", digest(export_file(FileAction::export_midi, "take.mid", level))},
    };
    if (test_support::rewriting_output_digests()) {
        test_support::write_output_digests(TARVEL_EXPORT_DIGESTS,
                                           "SHA-256 of the default take's exports: the WAV job (48000 Hz), the WAV at "
                                           "44100 and 192000 Hz, the MIDI job (default_take_export_test).",
                                           current);
        // Skipping returns from the test, so a rewriting run is reported as skipped and not as a
        // passed comparison.
        GTEST_SKIP() << "rewrote " << TARVEL_EXPORT_DIGESTS;
    }
    // Comparing lists of differences, not a single flag, makes a failure print the rows that
    // changed.
    EXPECT_EQ(test_support::digest_differences(test_support::read_output_digests(TARVEL_EXPORT_DIGESTS), current),
              std::vector<std::string>{});
}

TEST_F(DefaultTake, WavHoldsTheWholeTakeAndLevelZeroIsSilentOfTheSameLength) {
    // round(48000 × 15360 × 60 / (960 × 106)) frames.
    const auto wav = export_file(FileAction::export_wav, "take.wav", 0.85f);
    // 434717 frames of 8 bytes are 3477736, and the 68 bytes before the first sample make 3477804.
    ASSERT_EQ(wav.size(), 3'477'804u);
    std::uint32_t data_bytes = 0;
    // The data chunk's size field is at byte 64 and the samples follow at 68. It is checked apart
    // from the file's length because a header can be wrong while the length is right.
    std::memcpy(&data_bytes, wav.data() + 64, 4);
    EXPECT_EQ(data_bytes, 434'717u * 8);
    bool sound = false;
    // Steps through 4-byte floats, two to a frame. memcpy is used because the char buffer promises
    // no alignment for a float.
    for (std::size_t at = 68; at < wav.size(); at += 4) {
        float sample;
        std::memcpy(&sample, wav.data() + at, 4);
        ASSERT_TRUE(std::isfinite(sample));
        sound = sound || sample != 0.0f;
    }
    EXPECT_TRUE(sound);
    // The second export overwrites the same path, which is harmless because the first one's bytes
    // are already in memory.
    EXPECT_EQ(export_file(FileAction::export_wav, "take.wav", 0.85f), wav) << "two exports are identical";

    const auto silent = export_file(FileAction::export_wav, "silent.wav", 0.0f);
    // Equal sizes are required, so a level of zero may not shorten the file or skip the rendering.
    ASSERT_EQ(silent.size(), wav.size());
    for (std::size_t at = 68; at < silent.size(); at += 4) {
        float sample;
        std::memcpy(&sample, silent.data() + at, 4);
        ASSERT_EQ(sample, 0.0f);  // -0.0 where a negative sample met the zero gain
    }
}

TEST_F(DefaultTake, MidiHoldsTheDrumsOnChannelTenAtTheTakesTempo) {
    const auto midi = export_file(FileAction::export_midi, "take.mid", 0.85f);
    // The header takes 14 bytes and the first track's tag and length 8 more, so anything up to 22
    // has no track content.
    ASSERT_GT(midi.size(), 22u);
    EXPECT_EQ(std::memcmp(midi.data(), "MThd\0\0\0\6\0\1\0\2\x03\xC0", 14), 0) << "format 1, two tracks, 960";
    // The conductor's tempo event: FF 51 03 and 566038 = 0x08A316.
    const std::string bytes(midi.begin(), midi.end());
    // 60000000 microseconds divided by 106 beats gives 566037.7, rounded to 566038.
    EXPECT_NE(bytes.find(std::string("\xFF\x51\x03\x08\xA3\x16", 6)), std::string::npos);
    // The search starts at 22, past the conductor's own MTrk tag at 14, and so finds the second
    // track.
    const std::size_t part = bytes.find("MTrk", 14 + 8);
    ASSERT_NE(part, std::string::npos);
    std::size_t notes = 0;
    for (std::size_t at = part; at + 2 < bytes.size(); ++at) {
        const auto status = static_cast<unsigned char>(bytes[at]);
        // 0x99 is a note-on whose low half, 9, means channel ten because channels count from zero.
        // The scan reads raw bytes and not parsed events, so the test asks only for more than zero
        // and not for an exact count.
        if (status == 0x99) ++notes;
        // The mask drops the channel, so a program change on any of the sixteen would match.
        ASSERT_NE(status & 0xF0, 0xC0) << "a drum track has no program change";
    }
    EXPECT_GT(notes, 0u);
    EXPECT_EQ(export_file(FileAction::export_midi, "take.mid", 0.85f), midi);
}

}  // namespace
}  // namespace tarvel::player_kit
