/*
 * Draws four small screens beside the drum kit, each showing the current bar of one group of drum
 * sounds as a row of velocity bars. Each frame finds room for the screens, turns the playhead into
 * beats, picks the loudest hit per group and step, and paints the steps. A pointed step that holds
 * a hit also becomes the audition request. The group number indexes the screens, bars, labels and
 * durations alike, so their orders must agree. A PulseBar points into the score's events and must
 * not outlive them.
 */
#include "player-kit/stage/pulse/pulse_screens.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/strokes.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 title_colour = ui::rgb(0xFFEDD7);
constexpr ui::Color32 cymbal_tint = ui::rgb(0xFFC267);
constexpr ui::Color32 white = ui::rgb(0xFFFFFF);

// Audition lengths: drums ring short, metal long.
constexpr std::uint16_t screen_duration_ms[4] = {320, 320, 910, 910};

struct StepBand {
    float left, step, top, bottom;
    ui::Rect column(int k) const { return {{left + k * step, top}, {left + (k + 1) * step, bottom}}; }
};

// The 20 points at the top match the label strip in draw_pulse_stage. A screen 151 wide gives
// steps of (151 - 14) / 16 = 8.5625.
StepBand band_of(ui::Rect screen) {
    return {screen.min.x + 7.0f, (screen.width() - 14.0f) / pulse_steps, screen.min.y + 20.0f, screen.max.y - 6.0f};
}

// Both edges count as inside, so a pointer on the border of two columns can match both; the later
// step with a hit then sets the request.
bool inside(ui::Rect r, ui::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

void draw_step(ui::Painter& p, const StepBand& band, int k, const player::NoteEvent* hit, bool lit, ui::Color32 tint) {
    ui::Rect column = band.column(k);
    float x = (column.min.x + column.max.x) * 0.5f, h = band.bottom - band.top;
    if (lit) p.rect(column, 0.0f, olvan::scale_color(tint, 0.2f), {});
    float tick = k % 4 == 0 ? 4.0f : 1.5f;
    paint_line(p, {x, band.bottom}, {x, band.bottom - tick}, 0.45f * band.step,
               lit ? white : olvan::scale_color(tint, 0.36f));
    if (!hit) return;
    float v = hit->velocity / 127.0f;
    float inset = 0.21f * band.step;
    ui::Rect bar{{column.min.x + inset, band.bottom - v * h}, {column.max.x - inset, band.bottom}};
    // The tint runs from 0.46 to 1.0 of its strength with velocity, so a soft hit stays visible.
    p.rect(bar, 0.0f, lit ? white : olvan::scale_color(tint, v * 0.54f + 0.46f), {});
    paint_line(p, bar.min, {bar.max.x, bar.min.y}, 1.4f, tint);
}

}  // namespace

std::optional<PulseLayout> pulse_layout(ui::Rect stage, float kit_width) {
    PulseLayout out;
    out.margin = (stage.width() - kit_width) / 2.0f;
    out.width = std::min(out.margin - 26.0f, 220.0f);
    // Needs a margin of at least 100 beside the kit. Written as a negation so that a NaN width is
    // turned away too.
    if (!(out.width >= 74.0f)) return std::nullopt;
    out.height = 0.382f * std::min(stage.height(), 208.0f);
    ui::Vec2 c = stage.center();
    float left = stage.min.x + 0.51f * out.margin, right = stage.max.x - 0.51f * out.margin;
    // The centres lie 1.12 heights apart, which leaves a gap of 0.12 heights between the upper and
    // lower screen.
    float up = c.y - 0.56f * out.height, down = c.y + 0.56f * out.height;
    auto screen = [&](float x, float y) {
        return ui::Rect{{x - out.width / 2, y - out.height / 2}, {x + out.width / 2, y + out.height / 2}};
    };
    out.screens = {screen(left, up), screen(left, down), screen(right, up), screen(right, down)};
    return out;
}

