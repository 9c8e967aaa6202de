// Icons 0–99: arrows and navigation, layout and views, files and documents, editing.
#include <cmath>
#include <numbers>

#include "olvan-kit/icons/detail/icon_drawing.hpp"

namespace tarvel::olvan {

using namespace icon_drawing;

// Draws one icon of the arrow and navigation group and returns true, or draws nothing and returns
// false when the icon is not among its cases, so a caller can tell the two apart. The literals are
// positions on a canvas centred near {10, 10} with y growing downward: ArrowUp runs from y 16 to y
// 4. Each case must end in return true, since falling through would draw the next icon on top.
// draw_layout_icon, draw_file_icon and draw_editing_icon follow the same contract.
bool draw_arrow_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Home:
            polyline(c, {{3, 9.2}, {10, 3}, {17, 9.2}});
            polyline(c, {{5, 8}, {5, 16.8}, {8.6, 16.8}, {8.6, 12}, {11.4, 12}, {11.4, 16.8}, {15, 16.8}, {15, 8}});
            return true;
        case Icon::Search:
            // The handle starts at {12.3, 12.3}, about 5.23 units from the lens centre, so it
            // meets the ring of radius 5.1 without crossing into it. ZoomIn and ZoomOut repeat
            // these numbers, so change all three together.
            icon_ring(c, 8.6, 8.6, 5.1);
            line(c, 12.3, 12.3, 17, 17);
            return true;
        case Icon::ChevronLeft:
            // The right chevron is this one mirrored with 20 - x: 12.2 becomes 7.8 and 7.2 becomes
            // 12.8. The up chevron swaps x and y instead. Keeping these relations gives all four
            // the same 5 by 10 size.
            polyline(c, {{12.2, 5}, {7.2, 10}, {12.2, 15}});
            return true;
        case Icon::ChevronRight:
            polyline(c, {{7.8, 5}, {12.8, 10}, {7.8, 15}});
            return true;
        case Icon::ChevronUp:
            polyline(c, {{5, 12.2}, {10, 7.2}, {15, 12.2}});
            return true;
        case Icon::ChevronDown:
            polyline(c, {{5, 7.8}, {10, 12.8}, {15, 7.8}});
            return true;
        case Icon::ChevronsLeft:
            // The two chevrons are the same shape set 5.5 apart, 10 to 15.5 and 5 to 10.5.
            // ChevronsRight mirrors the pair with 20 - x, which also swaps which of the two comes
            // first.
            polyline(c, {{10, 5}, {5, 10}, {10, 15}});
            polyline(c, {{15.5, 5}, {10.5, 10}, {15.5, 15}});
            return true;
        case Icon::ChevronsRight:
            polyline(c, {{4.5, 5}, {9.5, 10}, {4.5, 15}});
            polyline(c, {{10, 5}, {15, 10}, {10, 15}});
            return true;
        case Icon::ChevronsUpDown:
            polyline(c, {{6, 7.5}, {10, 3.5}, {14, 7.5}});
            polyline(c, {{6, 12.5}, {10, 16.5}, {14, 12.5}});
            return true;
        case Icon::ArrowLeft:
            // The order of the two points sets the direction: the arrow points at the second one.
            // Left goes from x 16 to x 4, and swapping the points gives ArrowRight.
            arrow(c, {16, 10}, {4, 10});
            return true;
        case Icon::ArrowRight:
            arrow(c, {4, 10}, {16, 10});
            return true;
        case Icon::ArrowUp:
            arrow(c, {10, 16}, {10, 4});
            return true;
        case Icon::ArrowDown:
            arrow(c, {10, 4}, {10, 16});
            return true;
        case Icon::ArrowUpRight:
            line(c, 5, 15, 15, 5);
            // The middle point of the head is the end of the shaft, {15, 5}, and both arms are 8
            // units long and follow the axes. ArrowDownLeft is this icon turned by half, each
            // point p becoming 20 - p.
            polyline(c, {{7, 5}, {15, 5}, {15, 13}});
            return true;
        case Icon::ArrowDownLeft:
            line(c, 15, 5, 5, 15);
            polyline(c, {{5, 7}, {5, 15}, {13, 15}});
            return true;
        case Icon::CornerDownRight:
            // The bent stem and the head are separate strokes that share {15.5, 12}, so both must
            // move together. CornerUpLeft is the same drawing turned by half: {4, 3.5} becomes
            // {16, 16.5}.
            stroke_icon_polyline(c, {{4, 3.5}, {4, 12}, {15.5, 12}}, 1.6);
            polyline(c, {{11.5, 8}, {15.5, 12}, {11.5, 16}});
            return true;
        case Icon::CornerUpLeft:
            stroke_icon_polyline(c, {{16, 16.5}, {16, 8}, {4.5, 8}}, 1.6);
            polyline(c, {{8.5, 4}, {4.5, 8}, {8.5, 12}});
            return true;
        case Icon::ExternalLink:
            // The box is an open path from {9, 4} round to {16, 11}. That leaves the top edge
            // right of x 9 and the right edge above y 11 undrawn, which makes room for the arrow
            // leaving through that corner.
            polyline(c, {{9, 4}, {4, 4}, {4, 16}, {16, 16}, {16, 11}});
            line(c, 10, 10, 16.5, 3.5);
            polyline(c, {{11.5, 3.5}, {16.5, 3.5}, {16.5, 8.5}});
            return true;
        case Icon::MoreHorizontal:
            for (float x : {5.0f, 10.0f, 15.0f}) icon_dot(c, x, 10, 1.25);
            return true;
        case Icon::MoreVertical:
            for (float y : {5.0f, 10.0f, 15.0f}) icon_dot(c, 10, y, 1.25);
            return true;
        case Icon::Move:
            // Each of the four heads has an end of one of the bars as its middle point, for
            // example {10, 3}. Lengthening a bar therefore means moving the head at that end too.
            line(c, 10, 3, 10, 17);
            line(c, 3, 10, 17, 10);
            polyline(c, {{7.8, 5.2}, {10, 3}, {12.2, 5.2}});
            polyline(c, {{7.8, 14.8}, {10, 17}, {12.2, 14.8}});
            polyline(c, {{5.2, 7.8}, {3, 10}, {5.2, 12.2}});
            polyline(c, {{14.8, 7.8}, {17, 10}, {14.8, 12.2}});
            return true;
        case Icon::GripVertical:
            // Two columns of three dots, 5 units apart both ways, centred on 10. GripHorizontal
            // swaps the two lists, giving two rows of three.
            for (float x : {7.5f, 12.5f})
                for (float y : {5.0f, 10.0f, 15.0f}) icon_dot(c, x, y, 1.25);
            return true;
        case Icon::GripHorizontal:
            for (float y : {7.5f, 12.5f})
                for (float x : {5.0f, 10.0f, 15.0f}) icon_dot(c, x, y, 1.25);
            return true;
        case Icon::Expand:
            // Expand and Collapse use the same two diagonals. What tells them apart is where the
            // heads sit: here at the outer ends, {16.5, 3.5} and {3.5, 16.5}, and in Collapse at
            // the inner ends, {11.5, 8.5} and {8.5, 11.5}.
            line(c, 11.5, 8.5, 16.5, 3.5);
            polyline(c, {{12, 3.5}, {16.5, 3.5}, {16.5, 8}});
            line(c, 8.5, 11.5, 3.5, 16.5);
            polyline(c, {{3.5, 12}, {3.5, 16.5}, {8, 16.5}});
            return true;
        case Icon::Collapse:
            line(c, 16.5, 3.5, 11.5, 8.5);
            polyline(c, {{11.5, 4}, {11.5, 8.5}, {16, 8.5}});
            line(c, 3.5, 16.5, 8.5, 11.5);
            polyline(c, {{4, 11.5}, {8.5, 11.5}, {8.5, 16}});
            return true;
        case Icon::Fullscreen:
            // Four corner brackets with arms of 4 units on a square from 3.5 to 16.5, which leaves
            // a gap of 5 units, 7.5 to 12.5, in the middle of each side.
            polyline(c, {{3.5, 7.5}, {3.5, 3.5}, {7.5, 3.5}});
            polyline(c, {{12.5, 3.5}, {16.5, 3.5}, {16.5, 7.5}});
            polyline(c, {{16.5, 12.5}, {16.5, 16.5}, {12.5, 16.5}});
            polyline(c, {{7.5, 16.5}, {3.5, 16.5}, {3.5, 12.5}});
            return true;
        case Icon::Restore:
            stroke_icon_frame(c, 3.5, 7.5, 12.5, 16.5, 1.2);
            // The rear window has the same 9 by 9 size as the front frame, shifted 4 right and 4
            // up. The front one is stroked and hides nothing, so the covered edges must be left
            // out by hand: the path starts at {7.5, 5} and stops at {15, 12.5}, each 2.5 units
            // clear of the front frame.
            polyline(c, {{7.5, 5}, {7.5, 3.5}, {16.5, 3.5}, {16.5, 12.5}, {15, 12.5}});
            return true;
        case Icon::LogIn:
            // The doorway is open on the left and the arrow ends inside it at x 12.5. LogOut
            // mirrors the doorway with 20 - x but keeps an arrow to the right, which now starts at
            // the opening, x 8, and leaves.
            stroke_icon_polyline(c, {{12, 3.5}, {16.5, 3.5}, {16.5, 16.5}, {12, 16.5}}, 0.8);
            arrow(c, {3.5, 10}, {12.5, 10});
            return true;
        case Icon::LogOut:
            stroke_icon_polyline(c, {{8, 3.5}, {3.5, 3.5}, {3.5, 16.5}, {8, 16.5}}, 0.8);
            arrow(c, {8, 10}, {16.5, 10});
            return true;
        case Icon::Compass:
            icon_ring(c, 10, 10, 7.2);
            // A thin rhombus whose opposite corners add up to 20 on both axes, 13 + 7 and 11.1 +
            // 8.9, so it stays centred on the ring. Its long tips are about 4.2 from the centre,
            // well inside the radius of 7.2.
            outline(c, {{13, 7}, {11.1, 11.1}, {7, 13}, {8.9, 8.9}});
            return true;
        default:
            return false;
    }
}

