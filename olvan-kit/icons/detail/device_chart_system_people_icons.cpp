// Icons 153–229: code, devices and connections; charts and commerce; system and devices; people
// and marks.
#include <algorithm>

#include "olvan-kit/icons/detail/icon_drawing.hpp"

namespace tarvel::olvan {

using namespace icon_drawing;

namespace {

// Points of an arc as a list, for outlines built from arcs.
void append_arc(std::vector<Vec2>& pts, Vec2 centre, float radius, float start, float end, int n) {
    // Appends n + 1 points, both ends included, after whatever pts already holds, so outlines can
    // be chained from several arcs. Angles are in radians, and with y pointing down, growing
    // angles run clockwise on screen; an end below start reverses the direction. n must be at
    // least 1, because the step divides by it. The multiplication comes first and is in float, so
    // no integer division takes place.
    for (int i = 0; i <= n; ++i) pts.push_back(on_circle(centre, radius, start + (end - start) * i / n));
}

// The corner at {3, 17} is the lower left one, as y grows downward. BarChart and LineChart both
// start from these axes, so their bars and curves have to stay above y 17 and right of x 3.
void chart_axes(IconCanvas& c) { polyline(c, {{3, 3}, {3, 17}, {17, 17}}); }

// x is the position of the stem and top its upper end. The digit is 5.5 high with a flag reaching
// 1.3 to the left, and Bits relies on that height to match its zeros.
void one_digit(IconCanvas& c, float x, float top) { polyline(c, {{x - 1.3f, top + 1.3f}, {x, top}, {x, top + 5.5f}}); }

// A crescent: the outer circle's arc outside the inner circle, closed by the inner circle's arc.
std::vector<Vec2> crescent() {
    // The larger circle shapes the outside and the smaller one, up and to the right, cuts into it.
    // The circles must cross: with a distance of about 5.52, radii of 7 and 5.2 do, since it lies
    // between 1.8 and 12.2. Outside that range the acos arguments below leave -1 to 1 and the
    // points become NaN.
    const Vec2 c1{10, 10.3}, c2{14, 6.5};
    const float r1 = 7.0f, r2 = 5.2f;
    Vec2 d = c2 - c1;
    float dist = std::hypot(d.x, d.y);
    float base = std::atan2(d.y, d.x);
    // Law of cosines: the angle at c1 between the line to c2 and a crossing point of the circles.
    // Here that is acos(52.4 / 77.2), about 0.83 radians.
    float a1 = std::acos((r1 * r1 + dist * dist - r2 * r2) / (2 * r1 * dist));
    float a2 = std::acos((r2 * r2 + dist * dist - r1 * r1) / (2 * r2 * dist));
    std::vector<Vec2> pts;
    // Goes the long way round, from one crossing point to the other on the side away from c2, in
    // 18 steps over about 4.6 radians.
    append_arc(pts, c1, r1, base + a1, base + 2 * pi - a1, 18);
    // Back along the inner circle, the side facing the outer centre.
    append_arc(pts, c2, r2, base + pi + (pi - a2), base + pi - (pi - a2), 10);
    pts.pop_back();
    return pts;
}

std::vector<Vec2> heart() {
    std::vector<Vec2> pts;
    // The two lobes mirror each other about x 10, so their angles must change in pairs: the left
    // starts at 2.45 and the right ends 0.69 past a full turn, which is pi - 2.45. The order left
    // lobe, right lobe, bottom tip follows the outline clockwise, and the caller's outline call
    // closes it from the tip back to the left lobe.
    append_arc(pts, {6.6, 7.5}, 3.7, 2.45f, 2 * pi - 0.28f, 10);
    append_arc(pts, {13.4, 7.5}, 3.7, pi + 0.28f, 2 * pi + 0.69f, 10);
    pts.push_back({10, 16.6});
    return pts;
}

}  // namespace

// Draws the code, device and connection icons, returning true when the icon is one of its cases
// and false with nothing drawn otherwise. Repeated parts come from small loops over positions, so
// one edit in a loop body changes every copy of that part.
bool draw_device_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Command:
            stroke_icon_box(c, 8.2, 8.2, 11.8, 11.8, 0);
            for (Vec2 p : {Vec2{6, 6}, Vec2{14, 6}, Vec2{6, 14}, Vec2{14, 14}}) icon_ring(c, p.x, p.y, 2.2);
            return true;
        case Icon::Terminal:
            stroke_icon_frame(c, 2.8, 3.5, 17.2, 16.5, 2);
            polyline(c, {{6, 8}, {8.5, 10.5}, {6, 13}});
            line(c, 10.5, 13, 14, 13);
            return true;
        case Icon::Code:
            polyline(c, {{6.5, 6}, {2.8, 10}, {6.5, 14}});
            polyline(c, {{13.5, 6}, {17.2, 10}, {13.5, 14}});
            line(c, 11.5, 4.5, 8.5, 15.5);
            return true;
        case Icon::Braces:
            // The right brace is this path mirrored with 20 - x, 7.5 becoming 12.5 and 3.5
            // becoming 16.5. An edit to one side needs the same edit on the other.
            stroke_icon_polyline(
                c, {{7.5, 3}, {6, 3}, {5, 4}, {5, 8.5}, {3.5, 10}, {5, 11.5}, {5, 16}, {6, 17}, {7.5, 17}}, 0.8);
            stroke_icon_polyline(
                c, {{12.5, 3}, {14, 3}, {15, 4}, {15, 8.5}, {16.5, 10}, {15, 11.5}, {15, 16}, {14, 17}, {12.5, 17}},
                0.8);
            return true;
        case Icon::Brackets:
            polyline(c, {{8, 3}, {5, 3}, {5, 17}, {8, 17}});
            polyline(c, {{12, 3}, {15, 3}, {15, 17}, {12, 17}});
            return true;
        case Icon::Beetle:
            stroke_icon_ellipse(c, 10, 11.5, 4.2, 5.4, 18);
            stroke_icon_arc(c, 10, 6.5, 2.5, pi, 2 * pi, 8);
            line(c, 10, 8, 10, 16.5);
            // side flips the horizontal offsets, so each pass draws three legs and a feeler for
            // one half. The first leg goes from x 5.8 to 3 for -1 and from 14.2 to 17 for 1. The
            // 4.2 is the body ellipse's horizontal radius, which is why the legs start on it.
            for (float side : {-1.0f, 1.0f}) {
                line(c, 10 + side * 4.2f, 9.5, 10 + side * 7, 8);
                line(c, 10 + side * 4.2f, 12.5, 10 + side * 7, 12.5);
                line(c, 10 + side * 4, 15, 10 + side * 6.5f, 16.5);
                line(c, 10 + side * 1.5f, 4.5, 10 + side * 3, 2.8);
            }
            return true;
        case Icon::Chip:
            stroke_icon_frame(c, 5, 5, 15, 15, 1.5);
            stroke_icon_box(c, 8, 8, 12, 12, 0.5);
            // p serves as x for the pins above and below and as y for those at the sides, so two
            // values give eight pins. They run between the body's edges at 5 and 15 and the outer
            // limits 2.8 and 17.2.
            for (float p : {8.0f, 12.0f}) {
                line(c, p, 2.8, p, 5);
                line(c, p, 15, p, 17.2);
                line(c, 2.8, p, 5, p);
                line(c, 15, p, 17.2, p);
            }
            return true;
        case Icon::MemoryModule:
            stroke_icon_frame(c, 2.8, 5, 17.2, 13, 1);
            for (float x : {5.0f, 8.8f, 12.5f}) fill_icon_box(c, x, 7.5, x + 2.5f, 10.5, 0.3);
            // The contacts are symmetric about 10 but not evenly spaced: the middle gap is 4 units
            // and the outer ones 3.
            for (float x : {5.0f, 8.0f, 12.0f, 15.0f}) line(c, x, 13, x, 15.5);
            return true;
        case Icon::HardDrive:
            stroke_icon_frame(c, 2.8, 5, 17.2, 15, 2);
            line(c, 2.8, 10.5, 17.2, 10.5);
            icon_dot(c, 12.5, 12.9, 0.85);
            icon_dot(c, 14.8, 12.9, 0.85);
            return true;
        case Icon::Database:
            // The top disc is a full ellipse, while the lower two are arcs from 0 to pi, their
            // front halves, since the back would be hidden. The sides stand at 3.8 and 16.2, which
            // is 10 minus and plus the horizontal radius 6.2.
            stroke_icon_ellipse(c, 10, 5.2, 6.2, 2.2, 18);
            line(c, 3.8, 5.2, 3.8, 14.8);
            line(c, 16.2, 5.2, 16.2, 14.8);
            stroke_icon_ellipse_arc(c, 10, 10, 6.2, 2.2, 0, pi, 12);
            stroke_icon_ellipse_arc(c, 10, 14.8, 6.2, 2.2, 0, pi, 12);
            return true;
        case Icon::Server:
            // Each unit is 5.7 high, so they span 3.5 to 9.2 and 10.8 to 16.5 with a gap of 1.6.
            // The 2.85 is half the height and keeps the dot and the bar centred.
            for (float top : {3.5f, 10.8f}) {
                stroke_icon_frame(c, 3, top, 17, top + 5.7f, 1.5);
                icon_dot(c, 6, top + 2.85f, 0.9);
                line(c, 9.5, top + 2.85f, 14, top + 2.85f);
            }
            return true;
        case Icon::Usb:
            line(c, 10, 16, 10, 5);
            fill_icon_polygon(c, {{10, 2.8}, {12, 5.4}, {8, 5.4}}, 0.2);
            // Both branches stop at the edge of their end shape: this one at y 7.5, the bottom of
            // the ring centred at 6.5 with radius 1, and the right one at y 7, the bottom of the
            // box.
            polyline(c, {{10, 12.5}, {6, 10}, {6, 7.5}});
            icon_ring(c, 6, 6.5, 1);
            polyline(c, {{10, 10.5}, {14, 8.5}, {14, 7}});
            fill_icon_box(c, 13, 5, 15, 7, 0.2);
            icon_dot(c, 10, 16, 1.5);
            return true;
        case Icon::Plug:
            stroke_icon_outline(c, {{5, 8}, {15, 8}, {15, 11}, {12.5, 14.5}, {7.5, 14.5}, {5, 11}}, 0.8);
            line(c, 7.5, 3.5, 7.5, 8);
            line(c, 12.5, 3.5, 12.5, 8);
            line(c, 10, 14.5, 10, 17);
            return true;
        case Icon::PatchCable:
            fill_icon_box(c, 3, 3, 6, 7, 0.8);
            fill_icon_box(c, 14, 13, 17, 17, 0.8);
            // The curve begins in the middle of the first plug's lower edge, {4.5, 7}, and ends in
            // the middle of the second's upper edge, {15.5, 13}. The four points are symmetric
            // about {10, 10}, which gives the cable an even S shape.
            stroke_icon_curve(c, 4.5, 7, 4.5, 15, 15.5, 5, 15.5, 13, 16);
            return true;
        case Icon::Wifi:
            wifi(c);
            return true;
        case Icon::WifiOff:
            wifi(c);
            strike(c);
            return true;
        case Icon::Broadcast:
            icon_dot(c, 10, 10, 1.5);
            // For each radius there are two arcs of 1.6 radians, one centred on angle 0 and one on
            // pi, so the waves open to the right and left and the top and bottom stay clear.
            for (float r : {3.8f, 6.8f}) {
                stroke_icon_arc(c, 10, 10, r, -0.8, 0.8, 8);
                stroke_icon_arc(c, 10, 10, r, pi - 0.8f, pi + 0.8f, 8);
            }
            return true;
        case Icon::Network:
            stroke_icon_frame(c, 7.5, 2.8, 12.5, 7, 1);
            stroke_icon_frame(c, 2.8, 13, 7.8, 17.2, 1);
            stroke_icon_frame(c, 12.2, 13, 17.2, 17.2, 1);
            line(c, 10, 7, 10, 10);
            // The connector drops to the middle of each lower box: 5.3 lies between 2.8 and 7.8,
            // and 14.7 between 12.2 and 17.2. Its horizontal part at y 10 meets the line from the
            // upper box.
            polyline(c, {{5.3, 13}, {5.3, 10}, {14.7, 10}, {14.7, 13}});
            return true;
        case Icon::GitBranch:
            icon_ring(c, 6, 4.8, 2);
            icon_ring(c, 6, 15.2, 2);
            icon_ring(c, 14, 6.5, 2);
            // The trunk spans just the space between the rings, from 4.8 + 2 to 15.2 - 2. The side
            // curve likewise starts at the bottom of the right ring, y 8.5, and joins the trunk
            // near its lower end.
            line(c, 6, 6.8, 6, 13.2);
            stroke_icon_curve(c, 14, 8.5, 14, 11.5, 6, 10.5, 6, 13, 12);
            return true;
        case Icon::GitCommit:
            icon_ring(c, 10, 10, 3.2);
            line(c, 2.8, 10, 6.8, 10);
            line(c, 13.2, 10, 17.2, 10);
            return true;
        case Icon::GitMerge:
            icon_ring(c, 6, 4.8, 2);
            icon_ring(c, 6, 15.2, 2);
            icon_ring(c, 14, 13.2, 2);
            line(c, 6, 6.8, 6, 13.2);
            // Leaves from the top of the trunk and ends at {12, 13.2}, the left edge of the ring
            // centred at x 14 with radius 2.
            stroke_icon_curve(c, 6, 6.8, 6, 11, 9, 13.2, 12, 13.2, 12);
            return true;
        case Icon::Bits:
            one_digit(c, 5.5, 3);
            // The zeros match the ones drawn by one_digit: a vertical radius of 2.75 gives the
            // same height of 5.5, and a centre of 5.75 puts the top at 3. In the lower row 14.25
            // gives a top of 11.5.
            stroke_icon_ellipse(c, 12.5, 5.75, 2.5, 2.75, 14);
            stroke_icon_ellipse(c, 6.5, 14.25, 2.5, 2.75, 14);
            one_digit(c, 14.5, 11.5);
            return true;
        case Icon::QrCode:
            // Everything here is in modules of 1.8 units. Each corner marker is a frame of three
            // modules, 5.4, with one filled module in its centre.
            for (Vec2 p : {Vec2{2.8, 2.8}, Vec2{11.8, 2.8}, Vec2{2.8, 11.8}}) {
                stroke_icon_frame(c, p.x, p.y, p.x + 5.4f, p.y + 5.4f, 1);
                fill_icon_box(c, p.x + 1.8f, p.y + 1.8f, p.x + 3.6f, p.y + 3.6f, 0.3);
            }
            // The remaining quarter is a three by three grid of modules starting at 11.8, with the
            // corners and the centre filled. It ends at 17.2, level with the other markers.
            for (Vec2 p : {Vec2{11.8, 11.8}, Vec2{15.4, 11.8}, Vec2{13.6, 13.6}, Vec2{11.8, 15.4}, Vec2{15.4, 15.4}})
                fill_icon_box(c, p.x, p.y, p.x + 1.8f, p.y + 1.8f, 0.3);
            return true;
        case Icon::Webhook:
            icon_ring(c, 10, 5.5, 2.3);
            icon_ring(c, 5, 14, 2.3);
            icon_ring(c, 15, 14, 2.3);
            // The links end on the rings and do not run to their centres: {9, 7.6} is about 2.33
            // from {10, 5.5}, against a radius of 2.3, and the lower link starts at 5 + 2.3.
            line(c, 9, 7.6, 6.1, 12);
            line(c, 11, 7.6, 13.9, 12);
            line(c, 7.3, 14, 12.7, 14);
            return true;
        default:
            return false;
    }
}

