/*
 * Adds notes to an existing bass line in two independent passes. The variation pass puts at most
 * one chord tone into each bar, picked by the seed; the embellishment pass puts up to two notes
 * into each bar at offsets set by the style. Both copy a reference note of the same chord, fit the
 * copy into the gap before the next event, shorten the note before it and insert it in order. The
 * event list must already be in the order sort_bass_events gives, because the searches here stop
 * at the first later event.
 */
#include "arranger-core/accompaniment/generate/engine/bass_variation.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "arranger-core/accompaniment/generate/catalog_composition/catalog_bass.hpp"
#include "arranger-core/accompaniment/phrase/song_cover.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/note/chord_symbol.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {
namespace {

// Sort key of an event. The defaulted comparison goes member by member, so start must stay
// declared before pitch.
struct EventOrder {
    std::uint64_t start;
    int pitch;
    auto operator<=>(const EventOrder&) const = default;
};

// An unpitched event counts as pitch 0, so it comes before the higher pitched notes at its tick.
EventOrder event_order(const BassEvent& event) {
    return {event.start_tick, is_pitched(event) ? int{event.pitch} : 0};
}

// Inserts where a stable sort would put an appended event: after every event of equal order.
void insert_in_order(std::vector<BassEvent>& events, BassEvent event) {
    // The key is taken before the event is moved from, and upper_bound needs the list to be sorted
    // by this same key.
    const auto key = event_order(event);
    const auto at = std::upper_bound(events.begin(), events.end(), key,
                                     [](const EventOrder& k, const BassEvent& e) { return k < event_order(e); });
    events.insert(at, std::move(event));
}

std::uint64_t bar_ticks(const sequencer::Song& song) {
    const auto bar = std::uint64_t{song.time_signature.numerator} * 4 * song.ticks_per_quarter /
                     song.time_signature.denominator;
    // A bar of zero ticks would keep the loops over the bars from ever advancing.
    if (bar == 0) base::invariant_failure("assertion failed: step != 0");
    return bar;
}

// An offset into the bar moved by the style's groove; kept straight without a feel or when the
// feel cannot map it.
std::uint64_t swung_offset(const sequencer::Song& song, const EngineSettings& settings,
                           std::uint64_t offset) {
    if (!settings.grooveFeel) return offset;
    const rhythm::Meter meter{song.time_signature.numerator, song.time_signature.denominator};
    const auto swung = rhythm::swing_tick(*settings.grooveFeel, offset, song.ticks_per_quarter, meter);
    return swung ? *swung : offset;
}

// The note a new one is modelled on: the last pitched, touchable note of the chord at or before
// `tick`.
const BassEvent* reference_event(const std::vector<BassEvent>& events, const sequencer::ChordEvent& chord,
                                 std::uint64_t tick) {
    const BassEvent* found = nullptr;
    for (const auto& event : events) {
        // Relies on the list being sorted by start; the last match before this point is the
        // closest one.
        if (event.start_tick > tick) break;
        if (!is_pitched(event) || event.role == BassNoteRole::GhostNote) continue;
        // A note of an earlier chord does not count, so a chord with no note of its own yet yields
        // null and the caller adds nothing.
        if (event.chord_id != chord.id) continue;
        found = &event;
    }
    return found;
}

// Added notes sit a little below the note they are modelled on.
std::uint8_t scaled_velocity(std::uint8_t velocity) {
    // Velocity 100 becomes 84; the lower bound keeps a very soft note from rounding down to 0.
    return std::clamp<std::uint8_t>(base::round_saturating<std::uint8_t>(velocity * 0.84f), 1, 127);
}

// The first event that starts after `tick`, or events.end().
std::vector<BassEvent>::iterator first_after(std::vector<BassEvent>& events, std::uint64_t tick) {
    return std::find_if(events.begin(), events.end(),
                        [&](const BassEvent& e) { return e.start_tick > tick; });
}

// Ends the last note that starts before `tick` at `tick`, so an inserted note does not overlap it.
void cut_before(std::vector<BassEvent>& events, std::uint64_t tick) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->start_tick >= tick) continue;
        // Only ever shortens: a note at 960 lasting 900 is cut to 480 for a tick of 1440, while
        // one that ends earlier keeps its length.
        it->duration_ticks = std::min(it->duration_ticks, tick - it->start_tick);
        return;
    }
}

