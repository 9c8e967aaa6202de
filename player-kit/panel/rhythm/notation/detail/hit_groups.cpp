/*
 * Turns a page of the score into what the notation painters need. The staff lines come first,
 * because their scale sets how close two hits must stand to share a group. Grouping then walks the
 * page's events once in start order, so the events must be sorted by start.
 */
#include "player-kit/panel/rhythm/notation/detail/hit_groups.hpp"

#include <algorithm>

#include "olvan-kit/theme/colors.hpp"
#include "player-kit/panel/rhythm/notation/detail/lead_sheet_colours.hpp"

namespace tarvel::player_kit {

StaffLines staff_lines(const RhythmPage& page) {
    StaffLines s;
    s.band_bottom = chord_band_bottom(page);
    float floor = notation_floor(page);
    s.height = floor - s.band_bottom;
    s.scale = std::clamp(s.height / 29.0f, 0.68f, 1.0f);
    // A short staff keeps the kick line just above the floor; a taller one places it from the
    // middle. With the band ending at 20 and the floor at 49, the scale is 1 and the kick, snare
    // and cymbal stand at 43, 36.45 and 29.5.
    s.kick = std::min(floor - 5.85f * s.scale, (floor + s.band_bottom) / 2.0f + 8.5f * s.scale);
    s.snare = s.kick - 6.55f * s.scale;
    s.cymbal = s.kick - 13.5f * s.scale;
    return s;
}

float beat_width(const RhythmPage& page) {
    return std::clamp(tick_to_x(page, page.page_start + page.score->ticks_per_beat) - tick_to_x(page, page.page_start),
                      18.0f, 66.0f);
}

DrumLine drum_line(std::uint8_t pitch) {
    switch (pitch) {
        case 42:
        case 44:
        case 46:
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 57:
        case 59:
            return DrumLine::cymbal;
        case 37:
        case 38:
        case 39:
        case 40:
            return DrumLine::snare;
        case 35:
        case 36:
            return DrumLine::kick;
        default:
            return DrumLine::other;
    }
}

std::vector<HitGroup> group_hits(const RhythmPage& page, const StaffLines& staff) {
    const player::PreparedScore& score = *page.score;
    std::uint64_t tpb = score.ticks_per_beat;
    // The page is half open: a hit starting exactly at page_end belongs to the next page, and a
    // note held over from before page_start is left out.
    auto first = std::lower_bound(score.events.begin(), score.events.end(), page.page_start,
                                  [](const player::NoteEvent& e, std::uint64_t t) { return e.start < t; });
    auto last = std::lower_bound(first, score.events.end(), page.page_end,
                                 [](const player::NoteEvent& e, std::uint64_t t) { return e.start < t; });
    float w = beat_width(page);
    float reach = std::max(10.5f * staff.scale, 0.13f * w);
    auto x_of = [&](const player::NoteEvent& e) {
        // Hits near the right edge are held 7.5 inside it, so their marks do not run off the page.
        return std::min(tick_to_x(page, e.start) + 0.19f * w, page.rect.max.x - 7.5f);
    };

    std::vector<HitGroup> groups;
    for (auto it = first; it != last;) {
        float g = x_of(*it);
        // Distance is measured from the group's first hit, not from the previous one, so a fast
        // run cannot chain into one group. With reach 10.5, hits at 10, 18 and 26 give one group
        // of two and one of one.
        auto end = it + 1;
        while (end != last && x_of(*end) - g < reach) ++end;
        // The span and `loudest` borrow the score's events, so groups must not outlive the score.
        HitGroup group{{&*it, static_cast<std::size_t>(end - it)}, g};
        bool sounding = false;
        for (const player::NoteEvent& e : group.events) {
            if (!group.loudest || e.velocity >= group.loudest->velocity) group.loudest = &e;
            group.hollow |= e.end - e.start >= tpb + tpb / 2;
            sounding |= page.playhead >= e.start && page.playhead < e.end;
        }
        // Velocity 64 gives a strength of about 0.69 and 127 almost full ink; the floor of 0.38
        // keeps soft hits readable.
        group.colour =
            page.playing && sounding
                ? lead_sheet::red
                : olvan::scale_color(lead_sheet::ink, std::min(1.0f, group.loudest->velocity / 205.0f + 0.38f));
        groups.push_back(group);
        it = end;
    }
    return groups;
}

}  // namespace tarvel::player_kit
