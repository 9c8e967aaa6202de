/*
 * Checks the pieces of the acceptance run one at a time: the engine identity, the report's text,
 * the rendered preview and the writing of both files. The render tests use an engine fed by a
 * scripted session, or one with no score, and decode the bytes again to check the peak. The
 * writing tests use a tiny made-up preview in a temporary folder, and a scripted file system that
 * can fail at a numbered operation.
 */
#include "tarvel/acceptance/smoke_report.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "test-support/files/scripted_file_system.hpp"
#include "test-support/player/scripted_session.hpp"

namespace tarvel::player_kit {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // mismatch.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The index counts samples, not frames: 0 is the left and 1 the right sample of the first frame.
// Starting from the last byte makes the result independent of the host's byte order: 00 00 80 3F
// builds up to 0x3F800000, which is 1.0f.
float sample_at(const std::vector<std::byte>& bytes, std::size_t index) {
    std::uint32_t bits = 0;
    for (int b = 3; b >= 0; --b) bits = (bits << 8) | std::to_integer<std::uint32_t>(bytes[index * 4 + b]);
    return std::bit_cast<float>(bits);
}

TEST(EngineIdentity, TheAcceptanceModesRecord) {
    const EngineIdentity identity = tarvel_engine_identity();
    EXPECT_EQ(identity.id, "tarvel");
    EXPECT_EQ(identity.display_name, "Tarvel");
    EXPECT_EQ(identity.version, "0.1.0");
    EXPECT_EQ(identity.api_id, "morvek.engine-api.v2");
    EXPECT_EQ(identity.capabilities,
              (std::vector<std::string>{"chord-chart", "drum-groove", "live-playback", "take-recall", "midi-export"}));
}

TEST(SmokeReport, CompactKeysInByteOrderAndThePeakWidenedExactly) {
    struct Case {
        std::size_t notes;
        float peak;
        std::string_view peak_text;
    };
    // The float nearest to 0.7 lies slightly below it, and widening to double keeps that
    // difference, hence the long text. The last case shows that a small peak is written without an
    // exponent.
    const Case cases[] = {{12, 0.5f, "0.5"}, {96, 0.7f, "0.699999988079071"}, {1, 0.00001f, "0.000009999999747378752"}};
    for (const Case& c : cases) {
        const std::string report = smoke_report_json(tarvel_engine_identity(), c.notes, c.peak);
        EXPECT_EQ(report, "{\"channels\":2,\"frames\":192000,\"notes\":" + std::to_string(c.notes) +
                              ",\"peak\":" + std::string(c.peak_text) +
                              ",\"product\":\"tarvel\",\"sampleRate\":48000,\"schema\":\"tarvel.acceptance-smoke.v1\","
                              "\"version\":\"0.1.0\"}");
        // Tests the table itself: each expected text must stand for exactly the widened peak.
        EXPECT_EQ(std::stod(std::string(c.peak_text)), static_cast<double>(c.peak)) << "reads back as the same double";
    }
}

TEST(SmokePreview, RendersFourSecondsThroughTheOutputGain) {
    test_support::ScriptedSession session;
    session.automatic = test_support::ScriptedAnswer::prepared;
    auto engine = session.create_render_engine(smoke_sample_rate);
    ASSERT_TRUE(engine);
    session.poll_results();  // publishes the rack and the score to the engine
    player::OutputLevel level;

    std::expected<SmokePreview, std::string> preview = render_smoke_preview(*engine, level);
    ASSERT_TRUE(preview) << preview.error();
    ASSERT_EQ(preview->bytes.size(), smoke_preview_bytes);
    // 192,000 frames * 2 channels * 4 bytes. The line above follows the constants if they change;
    // this literal does not.
    EXPECT_EQ(preview->bytes.size(), 1'536'000u);
    float peak = 0.0f;
    // The peak is worked out again from the stored bytes. Exact equality holds because samples are
    // stored bit for bit, without rounding.
    for (std::size_t i = 0; i < smoke_frames * 2; ++i) peak = std::fmax(peak, std::fabs(sample_at(preview->bytes, i)));
    EXPECT_EQ(preview->peak, peak) << "the peak is the largest sample written";
    EXPECT_GT(peak, smoke_silence_threshold);
    EXPECT_LE(peak, 0.85f) << "never above the output gain at full scale";
}

// Silence is a valid result at this level. It is render_smoke_report that compares the peak with
// the threshold and turns silence into an error.
TEST(SmokePreview, AnEngineWithoutAScoreRendersSilence) {
    auto [port, engine] = player::new_render_engine(player::PartRole::Drums, smoke_sample_rate);
    player::OutputLevel level;
    std::expected<SmokePreview, std::string> preview = render_smoke_preview(engine, level);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->peak, 0.0f);
}

