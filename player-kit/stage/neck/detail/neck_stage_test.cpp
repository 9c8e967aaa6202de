/*
 * Plays pointer presses and glides into the stage and checks which notes it asks to sound, then
 * checks the shapes painted for a note beyond the last fret. NeckStage ties a record to a scripted
 * panel: a test sets the record, moves the pointer, and reads the requests gathered so far.
 * Pointer positions come from the same geometry functions the drawing uses, so the tests follow a
 * change of layout while keys, velocities and durations stay fixed numbers.
 */
#include "player-kit/stage/neck/neck_stage.hpp"

#include <gtest/gtest.h>

#include "player-kit/stage/neck/neck_geometry.hpp"
#include "player-kit/stage/widget/stage_widget.hpp"
#include "test-support/panel_script/panel_script.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect stage{{20, 100}, {922, 402}};
constexpr ui::Rect drawing{{21, 101}, {921, 401}};  // the stage inset by 1: 900 × 300
const ui::WidgetId stage_id = ui::widget_id("player-contact");

// The stage of one role driven through the shell, collecting what it asks to sound.
struct NeckStage {
    // The script's callback captures this, so the struct must stay where it was built. The record
    // and requests are declared first and so outlive the script that uses them.
    StageRecord record;
    std::vector<sync::AuditionNote> requests;
    testing::PanelScript script{[this](ui::Region& root) {
        if (auto note = draw_bench_stage(record, root, stage, stage_id)) requests.push_back(*note);
    }};
    explicit NeckStage(std::uint8_t role) {
        record.role = role;
        record.effort = 0.5f;
    }
    // Laid out for 12 frets, the least the neck shows, so it fits only scores with no placed fret
    // above 12. It takes the inset rectangle, while the callback passes the whole stage.
    NeckGeometry geometry() const { return neck_geometry(drawing, neck_variant(record.role), 12); }
};

// A guitar score holding one grip over its whole length: string 2 muted, the others fretted.
std::shared_ptr<const player::PreparedScore> guitar_grip_score() {
    player::PreparedScore score;
    score.part = 3;
    score.ticks_per_beat = 480;
    score.length_ticks = 1920;
    player::GripEntry grip;
    grip.start = 0;
    grip.end = 1920;
    // Added to the open pitches these frets give 43, 47, nothing, 55, 60 and 64. String 2 still
    // has an open pitch, 50, so only its empty fret marks it as muted.
    grip.frets = {3, 2, std::nullopt, 0, 1, 0};
    grip.open_pitches = {40, 45, 50, 55, 59, 64};
    score.grips.push_back(grip);
    return std::make_shared<const player::PreparedScore>(score);
}

// Without a score the keys come from the default tuning: 28 for the lowest bass string, 64 for the
// highest guitar string. The durations 540 and 740 are the two variants' own.
TEST(NeckStage, PressesLeftOfTheNutSoundTheOpenStrings) {
    struct Case {
        std::uint8_t role;
        int string;
        sync::AuditionNote request;
    };
    // At the drawing's left edge the depth is 0.2: 28 + 28 + 8.4 rounds to 64 at effort 0.5.
    for (const Case& c : {Case{1, 0, {540, 28, 0, 64, 0}}, Case{3, 5, {740, 64, 5, 64, 0}}}) {
        NeckStage s(c.role);
        s.script.press({drawing.min.x, s.geometry().string_y(c.string)});
        ASSERT_EQ(s.requests.size(), 1u) << int(c.role);
        EXPECT_EQ(s.requests[0], c.request) << int(c.role);
    }
}

