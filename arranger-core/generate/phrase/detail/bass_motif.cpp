#include "arranger-core/generate/phrase/detail/bass_motif.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "arranger-core/generate/bassline/jazz/detail/walking_revoice.hpp"
#include "arranger-core/generate/phrase/detail/phrase_recipe.hpp"
#include "arranger-core/generate/phrase/motif_selection.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::uint8_t lowest_bass = 28;
constexpr std::uint8_t highest_bass = 55;

struct Grid {
    std::uint64_t tpq = 0;
    std::uint64_t bar = 0;
};

bool starts_its_chord(const SongCover& cover, const BassEvent& note) {
    const sequencer::ChordEvent* chord = cover.chord(note.start_tick);
    return chord && chord->start_tick == note.start_tick;
}

// Recipes 3, 6 and 9 play fewer notes: chord starts always stay, the rest only on the recipe's grid.
void thin_line(const SongCover& cover, PhraseRecipe recipe, Grid grid, std::vector<BassEvent>& line) {
    const sequencer::Song& song = cover.song();
    std::erase_if(line, [&](const BassEvent& note) {
        if (starts_its_chord(cover, note)) return false;
        const std::uint64_t start = note.start_tick;
        if (recipe == 3) return !(start % grid.tpq == 0 || start % grid.bar >= grid.bar - grid.tpq / 2);
        return start % (2 * grid.tpq) != 0;
    });
    // The kept notes ring on into the gaps, slightly detached, but never past their chord.
    for (std::size_t i = 0; i < line.size(); ++i) {
        BassEvent& note = line[i];
        const std::uint64_t next = i + 1 < line.size() ? line[i + 1].start_tick : song.length_ticks;
        std::uint64_t duration = next > note.start_tick ? (next - note.start_tick) * 9 / 10 : 0;
        if (const sequencer::ChordEvent* chord = cover.chord(note.start_tick)) {
            duration = std::min(duration, chord_end(*chord) - note.start_tick);
        }
        note.duration_ticks = std::max<std::uint64_t>(1, duration);
    }
}

void repick_passing_pitches(const SongCover& cover, PhraseRecipe recipe, Grid grid, std::uint64_t seed,
                            std::vector<BassEvent>& line) {
    std::uint8_t reference = !line.empty() && is_pitched(line.front()) ? line.front().pitch : 36;
    for (BassEvent& note : line) {
        if (!is_pitched(note) || note.role == BassNoteRole::GhostNote) continue;
        const sequencer::ChordEvent* chord = cover.chord(note.start_tick);
        if (!chord) continue;
        const std::uint64_t start = note.start_tick;
        const std::uint8_t before = note.pitch;
        const bool walking_recipe = recipe >= 11 && recipe <= 13;
        if (start > chord->start_tick && note.role != BassNoteRole::Approach &&
            (walking_recipe || start % grid.tpq != 0)) {
            const std::uint64_t bar_number = start / grid.bar;
            const std::uint64_t eighth = (start % grid.bar) * 8 / grid.bar;
            const std::uint64_t slot = (bar_number & 2) != 0 ? 7 - eighth : eighth;
            const std::uint64_t k =
                unit_hash_index(seed, bar_number / 4, draw_tag("PITC") + static_cast<std::uint32_t>(slot), 4);
            const auto tone = chord_tone_near(chord->symbol, reference, k, lowest_bass, highest_bass);
            if (tone && std::abs(int{*tone} - int{reference}) <= 7) {
                note.pitch = *tone;
                note.role = BassNoteRole::PassingTone;
            }
        }
        if (recipe == 7 && start % grid.tpq != 0 && before <= 48) {
            note.pitch = static_cast<std::uint8_t>(before + 12);
            note.role = BassNoteRole::Octave;
        }
        reference = note.pitch;
    }
}

// The line while answers go in: the notes it came with and the answers added so far, each in start
// order. Keeping them apart spares shifting the whole line for every answer. No answer shares a
// start with another note (a note that close is replaced instead), so merging the two by start
// gives the line a stable sort would give after each insertion.
struct AnsweredLine {
    std::vector<BassEvent>& notes;
    std::vector<BassEvent> answers;
};

bool starts_after(std::uint64_t tick, const BassEvent& note) { return tick < note.start_tick; }
bool starts_before(const BassEvent& note, std::uint64_t tick) { return note.start_tick < tick; }

// The latest pitched, non-ghost note of the chord among `notes` that starts at or before `tick`
// and not before `earliest`; on equal starts the later one in line order.
const BassEvent* latest_template(const std::vector<BassEvent>& notes, std::uint64_t tick, const std::string& chord_id,
                                 std::uint64_t earliest = 0) {
    auto at = std::upper_bound(notes.begin(), notes.end(), tick, starts_after);
    while (at != notes.begin()) {
        --at;
        if (at->start_tick < earliest) break;
        if (is_pitched(*at) && at->role != BassNoteRole::GhostNote && at->chord_id == chord_id) return &*at;
    }
    return nullptr;
}