// Draws the layout and view icons, with the same true or false result as draw_arrow_icon. Several
// cases call window(c) first and then lay dividers over it that run from 3 to 17 across and from
// 3.5 to 16.5 down, so those numbers have to follow any change to window.
bool draw_layout_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Grid:
            stroke_icon_frame(c, 3, 3, 9, 9, 1.2);
            stroke_icon_frame(c, 11, 3, 17, 9, 1.2);
            stroke_icon_frame(c, 3, 11, 9, 17, 1.2);
            stroke_icon_frame(c, 11, 11, 17, 17, 1.2);
            return true;
        case Icon::SidebarLeft:
            window(c);
            // The divider at x 8 cuts off a strip from 3 to 8, and the two short marks from 4.8 to
            // 6.2 are centred in it at 5.5. SidebarRight mirrors all of this with 20 - x.
            line(c, 8, 3.5, 8, 16.5);
            line(c, 4.8, 7, 6.2, 7);
            line(c, 4.8, 9.5, 6.2, 9.5);
            return true;
        case Icon::SidebarRight:
            window(c);
            line(c, 12, 3.5, 12, 16.5);
            line(c, 13.8, 7, 15.2, 7);
            line(c, 13.8, 9.5, 15.2, 9.5);
            return true;
        case Icon::PanelTop:
            window(c);
            line(c, 3, 8, 17, 8);
            return true;
        case Icon::PanelBottom:
            window(c);
            line(c, 3, 12, 17, 12);
            return true;
        case Icon::SplitColumns:
            window(c);
            line(c, 10, 3.5, 10, 16.5);
            // The heads point away from the divider, with tips at 5 and 15. Join uses the same
            // idea with the heads turned inward, so the direction carries the meaning. SplitRows
            // is this icon with x and y swapped.
            polyline(c, {{7, 8}, {5, 10}, {7, 12}});
            polyline(c, {{13, 8}, {15, 10}, {13, 12}});
            return true;
        case Icon::SplitRows:
            window(c);
            line(c, 3, 10, 17, 10);
            polyline(c, {{8, 7}, {10, 5}, {12, 7}});
            polyline(c, {{8, 13}, {10, 15}, {12, 13}});
            return true;
        case Icon::Columns:
            stroke_icon_frame(c, 3, 3.5, 17, 16.5, 1.5);
            // Splits the 14 units of width almost evenly into 4.7, 4.6 and 4.7. Rows does the same
            // with the 13 units of height, giving 4.3, 4.4 and 4.3.
            line(c, 7.7, 3.5, 7.7, 16.5);
            line(c, 12.3, 3.5, 12.3, 16.5);
            return true;
        case Icon::Rows:
            stroke_icon_frame(c, 3, 3.5, 17, 16.5, 1.5);
            line(c, 3, 7.8, 17, 7.8);
            line(c, 3, 12.2, 17, 12.2);
            return true;
        case Icon::List:
            for (float y : {5.5f, 10.0f, 14.5f}) {
                icon_dot(c, 4, y, 1);
                line(c, 7.5, y, 16.5, y);
            }
            return true;
        case Icon::ListTree:
            line(c, 4, 4, 16, 4);
            // The trunk hangs from the top line at y 4 and bends into the lowest branch. The
            // middle branch is a stroke of its own that has to start on the trunk, x 5.5. Both
            // branches end at x 9, leaving 2.5 units before the item lines.
            stroke_icon_polyline(c, {{5.5, 4}, {5.5, 15.5}, {9, 15.5}}, 1);
            line(c, 5.5, 10, 9, 10);
            line(c, 11.5, 10, 16.5, 10);
            line(c, 11.5, 15.5, 16.5, 15.5);
            return true;
        case Icon::Board:
            stroke_icon_frame(c, 3, 3.5, 17, 16.5, 2);
            line(c, 7, 6.5, 7, 13.5);
            line(c, 10, 6.5, 10, 10.5);
            line(c, 13, 6.5, 13, 12);
            return true;
        case Icon::Table:
            stroke_icon_frame(c, 3, 3.5, 17, 16.5, 1.5);
            line(c, 3, 8, 17, 8);
            line(c, 3, 12.3, 17, 12.3);
            line(c, 8.5, 3.5, 8.5, 16.5);
            return true;
        case Icon::Layers:
            // Only the top sheet is a closed rhombus. The two below show just their front edges,
            // as the sheet above would cover the rest, and each is 3.4 lower than the last: side
            // corners at y 6.6, 10 and 13.4.
            outline(c, {{10, 3}, {17, 6.6}, {10, 10.2}, {3, 6.6}});
            polyline(c, {{3, 10}, {10, 13.6}, {17, 10}});
            polyline(c, {{3, 13.4}, {10, 17}, {17, 13.4}});
            return true;
        case Icon::ZoomIn:
            icon_ring(c, 8.6, 8.6, 5.1);
            line(c, 12.3, 12.3, 17, 17);
            // The plus is centred on the lens at 8.6 with arms of 2.2. ZoomOut keeps only the
            // horizontal bar.
            line(c, 8.6, 6.4, 8.6, 10.8);
            line(c, 6.4, 8.6, 10.8, 8.6);
            return true;
        case Icon::ZoomOut:
            icon_ring(c, 8.6, 8.6, 5.1);
            line(c, 12.3, 12.3, 17, 17);
            line(c, 6.4, 8.6, 10.8, 8.6);
            return true;
        case Icon::Crosshair:
            icon_ring(c, 10, 10, 6);
            // Each tick crosses the ring instead of stopping at it. The top one runs from y 2.5 to
            // 6 while the ring is at y 4, so 1.5 units lie outside and 2 inside, and the middle
            // stays open.
            line(c, 10, 2.5, 10, 6);
            line(c, 10, 14, 10, 17.5);
            line(c, 2.5, 10, 6, 10);
            line(c, 14, 10, 17.5, 10);
            return true;
        case Icon::Pin:
        case Icon::PinOff:
            outline(c, {{7, 3}, {13, 3}, {12, 8.5}, {15, 11.5}, {5, 11.5}, {8, 8.5}});
            line(c, 10, 11.5, 10, 17);
            // Both cases share the pin drawing, and the off form adds the strike last so that it
            // lies over the finished shape.
            if (icon == Icon::PinOff) strike(c);
            return true;
        case Icon::AppWindow:
            stroke_icon_frame(c, 3, 3.5, 17, 16.5, 2);
            line(c, 3, 7.5, 17, 7.5);
            // The dots sit at y 5.5, halfway between the frame's top at 3.5 and the title line at
            // 7.5.
            for (float x : {5.2f, 7.2f, 9.2f}) icon_dot(c, x, 5.5, 0.75);
            return true;
        default:
            return false;
    }
}