TEST(NeckStage, TheRightEdgeIsLouder) {
    NeckStage s(3);
    s.script.press({drawing.max.x, s.geometry().string_y(0)});
    s.script.release();
    s.record.score = guitar_grip_score();
    s.script.press({drawing.max.x, s.geometry().string_y(0)});
    // The count covers both presses, so the first, made before a score was set, must have added
    // nothing. Depth is 1 at the right edge, giving 28 + 28 + 42 = 98, and the key is 40 + 3 = 43.
    ASSERT_EQ(s.requests.size(), 1u) << "without a grip the body plays nothing";
    EXPECT_EQ(s.requests[0], (sync::AuditionNote{740, 43, 0, 98, 0})) << "the grip's fret 3 over the body";
}

TEST(NeckStage, AMutedStringOverTheGuitarBodySoundsNothing) {
    NeckStage s(3);
    s.record.score = guitar_grip_score();
    s.script.press({drawing.max.x - 60, s.geometry().string_y(2)});
    EXPECT_TRUE(s.requests.empty());
    s.script.release();
    NeckStage bass(1);
    bass.script.press({drawing.max.x - 60, bass.geometry().string_y(2)});
    ASSERT_EQ(bass.requests.size(), 1u) << "the bass body plays the open string";
    EXPECT_EQ(bass.requests[0].key, 38);
}

TEST(NeckStage, AGlideAlongAStringSoundsEachNewFretOnce) {
    NeckStage s(1);
    const NeckGeometry g = s.geometry();
    const float y = g.string_y(1);
    s.script.press({(g.fret_x(0) + g.fret_x(1)) / 2, y});
    s.script.move({(g.fret_x(0) + g.fret_x(1)) / 2 + 2, y});
    for (int fret = 2; fret <= 4; ++fret) {
        s.script.move({(g.fret_x(fret - 1) + g.fret_x(fret)) / 2, y});
        s.script.move({(g.fret_x(fret - 1) + g.fret_x(fret)) / 2 + 1, y});
    }
    // Eight pointer events give four requests, because the small second move at each fret stays
    // between the same two frets. String 1 is open at 33, so frets 1 to 4 sound 34 to 37.
    ASSERT_EQ(s.requests.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.requests[i].key, 33 + 1 + i) << "fret " << i + 1;
}

TEST(NeckStage, ALitNoteBeyondTheShownFretsIsMarkedOnTheFretCurve) {
    // A score may place a note at fret 30 while the neck shows 24 frets: its marker is drawn from the
    // fret formula, past the neck end, and nothing reads beyond the shown frets.
    player::PreparedScore score = test_support::finalized_score(player::PartRole::Bass, {}, {});
    // Pitch 58 is the lowest bass string's 28 plus 30 frets, so pitch and fret agree.
    player::NoteEvent high = test_support::note_event(0, 1900, 58, 0);
    high.fret = 30;
    score.events.push_back(high);
    StageRecord record;
    record.role = 1;
    record.playing = true;
    record.score = std::make_shared<const player::PreparedScore>(score);
    StageInput input;
    ui::ShapeLog log;
    ui::Painter painter(nullptr, drawing, 1.0f, nullptr, &log);
    testing::PanelScript script{[&](ui::Region& root) {
        // Cleared on each draw, so the search below sees the shapes of the latest frame only.
        log.clear();
        draw_neck_stage(root, painter, drawing, record, input);
    }};
    script.frame();
    const NeckGeometry g = neck_geometry(drawing, bass_neck, 24);
    const float lit_x = g.marker_x(30);
    ASSERT_GT(lit_x, g.end_x);
    // Radius and fill are compared exactly, so the geometry above must use the same rectangle,
    // variant and fret count as the drawn frame.
    const auto lit = std::find_if(log.begin(), log.end(), [&](const ui::Shape& shape) {
        return shape.kind == ui::Shape::Kind::circle && shape.radius == g.lit_radius() && shape.fill == bass_neck.lit;
    });
    ASSERT_NE(lit, log.end());
    EXPECT_FLOAT_EQ(lit->center.x, lit_x);
    EXPECT_FLOAT_EQ(lit->center.y, g.string_y(0));
}

}  // namespace
}  // namespace tarvel::player_kit