// The caller must have checked that `tone` is below the number of intervals; nothing here does.
std::uint8_t tone_class(const harmony::Chord& chord, std::size_t tone) {
    return static_cast<std::uint8_t>((chord.root + chord.intervals[tone]) % 12);
}

// The chromatic neighbour of `target` nearest to `reference`, the lower one on a tie.
std::uint8_t chromatic_neighbour(int target, int reference) {
    // For target 41 and reference 36 the candidates are 40 and 42, at distances 4 and 6, so 40 is
    // taken. At either end of the MIDI range only the inner neighbour remains.
    const int below = target - 1;
    const int above = target + 1;
    if (below < 0) return static_cast<std::uint8_t>(above);
    if (above > 127) return static_cast<std::uint8_t>(below);
    return static_cast<std::uint8_t>(std::abs(above - reference) < std::abs(below - reference) ? above
                                                                                             : below);
}

// `tone` indexes the intervals of the parsed chord. An offset of 3 halves at 960 ticks per quarter
// is 1440 ticks, one and a half quarters into the bar.
struct VariationChoice {
    std::uint64_t offset_halves;  // offset in half quarters
    std::size_t tone;
    BassNoteRole role;
};

constexpr std::array<VariationChoice, 2> variation_choices = {{
    {3, 2, BassNoteRole::Fifth},
    {5, 1, BassNoteRole::Third},
}};

// Retunes an off-beat note near `tick` or, failing that, adds a new note there. The line stays as
// it is when the tick has no chord, the chord has no reference note or readable symbol, or no
// fitting pitch exists.
void vary_bar(const SongCover& cover, const VariationChoice& choice, std::size_t index,
              std::uint64_t tick, std::vector<BassEvent>& events) {
    const sequencer::Song& song = cover.song();
    const auto* chord = cover.chord(tick);
    if (chord == nullptr) return;
    const auto* reference = reference_event(events, *chord, tick);
    if (reference == nullptr) return;
    const auto parsed = harmony::parse_chord_symbol(chord->symbol);
    if (!parsed) return;
    const auto tones = parsed->intervals.size();
    // With the two choices above, both need a chord of at least three tones: the fifth through its
    // tone 2, the third through its index 2.
    if (tones <= choice.tone || tones <= index) return;
    const auto pitch = nearest_pitch_of_class(reference->pitch, tone_class(*parsed, choice.tone));
    if (!pitch) return;

    BassEvent added = *reference;
    added.pitch = *pitch;
    added.role = choice.role;

    // An off-beat note already near the tick takes the new pitch rather than being crowded.
    const std::uint64_t near = song.ticks_per_quarter / 16;
    // The first match within a sixteenth of a quarter wins, 60 ticks at 960 per quarter. Notes on
    // the beat and ghost notes are never taken over.
    for (auto& event : events) {
        const auto distance = event.start_tick > tick ? event.start_tick - tick : tick - event.start_tick;
        if (distance > near || event.start_tick % song.ticks_per_quarter == 0 ||
            event.role == BassNoteRole::GhostNote) {
            continue;
        }
        // Timing and velocity stay those of the old note; pitch, role and the remaining fields
        // come from the copy.
        added.start_tick = event.start_tick;
        added.duration_ticks = event.duration_ticks;
        added.velocity = event.velocity;
        event = std::move(added);
        return;
    }

    const auto next = first_after(events, tick);
    const auto limit = next != events.end() ? next->start_tick : chord_end(*chord);
    // At least two ticks must be free. This also keeps the subtraction below from wrapping and the
    // length from reaching 0: a gap of 2 gives 3 * 2 / 4 = 1.
    if (!(tick + 1 < limit)) return;
    added.start_tick = tick;
    added.duration_ticks = 3 * (limit - tick) / 4;
    // Read before the insertion, which may move the vector's storage and leave `reference`
    // dangling.
    added.velocity = scaled_velocity(reference->velocity);
    cut_before(events, tick);
    insert_in_order(events, std::move(added));
}

// Ticks from the start of the bar, before any swing.
struct EmbellishOffsets {
    std::uint64_t first;
    std::uint64_t second;
};

