// The player on the real session worker, composing with the session's test composer: the worker's
// outcomes, awaited with the session's own wait, decide the document, the status and playback.

#include <gtest/gtest.h>

#include "player-core/stream/kit/instrument_rack.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/player_actions.hpp"
#include "tarvel/player/product_session.hpp"
#include "test-support/session/fake_composer.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::shell {
namespace {

// Satisfies the toolkit parameter of apply_player_action with fixed answers and empty setters, as
// these tests check the player and not the window around it.
class NullToolkit final : public PlayerToolkit {
public:
    bool pointer_held() const override { return false; }
    bool dark_mode() const override { return true; }
    void apply_player_theme(bool) override {}
    void set_language(std::uint8_t) override {}
};

// Builds a player on a real worker thread with a controllable composer. The composer and the
// instrument sources are declared before the player, so they are destroyed after it and its
// worker.
struct WorkerFixture : ::testing::Test {
    test_support::FakeComposer composer;
    player::InstrumentSources sources =
        test_support::test_instrument_sources(std::make_shared<test_support::CallLog>());
    Player player;

    void SetUp() override { player = make(); }

    Player make() {
        // Replaced before composer() is taken below, so the new worker does not inherit the gate,
        // failure or same-music settings of the previous case.
        composer = test_support::FakeComposer();
        // The rack callback captures its own copy of the sources, so the worker does not reach
        // into the fixture when it builds a rack.
        player::WorkerServices services{
            .compose = composer.composer(),
            .build_rack = [sources = sources](player::PartRole part, std::uint32_t rate, const player::Sound& sound) {
                return player::build_instrument_rack(part, rate, sound, sources);
            }};
        std::expected<Player, std::string> made =
            new_player(tarvel_identity, standalone_mode, sync::RepaintNotifier(), session_starter(services, sources));
        EXPECT_TRUE(made) << made.error();
        // The opening take must be adopted before a test starts; otherwise its outcome could be
        // mistaken for that of the first edit.
        settle(*made);
        return std::move(*made);
    }

    // Runs frames until the worker has answered the newest edit.
    static void settle(Player& p) {
        // Waiting and polling go together: the wait lets the worker finish, and the poll moves its
        // outcome into the player. The loop gives up after 1000 waits of up to 100 ms, about 100
        // seconds, so a stuck worker fails the test instead of hanging it. If the session is
        // already idle, no poll happens.
        for (int frame = 0; frame < 1000 && p.session->busy(); ++frame) {
            p.session->wait_for_outcome(std::chrono::milliseconds(100));
            poll_player_workers(p);
        }
        ASSERT_FALSE(p.session->busy());
    }

