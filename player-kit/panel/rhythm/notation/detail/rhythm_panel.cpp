/*
 * Paints one page of the lead sheet from back to front: paper, chords, beat ticks, selection and
 * playhead, then the notes of the part on top. Drum, bass and guitar hits are drawn group by group
 * from the shared staff lines. Piano needs a pass over the whole page first, because its pitch
 * range sets the vertical spacing and neighbouring groups may share a beam. A bass page can
 * instead be handed to the tablature.
 */
#include "player-kit/panel/rhythm/notation/rhythm_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/rhythm/notation/detail/lead_sheet_colours.hpp"

namespace tarvel::player_kit {
namespace {

using namespace lead_sheet;

void paint_paper(const RhythmPage& page, ui::Painter& p) {
    p.rect(page.rect, 1.0f, paper, {});
    // Laid over the bare paper before anything is written on it, so the shading does not dull the
    // ink.
    const olvan::StripStop sheen[] = {
        {0.0f, {0, 0, 0, 0x36}}, {0.12f, {0, 0, 0, 0}}, {0.6f, {0x25, 0x25, 0x25, 0x25}}, {1.0f, {0, 0, 0, 0x16}}};
    olvan::paint_gradient_strip(p, page.rect, false, sheen);
}

void paint_chords(const RhythmPage& page, ui::Painter& p, float band_bottom) {
    const ui::Rect& r = page.rect;
    float size = r.height() < 52.0f ? 16.0f : 19.0f;
    for (const player::Segment& s : page.score->segments) {
        // Segments are half open, so one that ends where the page starts is skipped, while one
        // that merely overlaps the page is drawn.
        if (s.end <= page.page_start || s.start >= page.page_end) continue;
        float x0 = tick_to_x(page, s.start), x1 = tick_to_x(page, s.end);
        bool current = s.start <= page.playhead && page.playhead < s.end;
        // The tint goes down before the rule and the symbol, which would otherwise be covered by
        // it.
        if (current) {
            p.rect({{x0, r.min.y}, {x1, r.max.y}}, 0.0f, current_chord, {});
            paint_line(p, {x0, r.min.y + 1}, {x1, r.min.y + 1}, 2.0f, red);
        }
        paint_line(p, {x0, r.min.y + 3}, {x0, r.max.y - 3}, 1.0f, rule);
        ui::FontChoice font{size, ui::FontFamily::proportional()};
        // The margin is 8 percent of the segment up to 11: a segment 100 wide gets 8, one 200 wide
        // gets 11.
        float m = std::min(0.08f * (x1 - x0), 11.0f);
        float width = p.measure_text(font, s.symbol).x;
        // The box ends at the measured text or at the segment's right margin, whichever comes
        // first, so a long symbol has to fit inside its own segment.
        olvan::paint_fitted_label(p,
                                  {{x0 + m, r.min.y + 1}, {std::min(x1 - m, x0 + m + width + 0.3f), band_bottom - 1}},
                                  s.symbol, font, current ? red : ink);
    }
}

void paint_beat_ticks(const RhythmPage& page, ui::Painter& p) {
    std::uint64_t tpb = page.score->ticks_per_beat;
    // Includes the tick at page_end, which closes the last beat. A beat of zero ticks would never
    // advance; show_rhythm_panel returns before that can happen.
    for (std::uint64_t t = page.page_start; t <= page.page_end; t += tpb) {
        float x = tick_to_x(page, t);
        paint_line(p, {x, page.rect.max.y - 4}, {x, page.rect.max.y}, 1.0f, rule);
    }
}

void paint_selection(const RhythmPage& page, ui::Painter& p) {
    if (!page.selection) return;
    std::uint64_t tpb = page.score->ticks_per_beat;
    // The selection counts beats and its end is exclusive: first 2 and end 4 at 480 ticks per beat
    // cover ticks 960 to 1920.
    float a = tick_to_x(page, page.selection->first * tpb), b = tick_to_x(page, page.selection->end * tpb);
    // Nothing is drawn for an empty or reversed range.
    if (!(a < b)) return;
    const ui::Rect& r = page.rect;
    p.rect({{a, r.min.y}, {b, r.max.y}}, 0.0f, selection, {});
    // The tabs' centres are moved 4 inward, so each 8 wide handle starts flush with its edge and
    // lies toward the inside of the selection.
    for (auto [x, tab] : {std::pair{a, a + 4}, std::pair{b, b - 4}}) {
        paint_line(p, {x, r.min.y}, {x, r.max.y}, 2.0f, red);
        p.rect({{tab - 4, r.min.y}, {tab + 4, r.min.y + 4}}, 0.0f, red, {});
    }
}

void paint_playhead(const RhythmPage& page, ui::Painter& p, float band_bottom) {
    if (!page.playing) return;
    float x = tick_to_x(page, page.playhead);
    // Starts below the chord band so that the line does not cross the symbols.
    paint_line(p, {x, band_bottom}, {x, page.rect.max.y - 2}, 1.6f, red);
    std::array<ui::Vec2, 3> head{ui::Vec2{x - 4, band_bottom}, ui::Vec2{x + 4, band_bottom},
                                 ui::Vec2{x, band_bottom + 4}};
    p.add_path(head, true, red, {});
}

void paint_accent(ui::Painter& p, const HitGroup& g, const StaffLines& s) {
    // The wedge takes the top 4.3 points of the staff, so it is left out when the notation is too
    // low to spare them.
    if (g.loudest->velocity < 104 || !(s.height > 27.0f)) return;
    float b = s.band_bottom;
    paint_polyline(p, {{g.x - 3, b + 0.5f}, {g.x + 3, b + 2.4f}, {g.x - 3, b + 4.3f}}, 1.3f, g.colour);
}

// Each staff line gets at most one mark however many of its drums are in the group; a kick with a
// hi-hat becomes an ellipse and a cross at the same x.
void paint_drum_group(ui::Painter& p, const HitGroup& g, const StaffLines& s) {
    bool kick = false, snare = false, cymbal = false;
    for (const player::NoteEvent& e : g.events) {
        DrumLine line_of = drum_line(e.note);
        kick |= line_of == DrumLine::kick;
        snare |= line_of == DrumLine::snare;
        cymbal |= line_of == DrumLine::cymbal;
    }
    float q = s.scale;
    if (kick) paint_ellipse(p, {g.x, s.kick}, 4.1f * q, 2.75f * q, g.colour, g.hollow, 1.5f);
    // A group with only other drums, such as a tom struck alone, is shown on the snare line so
    // that it does not vanish.
    if (snare || (!kick && !cymbal)) paint_ellipse(p, {g.x, s.snare}, 4.1f * q, 2.75f * q, g.colour, g.hollow, 1.5f);
    if (cymbal) {
        float d = 3.2f * q, y = s.cymbal;
        paint_line(p, {g.x - d, y - d}, {g.x + d, y + d}, 1.3f, g.colour);
        paint_line(p, {g.x - d, y + d}, {g.x + d, y - d}, 1.3f, g.colour);
    }
    paint_accent(p, g, s);
}

float stem_height(const HitGroup& g, const StaffLines& s) {
    float v = std::min(1.0f, g.loudest->velocity / 127.0f);
    // Louder notes get longer stems: at scale 1, velocity 64 gives about 13 and 127 gives 18. The
    // first limit keeps the top of the stem below the chord band.
    return std::min(s.kick - s.band_bottom - 1.0f, (8.0f + 10.0f * v) * s.scale);
}

void paint_bass_group(const RhythmPage& page, ui::Painter& p, const HitGroup& g, const StaffLines& s) {
    std::uint64_t tpb = page.score->ticks_per_beat;
    // The stem stands 3.45 q right of the centre, inside the head's 4.1 q half width, so the two
    // join without a gap.
    float q = s.scale, h = stem_height(g, s), sx = g.x + 3.45f * q, top = s.kick - h;
    paint_line(p, {sx, top}, {sx, s.kick - 0.6f}, 1.3f, g.colour);
    paint_ellipse(p, {g.x, s.kick}, 4.1f * q, 2.75f * q, g.colour, g.hollow, 1.5f);
    // The flag marks a note shorter than half a beat, under 240 ticks at 480, and is dropped where
    // the page has no room to its right.
    if (page.rect.max.x > sx + 5 && g.loudest->end - g.loudest->start < tpb / 2) {
        paint_polyline(p, {{sx, top}, {sx + 3 * q, top + 2.7f * q}, {sx + 4 * q, top + 5.5f * q}}, 1.65f, g.colour);
    }
    paint_accent(p, g, s);
}

void paint_guitar_group(ui::Painter& p, const HitGroup& g, const StaffLines& s) {
    float q = s.scale, h = stem_height(g, s);
    paint_line(p, {g.x, s.kick - h}, {g.x, s.kick - 1}, 1.3f, g.colour);
    // Events stand in start order, so a falling voice number from first to last makes the arrow
    // point up. A single note, or equal voices at both ends, points down.
    bool upward = g.events.size() >= 2 && g.events.front().voice > g.events.back().voice;
    ui::Vec2 tip = upward ? ui::Vec2{g.x, s.kick - h} : ui::Vec2{g.x, s.kick - 1};
    // The barbs trail behind the tip: below it for an upward arrow, above it for a downward one.
    float back = upward ? 4 * q : -4 * q;
    paint_line(p, {g.x - 4 * q, tip.y + back}, tip, 1.8f, g.colour);
    paint_line(p, {g.x + 4 * q, tip.y + back}, tip, 1.8f, g.colour);
    paint_accent(p, g, s);
}

// The piano staff: where pitches stand for the page's range.
struct PianoStaff {
    float left, band_bottom, right, floor;
    std::uint64_t tpb;
    float z, step;
    std::uint8_t lowest;
    // The lowest pitch of the page stands 5.75 z above the floor and each semitone rises by
    // `step`. Pitches below `lowest` would fall under that base line.
    float y(std::uint8_t pitch) const { return floor - 5.75f * z - static_cast<float>(pitch - lowest) * step; }
};

void paint_piano_note(ui::Painter& p, const PianoStaff& st, const PianoGroup& g, float sx, float stem_top, bool flag) {
    float w = 2.8f * st.z;
    float yt = st.y(g.highest);
    // A chord is reduced to its outer notes. The lower head is pushed at least 1.85 w beneath the
    // upper one, but the floor limits how far it can go.
    float yb = g.lowest == g.highest ? yt : std::min(st.floor - w - 1.0f, std::max(st.y(g.lowest), yt + 1.85f * w));
    paint_line(p, {sx, stem_top}, {sx, yb - 0.5f}, 1.3f, g.colour);
    bool hollow = g.longest >= 3 * st.tpb / 2;
    paint_ellipse(p, {g.x, yt}, 4.25f * st.z, w, g.colour, hollow, 1.55f);
    // Skips the lower head when the floor has squeezed the two together. With z 1 and step 1.375,
    // a semitone at the bottom of the range leaves 3.3, less than the 4.06 needed, while two
    // semitones leave 4.7 and both heads appear.
    if (yb - yt >= 1.45f * w) paint_ellipse(p, {g.x, yb}, 4.25f * st.z, w, g.colour, hollow, 1.55f);
    if (!hollow && flag && st.right > sx + 5 * st.z) {
        paint_polyline(p,
                       {{sx, stem_top}, {sx + 3 * st.z, stem_top + 2.7f * st.z}, {sx + 4 * st.z, stem_top + 6 * st.z}},
                       1.65f, g.colour);
    }
    // The wedge sits above the stem, so it needs 5 points between the stem top and the chord band.
    if (g.accent && stem_top >= st.band_bottom + 5) {
        paint_polyline(p, {{g.x - 3, stem_top - 4.5f}, {g.x + 3, stem_top - 2.5f}, {g.x - 3, stem_top - 0.5f}}, 1.3f,
                       g.colour);
    }
}

void paint_piano(const RhythmPage& page, ui::Painter& p, const std::vector<HitGroup>& hits, const StaffLines& s) {
    if (hits.empty()) return;
    std::vector<PianoGroup> groups;
    for (const HitGroup& h : hits) {
        // The lowest starts at 127 and the highest at 0 so that the first event replaces both. The
        // group's start is that of its earliest event, which the beaming compares with the beat.
        PianoGroup g{h.events.front().start, 0, h.x, h.colour, 127, 0, false};
        for (const player::NoteEvent& e : h.events) {
            g.longest = std::max(g.longest, e.end - e.start);
            g.lowest = std::min(g.lowest, e.note);
            g.highest = std::max(g.highest, e.note);
            g.accent |= e.velocity >= 104;
        }
        groups.push_back(g);
    }
    std::uint8_t lo = 127, hi = 0;
    for (const PianoGroup& g : groups) {
        lo = std::min(lo, g.lowest);
        hi = std::max(hi, g.highest);
    }
    float z = std::clamp(s.height / 33.0f, 0.63f, 1.0f);
    // Height left for spreading pitches after heads and stems. A height of 33 gives z 1 and room
    // 11; a range of 8 semitones or fewer then has a step of 1.375, so a narrow range is not
    // stretched over the staff.
    float room = std::min(22.0f, std::max(0.0f, s.height - 22.0f * z));
    PianoStaff st{page.rect.min.x,
                  s.band_bottom,
                  page.rect.max.x,
                  notation_floor(page),
                  page.score->ticks_per_beat,
                  z,
                  room / static_cast<float>(std::max(8, hi - lo)),
                  lo};
    auto own_top = [&](const PianoGroup& g) { return st.y(g.highest) - 12.5f * z; };
    for (const PianoStroke& stroke : piano_strokes(groups, st.tpb)) {
        const PianoGroup& a = groups[stroke.first];
        float sa = a.x + 3.45f * z;
        if (!stroke.beamed) {
            paint_piano_note(p, st, a, sa, own_top(a), stroke.flag);
            continue;
        }
        // A beamed stroke is only made when a following group exists, so this index is in range.
        const PianoGroup& b = groups[stroke.first + 1];
        float sb = b.x + 3.45f * z, t1 = own_top(a), t2 = own_top(b);
        // The beam slants by at most 3, and its higher end sits at the higher of the two stem
        // tops. Tops at 20 and 30 give a beam from 20 to 23, so the second stem grows to meet it.
        float top = std::min(t1, t2), d = std::clamp(t2 - t1, -3.0f, 3.0f);
        ui::Vec2 from{sa, top + std::max(-d, 0.0f)}, to{sb, top + std::max(d, 0.0f)};
        // The beam takes the more opaque of the two colours.
        paint_line(p, from, to, 2.85f * z, b.colour.a > a.colour.a ? b.colour : a.colour);
        // The heads are drawn after the beam with stems ending on it, and without flags because
        // the beam replaces them.
        paint_piano_note(p, st, a, sa, from.y, false);
        paint_piano_note(p, st, b, sb, to.y, false);
    }
}

// Ticks are unsigned, so the smaller must be taken from the larger or the result would wrap.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Walks the groups once and joins two neighbours when they fall on a beat and on its half;
// everything else becomes a single stroke. Groups must be in start order, and each ends up in
// exactly one stroke.
std::vector<PianoStroke> piano_strokes(const std::vector<PianoGroup>& groups, std::uint64_t t) {
    std::vector<PianoStroke> strokes;
    if (t == 0) return strokes;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const PianoGroup& a = groups[i];
        // At 480 ticks per beat, a start of 470 gives 710 - 230 = 480, so a slightly early note
        // still belongs to the beat it anticipates.
        std::uint64_t beat = a.start + t / 2 - (a.start + t / 2) % t;  // the beat nearest the start
        bool pair = i + 1 < groups.size() && distance(a.start, beat) <= t / 12;
        if (pair) {
            const PianoGroup& b = groups[i + 1];
            // Both must be shorter than a beat and far enough apart to draw a beam, with no third
            // group before the next beat. With t 480 the tolerance is 40: starts at 470 and 730
            // pair if the next group starts at 920 or later.
            pair = distance(b.start, beat + t / 2) <= t / 12 && a.longest < t && b.longest < t && b.x - a.x > 12.0f &&
                   (i + 2 == groups.size() || groups[i + 2].start >= beat + t - t / 12);
        }
        if (pair) {
            strokes.push_back({i, true, false});
            // The second group is already part of this stroke and must not begin another.
            ++i;
        } else {
            strokes.push_back({i, false, a.longest < t / 2});
        }
    }
    return strokes;
}

void show_rhythm_panel(const RhythmPage& page, ui::Painter& p) {
    // The painters below read the score and divide the page into beats without checking again, so
    // this guard has to come first.
    if (!page.score || page.score->ticks_per_beat == 0) return;
    StaffLines staff = staff_lines(page);
    paint_paper(page, p);
    paint_chords(page, p, staff.band_bottom);
    paint_beat_ticks(page, p);
    paint_selection(page, p);
    paint_playhead(page, p, staff.band_bottom);
    auto part = static_cast<player::PartRole>(page.score->part);
    // Tablature needs more height than noteheads. When it is refused, the bass falls through to
    // the stemmed notes below.
    if (part == player::PartRole::Bass && staff.height >= 31.0f && try_bass_tablature(page, p)) return;
    std::vector<HitGroup> groups = group_hits(page, staff);
    switch (part) {
        case player::PartRole::Keys:
            paint_piano(page, p, groups, staff);
            break;
        case player::PartRole::Bass:
            for (const HitGroup& g : groups) paint_bass_group(page, p, g, staff);
            break;
        case player::PartRole::Guitar:
            for (const HitGroup& g : groups) paint_guitar_group(p, g, staff);
            break;
        default:
            for (const HitGroup& g : groups) paint_drum_group(p, g, staff);
            break;
    }
}

}  // namespace tarvel::player_kit
