/*
 * Checks the icon drawing by recording shapes instead of rendering them. Recorder owns a painter
 * that writes to a ShapeLog, and the tests read that log either shape by shape or as the short
 * string that signature makes of it. Recorder::draw clears the log first, but tests that call a
 * primitive or draw_icon directly must clear it themselves. The remaining tests cover canvas
 * fitting, the minimum sizes, transparency and corner rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "olvan-kit/icons/detail/icon_canvas.hpp"

namespace tarvel::olvan {
namespace {

using ui::Shape;

// A painter that only records, over a 20-point square at (100, 50): one grid unit is one point.
struct Recorder {
    // Declared before painter, which receives its address and writes every recorded shape there. A
    // copied Recorder would have a painter still tied to the first one's log.
    ui::ShapeLog log;
    ui::Painter painter{nullptr, {{0, 0}, {1000, 1000}}, 1.0f, nullptr, &log};
    void draw(Icon icon, ui::Color32 color = ui::rgb(0xFFFFFF), ui::Rect rect = {{100, 50}, {120, 70}}) {
        log.clear();
        draw_icon(icon, painter, rect, color);
    }
};

// One letter for each shape in drawing order, so a changed order fails a comparison just as a
// missing shape does.
std::string signature(const ui::ShapeLog& log) {
    std::string s;
    for (const Shape& shape : log) {
        switch (shape.kind) {
            case Shape::Kind::path:
                // Openness is tested first, so an open path is L whatever its fill. A closed path
                // whose fill has alpha 0 counts as an outline, even if it was issued as a fill.
                s += !shape.closed ? 'L' : shape.fill.a != 0 ? 'F' : 'O';
                break;
            case Shape::Kind::circle:
                s += shape.fill.a != 0 ? 'D' : 'R';
                break;
            case Shape::Kind::rect:
                s += shape.fill.a != 0 ? 'X' : shape.stroke_kind == ui::StrokeKind::inside ? 'M' : 'B';
                break;
            default:
                // None of the expected lists contains this mark, so a shape of another kind makes
                // the comparison fail.
                s += '?';
        }
    }
    return s;
}

// The parts one after another.
std::string seq(std::initializer_list<std::string_view> parts) {
    // The views may refer to temporary strings, such as the result of repeat: those live until the
    // end of the full expression, and the text is copied here before that.
    std::string s;
    for (std::string_view part : parts) s += part;
    return s;
}

std::string repeat(std::string_view part, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += part;
    return s;
}

// Primitive lists of the icons with fixed geometry: L open stroke, F filled polygon (bars too),
// O closed outline, D dot (round caps too), R ring, X filled box, M inside frame, B centred box.
TEST(Icons, SpecifiedIconsDrawTheirPrimitivesInOrder) {
    struct Case {
        Icon icon;
        std::string primitives;
    };
    // One stroked open path and its two round caps. The caps appear because draw uses opaque white
    // by default.
    const std::string stroke = "LDD";
    // The strings show how an icon is composed: Search is RF, a ring and then a bar, and FilePlus
    // is a page outline, a stroke for the fold and two bars for the plus.
    const Case cases[] = {
        {Icon::Home, seq({stroke, stroke})},
        {Icon::Search, "RF"},
        {Icon::ChevronRight, stroke},
        {Icon::MoreHorizontal, "DDD"},
        {Icon::Grid, "MMMM"},
        {Icon::FolderOpen, seq({stroke, "O"})},
        {Icon::File, seq({"O", stroke})},
        {Icon::FilePlus, seq({"O", stroke, "FF"})},
        {Icon::Save, "OBB"},
        {Icon::Plus, "FF"},
        {Icon::Close, "FF"},
        {Icon::Undo, seq({stroke, "F", stroke, "F"})},
        {Icon::Redo, seq({stroke, "F", stroke, "F"})},
        {Icon::Copy, seq({"M", stroke})},
        {Icon::Trash, seq({"F", stroke, stroke, "FF"})},
        {Icon::Refresh, seq({stroke, stroke})},
        {Icon::Palette, "ODDDD"},
        {Icon::Play, "F"},
        {Icon::Pause, "XX"},
        {Icon::Stop, "X"},
        {Icon::Record, "DR"},
        {Icon::RepeatSingle, repeat(stroke, 5)},
        {Icon::Shuffle, repeat(stroke, 5)},
        {Icon::Music, seq({stroke, "FDD"})},
        {Icon::VolumeHigh, seq({"O", stroke, stroke})},
        {Icon::Headphones, seq({stroke, "FFBB"})},
        {Icon::Check, stroke},
        {Icon::Info, "RDF"},
        {Icon::Warning, "OFD"},
        {Icon::Alert, "RFD"},
        {Icon::Eye, "OR"},
        {Icon::EyeOff, seq({repeat(stroke, 5), "F"})},
        {Icon::CheckCircle, seq({"R", stroke})},
        {Icon::Loader, repeat("F", 8)},
        {Icon::Database, seq({"OFF", stroke, stroke})},
        {Icon::Gauge, seq({stroke, "DFFFF"})},
        {Icon::Settings, "OR"},
        {Icon::Globe, "RFO"},
        {Icon::Timer, "FFFRF"},
        {Icon::Sun, seq({"R", repeat("F", 8)})},
        {Icon::Cloud, "O"},
        {Icon::CloudUpload, seq({stroke, "F", stroke})},
        {Icon::CloudDownload, seq({stroke, "F", stroke})},
        {Icon::Star, "O"},
    };
    Recorder r;
    for (const auto& c : cases) {
        r.draw(c.icon);
        EXPECT_EQ(signature(r.log), c.primitives) << icon_name(c.icon);
    }
}

TEST(Icons, CheckIsOneRoundedPolylineWithCaps) {
    Recorder r;
    r.draw(Icon::Check);
    // The path comes first, followed by the cap at its start and the cap at its end.
    ASSERT_EQ(r.log.size(), 3u);
    const Shape& path = r.log[0];
    ASSERT_EQ(path.points.size(), 8u);  // the inner corner becomes six arc points
    // The square starts at (100, 50) with one point per unit, so this is grid point (4, 10.2).
    EXPECT_EQ(path.points.front(), (ui::Vec2{104, 60.2f}));
    EXPECT_EQ(path.points.back(), (ui::Vec2{116, 56}));
    EXPECT_FLOAT_EQ(path.stroke.width, 1.42f);
    // Half of the 1.42 stroke width, so the cap is exactly as wide as the line.
    EXPECT_FLOAT_EQ(r.log[1].radius, 0.71f);
    EXPECT_EQ(r.log[1].center, path.points.front());
    EXPECT_EQ(r.log[2].center, path.points.back());
}

// Every point of the set lies within 2.2..17.9; strokes and bars may reach past it by their half width.
TEST(Icons, EveryIconDrawsInsideTheGridMargin) {
    Recorder r;
    // The extra unit on both sides gives 1.2 to 18.9, enough for the 0.71 that half a normal line
    // adds.
    const float lo = 2.2f - 1.0f, hi = 17.9f + 1.0f;
    auto inside = [&](ui::Vec2 p) {
        float x = p.x - 100, y = p.y - 50;
        return x >= lo && x <= hi && y >= lo && y <= hi;
    };
    for (int id = 0; id < icon_count; ++id) {
        auto icon = static_cast<Icon>(id);
        r.draw(icon);
        // Without this, an id that draws nothing would pass, as the loop below would have no
        // shapes to test.
        EXPECT_FALSE(r.log.empty()) << icon_name(icon);
        for (const Shape& s : r.log) {
            // Points of a filled bar already include its half width, whereas those of a stroked
            // path lie on its centre line.
            for (ui::Vec2 p : s.points)
                EXPECT_TRUE(inside(p)) << icon_name(icon) << " " << p.x - 100 << "," << p.y - 50;
            if (s.kind == Shape::Kind::circle) {
                // A circle has no points to test, so its outer edge, including half of any stroke,
                // is checked through two opposite corners of its bounding square.
                float reach = s.radius + s.stroke.width / 2;
                EXPECT_TRUE(inside({s.center.x - reach, s.center.y - reach}) &&
                            inside({s.center.x + reach, s.center.y + reach}))
                    << icon_name(icon) << " circle at " << s.center.x - 100 << "," << s.center.y - 50;
            }
            if (s.kind == Shape::Kind::rect) {
                EXPECT_TRUE(inside(s.rect.min) && inside(s.rect.max)) << icon_name(icon);
            }
        }
    }
    // The last family ends at 229, so these ids belong to none and must leave the log empty.
    for (int id : {230, 231, 255}) {
        r.draw(static_cast<Icon>(id));
        EXPECT_TRUE(r.log.empty()) << id;
    }
}

TEST(Icons, FamiliesOwnTheirRanges) {
    using Family = bool (*)(Icon, IconCanvas&);
    struct Case {
        Family family;
        int first, last;
    };
    // Both bounds are inclusive and each range starts right after the one before, covering 0 to
    // 229 without a gap.
    const Case cases[] = {{draw_arrow_icon, 0, 29},     {draw_layout_icon, 30, 49},  {draw_file_icon, 50, 73},
                          {draw_editing_icon, 74, 99},  {draw_media_icon, 100, 130}, {draw_status_icon, 131, 152},
                          {draw_device_icon, 153, 176}, {draw_chart_icon, 177, 194}, {draw_system_icon, 195, 212},
                          {draw_people_icon, 213, 229}};
    Recorder r;
    IconCanvas canvas = *fit_icon_canvas(r.painter, {{0, 0}, {20, 20}}, ui::rgb(0));
    for (const auto& c : cases) {
        // Each family is asked about all 256 values and must return true exactly within its range.
        // An overlap would let an earlier family in draw_icon take an icon from a later one.
        for (int id = 0; id < 256; ++id)
            EXPECT_EQ(c.family(static_cast<Icon>(id), canvas), id >= c.first && id <= c.last) << id;
    }
}

TEST(IconCanvas, Fitting) {
    Recorder r;
    // The smaller side, 20, sets the scale at one point per unit, and the spare 20 points of width
    // are split into 10 on each side.
    auto wide = fit_icon_canvas(r.painter, {{0, 0}, {40, 20}}, ui::rgb(0));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->origin_x, 10.0f);
    EXPECT_EQ(wide->origin_y, 0.0f);
    EXPECT_EQ(wide->unit, 1.0f);
    EXPECT_FLOAT_EQ(wide->stroke_width, 1.42f);
    // In turn: zero width, negative width, both sides NaN, both infinite, and a NaN height beside
    // a usable width.
    for (ui::Rect bad : {ui::Rect{{0, 0}, {0, 20}}, ui::Rect{{0, 0}, {-5, 20}}, ui::Rect{{0, 0}, {NAN, NAN}},
                         ui::Rect{{0, 0}, {INFINITY, INFINITY}}, ui::Rect{{0, 0}, {20, NAN}}}) {
        EXPECT_FALSE(fit_icon_canvas(r.painter, bad, ui::rgb(0)));
        r.log.clear();
        // The same rectangle goes through the public entry point, which must return quietly
        // without drawing.
        draw_icon(Icon::Home, r.painter, bad, ui::rgb(0));
        EXPECT_TRUE(r.log.empty());
    }
    auto nan_width = fit_icon_canvas(r.painter, {{0, 0}, {NAN, 20}}, ui::rgb(0));
    ASSERT_TRUE(nan_width);  // a width that is not a number yields the height
    EXPECT_EQ(nan_width->unit, 1.0f);
}

TEST(IconCanvas, SmallSquaresKeepDotsAndBarsVisible) {
    Recorder r;
    // Ten points over 20 units give 0.5 points per unit, where the scaled dots fall below the
    // minimum radius.
    r.draw(Icon::MoreHorizontal, ui::rgb(0xFFFFFF), {{0, 0}, {10, 10}});
    ASSERT_EQ(r.log.size(), 3u);
    for (const Shape& s : r.log) EXPECT_FLOAT_EQ(s.radius, 0.75f);
    r.log.clear();
    IconCanvas tiny = *fit_icon_canvas(r.painter, {{0, 0}, {4, 4}}, ui::rgb(0xFFFFFF));
    // At 0.2 points per unit the bar's centre line lies at y = 5 * 0.2 = 1, and its scaled half
    // width of 0.142 is raised to 0.45. The largest distance from y = 1 therefore measures the
    // half width.
    fill_icon_bar(tiny, 5, 5, 15, 5, 1.42f);
    float max_offset = 0;
    for (ui::Vec2 p : r.log[0].points) max_offset = std::max(max_offset, std::abs(p.y - 1.0f));
    EXPECT_NEAR(max_offset, 0.45f, 1e-5);
    r.log.clear();
    // Equal end points take the circle branch, which applies the same minimum.
    fill_icon_bar(tiny, 5, 5, 5, 5, 1.42f);
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_EQ(r.log[0].kind, Shape::Kind::circle);
    EXPECT_FLOAT_EQ(r.log[0].radius, 0.45f);
}

TEST(IconCanvas, CapsOnlyWithAnOpaqueColourAndNoStrokeWhenFullyTransparent) {
    Recorder r;
    // Alpha 128 is visible but not opaque, so the line is drawn without its caps.
    r.draw(Icon::Check, {128, 128, 128, 128});
    EXPECT_EQ(signature(r.log), "L");
    r.draw(Icon::Check, {0, 0, 0, 0});
    ASSERT_EQ(r.log.size(), 1u);
    // The path is still issued, but canvas_stroke has returned an empty stroke for it.
    EXPECT_EQ(r.log[0].stroke.width, 0.0f);
    r.draw(Icon::Play, {0, 0, 0, 0});
    EXPECT_EQ(signature(r.log), "O");  // the fill is issued, invisible
}

TEST(RoundPolylineCorners, StraightCornersStayAndRadiiShrinkToShortEdges) {
    // The bend at the middle point has a cosine of about -0.999, beyond the 0.996 limit, so the
    // point is kept.
    std::vector<Vec2> nearly_straight{{0, 0}, {10, 0.2f}, {20, 0}};
    EXPECT_EQ(round_polyline_corners(nearly_straight, 1.0f, false), nearly_straight);
    std::vector<Vec2> two{{0, 0}, {5, 5}};
    EXPECT_EQ(round_polyline_corners(two, 1.0f, false), two);
    // A radius of 5 does not fit the edge of length 1. The arc is limited to 0.45 from the corner
    // and starts at x = 1 - 0.45 = 0.55; the size of 8 is two ends plus six arc points.
    std::vector<Vec2> right_angle{{0, 0}, {1, 0}, {1, 10}};
    auto rounded = round_polyline_corners(right_angle, 5.0f, false);
    ASSERT_EQ(rounded.size(), 8u);
    EXPECT_NEAR(rounded[1].x, 0.55f, 1e-5);  // the arc starts 45 % of the short edge before the corner
    // A closed shape has no free ends, so all four corners are rounded: 4 * 6 = 24 points.
    auto closed = round_polyline_corners(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1.0f, true);
    EXPECT_EQ(closed.size(), 24u);
}

}  // namespace
}  // namespace tarvel::olvan