    static player::Document document_at(std::uint16_t bpm) {
        player::Document document = player::new_default_document(starting_values);
        document.takes[0].bpm = bpm;
        return document;
    }
};

TEST_F(WorkerFixture, OutcomesDecideDocumentStatusAndPlayback) {
    enum class Edit { tempo, tempo_then_document, new_take };
    struct Case {
        const char* name;
        Edit edit;
        bool play_after_edit;
        bool composer_fails;
        bool takes_never_differ;
        std::uint16_t document_bpm;
        std::optional<std::string_view> status;
        bool playing;
        std::size_t undo_steps;
    };
    // The tempos show which state won: 106 is the opening take, 120 the edit and 130 the parked
    // document. A prepared edit adds one undo step, whereas a loaded document starts a new history
    // and a failed or identical take adds nothing, so those expect 0.
    const Case cases[] = {
        {"a prepared edit becomes the document's take", Edit::tempo, false, false, false, 120, {}, false, 1},
        {"a prepared edit starts the pending playback", Edit::tempo, true, false, false, 120, {}, true, 1},
        {"a failed edit snaps back and cancels the start", Edit::tempo, true, true, false, 106, "invalid", false, 0},
        {"a parked document is adopted with its take and starts the playback",
         Edit::tempo_then_document,
         true,
         false,
         false,
         130,
         {},
         true,
         0},
        {"a failure drops the parked document", Edit::tempo_then_document, false, true, false, 106, "invalid", false,
         0},
        {"a take that never differs shows identical", Edit::new_take, true, false, true, 106, "identical", false, 0},
    };
    for (const Case& c : cases) {
        player = make();
        composer.close_gate();  // every edit below waits for the worker
        // Set after make has settled, so the opening take is composed normally and just this
        // case's edit meets the failure or the repeated music.
        composer.fail_with(c.composer_fails ? std::optional<std::string>("no groove") : std::nullopt);
        composer.same_music_for_every_take(c.takes_never_differ);
        if (c.edit == Edit::new_take) {
            NullToolkit toolkit;
            apply_player_action(player, toolkit, action::NewTake{});
        } else {
            player.working.settings.bpm = 120;
            publish_settings(player);
        }
        if (c.edit == Edit::tempo_then_document) {
            // The edit to 120 is still held at the gate and the document needs a take at 130, so
            // it cannot be adopted at once. It is parked in pending_load until the worker answers.
            ASSERT_TRUE(load_document_into_player(player, document_at(130), RemoveInsert{})) << c.name;
            ASSERT_TRUE(player.pending_load) << c.name;
        }
        // Requested while the gate is still closed, so the flag is in place before the outcome
        // that must use or cancel it.
        player.play_after_edit = c.play_after_edit;
        EXPECT_EQ(player_status_text(player), "thinking") << c.name;
        composer.open_gate();
        settle(player);

        EXPECT_FALSE(player.pending_load) << c.name;
        // The document and the working settings must agree after success and failure alike; a
        // failed edit that left 120 in the working settings would show a tempo nobody hears.
        EXPECT_EQ(player.document.takes[0].bpm, c.document_bpm) << c.name;
        EXPECT_EQ(player.working.settings.bpm, c.document_bpm) << c.name;
        EXPECT_EQ(player.status_key, c.status) << c.name;
        // The worker's reason travels with a refusal, so the status line can say what to mend.
        EXPECT_EQ(player.status_key ? player.status_key->reason : "", c.composer_fails ? "no groove" : "") << c.name;
        EXPECT_EQ(player.output_level->playing(), c.playing) << c.name;
        // The request is used up whatever the outcome, so a later edit cannot start playback by
        // surprise.
        EXPECT_FALSE(player.play_after_edit) << c.name;
        EXPECT_EQ(player.history.undo.size(), c.undo_steps) << c.name;
    }
}

// The product's composer refuses the charts; its own text is what the player keeps for the user.
TEST(ProductComposer, ARefusedChartKeepsTheComposersReason) {
    std::expected<Player, std::string> made =
        new_player(tarvel_identity, standalone_mode, sync::RepaintNotifier(), product_session_starter());
    ASSERT_TRUE(made) << made.error();
    Player& player = *made;
    WorkerFixture::settle(player);
    EXPECT_FALSE(has_unsaved_edits(player)) << "the opening take is the document started";
    struct Case {
        const char* chart;
        const char* reason;
    };
    // In the first chart F7 is accepted and H7 is named as the culprit. In the second, the first
    // bar holds five chords, one over the limit of four.
    const Case cases[] = {
        {"F7 | H7", "invalid chord: invalid root: H7"},
        {"C D E F G | G", "Enter one to four chords per bar"},
    };
    NullToolkit toolkit;
    // Both charts run on the same player, so the second case also shows that the player still
    // takes edits after a refusal.
    for (const Case& c : cases) {
        player.working.chart_text = c.chart;
        apply_player_action(player, toolkit, action::ApplyChartText{});
        // The refusal comes from the worker, so the status and the restored chart can be read only
        // after settling.
        WorkerFixture::settle(player);
        ASSERT_TRUE(player.status_key) << c.chart;
        EXPECT_EQ(*player.status_key, "invalid") << c.chart;
        EXPECT_EQ(player.status_key->reason, c.reason) << c.chart;
        EXPECT_EQ(player.working.settings.chart, "G | D/F# | Em C | D") << c.chart << ": the interface snaps back";
        EXPECT_FALSE(has_unsaved_edits(player)) << c.chart << ": a refused chart changed nothing";
    }
}

}  // namespace
}  // namespace tarvel::shell