// Draws the chart and commerce icons, with the same result contract as draw_device_icon.
bool draw_chart_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Activity:
            polyline(c, {{2.8, 10}, {6, 10}, {8, 4}, {12, 16}, {14, 10}, {17.2, 10}});
            return true;
        case Icon::TrendingUp:
            polyline(c, {{2.8, 15}, {8, 9.8}, {11, 12.8}, {17, 6.8}});
            // The corner of the head is the end of the trend line, {17, 6.8}. TrendingDown flips
            // every y to 20 - y, so 15 becomes 5 and 11.3 becomes 8.7.
            polyline(c, {{12.5, 6.8}, {17, 6.8}, {17, 11.3}});
            return true;
        case Icon::TrendingDown:
            polyline(c, {{2.8, 5}, {8, 10.2}, {11, 7.2}, {17, 13.2}});
            polyline(c, {{12.5, 13.2}, {17, 13.2}, {17, 8.7}});
            return true;
        case Icon::BarChart:
            chart_axes(c);
            // All bars start at y 14.5, clear of the axis at 17, and differ only in their upper
            // end, giving lengths of 4.5, 8.5 and 6.
            fill_icon_bar(c, 7, 14.5, 7, 10, 1.8);
            fill_icon_bar(c, 10.5, 14.5, 10.5, 6, 1.8);
            fill_icon_bar(c, 14, 14.5, 14, 8.5, 1.8);
            return true;
        case Icon::LineChart:
            chart_axes(c);
            polyline(c, {{6, 13}, {9, 9.5}, {12, 11.5}, {16, 5.5}});
            return true;
        case Icon::PieChart: {
            // The arc from 0 to 3 * pi / 2 covers the bottom, left and upper left, leaving the
            // upper right quarter open. The two lines close it along the cut.
            stroke_icon_arc(c, 9.2, 10.8, 6.4, 0, 3 * pi / 2, 18);
            line(c, 9.2, 10.8, 9.2, 4.4);
            line(c, 9.2, 10.8, 15.6, 10.8);
            // The missing quarter is drawn as its own wedge, moved 1.8 right and 1.8 up from the
            // pie's centre so that a gap shows. The list must begin with the wedge's centre, since
            // append_arc adds just the rim and outline would otherwise close it with a straight
            // chord.
            std::vector<Vec2> slice{{11, 9}};
            append_arc(slice, {11, 9}, 6.2, -pi / 2, 0, 8);
            outline(c, slice);
            return true;
        }
        case Icon::Gauge:
            stroke_icon_arc(c, 10, 13.2, 6.8, pi, 2 * pi, 16);
            icon_dot(c, 10, 13.2, 1.3);
            // The needle is about 6.5 long, a little short of the rim's radius of 6.8.
            line(c, 10, 13.2, 14.2, 8.2);
            line(c, 4.8, 13.2, 6, 13.2);
            line(c, 10, 6.4, 10, 7.6);
            line(c, 14, 13.2, 15.2, 13.2);
            return true;
        case Icon::Percent:
            line(c, 15.5, 4.5, 4.5, 15.5);
            icon_ring(c, 6, 6, 2.2);
            icon_ring(c, 14, 14, 2.2);
            return true;
        case Icon::Dollar:
            line(c, 10, 2.8, 10, 17.2);
            // Three curves form the S, each starting where the last one ended, at {6, 7.3} and
            // {14, 12.7}. These shared points have to move together or the stroke breaks.
            stroke_icon_curve(c, 14, 5.8, 12, 3.8, 6, 4.2, 6, 7.3, 10);
            stroke_icon_curve(c, 6, 7.3, 6, 10, 14, 9.6, 14, 12.7, 10);
            stroke_icon_curve(c, 14, 12.7, 14, 15.8, 8, 16.2, 6, 14.2, 10);
            return true;
        case Icon::Coins:
            stroke_icon_ellipse(c, 7, 6, 4.2, 1.8, 16);
            stroke_icon_ellipse_arc(c, 7, 9, 4.2, 1.8, 0, pi, 10);
            stroke_icon_ellipse_arc(c, 7, 12, 4.2, 1.8, 0, pi, 10);
            line(c, 2.8, 6, 2.8, 12);
            // This side stops at 9.5 while the left one goes down to 12, because the front stack's
            // top ellipse passes about there at x 11.2 and would hide the rest.
            line(c, 11.2, 6, 11.2, 9.5);
            stroke_icon_ellipse(c, 13, 11, 4.2, 1.8, 16);
            stroke_icon_ellipse_arc(c, 13, 14, 4.2, 1.8, 0, pi, 10);
            line(c, 8.8, 11, 8.8, 14);
            line(c, 17.2, 11, 17.2, 14);
            return true;
        case Icon::CreditCard:
            stroke_icon_frame(c, 2.8, 4.5, 17.2, 15.5, 2);
            fill_icon_bar(c, 2.8, 8.3, 17.2, 8.3, 1.8);
            line(c, 5.5, 12.5, 8.5, 12.5);
            return true;
        case Icon::Receipt:
            // The lower edge runs from right to left, switching between y 17 and 15.8 to give the
            // torn look.
            outline(c, {{4.5, 2.8},
                        {15.5, 2.8},
                        {15.5, 17},
                        {13.7, 15.8},
                        {11.8, 17},
                        {10, 15.8},
                        {8.2, 17},
                        {6.3, 15.8},
                        {4.5, 17}});
            line(c, 7, 6.5, 13, 6.5);
            line(c, 7, 9.5, 13, 9.5);
            line(c, 7, 12.5, 11, 12.5);
            return true;
        case Icon::Wallet:
            stroke_icon_frame(c, 2.8, 5, 17.2, 16, 2);
            polyline(c, {{5, 5}, {13.5, 3}, {14.5, 5}});
            stroke_icon_box(c, 12.5, 8.5, 17.2, 12.5, 1.5);
            icon_dot(c, 14.6, 10.5, 0.8);
            return true;
        case Icon::Calculator:
            stroke_icon_frame(c, 4, 2.8, 16, 17.2, 2);
            stroke_icon_box(c, 6.5, 5, 13.5, 8, 0.5);
            for (float y : {11.0f, 14.3f})
                for (float x : {7.0f, 10.0f, 13.0f}) icon_dot(c, x, y, 0.9);
            return true;
        case Icon::Scale:
            line(c, 10, 3.5, 10, 16.5);
            line(c, 6.5, 16.5, 13.5, 16.5);
            line(c, 5, 6, 15, 6);
            icon_dot(c, 10, 3.5, 1);
            // Each pass hangs one pan from an end of the beam. The cords spread 2.6 to either side
            // at y 11, and the arc has the same radius, so its ends meet the cords. From 0 to pi
            // it takes the lower half of the circle.
            for (float x : {5.0f, 15.0f}) {
                stroke_icon_polyline(c, {{x - 2.6f, 11}, {x, 6}, {x + 2.6f, 11}}, 0.38);
                stroke_icon_arc(c, x, 11, 2.6, 0, pi, 8);
            }
            return true;
        case Icon::Briefcase:
            stroke_icon_frame(c, 2.8, 6, 17.2, 16.5, 2);
            stroke_icon_polyline(c, {{7, 6}, {7, 3.5}, {13, 3.5}, {13, 6}}, 0.8);
            line(c, 2.8, 10.5, 17.2, 10.5);
            return true;
        case Icon::Package:
            outline(c, {{10, 2.8}, {17, 6.5}, {17, 13.5}, {10, 17.2}, {3, 13.5}, {3, 6.5}});
            polyline(c, {{3, 6.5}, {10, 10.2}, {17, 6.5}});
            line(c, 10, 10.2, 10, 17.2);
            // The tape joins the midpoints of two opposite edges of the lid: {3, 6.5} to {10, 2.8}
            // gives about {6.5, 4.6}, and {10, 10.2} to {17, 6.5} gives about {13.5, 8.4}.
            line(c, 6.5, 4.6, 13.5, 8.4);
            return true;
        case Icon::ShoppingBag:
            stroke_icon_outline(c, {{4, 6}, {16, 6}, {17, 17}, {3, 17}}, 0.8);
            stroke_icon_arc(c, 10, 6, 3, pi, 2 * pi, 10);
            return true;
        default:
            return false;
    }
}

