/*
 * Builds one-page scores from a few hand-made hits, draws them and checks the shapes that were
 * recorded. hit makes an event, page_of wraps events into a page, draw records that page in a
 * shape log, and heads picks the note heads out of the log. Crosses, accents, arrows and flags
 * carry no name there, so the tests tell them apart by point count, closedness and stroke width.
 * Changing such a value in the drawing code means changing the matching filter here too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "olvan-kit/theme/colors.hpp"
#include "player-kit/panel/rhythm/notation/detail/lead_sheet_colours.hpp"
#include "player-kit/panel/rhythm/notation/rhythm_panel.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

using test_support::note_event;

// note_event takes a start and an end tick, so the length is added to the start here. Lengths in
// the tests are therefore durations, not end positions.
player::NoteEvent hit(std::uint64_t start, std::uint64_t length, std::uint8_t key, std::uint8_t velocity = 100,
                      int voice = -1) {
    player::NoteEvent e = note_event(start, start + length, key, voice);
    e.velocity = velocity;
    return e;
}

// The rectangle is 640 points wide for 7680 ticks, so 12 ticks make one point. The two chords
// cover only the first half of the page. They are set before the score moves behind a pointer to
// const, after which it can no longer be changed.
RhythmPage page_of(player::PartRole part, std::vector<player::NoteEvent> events, float height = 60.0f) {
    player::PreparedScore score = test_support::finalized_score(part, std::move(events), {.length_ticks = 7680});
    score.segments = {{"G", 0, 1920}, {"D/F#", 1920, 3840}};
    RhythmPage page;
    page.score = std::make_shared<const player::PreparedScore>(std::move(score));
    page.rect = {{0, 0}, {640, height}};
    page.page_start = 0;
    page.page_end = 7680;
    return page;
}

// A note head as drawn: a closed ellipse path.
struct Head {
    ui::Vec2 centre;
    bool filled;
    ui::Color32 colour;
};
std::vector<Head> heads(const ui::ShapeLog& log) {
    std::vector<Head> out;
    for (const ui::Shape& s : log) {
        // A head is recognised by its 28 points alone, and the average of those points is its
        // centre. A path with any other point count is passed over.
        if (s.kind != ui::Shape::Kind::path || !s.closed || s.points.size() != 28) continue;
        ui::Vec2 c{};
        for (ui::Vec2 p : s.points) c = c + p * (1.0f / 28);
        // A hollow head has no fill, so its colour is taken from the outline instead.
        bool filled = !s.fill.is_transparent_zero();
        out.push_back({c, filled, filled ? s.fill : s.stroke.color});
    }
    return out;
}

ui::ShapeLog draw(const RhythmPage& page) {
    ui::ShapeLog log;
    ui::Painter painter(nullptr, page.rect, 1.0f, nullptr, &log);
    show_rhythm_panel(page, painter);
    return log;
}

TEST(RhythmPanel, StaffLinesByNotationHeight) {
    RhythmPage page = page_of(player::PartRole::Drums, {});
    StaffLines s = staff_lines(page);
    EXPECT_FLOAT_EQ(s.band_bottom, 27.6f);  // 0.46 × 60
    EXPECT_FLOAT_EQ(s.height, 30.4f);
    EXPECT_FLOAT_EQ(s.scale, 1.0f);
    EXPECT_FLOAT_EQ(s.kick, 51.3f);  // min(58 − 5.85, 42.8 + 8.5)
    EXPECT_FLOAT_EQ(s.snare, 51.3f - 6.55f);
    EXPECT_FLOAT_EQ(s.cymbal, 51.3f - 13.5f);
    // At 30 points 0.46 × 30 = 13.8 is raised to the band's minimum of 19, which leaves 28 − 19 =
    // 9 points for the notation.
    page.rect.max.y = 30;
    EXPECT_FLOAT_EQ(staff_lines(page).scale, 0.68f);
    // For a bass 0.37 × 100 = 37 is capped at 30.
    EXPECT_FLOAT_EQ(chord_band_bottom(page_of(player::PartRole::Bass, {}, 100)), 30.0f);
}

TEST(RhythmPanel, DrumGroupsAndTheirHeads) {
    struct Case {
        const char* name;
        std::vector<player::NoteEvent> events;
        int kick_heads, snare_heads, crosses;
        bool hollow;
    };
    // Every hit starts at tick 0, so each case must give exactly one group, however many drums it
    // holds. The crash lasts 720 ticks, which is 1.5 beats of 480.
    const Case cases[] = {
        {"kick and hi-hat together", {hit(0, 120, 36), hit(0, 120, 42)}, 1, 0, 1, false},
        {"a tom alone stands on the snare line", {hit(0, 120, 45)}, 0, 1, 0, false},
        {"a tom with a kick shows only the kick", {hit(0, 120, 36), hit(0, 120, 45)}, 1, 0, 0, false},
        {"a crash of 1.5 beats makes the kick hollow", {hit(0, 120, 36), hit(0, 720, 49)}, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        RhythmPage page = page_of(player::PartRole::Drums, c.events);
        StaffLines s = staff_lines(page);
        ASSERT_EQ(group_hits(page, s).size(), 1u) << c.name;
        ui::ShapeLog log = draw(page);
        std::vector<Head> all = heads(log);
        // The centre is an average of floats, so a head counts as standing on a line when it is
        // within 0.01 of it.
        auto on = [&](float y) {
            return std::count_if(all.begin(), all.end(),
                                 [&](const Head& h) { return std::abs(h.centre.y - y) < 0.01f; });
        };
        EXPECT_EQ(on(s.kick), c.kick_heads) << c.name;
        EXPECT_EQ(on(s.snare), c.snare_heads) << c.name;
        for (const Head& h : all) EXPECT_EQ(h.filled, !c.hollow) << c.name;
        int crosses = 0;
        for (const ui::Shape& sh : log) {
            // The height of a stroke's middle is compared with the cymbal line, as its ends may
            // lie above and below. The width of 1.3 keeps other two-point paths out of the count.
            crosses += sh.kind == ui::Shape::Kind::path && sh.points.size() == 2 && sh.stroke.width == 1.3f &&
                       std::abs((sh.points[0].y + sh.points[1].y) / 2 - s.cymbal) < 0.01f;
        }
        EXPECT_EQ(crosses, 2 * c.crosses) << c.name << ": an x is two lines";
    }
}

TEST(RhythmPanel, GroupColourAndAccent) {
    RhythmPage page = page_of(player::PartRole::Drums, {hit(0, 240, 38, 110), hit(960, 120, 38, 60)}, 67.0f);
    StaffLines s = staff_lines(page);  // N = 65 − 30.82 > 27
    std::vector<HitGroup> groups = group_hits(page, s);
    ASSERT_EQ(groups.size(), 2u);
    // For velocity 60 the factor is 60 / 205 + 0.38, about 0.67, so a soft hit gets a weaker ink.
    EXPECT_EQ(groups[1].colour, olvan::scale_color(lead_sheet::ink, 60 / 205.0f + 0.38f));
    // Tick 100 falls inside the first hit, which sounds from 0 to 240. Only the playing flag
    // differs between the next two checks.
    page.playhead = 100;
    EXPECT_EQ(group_hits(page, s)[0].colour, groups[0].colour) << "stopped: never red";
    page.playing = true;
    EXPECT_EQ(group_hits(page, s)[0].colour, lead_sheet::red);
    auto accents = [](const ui::ShapeLog& log) {
        return std::count_if(log.begin(), log.end(),
                             [](const ui::Shape& sh) { return sh.points.size() == 3 && !sh.closed; });
    };
    // An accent is an open path of three points. Of the velocities 110 and 60 only the first earns
    // one, and on a shorter page it is dropped as well.
    EXPECT_EQ(accents(draw(page)), 1);
    page.rect.max.y = 45;  // notation 25 high
    EXPECT_EQ(accents(draw(page)), 0);
}

TEST(RhythmPanel, CurrentChordHighlightedEvenWhileStopped) {
    RhythmPage page = page_of(player::PartRole::Drums, {});
    // Tick 2000 lies in the second chord, ticks 1920 to 3840. At 12 ticks a point its tint must
    // run from 1920 / 12 = 160 to 3840 / 12 = 320.
    page.playhead = 2000;
    ui::ShapeLog log = draw(page);
    auto tint =
        std::find_if(log.begin(), log.end(), [](const ui::Shape& sh) { return sh.fill == lead_sheet::current_chord; });
    ASSERT_NE(tint, log.end());
    EXPECT_FLOAT_EQ(tint->rect.min.x, 160.0f);
    EXPECT_FLOAT_EQ(tint->rect.max.x, 320.0f);
}

TEST(RhythmPanel, GuitarArrowsPointTheWayOfTheStrum) {
    struct Case {
        std::vector<player::NoteEvent> events;
        bool up;
    };
    // The order in which the voices begin gives the direction: voice 5 at tick 0 and voice 0 at
    // tick 10 is an up strum, the reverse a down strum. A single event counts as down.
    const Case cases[] = {{{hit(0, 120, 52, 100, 2)}, false},
                          {{hit(0, 120, 64, 100, 5), hit(10, 120, 40, 100, 0)}, true},
                          {{hit(0, 120, 40, 100, 0), hit(10, 120, 64, 100, 5)}, false}};
    for (const Case& c : cases) {
        RhythmPage page = page_of(player::PartRole::Guitar, c.events);
        StaffLines s = staff_lines(page);
        ui::ShapeLog log = draw(page);
        // The two arrow strokes share their end, the tip.
        std::vector<ui::Vec2> tips;
        for (const ui::Shape& sh : log) {
            if (sh.points.size() == 2 && sh.stroke.width == 1.8f) tips.push_back(sh.points[1]);
        }
        ASSERT_EQ(tips.size(), 2u);
        EXPECT_EQ(tips[0], tips[1]);
        // y grows downwards, so an arrow pointing up has its tip at a smaller y than the kick
        // line, here by more than 2 points.
        EXPECT_EQ(tips[0].y < s.kick - 2, c.up);
    }
}

TEST(RhythmPanel, BassFlagsFollowTheLoudestEvent) {
    struct Case {
        const char* name;
        std::vector<player::NoteEvent> events;
        bool flag;
    };
    // Half a beat is 240 ticks. A loudest event of 200 gets a flag; one of 400 gets none, although
    // the softer event beside it lasts only 100.
    const Case cases[] = {
        {"loudest under half a beat", {hit(0, 200, 40, 100, 0)}, true},
        {"loudest long, another short", {hit(0, 400, 40, 100, 0), hit(5, 100, 45, 60, 1)}, false},
    };
    for (const Case& c : cases) {
        // A height of 50 leaves 48 − 21 = 27 points of notation, under the 31 from which the
        // tablature is tried, so rhythm heads are drawn.
        ui::ShapeLog log = draw(page_of(player::PartRole::Bass, c.events, 50));
        bool flag = std::any_of(log.begin(), log.end(), [](const ui::Shape& sh) { return sh.stroke.width == 1.65f; });
        EXPECT_EQ(flag, c.flag) << c.name;
    }
}

TEST(RhythmPanel, PianoBeamsTheBeatAndItsHalf) {
    auto group = [](std::uint64_t start, std::uint64_t longest, float x) {
        return PianoGroup{start, longest, x, lead_sheet::ink, 60, 64, false};
    };
    struct Case {
        const char* name;
        std::vector<PianoGroup> groups;
        std::vector<PianoStroke> strokes;
    };
    // At 480 ticks a beat, 960 is on the beat and 1200 halfway through it. A beamed stroke stands
    // for both groups, hence one entry for two chords. A third chord at 1320 prevents the beam. A
    // length of 240 is not shorter than half a beat and gets no flag, and one of 480 is not
    // shorter than a beat and cannot be beamed.
    const Case cases[] = {
        {"a beat and its half", {group(960, 200, 100), group(1200, 200, 120)}, {{0, true, false}}},
        {"too close to beam", {group(960, 200, 100), group(1200, 200, 110)}, {{0, false, true}, {1, false, true}}},
        {"a third chord in the beat",
         {group(960, 200, 100), group(1200, 240, 120), group(1320, 300, 140)},
         {{0, false, true}, {1, false, false}, {2, false, false}}},
        {"a long chord", {group(960, 480, 100), group(1200, 200, 120)}, {{0, false, false}, {1, false, true}}},
    };
    for (const Case& c : cases) {
        std::vector<PianoStroke> strokes = piano_strokes(c.groups, 480);
        ASSERT_EQ(strokes.size(), c.strokes.size()) << c.name;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            EXPECT_EQ(strokes[i].first, c.strokes[i].first) << c.name;
            EXPECT_EQ(strokes[i].beamed, c.strokes[i].beamed) << c.name;
            EXPECT_EQ(strokes[i].flag, c.strokes[i].flag) << c.name;
        }
    }
}

TEST(RhythmPanel, PianoSpacesANarrowRangeAsEightSemitones) {
    // One pitch everywhere: every head on L − 5.75Z.
    RhythmPage page = page_of(player::PartRole::Keys, {hit(0, 480, 60, 90, 1), hit(960, 480, 60, 90, 1)});
    StaffLines s = staff_lines(page);
    // The notation is 30.4 high, so z is 30.4 / 33, about 0.92, and the heads stand near y = 52.7.
    float z = std::clamp(s.height / 33.0f, 0.63f, 1.0f);
    for (const Head& h : heads(draw(page))) EXPECT_FLOAT_EQ(h.centre.y, 58.0f - 5.75f * z);
    // Four semitones apart: spaced as if eight.
    page = page_of(player::PartRole::Keys, {hit(0, 480, 60, 90, 1), hit(960, 480, 64, 90, 1)});
    std::vector<Head> two = heads(draw(page));
    ASSERT_EQ(two.size(), 2u);
    // The room is 30.4 − 22 × 0.92, about 10.1 points. Four semitones take 4 / 8 of it, about
    // 5.07; divided by the real range of four they would take all of it.
    float room = std::min(22.0f, std::max(0.0f, s.height - 22.0f * z));
    EXPECT_NEAR(two[0].centre.y - two[1].centre.y, 4 * room / 8, 1e-4f);
}

}  // namespace
}  // namespace tarvel::player_kit