struct OutputFixture : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tarvel-smoke-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Far shorter than a real preview, which is fine because write_smoke_outputs stores the bytes
    // as given and does not check their number.
    SmokePreview preview{std::vector<std::byte>(64, std::byte{7}), 0.5f};
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(OutputFixture, CreatesMissingFoldersAndWritesBothFiles) {
    const fs::path nested = dir / "a" / "b";
    ASSERT_TRUE(write_smoke_outputs(nested.string(), preview, "{}"));
    EXPECT_EQ(read_all(nested / "preview.f32le"), std::string(64, '\7'));
    EXPECT_EQ(read_all(nested / "report.json"), "{}");
    for (const auto& entry : fs::directory_iterator(nested)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".output-")) << "no temporary file stays";
    }
}

TEST_F(OutputFixture, AFileInThePlaceOfTheFolderIsAnError) {
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // call below meets it.
    std::ofstream(dir / "taken") << "x";
    std::expected<void, std::string> written = write_smoke_outputs((dir / "taken").string(), preview, "{}");
    ASSERT_FALSE(written);
    // The reason comes from the system, so only its presence is checked.
    EXPECT_FALSE(written.error().empty());
    EXPECT_EQ(read_all(dir / "taken"), "x");
}

// A failure while committing leaves each file as it was before the run: never a torn file.
TEST_F(OutputFixture, AFailedWriteKeepsTheEarlierCompleteFiles) {
    fs::create_directories(dir);
    ASSERT_TRUE(write_smoke_outputs(dir.string(), preview, "old report"));
    // A run without failures records the operations, to learn at which steps the two files are
    // renamed into place. The numbers fit the failing runs only while those perform the same
    // operations up to that step.
    test_support::ScriptedFileSystem recorder;
    ASSERT_TRUE(write_smoke_outputs(dir.string(), preview, "new report", recorder));
    std::vector<std::size_t> renames;
    for (std::size_t i = 0; i < recorder.operations().size(); ++i) {
        // Steps count from 1 and the index from 0, so a rename at index 4 is step 5.
        if (recorder.operations()[i] == "rename_replacing") renames.push_back(i + 1);
    }
    ASSERT_EQ(renames.size(), 2u);

    struct Case {
        const char* name;
        std::size_t failing_step;
        std::string_view report_after;
        const char* failed_file;
    };
    // The preview is committed first, so the first rename is its own and the second the report's.
    const Case cases[] = {
        {"the preview's commit fails: no report is written", renames[0], "old report", "preview.f32le"},
        {"the report's commit fails: the old report stays", renames[1], "old report", "report.json"}};
    for (const Case& c : cases) {
        // Puts both old files back through the real file system, since the run before may have
        // replaced either of them.
        ASSERT_TRUE(write_smoke_outputs(dir.string(), preview, "old report"));
        test_support::ScriptedFileSystem failing;
        failing.fail_at(c.failing_step);
        // Differs from the old preview in both length and value, so a mixture of the two would
        // match neither string below.
        SmokePreview changed{std::vector<std::byte>(32, std::byte{9}), 0.5f};
        std::expected<void, std::string> written = write_smoke_outputs(dir.string(), changed, "new report", failing);
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(),
                  (dir / c.failed_file).string() + ": " + std::make_error_code(std::errc::io_error).message())
            << c.name << ": the text names the file";
        EXPECT_EQ(read_all(dir / "report.json"), c.report_after) << c.name;
        const std::string preview_after = read_all(dir / "preview.f32le");
        // The check serves both cases. If the preview's rename fails, the 64 old bytes remain; if
        // the report's fails, the preview has already been replaced by the 32 new ones.
        EXPECT_TRUE(preview_after == std::string(64, '\7') || preview_after == std::string(32, '\x09')) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