// The two offsets of a bar in eighths of a quarter.
EmbellishOffsets embellish_offsets(std::uint8_t style, std::uint64_t quarter) {
    // With 960 ticks per quarter, style 2 gives 1800 and 3720, styles 3 and 7 give 480 and 2400,
    // style 6 gives 1440 and 3360, and the others 1680 and 3600.
    switch (style) {
        case 2: return {15 * quarter / 8, 31 * quarter / 8};
        case 3:
        case 7: return {quarter / 2, 5 * quarter / 2};
        case 6: return {3 * quarter / 2, 7 * quarter / 2};
        default: return {7 * quarter / 4, 15 * quarter / 4};
    }
}

constexpr std::uint8_t metal_style = 4;
constexpr std::uint8_t funk_style = 2;

// Styles 3 and 7 place their second note two and a half quarters into the bar; in the others it
// falls three and a half quarters in or later, close to the end of a 4/4 bar.
bool leads_into_next_bar(std::uint8_t style) {
    return style != 3 && style != 7;
}

// What stays the same for every bar of one pass. It holds references, so the song and the cover
// must outlive it.
struct EmbellishContext {
    const sequencer::Song& song;
    const SongCover& cover;
    std::uint8_t style;
    float intensity;
    float length_tightening;
};

// Adds one embellishing note at `tick`; `second` marks the later of the bar's two. Pitch and role
// start as the reference's and are then overridden by the style rules in turn, so a later rule
// wins over an earlier one.
void embellish_at(const EmbellishContext& context, std::uint64_t bar_end,
                  std::uint64_t tick, bool second, std::vector<BassEvent>& events) {
    const auto& song = context.song;
    const auto* chord = context.cover.chord(tick);
    if (chord == nullptr) return;
    const auto* reference = reference_event(events, *chord, tick);
    if (reference == nullptr) return;

    // A note within one tick counts as already on the offset. Other styles leave it alone; metal
    // goes on and replaces it further down.
    auto existing = std::find_if(events.begin(), events.end(), [&](const BassEvent& e) {
        return (e.start_tick > tick ? e.start_tick - tick : tick - e.start_tick) <= 1;
    });
    if (existing != events.end() && context.style != metal_style) return;

    const auto* section = context.cover.section(tick);
    // The new note may not cross the bar line, the end of its section or the start of the next
    // event, whichever comes first.
    auto end = std::min(bar_end, section != nullptr ? section->end_tick : song.length_ticks);
    if (const auto next = first_after(events, tick); next != events.end()) {
        end = std::min(end, next->start_tick);
    }
    if (tick + 1 >= end) return;

    BassEvent added = *reference;
    if (context.style == funk_style) {
        // Funk repeats the chord's first root note; when the chord has none, the reference pitch
        // stays.
        const auto root = std::find_if(events.begin(), events.end(), [&](const BassEvent& e) {
            return e.chord_id == chord->id && e.role == BassNoteRole::Root && is_pitched(e);
        });
        if (root != events.end()) added.pitch = root->pitch;
        added.role = BassNoteRole::Root;
        added.articulation = BassArticulation::Finger;
    }
    added.start_tick = tick;
    // Full intensity keeps the whole length. Tightening 0.16 at intensity 0.82 leaves a share of
    // 0.9712, so a gap of 240 ticks gives 192, then 186.
    const float share = 1.0f - context.length_tightening * (1.0f - context.intensity);
    added.duration_ticks = std::max<std::uint64_t>(
        1, base::round_saturating<std::uint64_t>(share * static_cast<float>(4 * (end - tick) / 5)));
    added.velocity = scaled_velocity(reference->velocity);

    if (second && leads_into_next_bar(context.style)) {
        // Bars are handled in order, so the events from the bar line on are still the original
        // ones. Without a pitched root there, as after the last bar, the note keeps its pitch and
        // role.
        const auto target = std::find_if(events.begin(), events.end(),
                                         [&](const BassEvent& e) { return e.start_tick >= bar_end; });
        if (target != events.end() && is_pitched(*target) && target->role == BassNoteRole::Root) {
            added.pitch = chromatic_neighbour(target->pitch, reference->pitch);
            added.role = BassNoteRole::Approach;
        }
    }
    if (!second && context.style == metal_style) {
        if (const auto parsed = harmony::parse_chord_symbol(chord->symbol);
            parsed && parsed->intervals.size() > 2) {
            // From reference 36 over a C chord the fifth is 31, five semitones down, rather than
            // 43, seven up.
            if (const auto fifth = nearest_pitch_of_class(reference->pitch, tone_class(*parsed, 2))) {
                added.pitch = *fifth;
                added.role = BassNoteRole::Fifth;
            }
        }
    }

    if (existing != events.end()) {
        // `existing` is still valid because nothing was inserted or erased since the search.
        // `reference` may point at this very note, which is why `added` had to be finished first.
        events.erase(existing);
    } else {
        cut_before(events, tick);
    }
    insert_in_order(events, std::move(added));
}

}  // namespace