// Draws the system and device icons, with true and false meaning the same as in draw_device_icon.
bool draw_system_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Settings: {
            std::vector<Vec2> pts;
            // Eight teeth, one every 45 degrees, with four points each: root, tip, tip, root. The
            // angles must keep rising from point to point or the outline would cross itself. The
            // offset at the root, 0.215, is wider than the 0.145 at the tip, so the teeth taper,
            // and about 0.36 radians of root remain between neighbours.
            for (int k = 0; k < 8; ++k) {
                float a = k * pi / 4;
                pts.push_back(on_circle({10, 10}, 5.45, a - 0.215f));
                pts.push_back(on_circle({10, 10}, 7.35, a - 0.145f));
                pts.push_back(on_circle({10, 10}, 7.35, a + 0.145f));
                pts.push_back(on_circle({10, 10}, 5.45, a + 0.215f));
            }
            stroke_icon_outline(c, pts, 0.42);
            icon_ring(c, 10, 10, 2.4);
            return true;
        }
        case Icon::Globe:
            ring_sign(c);
            line(c, 2.8, 10, 17.2, 10);
            // The meridian's vertical radius of 7.2 matches the equator line, which reaches 7.2 to
            // each side of the centre.
            stroke_icon_ellipse(c, 10, 10, 3.4, 7.2, 18);
            return true;
        case Icon::Clock:
            ring_sign(c);
            polyline(c, {{10, 5.8}, {10, 10}, {13, 11.8}});
            return true;
        case Icon::Timer:
            line(c, 7.6, 2.8, 12.4, 2.8);
            // The stem runs to y 4.6, slightly short of the top of the ring at 4.8, near enough to
            // look attached.
            line(c, 10, 2.8, 10, 4.6);
            line(c, 14.6, 5.4, 16, 4);
            icon_ring(c, 10, 11, 6.2);
            line(c, 10, 11, 12.6, 8.4);
            return true;
        case Icon::Calendar:
            stroke_icon_frame(c, 3, 4.5, 17, 17, 2);
            line(c, 3, 8.5, 17, 8.5);
            line(c, 7, 2.8, 7, 6);
            line(c, 13, 2.8, 13, 6);
            for (Vec2 p : {Vec2{6.8, 12}, Vec2{10, 12}, Vec2{13.2, 12}, Vec2{6.8, 14.6}, Vec2{10, 14.6}})
                icon_dot(c, p.x, p.y, 0.85);
            return true;
        case Icon::Sun:
            icon_ring(c, 10, 10, 3.6);
            for (int k = 0; k < 8; ++k) {
                // Both ends of a ray use the same angle, so it points straight away from the
                // centre. Starting at 5.4 leaves a gap of 1.8 to the ring of radius 3.6.
                Vec2 a = on_circle({10, 10}, 5.4, k * pi / 4), b = on_circle({10, 10}, 7.4, k * pi / 4);
                line(c, a.x, a.y, b.x, b.y);
            }
            return true;
        case Icon::Moon:
            outline(c, crescent());
            return true;
        case Icon::Monitor:
            stroke_icon_frame(c, 2.8, 3.5, 17.2, 13.5, 1.8);
            line(c, 10, 13.5, 10, 16.5);
            line(c, 6.5, 16.5, 13.5, 16.5);
            return true;
        case Icon::Laptop:
            stroke_icon_frame(c, 4.5, 4, 15.5, 12.5, 1.4);
            // The base's upper edge has the same width as the screen, 4.5 to 15.5, and lies 1 unit
            // below it as a hinge gap.
            outline(c, {{4.5, 13.5}, {15.5, 13.5}, {17.2, 16}, {2.8, 16}});
            return true;
        case Icon::Phone:
            stroke_icon_frame(c, 6, 2.8, 14, 17.2, 2);
            line(c, 8.8, 14.6, 11.2, 14.6);
            return true;
        case Icon::Keyboard:
            stroke_icon_frame(c, 2.8, 5.5, 17.2, 14.5, 1.8);
            for (float y : {8.2f, 10.4f})
                for (float x : {5.5f, 8.2f, 11.0f, 13.8f}) icon_dot(c, x, y, 0.75);
            line(c, 7, 12.3, 13, 12.3);
            return true;
        case Icon::Printer:
            polyline(c, {{6, 7}, {6, 3}, {14, 3}, {14, 7}});
            stroke_icon_frame(c, 2.8, 7, 17.2, 14, 1.8);
            stroke_icon_frame(c, 6, 11.5, 14, 17, 0.6);
            icon_dot(c, 14.5, 9.5, 0.8);
            return true;
        case Icon::Cloud:
            icon_cloud_path(c, 12, false);
            return true;
        case Icon::CloudUpload:
            icon_cloud_path(c, 11, true);
            // The stem ends 0.2 before the tip of the head at y 10. CloudDownload does the same at
            // its lower end, 17 against 17.2.
            line(c, 10, 17.2, 10, 10.2);
            polyline(c, {{7.5, 12.6}, {10, 10}, {12.5, 12.6}});
            return true;
        case Icon::CloudDownload:
            icon_cloud_path(c, 11, true);
            line(c, 10, 10, 10, 17);
            polyline(c, {{7.5, 14.6}, {10, 17.2}, {12.5, 14.6}});
            return true;
        case Icon::Zap:
            outline(c, {{11.5, 2.8}, {4.5, 11}, {9.5, 11}, {8.5, 17.2}, {15.5, 8.5}, {10.5, 8.5}});
            return true;
        case Icon::Power:
            // Starts 0.75 radians past the top and stops 0.75 before reaching it again, leaving a
            // gap of 1.5 radians centred on straight up. The line passes through that gap, from
            // 2.8 above the circle down to 9.5 inside it.
            stroke_icon_arc(c, 10, 10.8, 6.2, -pi / 2 + 0.75f, 3 * pi / 2 - 0.75f, 18);
            line(c, 10, 2.8, 10, 9.5);
            return true;
        case Icon::Battery:
            stroke_icon_frame(c, 2.8, 6, 15.5, 14, 1.8);
            fill_icon_bar(c, 17, 8.8, 17, 11.2, 1.8);
            fill_icon_box(c, 5, 8.2, 10.5, 11.8, 0.5);
            return true;
        default:
            return false;
    }
}

