/*
 * Draws the indicator window of the player panel, with a different picture for each kind of part.
 * `show_indicators` handles the bass meter first, since that needs no score; for the other roles
 * it paints the well, stops if there is no score, and lets `ring_bar` turn the play position into
 * a tick within the loop. That one tick drives the chord name, the hand lights and the damper,
 * while the ring uses the step and levels found with it. The lookups are binary searches or
 * backward walks, so segments, events and timeline must be sorted by time.
 */
#include "player-kit/panel/indicators/indicators.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "olvan-kit/text/catalog.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/panel_look.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 mint = ui::rgb(0x7CF4BE);
constexpr ui::Color32 amber = ui::rgb(0xFFB44B);
constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 diagram = ui::rgb(0x9E917A);

// Folds a position in beats into the loop and returns it in ticks. At 480 ticks per beat and a
// length of 3840 the loop is 8 beats, so position 13.3 becomes 5.3 beats, about tick 2544. A score
// without a beat length or duration gives 0.
std::uint64_t loop_tick(const player::PreparedScore& score, double position) {
    double c = score.ticks_per_beat;
    if (score.ticks_per_beat == 0 || score.length_ticks == 0) return 0;
    double loop = static_cast<double>(score.length_ticks) / c;
    double in_loop = std::fmod(position, loop);
    // `fmod` keeps the sign of the position, so -5 in a loop of 8 stays -5 until the loop is
    // added, giving 3.
    if (in_loop < 0) in_loop += loop;
    return base::saturating_cast<std::uint64_t>(in_loop * c);
}

void paint_ring(ui::Painter& p, ui::Rect inset, const RingBar& bar, bool playing, ui::Color32 accent) {
    ui::Vec2 c = inset.center();
    float radius = 0.44f * inset.height();
    ui::Vec2 current_tip{};
    for (int j = 0; j < 16; ++j) {
        // The quarter turn taken off puts step 0 at the top; as y grows downward, the steps then
        // run clockwise.
        float a = (static_cast<float>(j) / 16.0f - 0.25f) * 2.0f * std::numbers::pi_v<float>;
        ui::Vec2 dir{std::cos(a), std::sin(a)};
        ui::Vec2 outer = c + dir * radius;
        // Strokes point inward from the rim. Level 0 still leaves a mark of 0.12 of the radius,
        // and level 127 reaches 0.45.
        float length = radius * (0.12f + 0.33f * bar.levels[j] / 127.0f);
        paint_line(p, outer, outer - dir * length, 3.0f, ring_step_colour(j, bar, playing, accent));
        if (j == bar.step) current_tip = outer;
    }
    // Painted after the loop so that the light lies over all strokes.
    if (playing) olvan::paint_led(p, current_tip, 2.4f, ui::rgb(0xFFFFFF), true);
    // The digit is the beat within the bar: steps 0 to 3 show 1, and step 5 shows 2.
    olvan::paint_seven_segment(p, c, 7, static_cast<std::uint32_t>('1' + bar.step / 4), amber);
}

void paint_ladders(ui::Painter& p, ui::Rect inset, float meter, ui::Color32 accent) {
    ui::Vec2 c = inset.center();
    float radius = 0.44f * inset.height();
    // Half the bar width: 52 % of the gap between the ring and the side, but at least 3 in full.
    // With an inset of 100 x 50 the radius is 22 and the gap 28, so the bars are 14.56 wide and
    // centred 36 from the middle.
    float half = std::max((inset.width() / 2 - radius) * 0.52f, 3.0f) / 2;
    for (int side : {-1, 1}) {
        float x = c.x + static_cast<float>(side) * (inset.width() / 2 + radius) / 2;
        for (int j = 0; j < 9; ++j) {
            float y = inset.max.y - 4 - 5.55f * static_cast<float>(j);
            p.rect({{x - half, y - 1.25f}, {x + half, y + 1.25f}}, 0.0f, ladder_segment_colour(j, meter, accent), {});
        }
    }
}

std::string_view chord_at(const player::PreparedScore& score, std::uint64_t tick) {
    // Finds the first segment starting after the tick, so the one before it is the candidate. The
    // test for `begin` must come first, because `std::prev` has nothing to step back to there. A
    // segment's end is exclusive, so a gap between segments shows the dash.
    auto it = std::upper_bound(score.segments.begin(), score.segments.end(), tick,
                               [](std::uint64_t t, const player::Segment& s) { return t < s.start; });
    if (it == score.segments.begin() || tick >= std::prev(it)->end) return "\u2014";
    return std::prev(it)->symbol;
}

