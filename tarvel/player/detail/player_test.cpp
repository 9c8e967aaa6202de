/*
 * Drives a player against a session whose answers the tests script, so an edit's outcome arrives
 * exactly when a test asks for it. An edit changes the working settings and publishes them; the
 * session then answers, and a poll carries the prepared outcome into the document. Other tests
 * load or adopt documents directly and check the level, the follow flag, the undo history and the
 * insert handover. Publishing and loading can also finish at once, when the input is refused or
 * nothing needs preparing, and those tests need neither answer nor poll.
 */
#include "tarvel/player/player.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test-support/player/scripted_session.hpp"

namespace tarvel::shell {
namespace {

using test_support::ScriptedSession;

// A player over a scripted session whose opening edit has been prepared.
struct PlayerFixture : ::testing::Test {
    // Points at the session of the player made last. Once a test calls make again, it no longer
    // belongs to the fixture's own player.
    ScriptedSession* session = nullptr;
    Player player;

    void SetUp() override { player = make(standalone_mode); }

    Player make(std::uint8_t mode) {
        test_support::ScriptedPlayer made = test_support::new_scripted_player(mode);
        session = made.session;
        // A member of a local is not moved implicitly on return, so without the move this would
        // ask for a copy.
        return std::move(made.player);
    }

    // A valid document whose selected take plays at another tempo.
    static player::Document document_at(std::uint16_t bpm) {
        player::Document document = player::new_default_document(starting_values);
        document.takes[0].bpm = bpm;
        return document;
    }