// An answer is a template only when it starts no earlier than the line's own template, so the
// search of the answers stops there instead of walking back through every earlier chord's answers.
const BassEvent* answer_template(const AnsweredLine& line, std::uint64_t tick, const std::string& chord_id) {
    const BassEvent* note = latest_template(line.notes, tick, chord_id);
    if (!note) return latest_template(line.answers, tick, chord_id);
    const BassEvent* answer = latest_template(line.answers, tick, chord_id, note->start_tick);
    return answer ? answer : note;
}

// The first of `notes` that starts within `tolerance` of `tick`, if any.
BassEvent* first_near(std::vector<BassEvent>& notes, std::uint64_t tick, std::uint64_t tolerance) {
    const std::uint64_t earliest = tick > tolerance ? tick - tolerance : 0;
    const auto at = std::lower_bound(notes.begin(), notes.end(), earliest, starts_before);
    if (at == notes.end() || (at->start_tick > tick && at->start_tick - tick > tolerance)) return nullptr;
    return &*at;
}

// The note an answer lands on: the first one in line order within a tolerance of the tick, if any.
BassEvent* note_near(AnsweredLine& line, std::uint64_t tick, std::uint64_t tolerance) {
    BassEvent* note = first_near(line.notes, tick, tolerance);
    BassEvent* answer = first_near(line.answers, tick, tolerance);
    if (!note) return answer;
    if (!answer) return note;
    return note->start_tick <= answer->start_tick ? note : answer;
}

// Where a new answer must end: the chord's end or the next note's start, whichever comes first.
std::uint64_t answer_limit(const AnsweredLine& line, const sequencer::ChordEvent& chord, std::uint64_t tick) {
    std::uint64_t limit = chord_end(chord);
    const std::vector<BassEvent>* parts[] = {&line.notes, &line.answers};
    for (const std::vector<BassEvent>* notes : parts) {
        const auto next = std::upper_bound(notes->begin(), notes->end(), tick, starts_after);
        if (next != notes->end()) limit = std::min(limit, next->start_tick);
    }
    return limit;
}

void insert_answer(AnsweredLine& line, BassEvent answer) {
    const auto at = std::upper_bound(line.answers.begin(), line.answers.end(), answer.start_tick, starts_after);
    line.answers.insert(at, std::move(answer));
}

// Equal starts keep the line's note before the answer, as a stable sort of the appended answer would.
void merge_answers(AnsweredLine& line) {
    if (line.answers.empty()) return;
    std::vector<BassEvent> merged;
    merged.reserve(line.notes.size() + line.answers.size());
    std::merge(std::make_move_iterator(line.notes.begin()), std::make_move_iterator(line.notes.end()),
               std::make_move_iterator(line.answers.begin()), std::make_move_iterator(line.answers.end()),
               std::back_inserter(merged),
               [](const BassEvent& a, const BassEvent& b) { return a.start_tick < b.start_tick; });
    line.notes = std::move(merged);
    line.answers.clear();
}

// An approach note steps into the root that follows it, from as near the previous note as it can.
void resolve_approach_notes(Grid grid, std::uint64_t seed, std::vector<BassEvent>& line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        BassEvent& note = line[i];
        const BassEvent& next = line[i + 1];
        if (note.role != BassNoteRole::Approach || !is_pitched(next) || next.role != BassNoteRole::Root) {
            continue;
        }
        const int target = next.pitch;
        const int reference = i > 0 && is_pitched(line[i - 1]) ? line[i - 1].pitch : target;
        std::vector<int> candidates;
        for (const int step : {-2, -1, 1, 2}) {
            const int pitch = target + step;
            if (pitch >= lowest_bass && pitch <= highest_bass && std::abs(pitch - reference) < 8) {
                candidates.push_back(pitch);
            }
        }
        if (candidates.empty()) continue;
        std::ranges::stable_sort(candidates, {}, [&](int pitch) { return std::abs(pitch - reference); });
        const auto tag = draw_tag("ENDI") ^ static_cast<std::uint32_t>(note.start_tick / grid.tpq);
        const std::uint64_t choices = std::min<std::uint64_t>(candidates.size(), 3);
        const std::uint64_t pick = unit_hash_index(seed, (note.start_tick / grid.bar) / 4, tag, choices);
        note.pitch = static_cast<std::uint8_t>(candidates[pick]);
        note.kind = bass_kind_pitched;
    }
}

// The pitch classes a re-voiced note may take: its own, or any tone of its chord when it is a
// decorating note inside the chord.
std::uint16_t allowed_classes(const SongCover& cover, const BassEvent& note) {
    const auto own = static_cast<std::uint16_t>(1u << (note.pitch % 12));
    if (note.role == BassNoteRole::Root || starts_its_chord(cover, note)) return own;
    const sequencer::ChordEvent* chord = cover.chord(note.start_tick);
    if (!chord) return own;
    const auto parsed = harmony::parse_chord_symbol(chord->symbol);
    if (!parsed || parsed->intervals.empty()) return own;
    std::uint16_t mask = 0;
    for (const std::uint8_t interval : parsed->intervals) {
        mask |= static_cast<std::uint16_t>(1u << ((parsed->root + interval) % 12));
    }
    return mask;
}