// Draws the file and document icons and returns false, with nothing drawn, for any other icon.
// Cases built on folder, page, tray or clipboard add their marks at fixed positions, so a change
// to one of those shared shapes affects every icon here that uses it.
bool draw_file_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Folder:
            folder(c);
            return true;
        case Icon::FolderOpen:
            // The back of the folder is an open path that stops at y 8.6, just above the front
            // flap's top edge at 8.8. The flap is a parallelogram leaning 2.4 to the right, and
            // the two shapes share the corner {2.6, 15.8}.
            stroke_icon_polyline(c, {{2.6, 15.8}, {2.6, 4.4}, {7.6, 4.4}, {9.4, 6.2}, {15.8, 6.2}, {15.8, 8.6}}, 1.3);
            stroke_icon_outline(c, {{2.6, 15.8}, {5, 8.8}, {17.6, 8.8}, {15.2, 15.8}}, 1.2);
            return true;
        case Icon::FolderPlus:
            folder(c);
            line(c, 10, 8.6, 10, 13.4);
            line(c, 7.6, 11, 12.4, 11);
            return true;
        case Icon::File:
            page(c);
            return true;
        case Icon::FileText:
            page(c);
            line(c, 7.2, 7, 9.5, 7);
            line(c, 7.2, 10, 12.8, 10);
            line(c, 7.2, 13, 12.8, 13);
            return true;
        case Icon::FilePlus:
            page(c);
            line(c, 10, 9.2, 10, 14.4);
            line(c, 7.4, 11.8, 12.6, 11.8);
            return true;
        case Icon::FileCode:
            page(c);
            polyline(c, {{8.5, 9.5}, {6.7, 11.7}, {8.5, 13.9}});
            polyline(c, {{11.5, 9.5}, {13.3, 11.7}, {11.5, 13.9}});
            return true;
        case Icon::FileMusic:
            page(c);
            polyline(c, {{10.6, 13.8}, {10.6, 8.6}, {12.8, 9.6}});
            // The note head reaches x 10.7, 9.2 plus 1.5, so it touches the stem at x 10.6.
            // Shrinking the dot would detach it.
            icon_dot(c, 9.2, 13.8, 1.5);
            return true;
        case Icon::FileImage:
            page(c);
            icon_dot(c, 8.3, 9.5, 1.05);
            polyline(c, {{5.5, 15.5}, {9, 12}, {11, 14}, {12.5, 12.5}, {14.5, 14.5}});
            return true;
        case Icon::FileArchive:
            page(c);
            for (float y : {5.0f, 7.5f, 10.0f}) icon_dot(c, 8.5, y, 0.75);
            stroke_icon_frame(c, 7.3, 11.5, 9.7, 14.5, 0.6);
            return true;
        case Icon::FileCheck:
            page(c);
            polyline(c, {{7, 12}, {9, 14}, {13, 10}});
            return true;
        case Icon::Download:
            arrow(c, {10, 3}, {10, 12.5});
            tray(c);
            return true;
        case Icon::Upload:
            arrow(c, {10, 13}, {10, 3.5});
            tray(c);
            return true;
        case Icon::FileImport:
            // The page outline starts and ends on its left edge, at y 7.5 and 14.5, leaving a gap
            // of 7 centred on the arrow at y 11. The arrow passes through it and ends 3 units
            // inside. FileExport leaves its gap in the right edge, from y 8 to 14, again centred
            // on 11.
            stroke_icon_polyline(c, {{8, 7.5}, {8, 2.8}, {13.6, 2.8}, {17, 6.2}, {17, 17.2}, {8, 17.2}, {8, 14.5}}, 1);
            arrow(c, {2.8, 11}, {11, 11});
            return true;
        case Icon::FileExport:
            stroke_icon_polyline(c, {{12, 8}, {12, 6.2}, {8.6, 2.8}, {3, 2.8}, {3, 17.2}, {12, 17.2}, {12, 14}}, 1);
            arrow(c, {8, 11}, {17.2, 11});
            return true;
        case Icon::Save:
            outline(c, {{3.2, 3.2}, {14, 3.2}, {16.8, 6}, {16.8, 16.8}, {3.2, 16.8}});
            stroke_icon_box(c, 6.2, 3.2, 12.8, 7.8, 0.5);
            stroke_icon_box(c, 5.8, 11.8, 14.2, 16.8, 0.5);
            return true;
        case Icon::Archive:
            stroke_icon_frame(c, 2.8, 3.5, 17.2, 7.5, 1);
            // The body is an open path hanging from the lid's lower edge at y 7.5, so that edge is
            // not stroked twice. It is inset 1.2 from the lid on both sides.
            stroke_icon_polyline(c, {{4, 7.5}, {4, 16.5}, {16, 16.5}, {16, 7.5}}, 0.8);
            line(c, 8, 10.5, 12, 10.5);
            return true;
        case Icon::Inbox:
            // The upper slopes end on {2.8, 11} and {17.2, 11}, which are also corners of the
            // closed tray below. The top part stays open because the tray supplies the notched
            // edge between them.
            stroke_icon_polyline(c, {{2.8, 11}, {5.5, 4}, {14.5, 4}, {17.2, 11}}, 0.6);
            outline(c, {{2.8, 11}, {7, 11}, {8, 13}, {12, 13}, {13, 11}, {17.2, 11}, {17.2, 16}, {2.8, 16}});
            return true;
        case Icon::Clipboard:
            clipboard(c);
            return true;
        case Icon::ClipboardCheck:
            clipboard(c);
            polyline(c, {{7, 11.5}, {9.2, 13.7}, {13.2, 9.5}});
            return true;
        case Icon::Paperclip:
            // The wire is one path made of seven strokes, each beginning where the previous one
            // ends. It goes down at x 7.5, turns to 13.5, goes up, turns to 9.5, goes down, turns
            // to 11.5 and goes up. The half turns have radii 3, 2 and 1, so moving a straight
            // piece means changing the centre or radius of the arc beside it.
            line(c, 7.5, 5.8, 7.5, 14);
            stroke_icon_arc(c, 10.5, 14, 3, pi, 0, 10);
            line(c, 13.5, 14, 13.5, 5);
            // Going from 0 to -pi passes -pi / 2, where the sine is negative, so this turn bulges
            // upward to y 3. The other two go from pi to 0 and bulge downward.
            stroke_icon_arc(c, 11.5, 5, 2, 0, -pi, 8);
            line(c, 9.5, 5, 9.5, 13);
            stroke_icon_arc(c, 10.5, 13, 1, pi, 0, 6);
            line(c, 11.5, 13, 11.5, 7);
            return true;
        case Icon::Link:
            // The loops nearly touch, 9.8 against 10.2, and the bar joins them. Unlink shortens
            // each loop by 1 unit, which widens the gap to 2.4, and replaces the bar with a
            // diagonal.
            stroke_icon_box(c, 2.8, 7, 9.8, 13, 3);
            stroke_icon_box(c, 10.2, 7, 17.2, 13, 3);
            line(c, 7.5, 10, 12.5, 10);
            return true;
        case Icon::Unlink:
            stroke_icon_box(c, 2.8, 7, 8.8, 13, 3);
            stroke_icon_box(c, 11.2, 7, 17.2, 13, 3);
            line(c, 3.5, 16.5, 16.5, 3.5);
            return true;
        case Icon::Bookmark:
            outline(c, {{5, 3}, {15, 3}, {15, 17}, {10, 13}, {5, 17}});
            return true;
        default:
            return false;
    }
}