// Pitches in no group, such as 45, give nothing and pulse_bar skips them. Several pitches share a
// group, so different notes can compete for one step.
std::optional<StageGroup> pulse_group(std::uint8_t pitch) {
    if (pitch >= 37 && pitch <= 40) return StageGroup::snare;
    if (pitch == 35 || pitch == 36) return StageGroup::kick;
    if (pitch == 42 || pitch == 44 || pitch == 46) return StageGroup::hats;
    if (pitch == 49 || pitch == 55 || pitch == 57 || pitch == 59 || (pitch >= 51 && pitch <= 53))
        return StageGroup::cymbals;
    return std::nullopt;
}

PulseBar pulse_bar(const player::PreparedScore& score, double beats) {
    PulseBar bar{};
    std::uint64_t tpb = score.ticks_per_beat;
    // Rounds down to a multiple of four beats: 5.3 gives 4, so at 480 ticks per beat the bar runs
    // from 1920 to 3840. Negative beats show the first bar.
    auto bar_beat = static_cast<std::uint64_t>(std::floor(std::max(beats, 0.0))) / 4 * 4;
    std::uint64_t first = bar_beat * tpb, next = tpb * (bar_beat + 4);
    // The binary search and the early end of the loop both rely on events sorted by start.
    auto it = std::lower_bound(score.events.begin(), score.events.end(), first,
                               [](const player::NoteEvent& e, std::uint64_t tick) { return e.start < tick; });
    for (; it != score.events.end() && it->start + tpb / 9 < next; ++it) {
        std::optional<StageGroup> group = pulse_group(it->note);
        if (!group || tpb == 0) continue;
        // Rounds to the nearest quarter beat: 432 ticks into the bar gives (1728 + 240) / 480,
        // step 4. A start of 1866 would round to 16, past the row, hence the cap.
        auto step = std::min<std::uint64_t>(((it->start - first) * 4 + tpb / 2) / tpb, pulse_steps - 1);
        const player::NoteEvent*& kept = bar[static_cast<std::size_t>(*group)][step];
        // Strictly louder, so the earlier of two equal hits stays.
        if (!kept || it->velocity > kept->velocity) kept = &*it;
    }
    return bar;
}

int pulse_current_step(double beats) {
    double in_bar = std::fmod(beats, 4.0);
    // fmod keeps the sign of its input, so -0.1 becomes 3.9 and lands on step 15.
    if (in_bar < 0.0) in_bar += 4.0;
    // Must come before the cast below, since converting NaN to int is undefined; an infinite input
    // also ends here.
    if (std::isnan(in_bar)) return 0;
    return std::clamp(static_cast<int>(std::floor(in_bar * 4.0)), 0, pulse_steps - 1);
}

void draw_pulse_stage(ui::Painter& p, ui::Rect stage, const StageRecord& record, StageInput& input, float kit_width) {
    std::optional<PulseLayout> layout = pulse_layout(stage, kit_width);
    if (!layout) return;
    PulseBar bar{};
    // Matches no step, so a stopped player lights only the step under the pointer.
    int current = -1;
    if (record.score) {
        double beats = playhead_beats(*record.score, record.position, record.playhead_rule);
        bar = pulse_bar(*record.score, beats);
        if (record.playing) current = pulse_current_step(beats);
    }
    for (std::size_t g = 0; g < 4; ++g) {
        ui::Rect screen = layout->screens[g];
        ui::Color32 tint = g < 2 ? record.accent : cymbal_tint;
        olvan::paint_display_screen(p, screen, tint);
        olvan::paint_fitted_label(p, {screen.min, {screen.max.x, screen.min.y + 20.0f}}, record.group_texts[g],
                                  {11.5f, ui::FontFamily::proportional()}, title_colour);
        StepBand band = band_of(screen);
        for (int k = 0; k < pulse_steps; ++k) {
            bool pointed = input.inside && inside(band.column(k), input.pointer);
            draw_step(p, band, k, bar[g][k], pointed || k == current, tint);
            if (pointed && bar[g][k]) {
                const player::NoteEvent& e = *bar[g][k];
                input.hit = true;
                // The note sounds at its scored velocity, capped before the cast because a larger
                // value would not fit in int8_t.
                input.request = {screen_duration_ms[g], e.note, e.voice,
                                 static_cast<std::int8_t>(std::min<int>(e.velocity, 127)), 0};
            }
        }
    }
}

}  // namespace tarvel::player_kit