std::expected<void, GenerationError> revoice_as_walking_line(const SongCover& cover, std::vector<BassEvent>& line) {
    if (!std::ranges::all_of(line, is_pitched)) return {};
    std::vector<std::uint8_t> pitches;
    std::vector<std::uint16_t> masks;
    std::vector<std::uint8_t> approach;
    for (std::size_t i = 0; i < line.size(); ++i) {
        pitches.push_back(line[i].pitch);
        masks.push_back(allowed_classes(cover, line[i]));
        const bool leads_in =
            line[i].role == BassNoteRole::Approach && i + 1 < line.size() && line[i + 1].role == BassNoteRole::Root;
        approach.push_back(leads_in ? 1 : 0);
    }
    auto revoiced = revoice_walking_line(pitches, masks, approach, lowest_bass, highest_bass);
    if (!revoiced) return std::unexpected(GenerationError{GenerationError::Bass{revoiced.error()}});
    for (std::size_t i = 0; i < line.size(); ++i) line[i].pitch = (*revoiced)[i];
    return {};
}

}  // namespace

void add_answer_notes(const sequencer::Song& song, const EngineSettings& engine, std::uint64_t seed,
                      PatternLevel pattern_level, std::vector<BassEvent>& line) {
    const Grid grid{song.ticks_per_quarter, bar_walk_ticks(song)};
    const std::uint32_t notes = pattern_level == PatternLevel::Sparse ? 1 : 2;
    const std::uint64_t tolerance = grid.tpq / 16;
    // The look-ups search by start; a line out of start order is put in it first, as the first
    // insertion would have done.
    if (!std::ranges::is_sorted(line, {}, &BassEvent::start_tick)) {
        std::ranges::stable_sort(line, {}, &BassEvent::start_tick);
    }
    const SongCover cover(song);
    AnsweredLine answered{line, {}};
    for (std::uint64_t bar_start = 0, n = 0; bar_start < song.length_ticks; bar_start += grid.bar, ++n) {
        if (pattern_level == PatternLevel::Sparse && n % 2 == 0) continue;
        const std::uint64_t bar_end = std::min(song.length_ticks, bar_start + grid.bar);
        const std::uint64_t group = n / 4;
        for (std::uint32_t i = 0; i < notes; ++i) {
            const std::uint64_t step = select_motif_step(seed, group, i, (n / 2) % 2 == 1);
            const std::uint64_t tick = swing_song_tick(song, engine, bar_start + step * grid.bar / 16);
            if (tick >= bar_end) continue;
            const sequencer::ChordEvent* chord = cover.chord(tick);
            if (!chord) continue;
            const BassEvent* found = answer_template(answered, tick, chord->id);
            if (!found) continue;
            const BassEvent templ = *found;

            BassEvent* replaced = note_near(answered, tick, tolerance);
            // An answer never smears an on-beat note or a ghost; it takes the place of an off-beat one.
            if (replaced && (replaced->start_tick % grid.tpq == 0 || replaced->role == BassNoteRole::GhostNote)) {
                continue;
            }
            const std::uint64_t k = unit_hash_index(seed, group, draw_tag("HARM") + i, 4);
            const auto pitch = chord_tone_near(chord->symbol, templ.pitch, k, lowest_bass, highest_bass);
            if (!pitch) continue;

            BassEvent answer = templ;
            answer.pitch = *pitch;
            answer.accent = 0;
            answer.role = BassNoteRole::PassingTone;
            answer.articulation = BassArticulation::Finger;
            answer.velocity = velocity_byte(static_cast<float>(templ.velocity) * 0.82f);
            if (replaced) {
                answer.start_tick = replaced->start_tick;
                answer.duration_ticks = replaced->duration_ticks;
                *replaced = std::move(answer);
                continue;
            }
            const std::uint64_t limit = answer_limit(answered, *chord, tick);
            if (tick + 1 >= limit) continue;
            answer.start_tick = tick;
            answer.duration_ticks = std::max<std::uint64_t>(1, 3 * (limit - tick) / 4);
            insert_answer(answered, std::move(answer));
        }
    }
    merge_answers(answered);
}

std::expected<void, GenerationError> bass_phrase_motif(const sequencer::Song& song, const EngineSettings& engine,
                                                       std::uint64_t seed, PatternLevel pattern_level,
                                                       std::vector<BassEvent>& line) {
    const auto recipe = active_phrase_recipe(engine);
    if (!recipe) return {};
    const Grid grid{song.ticks_per_quarter, bar_walk_ticks(song)};
    const SongCover cover(song);

    if (*recipe == 3 || *recipe == 6 || *recipe == 9) thin_line(cover, *recipe, grid, line);
    repick_passing_pitches(cover, *recipe, grid, seed, line);
    add_answer_notes(song, engine, seed, pattern_level, line);
    resolve_approach_notes(grid, seed, line);
    if (*recipe >= 11 && *recipe <= 13) return revoice_as_walking_line(cover, line);
    return {};
}

}  // namespace tarvel::arranger