    // Leaves the edit waiting in the session: the document keeps its old tempo until the test
    // answers and polls. A tempo of 0 is refused inside the publish call itself.
    void edit_tempo(std::uint16_t bpm) {
        player.working.settings.bpm = bpm;
        publish_settings(player);
    }
};

player::InsertState insert_named(std::string uid, std::string name) {
    player::InsertState state;
    state.uid = std::move(uid);
    state.name = std::move(name);
    return state;
}

// The starter callback returns an error in place of a session, and new_player must pass that text
// on unchanged.
TEST(NewPlayer, ASessionThatCannotStartIsTheError) {
    std::expected<Player, std::string> made =
        new_player(tarvel_identity, standalone_mode, sync::RepaintNotifier(), [](sync::RepaintNotifier) {
            return std::expected<std::unique_ptr<SessionLink>, std::string>(std::unexpected("no worker thread"));
        });
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "no worker thread");
}

TEST_F(PlayerFixture, StartsFromTheDefaultDocumentInTheDarkPalette) {
    EXPECT_EQ(player.document, player::new_default_document(starting_values));
    EXPECT_EQ(player.working.settings, player::new_default_settings(starting_values));
    EXPECT_EQ(player.working.chart_text, starting_values.default_chart);
    EXPECT_EQ(player.working.level, 0.85f);
    EXPECT_EQ(player.output_level->target_gain(), 0.85f);
    EXPECT_EQ(player.follow_host->load(), 0);
    EXPECT_TRUE(player.dark_theme);
    EXPECT_FALSE(player.status_key);
    EXPECT_TRUE(player.history.undo.empty()) << "the opening take is no edit";
    // The mode alone decides this start value: 0 for the standalone player above, 1 for the
    // plugin.
    EXPECT_EQ(make(plugin_mode).follow_host->load(), 1);
}

// One answer settles both edits. The document goes straight to 120 with a single undo step, so 110
// never becomes a state the user can undo to.
TEST_F(PlayerFixture, TwoQuickEditsAdoptTheNewestOutcome) {
    edit_tempo(110);
    edit_tempo(120);
    session->answer(test_support::ScriptedAnswer::prepared);
    poll_player_workers(player);
    EXPECT_EQ(player.document.takes[0].bpm, 120);
    EXPECT_EQ(player.history.undo.size(), 1u);
}

TEST_F(PlayerFixture, ADocumentEqualToThePreparedTakeIsAdoptedAtOnce) {
    player::Document document = player::new_default_document(starting_values);
    document.level = 0.5f;
    // Counted before the load, so posts made while setting up do not matter. Since the level is
    // the one difference from the opening document, the prepared take still fits and nothing new
    // is posted.
    const std::size_t posts = session->posted.size();
    ASSERT_TRUE(load_document_into_player(player, document, RemoveInsert{}));
    EXPECT_EQ(session->posted.size(), posts);
    EXPECT_FALSE(player.pending_load);
    EXPECT_EQ(player.document, document);
    EXPECT_EQ(player.working.level, 0.5f);
    EXPECT_EQ(player.output_level->target_gain(), 0.5f);
}

TEST_F(PlayerFixture, ARefusedDocumentLeavesThePlayerUnchanged) {
    struct Case {
        const char* name;
        player::Document document;
        InsertHandover handover;
    };
    // Each case fails for one reason: the first has a tempo of 0, while the second keeps the
    // opening tempo of 106 and carries an insert state with an empty name.
    const Case cases[] = {
        {"a take the document rules refuse", document_at(0), RemoveInsert{}},
        {"an insert state that is not valid", document_at(106), RestoreInsert{insert_named("x", "")}},
    };
    for (const Case& c : cases) {
        // A new player for each case keeps one refusal from affecting the next. The confirmed edit
        // to 120 then leaves one undo step, so a refused load that cleared the history or replaced
        // the document would show up.
        SetUp();
        edit_tempo(120);
        session->answer(test_support::ScriptedAnswer::prepared);
        poll_player_workers(player);
        const player::Document before = player.document;
        std::expected<void, std::string> loaded = load_document_into_player(player, c.document, c.handover);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_FALSE(loaded.error().empty()) << c.name;
        EXPECT_EQ(player.document, before) << c.name;
        EXPECT_EQ(player.history.undo.size(), 1u) << c.name;
        EXPECT_FALSE(player.pending_load) << c.name;
    }
}

TEST_F(PlayerFixture, AdoptionHandlesLevelFollowAndInsertHandOver) {
    player::Document document = player::new_default_document(starting_values);
    document.level = std::numeric_limits<float>::quiet_NaN();
    document.follow = true;
    // A gain unlike the starting 0.85 shows that the NaN level is ignored, not replaced by the
    // default.
    player.output_level->set_target_gain(0.3f);
    // An entry placed by hand lets the two adoptions be told apart: NothingPending, as undo and
    // redo pass it, keeps the entry, while RestoreInsert empties the list.
    player.history.undo.push_back(player.document);
    adopt_document(player, document, NothingPending{});
    EXPECT_EQ(player.output_level->target_gain(), 0.3f) << "a NaN level keeps the target gain";
    EXPECT_EQ(player.follow_host->load(), 0) << "the standalone never follows a host";
    EXPECT_EQ(player.history.undo.size(), 1u) << "undo and redo keep the history";
    EXPECT_TRUE(std::holds_alternative<NothingPending>(player.insert_handover));

    const player::InsertState insert = insert_named("0123456789abcdef0123456789abcdef", "Verb");
    // Adopting an insert to restore in the standalone player also sets a status, which the first
    // adoption did not need. The handover is kept in the player with its insert state intact.
    adopt_document(player, document, RestoreInsert{insert});
    EXPECT_TRUE(player.history.undo.empty()) << "a loaded document starts a new history";
    EXPECT_EQ(player.status_key, "standaloneTone");
    EXPECT_EQ(player.insert_handover, InsertHandover(RestoreInsert{insert}));

    Player plugin = make(plugin_mode);
    adopt_document(plugin, document, RemoveInsert{});
    EXPECT_EQ(plugin.follow_host->load(), 1);
    EXPECT_FALSE(plugin.status_key);
}

TEST_F(PlayerFixture, ThePluginMirrorsTheHostVolumeEveryFrame) {
    Player plugin = make(plugin_mode);
    // In plugin mode the target gain is the source and the levels follow it, so one poll must
    // update both the working copy and the document. The same write on the standalone player below
    // leaves its working level at 0.85.
    plugin.output_level->set_target_gain(0.25f);
    poll_player_workers(plugin);
    EXPECT_EQ(plugin.working.level, 0.25f);
    EXPECT_EQ(plugin.document.level, 0.25f);

    player.output_level->set_target_gain(0.25f);
    poll_player_workers(player);
    EXPECT_EQ(player.working.level, 0.85f);
}

TEST_F(PlayerFixture, ARefusedPublicationSnapsBackToTheConfirmedSettings) {
    // A start is requested first to show that a refusal cancels it; otherwise the playback would
    // begin with settings the user did not ask for.
    player.play_after_edit = true;
    edit_tempo(0);
    EXPECT_EQ(player.status_key, "invalid");
    EXPECT_FALSE(player.play_after_edit);
    EXPECT_EQ(player.working.settings, session->confirmed_settings());
}

TEST_F(PlayerFixture, UnchangedSettingsStartAPendingPlaybackAtOnce) {
    player.play_after_edit = true;
    // Nothing differs from the confirmed settings, so no outcome will ever arrive to start the
    // playback. The publish call has to start it itself, and the session stays idle.
    publish_settings(player);
    EXPECT_FALSE(session->busy());
    EXPECT_TRUE(player.output_level->playing());
}

TEST(SettingsEqual, ComparesEveryFieldAndNeverANaN) {
    const player::Settings base = player::new_default_settings(starting_values);
    player::Settings tempo = base;
    tempo.bpm = 90;
    player::Settings nan = base;
    // NaN differs from itself, so settings holding one do not even equal their own copy and can
    // never pass as unchanged.
    nan.density = std::numeric_limits<float>::quiet_NaN();
    player::Settings variation = base;
    variation.variations.push_back({{0, 4}, 3});
    EXPECT_TRUE(settings_equal(base, base));
    EXPECT_FALSE(settings_equal(base, tempo));
    EXPECT_FALSE(settings_equal(nan, nan));
    EXPECT_FALSE(settings_equal(base, variation));
}

}  // namespace
}  // namespace tarvel::shell
