// Icons 100–152: media and audio, status and security.
#include "olvan-kit/icons/detail/icon_drawing.hpp"

namespace tarvel::olvan {

using namespace icon_drawing;

namespace {

// Draws two open rails, each with an arrowhead. The second pair is the first turned half a circle
// about (10, 10), so (x, y) becomes (20 - x, 20 - y): the tip (16.6, 5) becomes (3.4, 15). Each
// rail ends exactly on its head's tip, so the two must move together. The middle stays empty,
// which leaves RepeatSingle room for its digit.
void loop_arrows(IconCanvas& c) {
    polyline(c, {{14.4, 2.8}, {16.6, 5}, {14.4, 7.2}});
    stroke_icon_polyline(c, {{3.4, 8.6}, {3.4, 5}, {16.6, 5}}, 1.6f);
    polyline(c, {{5.6, 17.2}, {3.4, 15}, {5.6, 12.8}});
    stroke_icon_polyline(c, {{16.6, 11.4}, {16.6, 15}, {3.4, 15}}, 1.6f);
}

}  // namespace

// Each case paints straight onto the canvas and returns true; false means the icon is outside this
// group, Faders to Camera, and nothing was painted. y grows downwards, so a smaller y is higher
// up.
bool draw_media_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Faders:
            for (float x : {5.0f, 10.0f, 15.0f}) line(c, x, 3.5, x, 16.5);
            // Each knob is centred on its track: 3.3 to 6.7 has its middle at x = 5. Sliders uses
            // the same 3.4 by 2.5 knob turned on its side.
            fill_icon_box(c, 3.3, 10.5, 6.7, 13, 0.8);
            fill_icon_box(c, 8.3, 5.5, 11.7, 8, 0.8);
            fill_icon_box(c, 13.3, 8.5, 16.7, 11, 0.8);
            return true;
        case Icon::Sliders:
            for (float y : {5.0f, 10.0f, 15.0f}) line(c, 3.5, y, 16.5, y);
            fill_icon_box(c, 11, 3.3, 13.5, 6.7, 0.8);
            fill_icon_box(c, 5.5, 8.3, 8, 11.7, 0.8);
            fill_icon_box(c, 9, 13.3, 11.5, 16.7, 0.8);
            return true;
        case Icon::Waveform: {
            // xs and hs are read in pairs and hs holds half heights, so the bars stay centred on y
            // = 10: the third runs from 4 to 16. Both arrays and the loop bound must change
            // together.
            const float xs[] = {3.5, 6, 8.5, 11, 13.5, 16}, hs[] = {1.5, 4, 6, 3, 5, 2};
            for (int i = 0; i < 6; ++i) line(c, xs[i], 10 - hs[i], xs[i], 10 + hs[i]);
            return true;
        }
        case Icon::Levels:
            line(c, 3, 16.5, 17, 16.5);
            // The bars share the foot y = 14, clear of the base line at 16.5, and only their tops
            // differ.
            fill_icon_bar(c, 5.5, 14, 5.5, 11, 1.8);
            fill_icon_bar(c, 8.5, 14, 8.5, 8, 1.8);
            fill_icon_bar(c, 11.5, 14, 11.5, 5.5, 1.8);
            fill_icon_bar(c, 14.5, 14, 14.5, 3.5, 1.8);
            return true;
        case Icon::Play:
            fill_icon_polygon(c, {{6, 3.9}, {16.2, 10}, {6, 16.1}}, 1.15);
            return true;
        case Icon::Pause:
            fill_icon_box(c, 5.5, 4.5, 8.5, 15.5, 1.2);
            fill_icon_box(c, 11.5, 4.5, 14.5, 15.5, 1.2);
            return true;
        case Icon::Stop:
            fill_icon_box(c, 5, 5, 15, 15, 2.2);
            return true;
        case Icon::Record:
            icon_dot(c, 10, 10, 4.6);
            icon_ring(c, 10, 10, 7.2);
            return true;
        // SkipBack and SkipForward mirror each other about x = 10, each x becoming 20 - x: the tip
        // at 7.5 becomes 12.5. A change to one needs the mirrored change in the other.
        case Icon::SkipBack:
            line(c, 5, 4.5, 5, 15.5);
            fill_icon_polygon(c, {{15, 4.2}, {7.5, 10}, {15, 15.8}}, 1);
            return true;
        case Icon::SkipForward:
            fill_icon_polygon(c, {{5, 4.2}, {12.5, 10}, {5, 15.8}}, 1);
            line(c, 15, 4.5, 15, 15.5);
            return true;
        case Icon::Rewind:
            // The right triangle's tip (10, 10) lies on the left one's base, so the pair touches
            // without a gap. FastForward is the mirror image.
            fill_icon_polygon(c, {{10, 5}, {3, 10}, {10, 15}}, 0.9);
            fill_icon_polygon(c, {{17, 5}, {10, 10}, {17, 15}}, 0.9);
            return true;
        case Icon::FastForward:
            fill_icon_polygon(c, {{3, 5}, {10, 10}, {3, 15}}, 0.9);
            fill_icon_polygon(c, {{10, 5}, {17, 10}, {10, 15}}, 0.9);
            return true;
        case Icon::Repeat:
            loop_arrows(c);
            return true;
        case Icon::RepeatSingle:
            loop_arrows(c);
            polyline(c, {{9.1, 8.8}, {10.3, 7.9}, {10.3, 12.1}});
            return true;
        case Icon::Shuffle:
            polyline(c, {{3.2, 6.2}, {6.8, 6.2}, {13.2, 13.8}, {16.6, 13.8}});
            polyline(c, {{14.2, 11.4}, {16.6, 13.8}, {14.2, 16.2}});
            // The rising strand is drawn in two pieces, broken between (8.4, 11.9) and (11.6,
            // 8.1), so that the unbroken falling strand seems to pass over it at (10, 10).
            polyline(c, {{3.2, 13.8}, {6.8, 13.8}, {8.4, 11.9}});
            polyline(c, {{11.6, 8.1}, {13.2, 6.2}, {16.6, 6.2}});
            polyline(c, {{14.2, 3.8}, {16.6, 6.2}, {14.2, 8.6}});
            return true;
        case Icon::Music:
            polyline(c, {{8, 14}, {8, 4.2}, {16, 3}, {16, 13}});
            line(c, 8, 7.2, 16, 6);
            // Each head sits just left of its stem: 5.6 + 2.3 = 7.9 against the stem at x = 8, and
            // 15.9 against 16.
            icon_dot(c, 5.6, 14.5, 2.3);
            icon_dot(c, 13.6, 13.5, 2.3);
            return true;
        case Icon::VolumeHigh:
            speaker(c);
            // Angles are in radians with 0 pointing right, so -0.8 to 0.8 opens about 46 degrees
            // either way. Both waves share one centre and reach x = 14.5 and 16.8; VolumeLow keeps
            // just the inner one.
            stroke_icon_arc(c, 11.5, 10, 3, -0.8, 0.8, 8);
            stroke_icon_arc(c, 11.5, 10, 5.3, -0.8, 0.8, 10);
            return true;
        case Icon::VolumeLow:
            speaker(c);
            stroke_icon_arc(c, 11.5, 10, 3, -0.8, 0.8, 8);
            return true;
        case Icon::VolumeMute:
            speaker(c);
            line(c, 13.2, 7.8, 17.4, 12.2);
            line(c, 17.4, 7.8, 13.2, 12.2);
            return true;
        case Icon::Mic:
            mic(c);
            return true;
        case Icon::MicOff:
            mic(c);
            strike(c);
            return true;
        case Icon::Headphones:
            // From pi to 2 * pi the arc takes the upper half, because y grows downwards. It ends
            // at x = 10 - 6.6 = 3.4 and 16.6, where the two side lines carry on.
            stroke_icon_arc(c, 10, 10.2, 6.6, pi, 2 * pi, 14);
            line(c, 3.4, 10.2, 3.4, 14);
            line(c, 16.6, 10.2, 16.6, 14);
            stroke_icon_box(c, 3.4, 10.8, 6.4, 16, 1.4);
            stroke_icon_box(c, 13.6, 10.8, 16.6, 16, 1.4);
            return true;
        // This is a loudspeaker cabinet with two cones and does not use speaker(), the shape
        // shared by the volume icons.
        case Icon::Speaker:
            stroke_icon_frame(c, 4, 2.8, 16, 17.2, 2);
            icon_ring(c, 10, 12.3, 2.8);
            icon_ring(c, 10, 6.3, 1.3);
            return true;
        case Icon::Piano:
            stroke_icon_frame(c, 3, 4, 17, 16, 1.5);
            // The three dividers split the width from 3 to 17 into four keys of 3.5. They start at
            // y = 11, where the black keys drawn next end, so no line runs through those.
            for (float x : {6.5f, 10.0f, 13.5f}) line(c, x, 11, x, 16);
            for (float x : {6.5f, 10.0f, 13.5f}) fill_icon_box(c, x - 0.9f, 4, x + 0.9f, 11, 0.4);
            return true;
        case Icon::Metronome:
            stroke_icon_outline(c, {{7, 3}, {13, 3}, {16, 17}, {4, 17}}, 0.6);
            // At this height the sloping sides are at x = 4.75 and 15.25, so the line stops just
            // inside them. The pendulum starts from its middle.
            line(c, 5.2, 13.5, 14.8, 13.5);
            line(c, 10, 13.5, 14.5, 5.5);
            return true;
        case Icon::CornerArrowPlus:
            stroke_icon_polyline(c, {{3.5, 3.5}, {3.5, 13.5}, {14.5, 13.5}}, 1.6);
            polyline(c, {{11.5, 10.5}, {14.5, 13.5}, {11.5, 16.5}});
            line(c, 12.5, 3, 12.5, 8);
            line(c, 10, 5.5, 15, 5.5);
            return true;
        case Icon::TuningFork:
            stroke_icon_polyline(c, {{7, 2.8}, {7, 8.5}, {13, 8.5}, {13, 2.8}}, 1.8);
            line(c, 10, 8.5, 10, 17);
            return true;
        case Icon::MidiPort:
            ring_sign(c);
            // The pins lie on an upper half circle of radius about 4 around (10, 10). Vec2 is
            // spelled out for each element because a range-for cannot deduce a type from nested
            // bare braces.
            for (Vec2 p : {Vec2{6, 10}, Vec2{7.2, 7.2}, Vec2{10, 6}, Vec2{12.8, 7.2}, Vec2{14, 10}})
                icon_dot(c, p.x, p.y, 0.9);
            line(c, 8.8, 14.5, 11.2, 14.5);
            return true;
        case Icon::Cable:
            line(c, 3, 17, 8, 12);
            outline(c, {{7, 10}, {10, 7}, {13, 10}, {10, 13}});
            line(c, 11.5, 5.5, 13.5, 3.5);
            line(c, 14.5, 8.5, 16.5, 6.5);
            return true;
        case Icon::Video:
            stroke_icon_frame(c, 2.8, 5.5, 12.8, 14.5, 1.6);
            outline(c, {{12.8, 8.5}, {17.2, 6}, {17.2, 14}, {12.8, 11.5}});
            return true;
        case Icon::Camera:
            stroke_icon_outline(c, {{2.8, 6}, {6.5, 6}, {8, 4}, {12, 4}, {13.5, 6}, {17.2, 6}, {17.2, 16}, {2.8, 16}},
                                0.9);
            icon_ring(c, 10, 10.8, 3);
            return true;
        default:
            return false;
    }
}