// Draws the editing icons and returns false, with nothing drawn, for any other icon. Related icons
// share a case and test icon again for the stroke that differs, while Palette and Droplet compute
// their outlines as point lists.
bool draw_editing_icon(Icon icon, IconCanvas& c) {
    switch (icon) {
        case Icon::Plus:
            line(c, 10, 4, 10, 16);
            line(c, 4, 10, 16, 10);
            return true;
        case Icon::Minus:
            line(c, 4, 10, 16, 10);
            return true;
        case Icon::Close:
            line(c, 5, 5, 15, 15);
            line(c, 15, 5, 5, 15);
            return true;
        case Icon::Undo:
            polyline(c, {{7, 4.2}, {3.2, 8}, {7, 11.8}});
            line(c, 3.2, 8, 12, 8);
            // Continues the top line: the arc starts at {12, 8}, bulges right through {16, 12} and
            // ends at {12, 16}, where the bottom line picks it up.
            stroke_icon_arc(c, 12, 12, 4, -pi / 2, pi / 2, 10);
            line(c, 8.5, 16, 12, 16);
            return true;
        case Icon::Redo:
            polyline(c, {{13, 4.2}, {16.8, 8}, {13, 11.8}});
            line(c, 16.8, 8, 8, 8);
            // The end angle is -3 * pi / 2 and not pi / 2, though both name the same point. Going
            // downward from -pi / 2 passes -pi, so the arc bulges left through {4, 12}. With pi /
            // 2 it would bulge right, back towards the arrowhead.
            stroke_icon_arc(c, 8, 12, 4, -pi / 2, -3 * pi / 2, 10);
            line(c, 8, 16, 11.5, 16);
            return true;
        case Icon::Copy:
        case Icon::Duplicate:
            stroke_icon_frame(c, 7, 7, 16.6, 16.8, 2);
            // Just the part of the rear sheet that shows: the path starts on the front frame's top
            // edge at {13, 7} and ends on its left edge at {7, 13}.
            polyline(c, {{13, 7}, {13, 3.4}, {3.4, 3.4}, {3.4, 13}, {7, 13}});
            if (icon == Icon::Duplicate) {
                // The plus is centred on the front sheet: the middle of 7 and 16.6 is 11.8, and
                // the middle of 7 and 16.8 is 11.9.
                line(c, 11.8, 9.8, 11.8, 14);
                line(c, 9.7, 11.9, 13.9, 11.9);
            }
            return true;
        case Icon::Trash:
            line(c, 3.5, 5.5, 16.5, 5.5);
            polyline(c, {{7.5, 5.5}, {7.5, 3.4}, {12.5, 3.4}, {12.5, 5.5}});
            polyline(c, {{5.2, 5.5}, {6, 16.8}, {14, 16.8}, {14.8, 5.5}});
            line(c, 8.5, 8.5, 8.8, 14);
            line(c, 11.5, 8.5, 11.2, 14);
            return true;
        case Icon::Pencil:
            outline(c, {{13.5, 3.5}, {16.5, 6.5}, {7, 16}, {3.5, 16.5}, {4, 13}});
            // The band runs parallel to the blunt end and its ends lie on the two long sides.
            // Along one side x + y is 17, as in 11.5 + 5.5, and along the other it is 23, as in
            // 14.5 + 8.5.
            line(c, 11.5, 5.5, 14.5, 8.5);
            return true;
        case Icon::Scissors:
            icon_ring(c, 6, 6, 2.3);
            icon_ring(c, 6, 14, 2.3);
            // The blades start just outside the rings, about 2.34 from each centre against a
            // radius of 2.3, and cross at y 10 near x 10.9.
            line(c, 7.8, 7.5, 16.5, 14.5);
            line(c, 7.8, 12.5, 16.5, 5.5);
            return true;
        case Icon::Eraser:
            outline(c, {{3.5, 12.5}, {10.5, 5.5}, {15, 10}, {10, 15}, {6, 15}});
            line(c, 7.5, 8.5, 12.2, 13.2);
            line(c, 10, 16.5, 16.5, 16.5);
            return true;
        case Icon::Wand:
            line(c, 4, 16, 12.5, 7.5);
            line(c, 14.5, 3, 14.5, 5.6);
            line(c, 13.2, 4.3, 15.8, 4.3);
            line(c, 16.5, 9, 16.5, 11);
            line(c, 15.5, 10, 17.5, 10);
            icon_dot(c, 9.5, 4, 0.9);
            return true;
        case Icon::Dice:
            stroke_icon_frame(c, 3, 3, 17, 17, 2.5);
            // The elements need the explicit Vec2, because a range-for cannot deduce a type from a
            // list of bare braces.
            for (Vec2 p : {Vec2{6.8, 6.8}, Vec2{13.2, 6.8}, Vec2{10, 10}, Vec2{6.8, 13.2}, Vec2{13.2, 13.2}})
                icon_dot(c, p.x, p.y, 1.15);
            return true;
        case Icon::Split:
            stroke_icon_frame(c, 3, 4, 17, 16, 1.5);
            // Dashes with gaps of 2.5 between them, crossing the frame's edges at y 4 and 16. The
            // last dash is cut to 1.5 so that the line sticks out equally at both ends.
            line(c, 10, 2.5, 10, 4.5);
            line(c, 10, 7, 10, 9);
            line(c, 10, 11.5, 10, 13.5);
            line(c, 10, 16, 10, 17.5);
            return true;
        case Icon::Join:
            stroke_icon_frame(c, 3, 4, 17, 16, 1.5);
            line(c, 10, 4, 10, 16);
            polyline(c, {{5, 8}, {7.5, 10}, {5, 12}});
            polyline(c, {{15, 8}, {12.5, 10}, {15, 12}});
            return true;
        case Icon::InsertBlock:
        case Icon::RemoveBlock:
            stroke_icon_frame(c, 3, 4, 17, 16, 1.5);
            line(c, 7, 4, 7, 16);
            // The horizontal bar is common to both icons, and this stroke turns it into a plus for
            // InsertBlock. It is centred at x 12, the middle of the area between the divider at 7
            // and the frame at 17.
            if (icon == Icon::InsertBlock) line(c, 12, 7.5, 12, 12.5);
            line(c, 9.5, 10, 14.5, 10);
            return true;
        case Icon::Filter:
            outline(c, {{3, 4}, {17, 4}, {11.5, 10.5}, {11.5, 16}, {8.5, 14.5}, {8.5, 10.5}});
            return true;
        case Icon::Sort:
            arrow(c, {6.5, 16}, {6.5, 4}, 3);
            arrow(c, {13.5, 4}, {13.5, 16}, 3);
            return true;
        case Icon::Refresh:
            // The arc goes clockwise through the bottom, left and top, leaving a gap of about 65
            // degrees on the right. It ends near {15.2, 6.3}, so the head's corner at {15.3, 6.4}
            // has to follow if the end angle or radius changes.
            stroke_icon_arc(c, 10, 10, 6.4, 0.52, 5.66, 20);
            polyline(c, {{15.3, 2.7}, {15.3, 6.4}, {11.6, 6.4}});
            return true;
        case Icon::AlignLeft:
            // Each pair is the start and end x of one row. Here the starts are fixed at 3.5 and
            // the ends vary, AlignRight fixes the ends at 16.5, and AlignCenter keeps each pair
            // symmetric about 10.
            text_lines(c, {{3.5, 16.5}, {3.5, 12}, {3.5, 16.5}, {3.5, 11}});
            return true;
        case Icon::AlignCenter:
            text_lines(c, {{3.5, 16.5}, {6, 14}, {3.5, 16.5}, {6.5, 13.5}});
            return true;
        case Icon::AlignRight:
            text_lines(c, {{3.5, 16.5}, {8, 16.5}, {3.5, 16.5}, {9, 16.5}});
            return true;
        case Icon::Type:
            polyline(c, {{4.5, 6}, {4.5, 4}, {15.5, 4}, {15.5, 6}});
            line(c, 10, 4, 10, 16);
            line(c, 7.5, 16, 12.5, 16);
            return true;
        case Icon::Palette: {
            // One closed outline made of four arcs in order. This first one covers three quarters
            // of the large circle, from the bottom {10, 17.2} through left and top to {17.2, 10}.
            // The 20.0f matters: integer division would give 0 for every k below 20.
            std::vector<Vec2> pts;
            for (int k = 0; k <= 20; ++k) pts.push_back(on_circle({10, 10}, 7.2, pi / 2 + k / 20.0f * 3 * pi / 2));
            // Starts at k = 1 because k = 0 would repeat {17.2, 10}, the last point of the large
            // arc. It ends at {15, 12.2}.
            for (int k = 1; k <= 7; ++k) pts.push_back(on_circle({15, 10}, 2.2, pi / 2 * k / 7.0f));
            // Runs the opposite way from the other arcs, from {13.4, 12.2} to {11.8, 13.8}, which
            // makes the inward notch.
            for (int k = 0; k <= 7; ++k) pts.push_back(on_circle({13.4, 13.8}, 1.6, -pi / 2 - pi / 2 * k / 7.0f));
            // Stops at 6 of 7 steps because the seventh would land on {10, 17.2}, the outline's
            // first point, which closing the shape already supplies.
            for (int k = 0; k <= 6; ++k) pts.push_back(on_circle({10, 15.4}, 1.8, pi / 2 * k / 7.0f));
            stroke_icon_outline(c, pts, 0.15);
            for (Vec2 p : {Vec2{6.4, 10.6}, Vec2{7.4, 6.8}, Vec2{11.2, 5.8}, Vec2{14, 8.2}})
                icon_dot(c, p.x, p.y, 1.05);
            return true;
        }
        case Icon::Droplet: {
            std::vector<Vec2> pts{{10, 2.8}};
            // Follows the tip with 13 points from angle -0.9 round the bottom to pi + 0.9. These
            // angles mirror each other about the vertical, so the sides running back to the tip
            // match.
            for (int k = 0; k <= 12; ++k) pts.push_back(on_circle({10, 12.2}, 4.9, -0.9f + k / 12.0f * (pi + 1.8f)));
            outline(c, pts);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace tarvel::olvan