void paint_piano(ui::Painter& p, ui::Rect in, const PlayerView& view, const player::PreparedScore& score,
                 std::uint64_t tick) {
    olvan::paint_fitted_label(p, {in.min, {in.max.x, in.max.y - 20}}, chord_at(score, tick),
                              {23, ui::FontFamily::monospace()}, mint);
    bool hands[2] = {false, false};
    for (const player::NoteEvent& e : score.events) {
        // Only voices 0 and 1 have a light; the bound also keeps the index inside `hands`. A note
        // ending exactly on the tick no longer counts.
        if (e.start <= tick && tick < e.end && e.voice < 2) hands[e.voice] = true;
    }
    olvan::paint_led(p, {in.min.x + 5, in.max.y - 10}, 2.7f, accent_colour(view), hands[0]);
    olvan::paint_led(p, {in.max.x - 5, in.max.y - 10}, 2.7f, mint, hands[1]);
    bool down = damper_down(score, tick);
    olvan::paint_fitted_label(p, {{in.min.x + 13, in.max.y - 19}, {in.max.x - 13, in.max.y - 1}},
                              olvan::catalog_text(view.catalog, "damper"), {11, ui::FontFamily::proportional()},
                              down ? amber : ui::rgb(0xB8AD9D));
    if (down) paint_line(p, {in.min.x + 13, in.max.y - 1}, {in.max.x - 13, in.max.y - 1}, 1.5f, amber);
}

void paint_guitar(ui::Painter& p, ui::Rect in, const PlayerView& view, const player::PreparedScore& score,
                  std::uint64_t tick) {
    float xs = in.min.x + 0.48f * in.width();
    olvan::paint_fitted_label(p, {{in.min.x + 1, in.min.y + 2}, {xs - 1, in.max.y - 2}}, chord_at(score, tick),
                              {20, ui::FontFamily::monospace()}, amber);
    std::optional<player::GripEntry> grip = player::score_entry_at_beat(score, view.position_beats);
    // Without a grip at this position the chord name stands alone.
    if (!grip) return;
    GripWindow w = grip_window(*grip);
    float gl = xs + 4, gr = in.max.x - 4, gt = in.min.y + 11, gb = in.max.y - 4;
    // `grip_window` returns at least 4 spaces, so the division is sound.
    float pitch = (gb - gt) / static_cast<float>(w.spaces);
    for (int i = 0; i <= w.spaces; ++i) {
        float y = gt + static_cast<float>(i) * pitch;
        // The top line is drawn thick only when the window starts at fret 1, where it stands for
        // the nut.
        paint_line(p, {gl, y}, {gr, y}, i == 0 && w.base == 1 ? 2.0f : 0.75f, diagram);
    }
    float dot = std::clamp(0.073f * (gr - gl), 2.0f, 3.4f);
    for (int j = 0; j < 6; ++j) {
        float x = gl + static_cast<float>(j) * (gr - gl) / 5;
        paint_line(p, {x, gt}, {x, gb}, 0.8f, diagram);
        const std::optional<std::uint8_t>& fret = grip->frets[j];
        if (fret && *fret > 0) {
            // The dot sits in the middle of its fret space: with base 7, fret 7 lies half a pitch
            // below the top line and fret 9 two and a half. Open and unplayed strings are marked
            // above the grid, in the 11 points kept free there.
            p.circle({x, gt + (static_cast<float>(*fret - w.base) + 0.5f) * pitch}, dot, amber, {});
        } else if (fret) {
            p.circle({x, gt - 5}, 2.2f, {}, {1.0f, cream});
        } else {
            paint_line(p, {x - 2, gt - 3}, {x + 2, gt - 7}, 1.0f, diagram);
            paint_line(p, {x - 2, gt - 7}, {x + 2, gt - 3}, 1.0f, diagram);
        }
    }
    if (w.base >= 2) {
        ui::Vec2 c{gl - 8, gt + pitch / 2};
        olvan::paint_fitted_label(p, {{c.x - 6, c.y - 6.5f}, {c.x + 6, c.y + 6.5f}}, fmt::format("{}", w.base),
                                  {9, ui::FontFamily::monospace()}, cream);
    }
}

}  // namespace

// The order of tests matters: the current step escapes the dark colour even when it has no hit,
// and turns white only while playing. When stopped it takes the ordinary colour, amber on the
// beats (0, 4, 8, 12) and the accent elsewhere.
ui::Color32 ring_step_colour(int j, const RingBar& bar, bool playing, ui::Color32 accent) {
    bool current = j == bar.step;
    if (bar.levels[static_cast<std::size_t>(j)] == 0 && !current) return ui::rgb(0x6A5451);
    if (current && playing) return ui::rgb(0xFFFFFF);
    return j % 4 == 0 ? amber : accent;
}

ui::Color32 ladder_segment_colour(int j, float meter, ui::Color32 accent) {
    ui::Color32 base = j < 6 ? amber : accent;
    // The square root gives quiet levels more segments: 0.04 yields 9 x 0.2 = 1.8, lighting
    // segments 0 and 1. Negative levels are raised to 0 first, since their root would be NaN.
    bool lit = 9.0f * std::sqrt(std::max(meter, 0.0f)) > static_cast<float>(j);
    return lit ? base : olvan::scale_color(base, 0.19f);
}

