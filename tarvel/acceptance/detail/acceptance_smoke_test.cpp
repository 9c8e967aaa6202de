/*
 * Runs the acceptance command in process, with scripted sessions in place of real workers, and
 * checks what a caller sees: the exit code, both output streams and the files on disk. Arguments
 * go through the fixture to run_acceptance_smoke, which starts the player with the given starter,
 * renders and writes. Exit code 2 means refused arguments, 1 a failure with its text on the error
 * stream, and 0 a printed report. The successful run also reads the audio back and compares its
 * onsets with the score.
 */
#include "tarvel/acceptance/acceptance_smoke.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "tarvel/acceptance/smoke_report.hpp"
#include "test-support/player/preview_onsets.hpp"
#include "test-support/player/scripted_session.hpp"

namespace tarvel::player_kit {
namespace {

namespace fs = std::filesystem;

// Sessions whose worker answers every edit at once with `kind`, scoring with `make_score`.
shell::SessionStarter scripted_sessions(test_support::ScriptedAnswer kind,
                                        test_support::ScoreMaker make_score = test_support::kick_on_every_beat) {
    // Both values are captured by copy, so one starter can be called again and gives each player a
    // session of its own.
    return [kind, make_score](sync::RepaintNotifier) {
        auto session = std::make_unique<test_support::ScriptedSession>(make_score);
        // Set before the session is handed over, so the player's opening edit already meets it.
        session->automatic = kind;
        return std::expected<std::unique_ptr<shell::SessionLink>, std::string>(std::move(session));
    };
}

struct SmokeFixture : ::testing::Test {
    // Process id and test name keep parallel runs apart. The fixture only names the folder and
    // does not create it, so a test can tell whether the command did.
    fs::path dir = fs::temp_directory_path() / ("tarvel-acceptance-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ostringstream out, err;
    void TearDown() override { fs::remove_all(dir); }

    int run(std::vector<std::string> arguments, const shell::SessionStarter& start) {
        // The tables call this repeatedly, so the text of the previous run must go first.
        out.str("");
        err.str("");
        return run_acceptance_smoke(shell::tarvel_identity, arguments, start, out, err);
    }
};

TEST_F(SmokeFixture, BadArgumentsExitWith2AndPrintNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--output-dir"},
        {"--output-dir", ""},
        {"--output-dir", dir.string(), "extra"},
        {"--output-dir=" + dir.string()},
        {"-o", dir.string()},
        {"--OUTPUT-DIR", dir.string()},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(run(arguments, scripted_sessions(test_support::ScriptedAnswer::prepared)), 2) << arguments.size();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
    }
    // The arguments are checked before a session starts or a folder is made, so even the cases
    // that name the folder leave no trace.
    EXPECT_FALSE(fs::exists(dir));
}

TEST_F(SmokeFixture, ARunPrintsTheReportItWrites) {
    ASSERT_EQ(
        run({"--output-dir", (dir / "nested").string()}, scripted_sessions(test_support::ScriptedAnswer::prepared)), 0)
        << err.str();
    EXPECT_EQ(err.str(), "");
    std::ifstream report_file(dir / "nested" / "report.json", std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(report_file)), {});
    EXPECT_EQ(out.str(), report + "\n") << "only standard output ends with a line break";
    // The note count is the score's events, not the hits heard: four beats in the two-second loop
    // give 4, though the four-second render plays the loop twice.
    EXPECT_TRUE(report.starts_with("{\"channels\":2,\"frames\":192000,\"notes\":4,\"peak\":")) << report;
    EXPECT_EQ(fs::file_size(dir / "nested" / "preview.f32le"), smoke_preview_bytes);

    // The audio is the score: the scripted kick on every beat, looping every two seconds.
    std::ifstream preview_file(dir / "nested" / "preview.f32le", std::ios::binary);
    std::vector<float> samples(smoke_frames * 2);
    preview_file.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(smoke_preview_bytes));
    const std::vector<std::size_t> onsets = test_support::find_onsets(samples, smoke_sample_rate);
    const std::vector<test_support::NoteStart> notes = test_support::note_start_frames(
        test_support::kick_on_every_beat(player::Settings{}), smoke_sample_rate, smoke_frames);
    // Four notes a loop over two loops. Without this check, the comparisons below could pass on an
    // empty list of notes.
    ASSERT_EQ(notes.size(), 8u);
    // 48000 / 200 = 240 frames.
    const std::size_t five_ms = smoke_sample_rate / 200;
    // The two checks work in opposite directions: this one finds sounds that no note explains, the
    // next one finds notes that made no sound.
    EXPECT_EQ(test_support::onsets_away_from_notes(onsets, notes, five_ms), std::vector<std::size_t>{});
    EXPECT_TRUE(test_support::loud_notes_without_onset(onsets, notes, 64, five_ms, smoke_sample_rate).empty());
}

TEST_F(SmokeFixture, FailuresPrintTheirTextAndExitWith1) {
    // The session still has a score, so the run gets past the missing-score check and fails later,
    // on a note count of 0.
    const auto empty_score = [](const player::Settings& settings) {
        player::PreparedScore score = test_support::kick_on_every_beat(settings);
        score.events.clear();
        score.timeline.clear();
        return score;
    };
    const auto failing_start = [](sync::RepaintNotifier) {
        return std::expected<std::unique_ptr<shell::SessionLink>, std::string>(std::unexpected("Worker unavailable"));
    };
    struct Case {
        const char* name;
        shell::SessionStarter start;
        std::string_view text;
    };
    const Case cases[] = {
        {"the worker produced no score", scripted_sessions(test_support::ScriptedAnswer::failed),
         "Missing opening score"},
        {"a composer that leaves the drums empty",
         scripted_sessions(test_support::ScriptedAnswer::prepared, empty_score), "Silent opening take"},
        {"the session cannot start", failing_start, "Worker unavailable"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run({"--output-dir", dir.string()}, c.start), 1) << c.name;
        EXPECT_EQ(err.str(), std::string(c.text) + "\n") << c.name;
        EXPECT_EQ(out.str(), "") << c.name;
        // Writing is the last step of a run, after the checks on score and sound, so a failure at
        // any of these stages comes before the folder is created.
        EXPECT_FALSE(fs::exists(dir)) << c.name << ": nothing is written";
    }
}

}  // namespace
}  // namespace tarvel::player_kit
