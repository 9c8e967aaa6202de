// The exports of the product's opening take end to end: the default document's take composed and
// scored by the real session road, then written by the WAV and MIDI jobs.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "player-core/builtin/builtin_sources.hpp"
#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/session/worker/product_services.hpp"
#include "player-kit/jobs/file_job.hpp"

namespace tarvel::player_kit {
namespace {

namespace fs = std::filesystem;

class FixedDialogs final : public FileDialogs {
public:
    explicit FixedDialogs(std::string path) : path_(std::move(path)) {}
    DialogAnswer pick_file(const DialogRequest&) override { return std::optional<std::string>(path_); }
    DialogAnswer save_file(const DialogRequest&) override { return std::optional<std::string>(path_); }

private:
    std::string path_;
};

struct DefaultTake : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tarvel-default-take-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<char> export_file(FileAction action, const std::string& name, float level) {
        player::Document document = player::new_default_document(player::drum_part_profile);
        document.level = level;
        player::ScoreCache cache;
        auto score = player::prepare_score(player::drum_part_profile, document.takes[0], cache,
                                           player::chart_composer());
        EXPECT_TRUE(score) << (score ? "" : score.error());
        FileJobRequest request;
        request.action = action;
        request.display_name = "Tarvel";
        request.snapshot.document = document;
        request.score = *score;
        request.instrument_sources = player::builtin_instrument_sources();
        request.dialogs = std::make_shared<FixedDialogs>((dir / name).string());
        auto outcome = run_file_job(request);
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
        std::ifstream file(dir / name, std::ios::binary);
        return std::vector<char>((std::istreambuf_iterator<char>(file)), {});
    }
};

TEST_F(DefaultTake, WavHoldsTheWholeTakeAndLevelZeroIsSilentOfTheSameLength) {
    // round(48000 × 15360 × 60 / (960 × 106)) frames.
    const auto wav = export_file(FileAction::export_wav, "take.wav", 0.85f);
    ASSERT_EQ(wav.size(), 3'477'804u);
    std::uint32_t data_bytes = 0;
    std::memcpy(&data_bytes, wav.data() + 64, 4);
    EXPECT_EQ(data_bytes, 434'717u * 8);
    bool sound = false;
    for (std::size_t at = 68; at < wav.size(); at += 4) {
        float sample;
        std::memcpy(&sample, wav.data() + at, 4);
        ASSERT_TRUE(std::isfinite(sample));
        sound = sound || sample != 0.0f;
    }
    EXPECT_TRUE(sound);
    EXPECT_EQ(export_file(FileAction::export_wav, "take.wav", 0.85f), wav) << "two exports are identical";

    const auto silent = export_file(FileAction::export_wav, "silent.wav", 0.0f);
    ASSERT_EQ(silent.size(), wav.size());
    for (std::size_t at = 68; at < silent.size(); at += 4) {
        float sample;
        std::memcpy(&sample, silent.data() + at, 4);
        ASSERT_EQ(sample, 0.0f);  // -0.0 where a negative sample met the zero gain
    }
}

TEST_F(DefaultTake, MidiHoldsTheDrumsOnChannelTenAtTheTakesTempo) {
    const auto midi = export_file(FileAction::export_midi, "take.mid", 0.85f);
    ASSERT_GT(midi.size(), 22u);
    EXPECT_EQ(std::memcmp(midi.data(), "MThd\0\0\0\6\0\1\0\2\x03\xC0", 14), 0) << "format 1, two tracks, 960";
    // The conductor's tempo event: FF 51 03 and 566038 = 0x08A316.
    const std::string bytes(midi.begin(), midi.end());
    EXPECT_NE(bytes.find(std::string("\xFF\x51\x03\x08\xA3\x16", 6)), std::string::npos);
    const std::size_t part = bytes.find("MTrk", 14 + 8);
    ASSERT_NE(part, std::string::npos);
    std::size_t notes = 0;
    for (std::size_t at = part; at + 2 < bytes.size(); ++at) {
        const auto status = static_cast<unsigned char>(bytes[at]);
        if (status == 0x99) ++notes;
        ASSERT_NE(status & 0xF0, 0xC0) << "a drum track has no program change";
    }
    EXPECT_GT(notes, 0u);
    EXPECT_EQ(export_file(FileAction::export_midi, "take.mid", 0.85f), midi);
}

}  // namespace
}  // namespace tarvel::player_kit