// Draws the people and mark icons, again returning false with nothing drawn for an icon that is
// not in its cases.
bool draw_people_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Bell:
            bell(c);
            return true;
        case Icon::BellOff:
            bell(c);
            // The diagonal is written out here, whereas PinOff and WifiOff call strike(c). A
            // change to strike therefore does not reach this icon.
            line(c, 3, 3, 17, 17);
            return true;
        case Icon::Tag:
            stroke_icon_outline(c, {{2.8, 3.2}, {10, 3.2}, {17, 10.2}, {10.2, 17}, {2.8, 10}}, 0.8);
            icon_dot(c, 6.8, 7.2, 1.2);
            return true;
        case Icon::Hash:
            line(c, 8, 3, 6.5, 17);
            line(c, 13.5, 3, 12, 17);
            line(c, 3.5, 7.5, 16.5, 7.5);
            line(c, 3, 12.5, 16, 12.5);
            return true;
        case Icon::SparkleAdd:
            // A star with four points centred on {9, 9}: the tips are 6 units out along the axes,
            // and the corners between them are offset by 1.4 both ways. The two kinds must
            // alternate to keep the outline in order.
            outline(c, {{9, 3}, {10.4, 7.6}, {15, 9}, {10.4, 10.4}, {9, 15}, {7.6, 10.4}, {3, 9}, {7.6, 7.6}});
            line(c, 15, 12.5, 15, 17);
            line(c, 12.8, 14.8, 17.2, 14.8);
            return true;
        case Icon::Star:
            // Tips and inner corners alternate, ten points in all, and the left half mirrors the
            // right with 20 - x: 12.2 pairs with 7.8 and 17.3 with 2.7.
            stroke_icon_outline(c,
                                {{10, 2.7},
                                 {12.2, 7.4},
                                 {17.3, 8.1},
                                 {13.6, 11.6},
                                 {14.5, 16.7},
                                 {10, 14.2},
                                 {5.5, 16.7},
                                 {6.4, 11.6},
                                 {2.7, 8.1},
                                 {7.8, 7.4}},
                                0.55);
            return true;
        case Icon::Heart:
            outline(c, heart());
            return true;
        case Icon::User:
            icon_ring(c, 10, 6.5, 3.4);
            // The shoulders are the upper half of a circle centred on the baseline at y 17.2, so
            // the arc ends flat at the bottom. Its top at y 11 stays below the head, which ends at
            // 9.9.
            stroke_icon_arc(c, 10, 17.2, 6.2, pi, 2 * pi, 14);
            return true;
        case Icon::Users:
            icon_ring(c, 7.5, 6.8, 3);
            stroke_icon_arc(c, 7.5, 17, 5, pi, 2 * pi, 12);
            // The second person stands behind the first, so only the visible part is drawn. The
            // head goes from -1.9 to 1.9 radians and stays open on the left, and the shoulder arc
            // begins at 4.2, a little before its top, and goes down the right side.
            stroke_icon_arc(c, 13.5, 6.8, 3, -1.9, 1.9, 10);
            stroke_icon_arc(c, 13.5, 17, 3.7, 4.2, 2 * pi, 8);
            return true;
        case Icon::UserPlus:
            icon_ring(c, 8, 6.5, 3.4);
            stroke_icon_arc(c, 8, 17.2, 5.8, pi, 2 * pi, 14);
            line(c, 15, 6, 15, 11);
            line(c, 12.5, 8.5, 17.5, 8.5);
            return true;
        case Icon::Mail:
            stroke_icon_frame(c, 2.8, 4.5, 17.2, 15.5, 1.8);
            polyline(c, {{3.5, 5.5}, {10, 11}, {16.5, 5.5}});
            return true;
        case Icon::Send:
            outline(c, {{17.2, 2.8}, {2.8, 9}, {8.8, 11.2}, {11, 17.2}});
            // The fold joins two corners of the outline, the inner one at {8.8, 11.2} and the nose
            // at {17.2, 2.8}.
            line(c, 8.8, 11.2, 17.2, 2.8);
            return true;
        case Icon::Message:
            stroke_icon_outline(c, {{3, 3.5}, {17, 3.5}, {17, 13.5}, {9, 13.5}, {5.5, 16.8}, {5.5, 13.5}, {3, 13.5}},
                                0.9);
            return true;
        case Icon::Flag:
            line(c, 4.5, 2.8, 4.5, 17.2);
            // The flag's left edge lies on the pole at x 4.5, and the point {13.5, 7.5} cuts a
            // notch 3 deep into the free end.
            outline(c, {{4.5, 3.5}, {16.5, 3.5}, {13.5, 7.5}, {16.5, 11.5}, {4.5, 11.5}});
            return true;
        case Icon::Award:
            icon_ring(c, 10, 8, 5);
            // The ribbon starts on the ring, about 5.05 from its centre against a radius of 5. The
            // second ribbon is the mirror image about x 10.
            polyline(c, {{7.2, 12.2}, {5.8, 17}, {8.5, 15.6}});
            polyline(c, {{12.8, 12.2}, {14.2, 17}, {11.5, 15.6}});
            return true;
        case Icon::Flame:
            stroke_icon_outline(c,
                                {{10, 2.8},
                                 {13, 6.5},
                                 {15, 10.5},
                                 {14.5, 14.5},
                                 {12, 17},
                                 {8, 17},
                                 {5.5, 14.5},
                                 {5.2, 11},
                                 {7, 8.5},
                                 {8, 10.5},
                                 {9, 6.5}},
                                1);
            return true;
        case Icon::Lightbulb: {
            // The end angle has a full turn added so that the arc goes from the lower left over
            // the top to the lower right. From 2.3 to plain 0.84 it would go back through the
            // bottom. The angles mirror each other, as pi - 2.3 is about 0.84.
            stroke_icon_arc(c, 10, 8, 5.2, 2.3, 2 * pi + 0.84f, 16);
            // Recomputes the arc's two ends with the same centre, radius and angles so that the
            // neck lines begin exactly on them. Dropping the full turn from 0.84 gives the same
            // point. Any change to the arc above has to be repeated here.
            Vec2 left = on_circle({10, 8}, 5.2, 2.3), right = on_circle({10, 8}, 5.2, 0.84f);
            line(c, left.x, left.y, 7.5, 14);
            line(c, right.x, right.y, 12.5, 14);
            line(c, 7.5, 14, 12.5, 14);
            line(c, 8, 16.8, 12, 16.8);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace tarvel::olvan