RingBar ring_bar(const player::PreparedScore& score, double position) {
    RingBar bar;
    std::uint64_t c = score.ticks_per_beat;
    if (c == 0) return bar;
    bar.tick = loop_tick(score, position);
    // The bar is four beats long, and integer division rounds the tick down to its start. At 480
    // ticks per beat, tick 2544 gives 1920, and a ninth of a beat is 53.
    std::uint64_t first = bar.tick / (4 * c) * (4 * c), ninth = c / 9;
    bar.step = static_cast<int>(std::min<std::uint64_t>((bar.tick - first) * 4 / c, 15));
    // Hits up to a ninth of a beat early belong to the bar they lead into.
    auto it = std::lower_bound(score.events.begin(), score.events.end(), first,
                               [&](const player::NoteEvent& e, std::uint64_t l) { return e.start + ninth < l; });
    for (; it != score.events.end() && it->start + ninth < first + 4 * c; ++it) {
        // An early hit lies before the bar start, where the unsigned difference would wrap, so it
        // counts as offset 0.
        std::uint64_t offset = it->start > first ? it->start - first : 0;
        // Rounds to the nearest sixteenth: offset 490 gives (1960 + 240) / 480 = 4. A late hit
        // such as offset 1860 would round to 16, past the array, and is held at 15.
        auto step = static_cast<std::size_t>(std::min<std::uint64_t>(15, (offset * 4 + c / 2) / c));
        bar.levels[step] = std::max(bar.levels[step], it->velocity);
    }
    return bar;
}

// The latest pedal or all-sound-off entry at or before the tick decides, so the walk goes backward
// and stops at the first one it meets. Entries exactly on the tick count, and with none found the
// damper is up.
bool damper_down(const player::PreparedScore& score, std::uint64_t tick) {
    auto end = std::upper_bound(score.timeline.begin(), score.timeline.end(), tick,
                                [](std::uint64_t t, const player::TimelineEntry& e) { return t < e.tick; });
    for (auto it = end; it != score.timeline.begin();) {
        switch ((--it)->kind) {
            case player::TimelineKind::pedal_down:
                return true;
            case player::TimelineKind::pedal_up:
            case player::TimelineKind::all_sound_off:
                return false;
            default:
                break;  // note starts and ends say nothing about the damper
        }
    }
    return false;
}

// Chooses which frets the diagram shows. Up to fret 4 it starts at 1; from fret 5 on it starts at
// the lowest fretted note, so open strings do not pull it down. Frets 0, 7, 9, 9 give base 7 and 9
// - 7 + 1 = 3 spaces, widened to the minimum of 4.
GripWindow grip_window(const player::GripEntry& grip) {
    std::optional<int> lowest;
    int highest = 0;
    bool played = false;
    for (const std::optional<std::uint8_t>& fret : grip.frets) {
        if (!fret) continue;
        played = true;
        highest = std::max<int>(highest, *fret);
        if (*fret > 0) lowest = std::min(lowest.value_or(*fret), int{*fret});
    }
    if (!played) highest = 1;
    int base = highest >= 5 && lowest ? *lowest : 1;
    return {base, std::max(4, highest - base + 1)};
}

void show_indicators(ui::Region& region, ui::Rect rect, const PlayerView& view) {
    // A negative shrink widens the clip by 3 points beyond the window.
    ui::Painter p = region.painter().with_clip(rect.shrink(-3.0f));
    if (view.role == player::PartRole::Bass) {
        olvan::paint_vu_meter(p, rect, view.meter, !view.device_error);
        return;
    }
    olvan::paint_recessed_well(p, rect, ui::rgb(0x17181A));
    const olvan::StripStop sheen[] = {
        {0.0f, {0x1C, 0x1C, 0x1C, 0x1C}}, {0.31f, {0, 0, 0, 0}}, {0.98f, {0, 0, 0, 0x56}}};
    olvan::paint_gradient_strip(p, rect.shrink(1.0f), false, sheen);
    if (!view.score) return;
    const player::PreparedScore& score = *view.score;
    // Needed by the keys and guitar pictures too, which take their tick from it.
    RingBar bar = ring_bar(score, view.position_beats);
    ui::Rect inset = rect.shrink(4.0f);
    switch (view.role) {
        case player::PartRole::Keys:
            paint_piano(p, inset, view, score, bar.tick);
            break;
        case player::PartRole::Guitar:
            paint_guitar(p, inset, view, score, bar.tick);
            break;
        default:
            paint_ring(p, inset, bar, view.playing, accent_colour(view));
            paint_ladders(p, inset, view.meter, accent_colour(view));
            break;
    }
}

}  // namespace tarvel::player_kit
