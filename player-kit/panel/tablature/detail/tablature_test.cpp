/*
 * Draws the tablature through a scripted panel and judges it by the shapes its painter logged.
 * Helpers build a score with two chords, wrap it in a page of a chosen height and run the drawing;
 * tests then look at the returned flag, the paths (string lines) or the rectangles (fret boxes).
 * Rectangles come out in event order, so a list of fills can be compared with the notes one by
 * one.
 */
#include "player-kit/panel/tablature/tablature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "test-support/panel_script/panel_script.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

// The drawing keeps its colours in an unnamed namespace, so they are repeated here and have to be
// changed in both places.
constexpr ui::Color32 sounding_fill = ui::rgb(0x9E321D);
constexpr ui::Color32 chord_fill = ui::rgb(0xF1DAB0);

player::NoteEvent bass_note(std::uint64_t start, std::uint64_t end, std::uint8_t string,
                            std::optional<std::uint8_t> fret) {
    // String 1 at fret 5 gives 28 + 5 + 5 = 38. A missing fret counts as 0 in this sum only; the
    // event itself keeps it empty.
    player::NoteEvent e =
        test_support::note_event(start, end, static_cast<std::uint8_t>(28 + 5 * string + fret.value_or(0)), string);
    e.fret = fret;
    return e;
}

std::shared_ptr<const player::PreparedScore> bass_score(std::vector<player::NoteEvent> events) {
    player::PreparedScore score;
    score.part = 1;
    score.ticks_per_beat = 480;
    score.length_ticks = 1920;
    score.events = std::move(events);
    // The chords meet at tick 960, which belongs to the second one.
    score.segments = {{"G", 0, 960}, {"C", 960, 1920}};
    return std::make_shared<const player::PreparedScore>(std::move(score));
}

// One frame of the tablature over a page of this height; the shapes it drew, and whether it drew.
struct Drawn {
    bool shown = false;
    ui::ShapeLog shapes;
};
Drawn draw(RhythmPage page) {
    Drawn drawn;
    testing::PanelScript script{[&](ui::Region& root) {
        // The log is emptied on each run of the callback, so only the shapes of the latest run are
        // kept.
        drawn.shapes.clear();
        ui::Painter painter = root.painter(&drawn.shapes);
        drawn.shown = show_tablature(page, painter);
    }};
    return drawn;
}

RhythmPage page_of(std::shared_ptr<const player::PreparedScore> score, float height) {
    RhythmPage page;
    page.score = std::move(score);
    // `height` is that of the whole page; the notation height the tablature is measured by is 23
    // points less, as the limit test shows with 54 and 31.
    page.rect = {{20, 100}, {620, 100 + height}};
    page.page_end = 1920;
    return page;
}

std::vector<ui::Shape> boxes(const Drawn& d) {
    std::vector<ui::Shape> out;
    std::copy_if(d.shapes.begin(), d.shapes.end(), std::back_inserter(out),
                 [](const ui::Shape& s) { return s.kind == ui::Shape::Kind::rect; });
    return out;
}

// Tries both sides of the limit; a height of exactly 31 is enough.
TEST(Tablature, NeedsANotationHeightOf31) {
    const auto score = bass_score({bass_note(0, 240, 0, 3)});
    EXPECT_FALSE(draw(page_of(score, 53.9f)).shown) << "notation height 30.9";
    EXPECT_TRUE(draw(page_of(score, 54.0f)).shown) << "notation height 31";
}

TEST(Tablature, FallsBackWhenANoteCannotBeBoxed) {
    struct Case {
        const char* name;
        std::vector<player::NoteEvent> events;
    };
    // Each page is high enough to be shown, so the notes alone cause the refusal.
    const Case cases[] = {
        {"an empty page", {}},
        {"one unplaced note", {bass_note(0, 240, 0, 3), bass_note(480, 720, 1, std::nullopt)}},
        {"three notes on one string a tick apart",
         {bass_note(0, 10, 2, 12), bass_note(1, 10, 2, 12), bass_note(2, 10, 2, 12)}},
    };
    for (const Case& c : cases) EXPECT_FALSE(draw(page_of(bass_score(c.events), 80)).shown) << c.name;
}

TEST(Tablature, StringLinesSitOnHalfPoints) {
    const Drawn d = draw(page_of(bass_score({bass_note(0, 240, 0, 3)}), 80));
    ASSERT_TRUE(d.shown);
    int lines = 0;
    for (const ui::Shape& s : d.shapes) {
        if (s.kind != ui::Shape::Kind::path) continue;
        ++lines;
        // Exact comparison works because a half is represented exactly in binary at these sizes.
        EXPECT_EQ(s.points[0].y - std::floor(s.points[0].y), 0.5f);
        EXPECT_FLOAT_EQ(s.stroke.width, 0.75f);
    }
    EXPECT_EQ(lines, 4);
}

TEST(Tablature, TheNoteAtThePlayheadIsRedOnlyWhilePlayingAndUntilItsRelease) {
    player::NoteEvent released = bass_note(0, 480, 0, 3);
    // The release at 240 comes before the written end at 480, so tick 300 tells the two apart.
    released.released_end = 240;
    const auto score = bass_score({released, bass_note(600, 900, 1, 5)});
    struct Case {
        const char* name;
        bool playing;
        std::uint64_t playhead;
        std::vector<ui::Color32> fills;
    };
    const ui::Color32 plain = ui::rgb(0xEEE4CC);
    // At tick 100 the second note is tinted before it sounds, because its start at 600 lies in the
    // chord 0..960. At tick 1000 the chord is 960..1920, in which neither note starts, so both are
    // plain although playback runs.
    const Case cases[] = {
        {"stopped: nothing lit", false, 100, {plain, plain}},
        {"playing inside the first note", true, 100, {sounding_fill, chord_fill}},
        {"after its release, inside its chord", true, 300, {chord_fill, chord_fill}},
        {"in the next chord", true, 1000, {plain, plain}},
    };
    for (const Case& c : cases) {
        RhythmPage page = page_of(score, 80);
        page.playing = c.playing;
        page.playhead = c.playhead;
        const Drawn d = draw(page);
        ASSERT_TRUE(d.shown) << c.name;
        std::vector<ui::Color32> fills;
        for (const ui::Shape& s : boxes(d)) fills.push_back(s.fill);
        EXPECT_EQ(fills, c.fills) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