// Works like draw_media_icon for the group Check to Hourglass: true once painted, false with the
// canvas untouched for any other icon, including None.
bool draw_status_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Check:
            polyline(c, {{4, 10.2}, {8, 14.2}, {16, 6}});
            return true;
        case Icon::Info:
            ring_sign(c);
            icon_dot(c, 10, 6.6, 0.9);
            line(c, 10, 9.4, 10, 14);
            return true;
        case Icon::Warning:
            stroke_icon_outline(c, {{10, 2.9}, {17.5, 16.3}, {2.5, 16.3}}, 1.45);
            line(c, 10, 8.2, 10, 12.1);
            icon_dot(c, 10, 14.3, 0.85);
            return true;
        // Alert is the Info sign upside down in layout: the stroke is above and the dot below.
        case Icon::Alert:
            ring_sign(c);
            line(c, 10, 6.2, 10, 11.2);
            icon_dot(c, 10, 13.8, 0.9);
            return true;
        case Icon::Eye: {
            std::vector<Vec2> pts;
            auto bezier = [](Vec2 a, Vec2 b, Vec2 d, Vec2 e, float t) {
                float u = 1 - t;
                return a * (u * u * u) + b * (3 * u * u * t) + d * (3 * u * t * t) + e * (t * t * t);
            };
            // Each lid is a cubic curve sampled at t = k / 16. Stopping at k = 15 leaves out the
            // end point, which the other lid supplies as its first, so the closed outline has 32
            // points and no doubled corners. At t = 0.5 the upper lid is at y = (10 + 3 * 3.8 + 3
            // * 3.8 + 10) / 8 = 5.35, well clear of the iris, whose top is at 7.65.
            for (int k = 0; k < 16; ++k) pts.push_back(bezier({2.2, 10}, {6, 3.8}, {14, 3.8}, {17.8, 10}, k / 16.0f));
            for (int k = 0; k < 16; ++k) pts.push_back(bezier({17.8, 10}, {14, 16.2}, {6, 16.2}, {2.2, 10}, k / 16.0f));
            stroke_icon_outline(c, pts, 0.45);
            icon_ring(c, 10, 10, 2.35);
            return true;
        }
        case Icon::EyeOff:
            // The lids are four separate curves, leaving gaps near (6.5, 6) and (13.5, 14) where
            // the slash crosses. The pieces meet only at the corners (17.6, 10) and (2.4, 10).
            stroke_icon_curve(c, 8, 5.4, 11.6, 4.4, 15.4, 6.2, 17.6, 10, 12);
            stroke_icon_curve(c, 17.6, 10, 16.8, 11.4, 15.8, 12.5, 14.7, 13.3, 8);
            stroke_icon_curve(c, 5.3, 6.7, 4.2, 7.5, 3.2, 8.6, 2.4, 10, 8);
            stroke_icon_curve(c, 2.4, 10, 4.6, 13.8, 8.4, 15.6, 12, 14.6, 12);
            // Only the part of the iris below and left of the slash is drawn. The slash meets that
            // circle at about 0.785 and 3.927 radians, and the arc stops short of both.
            stroke_icon_arc(c, 10, 10, 2.35, 1.3352, 3.6128, 8);
            line(c, 3.4, 3.4, 16.6, 16.6);
            return true;
        case Icon::Lock:
        case Icon::Unlock:
            stroke_icon_frame(c, 4, 9, 16, 17, 1.8);
            stroke_icon_arc(c, 10, 6.5, 3.2, pi, 2 * pi, 10);
            line(c, 6.8, 6.5, 6.8, 9);
            // The arc ends at x = 6.8 and 13.2, both at y = 6.5. The left leg always reaches the
            // body at y = 9; leaving out the right one is all that makes the lock look open.
            if (icon == Icon::Lock) line(c, 13.2, 6.5, 13.2, 9);
            icon_dot(c, 10, 13, 1.05);
            return true;
        case Icon::CheckCircle:
            ring_sign(c);
            polyline(c, {{6.8, 10.2}, {9, 12.4}, {13.4, 7.8}});
            return true;
        case Icon::XCircle:
            ring_sign(c);
            line(c, 7.4, 7.4, 12.6, 12.6);
            line(c, 12.6, 7.4, 7.4, 12.6);
            return true;
        case Icon::HelpCircle:
            ring_sign(c);
            // The end angle 6.9 is past a full turn (2 * pi is about 6.28), so the hook runs on
            // 0.62 radians below the right side. It ends at 10 + 2.4 * cos 6.9 = 11.96 and 8 + 2.4
            // * sin 6.9 = 9.39, where the next line starts; changing the arc means recomputing
            // that point.
            stroke_icon_arc(c, 10, 8, 2.4, pi, 6.9, 10);
            line(c, 11.96, 9.39, 10, 11);
            icon_dot(c, 10, 14, 0.9);
            return true;
        case Icon::MinusCircle:
            ring_sign(c);
            line(c, 6.5, 10, 13.5, 10);
            return true;
        case Icon::PlusCircle:
            ring_sign(c);
            line(c, 10, 6.5, 10, 13.5);
            line(c, 6.5, 10, 13.5, 10);
            return true;
        case Icon::Ban:
            ring_sign(c);
            line(c, 4.9, 4.9, 15.1, 15.1);
            return true;
        case Icon::Shield:
            shield(c);
            return true;
        case Icon::ShieldCheck:
            shield(c);
            polyline(c, {{7, 10}, {9.2, 12.2}, {13, 8.4}});
            return true;
        case Icon::ShieldAlert:
            shield(c);
            line(c, 10, 6.5, 10, 10.5);
            icon_dot(c, 10, 13.3, 0.9);
            return true;
        case Icon::Key:
            icon_ring(c, 6.5, 13.5, 3.4);
            // The shaft starts on the ring, 3.39 from its centre, and follows x + y = 20. Both
            // teeth begin on that line, at (14, 6) and (11.8, 8.2), and leave it at a right angle.
            line(c, 8.9, 11.1, 16.5, 3.5);
            line(c, 14, 6, 16, 8);
            line(c, 11.8, 8.2, 13.6, 10);
            return true;
        case Icon::Fingerprint:
            // The ridges share a centre and open wider as they shrink, spanning 2.2, 3.4 and 4.3
            // radians. End angles above 2 * pi carry the inner two past the right-hand side.
            stroke_icon_arc(c, 10, 10.5, 6.8, 3.6, 5.8, 12);
            stroke_icon_arc(c, 10, 10.5, 4.6, 3.0, 6.4, 12);
            stroke_icon_arc(c, 10, 10.5, 2.4, 2.6, 6.9, 10);
            line(c, 10, 10.5, 10, 16.5);
            line(c, 14.6, 11, 13.8, 15);
            return true;
        case Icon::BadgeCheck: {
            std::vector<Vec2> pts;
            // Sixteen points 22.5 degrees apart alternate between radius 7.2 and 6.0, giving eight
            // bumps. The count must stay even, or two outer points would meet where the outline
            // closes.
            for (int k = 0; k < 16; ++k) pts.push_back(on_circle({10, 10}, k % 2 == 0 ? 7.2f : 6.0f, k * pi / 8));
            stroke_icon_outline(c, pts, 0.6);
            polyline(c, {{7, 10.2}, {9, 12.2}, {13, 8.2}});
            return true;
        }
        case Icon::Loader:
            for (int k = 0; k < 8; ++k) {
                // Both ends use the same angle, so each spoke points at the centre and is 7.2 - 4
                // = 3.2 long. All eight are alike and nothing here depends on time, so the picture
                // itself stands still.
                Vec2 a = on_circle({10, 10}, 4, k * pi / 4), b = on_circle({10, 10}, 7.2, k * pi / 4);
                line(c, a.x, a.y, b.x, b.y);
            }
            return true;
        case Icon::Hourglass:
            line(c, 4.5, 3, 15.5, 3);
            line(c, 4.5, 17, 15.5, 17);
            // Each strand changes sides at (10, 10), so the two cross there to form the neck; 5.8
            // and 14.2 are equally far from it.
            polyline(c, {{6, 3}, {6, 5.8}, {10, 10}, {14, 14.2}, {14, 17}});
            polyline(c, {{14, 3}, {14, 5.8}, {10, 10}, {6, 14.2}, {6, 17}});
            return true;
        default:
            return false;
    }
}

}  // namespace tarvel::olvan
