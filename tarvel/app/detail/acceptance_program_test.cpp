// The acceptance run of the built program, with no display and no sound card: its contract, and
// that the preview is the opening take's score played through the built-in kit, to the byte
// recorded beside this file (after a change that means to alter it, rewrite the table with
// TARVEL_WRITE_DIGESTS=1).

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tarvel/acceptance/smoke_report.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/product_session.hpp"
#include "test-support/digests/output_digests.hpp"
#include "test-support/player/preview_onsets.hpp"
#include "test-support/player/program_run.hpp"

#ifndef TARVEL_ACCEPTANCE_DIGESTS
#error "the build names the recorded digest table"
#endif

namespace tarvel::shell {
namespace {

namespace fs = std::filesystem;
using test_support::read_file_bytes;

// The built program, from the test's scratch folder.
test_support::ProgramRun run_program(const std::vector<std::string>& arguments, const fs::path& scratch) {
    return test_support::run_program(TARVEL_PROGRAM, arguments, scratch);
}

// The opening take as the player's session prepares it for a 48000 Hz engine.
std::shared_ptr<const player::PreparedScore> opening_score() {
    // The session gets an empty notifier, since no window waits to be woken. A failure to start
    // it, or to make the engine, comes back as null, which the caller must check before it reads
    // the score.
    std::expected<std::unique_ptr<SessionLink>, std::string> session =
        product_session_starter()(sync::RepaintNotifier());
    if (!session) return nullptr;
    std::expected<player::RenderEngine, player::CodedError> engine = (*session)->create_render_engine(48000);
    if (!engine) return nullptr;
    // The score is read only once the session is no longer busy; each turn waits at most 100 ms
    // and then collects what has finished.
    while ((*session)->busy()) {
        (*session)->wait_for_outcome(std::chrono::milliseconds(100));
        (void)(*session)->poll_results();
    }
    return (*session)->score();
}

// Gives each test a scratch folder and removes it with all its contents afterwards, so the tests
// can use one name in turn. The process id in the name keeps processes that run at the same time
// apart.
struct AcceptanceProgram : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("tarvel-acceptance-program-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

// Runs the program once and checks the report against standard output, the samples against the
// level limits, the report against a score prepared here, and the onsets against that score's
// notes. A second run must repeat the bytes.
TEST_F(AcceptanceProgram, WritesTheOpeningTakeAndItsReport) {
    // Neither folder exists yet, so the run passes only if the program creates missing parents
    // too.
    const fs::path out_dir = dir / "new" / "nested";
    const test_support::ProgramRun ran = run_program({"--acceptance-smoke", "--output-dir", out_dir.string()}, dir);
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    const std::string report = read_file_bytes(out_dir / "report.json");
    EXPECT_EQ(ran.out, report + "\n");
    const std::string preview = read_file_bytes(out_dir / "preview.f32le");
    // 1,536,000 bytes are 384,000 four-byte floats. The ASSERT ends the test on any other length,
    // before the copy and the onset search work on a wrong number of samples.
    ASSERT_EQ(preview.size(), 1'536'000u);

    std::vector<float> samples(preview.size() / 4);
    std::memcpy(samples.data(), preview.data(), preview.size());
    float peak = 0.0f;
    for (const float sample : samples) peak = std::fmax(peak, std::fabs(sample));
    // The lower bound rejects a silent preview; the upper one works out as 0.98 * 0.85 = 0.833.
    EXPECT_GT(peak, 0.00001f);
    EXPECT_LE(peak, 0.98f * 0.85f) << "the soft clip's ceiling at the output gain";

    const std::shared_ptr<const player::PreparedScore> score = opening_score();
    ASSERT_NE(score, nullptr);
    // The peak passed in is the one measured from the file, so the texts match only if the program
    // reported the level it really wrote.
    const std::string expected =
        player_kit::smoke_report_json(player_kit::tarvel_engine_identity(), score->events.size(), peak);
    EXPECT_EQ(report, expected) << "notes are the opening score's, peak the largest sample";

    const std::vector<std::size_t> onsets = test_support::find_onsets(samples, 48000);
    const std::vector<test_support::NoteStart> notes =
        test_support::note_start_frames(*score, 48000, player_kit::smoke_frames);
    // 5 ms at 48000 frames a second: 48000 * 0.005 = 240.
    const std::size_t five_ms = 240;
    EXPECT_EQ(test_support::onsets_away_from_notes(onsets, notes, five_ms), std::vector<std::size_t>{});
    // Kicks and snares are loud; ghost notes and hats under a ringing drum need not rise above it.
    const auto missing = test_support::loud_notes_without_onset(onsets, notes, 80, five_ms, 48000);
    for (const test_support::NoteStart& note : missing) {
        ADD_FAILURE() << "no onset for key " << int(note.key) << " velocity " << int(note.velocity) << " at frame "
                      << note.frame;
    }

    const fs::path again = dir / "again";
    ASSERT_EQ(run_program({"--acceptance-smoke", "--output-dir", again.string()}, dir).exit_code, 0);
    // Compared inside EXPECT_TRUE, so a mismatch prints the message and not 1.5 MB of raw bytes.
    EXPECT_TRUE(read_file_bytes(again / "preview.f32le") == preview) << "two runs give identical bytes";
    EXPECT_EQ(read_file_bytes(again / "report.json"), report);
}

TEST_F(AcceptanceProgram, ThePreviewIsTheRecordedBytes) {
    const fs::path out_dir = dir / "out";
    const test_support::ProgramRun ran = run_program({"--acceptance-smoke", "--output-dir", out_dir.string()}, dir);
    // Has to stay ahead of the rewrite below: a failed run ends the test here, so its output never
    // reaches the recorded table.
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    const test_support::OutputDigests current = {
        {"preview.f32le", test_support::sha256_of(read_file_bytes(out_dir / "preview.f32le"))},
    };
    if (test_support::rewriting_output_digests()) {
        test_support::write_output_digests(
            TARVEL_ACCEPTANCE_DIGESTS, "SHA-256 of the acceptance run's preview (acceptance_program_test).", current);
        GTEST_SKIP() << "rewrote " << TARVEL_ACCEPTANCE_DIGESTS;
    }
    EXPECT_EQ(test_support::digest_differences(test_support::read_output_digests(TARVEL_ACCEPTANCE_DIGESTS), current),
              std::vector<std::string>{});
}

TEST_F(AcceptanceProgram, AFolderThatCannotBeMadeFailsNamingItsPath) {
    // The temporary stream closes at the end of this statement, so the byte is in the file before
    // the program starts; the last check then shows that the file was left as it was.
    std::ofstream(dir / "taken") << "x";
    struct Case {
        const char* name;
        std::string folder;
        std::string err;  // empty: any reason after the path
    };
    const Case cases[] = {
        {"a folder inside /proc", "/proc/nope", "/proc/nope: No such file or directory\n"},
        {"a file in place of the folder", (dir / "taken").string(), ""},
    };
    for (const Case& c : cases) {
        const test_support::ProgramRun ran = run_program({"--acceptance-smoke", "--output-dir", c.folder}, dir);
        EXPECT_EQ(ran.exit_code, 1) << c.name;
        EXPECT_EQ(ran.out, "") << c.name;
        if (!c.err.empty()) {
            EXPECT_EQ(ran.err, c.err) << c.name;
        }
        EXPECT_TRUE(ran.err.starts_with(c.folder + ": ")) << c.name << ": " << ran.err;
        EXPECT_TRUE(ran.err.ends_with("\n")) << c.name;
    }
    EXPECT_EQ(read_file_bytes(dir / "taken"), "x");
}

}  // namespace
}  // namespace tarvel::shell