// Scans upwards through the pitches at most seven semitones away and within 0 to 127. The strict
// comparison keeps the lower of two equally near pitches: class 6 near 60 gives 54, not 66. The
// result is empty for a class above 11, or near the ends of the range when no candidate is left.
std::optional<std::uint8_t> nearest_pitch_of_class(int reference, std::uint8_t pitch_class) {
    std::optional<std::uint8_t> nearest;
    const int low = std::max(reference - 7, 0);
    const int high = std::min(reference + 7, 127);
    for (int pitch = low; pitch <= high; ++pitch) {
        if (pitch % 12 != int{pitch_class}) continue;
        if (!nearest || std::abs(pitch - reference) < std::abs(int{*nearest} - reference)) {
            nearest = static_cast<std::uint8_t>(pitch);
        }
    }
    return nearest;
}

void sort_bass_events(std::vector<BassEvent>& events) {
    // Stable, so events of equal start and pitch keep their given order, matching where
    // insert_in_order puts a new one.
    std::stable_sort(events.begin(), events.end(), [](const BassEvent& a, const BassEvent& b) {
        return event_order(a) < event_order(b);
    });
}

void vary_bass_line(const sequencer::Song& song, const EngineSettings& settings,
                    const GenerationOptions& bass_options, std::vector<BassEvent>& events) {
    // Seeds 0, 3 and 6 above the base leave the line alone, 1 and 4 add the fifth, and 2 and 5 add
    // the third.
    const auto index = (bass_options.base_seed - generation_base_seed) % 3;
    if (index == 0 || bass_options.bass_pattern_level == 0) return;
    const auto bar = bar_ticks(song);
    const auto& choice = variation_choices[index - 1];
    const auto offset =
        swung_offset(song, settings, choice.offset_halves * song.ticks_per_quarter / 2);
    const SongCover cover(song);
    for (std::uint64_t start = 0; start < song.length_ticks; start += bar) {
        const auto tick = start + offset;
        // Ticks only grow from bar to bar, so later bars would lie past the end as well.
        if (tick >= song.length_ticks) break;
        vary_bar(cover, choice, index, tick, events);
    }
}

void embellish_bass_line(const sequencer::Song& song, const EngineSettings& settings,
                         const GenerationOptions& bass_options, std::vector<BassEvent>& events) {
    if (bass_options.bass_pattern_level != 2) return;
    const std::uint64_t quarter = song.ticks_per_quarter;
    // The offsets are counted in eighths of a quarter, which need at least eight ticks to stay
    // distinct.
    if (quarter < 8) return;
    const auto bar = bar_ticks(song);
    if (bar < quarter) return;
    const auto style = settings.styleCodeA;
    const auto offsets = embellish_offsets(style, quarter);
    const std::array<std::uint64_t, 2> swung = {swung_offset(song, settings, offsets.first),
                                                swung_offset(song, settings, offsets.second)};
    const SongCover cover(song);
    const EmbellishContext context{song, cover, style, bass_options.intensity,
                                   bass_program_touch(style).length_tightening};
    for (std::uint64_t start = 0; start < song.length_ticks; start += bar) {
        for (std::size_t k = 0; k < swung.size(); ++k) {
            // In a 3/4 bar of 2880 ticks an offset of 3600 lies past the bar line, so such a bar
            // gets only its first note.
            if (swung[k] >= bar || start + swung[k] >= song.length_ticks) continue;
            embellish_at(context, start + bar, start + swung[k], k == 1, events);
        }
    }
}

}  // namespace tarvel::arranger
