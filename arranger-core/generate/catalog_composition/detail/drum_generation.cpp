/*
 * Builds a song's drum strokes, either from a catalog style profile or by converting the engine's
 * drum events. The catalog path fills a map keyed by tick and kind: for each measure it writes the
 * groove, then the variation strokes, which look for groove notes already there, and at the end it
 * renders the map to strokes. Both paths share fills, humanising and sorting; the catalog path
 * also recolours its fills and finishes with a second reconciling and a thinning for limb
 * recovery. Variation draws are keyed from the base seed and the measure index, with no state
 * running between measures.
 */
#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "arranger-core/generate/catalog_composition/detail/catalog_displacement.hpp"
#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"
#include "arranger-core/generate/catalog_composition/drum_finishing.hpp"
#include "arranger-core/generate/catalog_composition/drum_rendering.hpp"
#include "arranger-core/generate/performance/detail/drum_embellishment.hpp"
#include "arranger-core/generate/performance/drum_fills.hpp"
#include "arranger-core/generate/phrase/detail/drum_motif.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::Song;

constexpr bool is(std::uint8_t style, BuiltinStyle builtin) { return style == static_cast<std::uint8_t>(builtin); }

// The recoveries the finished part of a built-in style must leave to each limb family.
constexpr std::uint16_t hand_recovery_ms = 55;
constexpr std::uint16_t foot_recovery_ms = 70;

// The first variation stroke falls in the first two beats, the second in the last two.
constexpr std::array<PatternCell, 6> early_variation_cells = {3, 5, 7, 10, 13, 15};
// Cells count eighths of a beat, so cells 0 to 15 cover the first two beats and 16 to 31 the next
// two.
constexpr std::array<PatternCell, 6> late_variation_cells = {19, 21, 23, 26, 29, 31};

// Cells of the touch-mode ghost snares, by the parity of the measure ordinal.
constexpr std::array<PatternCell, 2> even_measure_ghost_cells = {6, 22};
// Cells 6, 14 and 22 each lie a sixteenth before a beat: the second, third and fourth of the
// measure.
constexpr std::array<PatternCell, 2> odd_measure_ghost_cells = {14, 22};

// Maps a draw to an index into the six variation cells: 0.5 gives 3. The draw must not be
// negative; the cap at 5 keeps a draw of exactly 1.0 inside the array.
std::size_t sixth_of(double draw) { return std::min<std::size_t>(static_cast<std::size_t>(std::floor(6.0 * draw)), 5); }

// Needs an engine with a catalog recipe; generate_section_drums calls it only after testing for
// one.
std::uint8_t catalog_style(const EngineSettings& engine) {
    if (!engine.catalogRecipe) base::invariant_failure(base::invariant_text::catalog_branch);
    return static_cast<std::uint8_t>(*engine.catalogRecipe);
}

// A line whose neighbouring cells lie at most a sixteenth apart keeps time so densely that a
// variation stroke must replace one of its notes rather than sit beside them.
bool busy_cymbal_line(std::span<const PatternCell> cells) {
    // The cells must be in ascending order. Cells 0, 2, 4 are a sixteenth apart and count as busy,
    // while 0, 4, 8 are an eighth apart and do not. An empty line or a single cell has no
    // neighbours and is sparse.
    return std::ranges::adjacent_find(cells, [](PatternCell a, PatternCell b) { return b - a <= 2; }) != cells.end();
}

// The kind a variation stroke plays on a busy line, and the kind it ghosts on a sparse one.
struct VariationKinds {
    DrumKind busy = DrumKind::Snare;
    DrumKind sparse = DrumKind::Snare;
};

// The percussion-only test comes first and so wins over the style tests below it. Styles that
// match neither test get the snare for both kinds from the struct's defaults.
VariationKinds variation_kinds(std::uint8_t style, const CatalogStyleProfile& profile) {
    if (profile.percussion_only != 0) {
        const DrumKind kind = is(style, BuiltinStyle::Bluegrass) ? DrumKind::PedalHiHat : DrumKind::LowTom;
        return {kind, kind};
    }
    // Trap and the four-on-the-floor styles vary their hats rather than the backbeat.
    if (is(style, BuiltinStyle::Trap) || is(style, BuiltinStyle::House) || is(style, BuiltinStyle::Techno) ||
        is(style, BuiltinStyle::Trance)) {
        return {DrumKind::OpenHiHat, DrumKind::ClosedHiHat};
    }
    return {};
}

// An incomplete measure gets no stroke. The sparse level gives one at indices 3, 7, 11 and so on,
// the medium level one at 1, 3, 5 and so on, and both add one in the last measure. The result must
// not exceed 2, since the caller uses it to index an array of two cells.
std::uint64_t variation_stroke_count(PatternLevel level, std::uint64_t index, const CompositionMeasure& measure) {
    if (measure.complete == 0) return 0;
    const bool last = measure.last != 0;
    if (level == PatternLevel::Sparse) return (index % 4 == 3 || last) ? 1 : 0;
    if (level == PatternLevel::Medium) return (index % 2 == 1 || last) ? 1 : 0;
    return 2;  // the full level, and any byte above it
}

// `tick` must not lie before the measure start, or the unsigned subtraction wraps. A beat length
// of 0 counts as on the beat, which also avoids dividing by zero.
bool off_beat(const CompositionMeasure& measure, std::uint64_t tick) {
    return measure.beat_ticks != 0 && (tick - measure.start) % measure.beat_ticks != 0;
}

// On a busy line a variation stroke that lands on its own kind slides a sixteenth later, or
// earlier, to a free off-beat position of the same measure; else it stays.
std::uint64_t free_variation_tick(const DrumNoteMap& notes, const CompositionMeasure& measure, const Song& song,
                                  DrumKind kind, std::uint64_t tick) {
    if (!notes.contains({tick, kind})) return tick;
    const std::uint64_t quarter_beat = measure.beat_ticks / 4;
    // The test against the measure start comes first so that the subtraction after it cannot wrap.
    const auto qualifies = [&](std::uint64_t candidate) {
        return candidate >= measure.start && candidate - measure.start < measure.length &&
               candidate < song.length_ticks && off_beat(measure, candidate) && !notes.contains({candidate, kind});
    };
    // Later is tried before earlier. With 960-tick beats, a taken tick of 720 first tries 960,
    // which is on a beat and fails, and then 480, which is used if it is free.
    if (qualifies(tick + quarter_beat)) return tick + quarter_beat;
    if (tick >= quarter_beat && qualifies(tick - quarter_beat)) return tick - quarter_beat;
    return tick;
}

// The map holds one note per tick and kind, so a later write replaces the articulation and flags
// of an earlier one. The order of the writes therefore decides which note remains.
void write_note(DrumNoteMap& notes, std::uint64_t tick, DrumKind kind, std::uint8_t articulation, std::uint32_t flags) {
    notes.insert_or_assign(DrumNoteKey{tick, kind}, drum_note_word::make(kind, articulation, flags));
}

void place_variation_strokes(DrumNoteMap& notes, const MeasureGrid& grid, const CompositionMeasure& measure,
                             const Song& song, std::uint64_t index, std::uint64_t count, std::uint64_t seed, bool busy,
                             VariationKinds kinds) {
    // Four measures share one pair of draws, and the second two of them use parity 1, which shifts
    // the cells a sixteenth later. Measure 6, for example, belongs to group 1 with parity 1.
    const DrumVariationCells cells = drum_variation_cells(seed, index / 4, (index / 2) % 2);
    const std::array<PatternCell, 2> stroke_cells = {cells.first, cells.second};
    for (std::uint64_t k = 0; k < count; ++k) {
        std::uint64_t cell = stroke_cells[k];
        // Clearing the lowest bit rounds an odd cell down to the sixteenth grid of a busy line:
        // cell 19 becomes 18, which at 960 ticks a beat is an offset of 2160.
        if (busy) cell &= ~std::uint64_t{1};
        const std::uint64_t offset = cell * measure.beat_ticks / 8;
        std::uint64_t tick = measure.start + offset;
        // Shorter measures lose the cells beyond their end: in three beats of 960 ticks, cell 29
        // would fall at 3480, past the length of 2880.
        if (offset >= measure.length || tick >= song.length_ticks) continue;
        DrumKind kind = kinds.sparse;
        std::uint8_t articulation = drum_articulation::ghost;
        if (busy) {
            kind = kinds.busy;
            articulation = drum_articulation::plain;
            tick = free_variation_tick(notes, measure, song, kind, tick);
            const std::uint64_t quarter_beat = measure.beat_ticks / 4;
            // The neighbour is erased before the new stroke is written, so the stroke takes its
            // place and the line gets no denser. The search may also return the note on the tick
            // itself, which frees that tick.
            if (const auto replaced = nearest_variation_note(notes, grid, kind, tick, quarter_beat)) {
                notes.erase(*replaced);
            }
        }
        // A note still on this tick and kind is kept as it is, so a variation ghost cannot
        // overwrite an accented stroke.
        if (!notes.contains({tick, kind})) {
            write_note(notes, tick, kind, articulation, drum_note_word::variation_bit);
        }
    }
}

// Snare ghosts are added only where the groove leaves room: no snare within a 32nd and at most
// one other stroke on the tick.
bool room_for_ghost_snare(const DrumNoteMap& notes, std::uint64_t tick, std::uint64_t beat_ticks) {
    // The window includes both ends: for a ghost at 720 with 960-tick beats, a snare anywhere from
    // 600 to 840 rules it out. Starting the scan at the kick relies on that kind sorting before
    // the others on a tick.
    const std::uint64_t reach = beat_ticks / 8;
    const std::uint64_t low = tick >= reach ? tick - reach : 0;
    for (auto it = notes.lower_bound({low, DrumKind::Kick}); it != notes.end() && it->first.tick <= tick + reach;
         ++it) {
        if (it->first.kind == DrumKind::Snare) return false;
    }
    std::size_t at_tick = 0;
    for (auto it = notes.lower_bound({tick, DrumKind::Kick}); it != notes.end() && it->first.tick == tick; ++it) {
        ++at_tick;
    }
    return at_tick < 2;
}

}  // namespace

// `parity` is expected to be 0 or 1. The caps keep each shifted cell in its own half: 2 + 15 = 17
// becomes 15, and 2 + 31 = 33 becomes 31.
DrumVariationCells drum_variation_cells(std::uint64_t seed, std::uint64_t group, std::uint64_t parity) {
    const std::uint64_t key = seed ^ (group * golden_gamma);
    // Separate salts give the early and the late cell separate draws from the one key.
    const double early = catalog_draw(key ^ early_cell_salt);
    const double late = catalog_draw(key ^ late_cell_salt);
    const std::uint64_t shift = 2 * parity;
    return {
        static_cast<PatternCell>(std::min<std::uint64_t>(shift + early_variation_cells[sixth_of(early)], 15)),
        static_cast<PatternCell>(std::min<std::uint64_t>(shift + late_variation_cells[sixth_of(late)], 31)),
    };
}

// Finds the note that a variation stroke may replace, within `reach` on either side of the target,
// both ends included. Accented notes and notes on a beat are passed over, so the main pulse
// survives. With target 720, reach 240 and 960-tick beats, a plain note at 960 is skipped and one
// at 480 is returned.
std::optional<DrumNoteKey> nearest_variation_note(const DrumNoteMap& notes, const MeasureGrid& grid, DrumKind kind,
                                                  std::uint64_t target, std::uint64_t reach) {
    const std::uint64_t low = target >= reach ? target - reach : 0;
    const std::uint64_t high = target + reach;
    std::optional<DrumNoteKey> nearest;
    std::uint64_t nearest_distance = 0;
    for (auto it = notes.lower_bound({low, DrumKind::Kick}); it != notes.end() && it->first.tick <= high; ++it) {
        const auto [tick, note_kind] = it->first;
        if (note_kind != kind || drum_note_word::is_accented(it->second)) continue;
        // The window can cross a barline, so each note is judged against the measure it lies in
        // and not the measure of the target.
        if (!off_beat(measure_at_tick(grid, tick), tick)) continue;
        const std::uint64_t distance = tick > target ? tick - target : target - tick;
        // Ticks are visited in ascending order, so the earlier note keeps a tie.
        if (!nearest || distance < nearest_distance) {
            nearest = it->first;
            nearest_distance = distance;
        }
    }
    return nearest;
}

// The order of the steps matters because write_note replaces: the extra hits come last and win
// over any earlier note of their kind on the same tick.
void place_catalog_measure_drums(DrumNoteMap& notes, const CatalogStyleProfile& profile, std::uint8_t style,
                                 const CompositionMeasure& measure, const Song& song,
                                 const GenerationOptions& drum_options) {
    const std::uint64_t bars = profile.pattern_bars;
    const std::uint64_t seed = drum_options.base_seed;
    const PatternLevel level = drum_options.drum_pattern_level;
    const auto in_song = [&](std::uint64_t tick) { return tick < song.length_ticks; };

    for (const PatternTick& at : expand_pattern_cells(measure, bars, profile.kick_cells)) {
        const Displacement moved = displace_catalog_tick(style, seed, measure, at.tick);
        // Displacement may drop a kick or push it past the end of the song, so the moved tick is
        // tested and not the original one.
        if (!moved.keep || !in_song(moved.tick)) continue;
        write_note(notes, moved.tick, DrumKind::Kick, drum_articulation::plain, drum_note_word::accent_bit);
    }
    for (const PatternTick& at : expand_pattern_cells(measure, bars, profile.snare_cells)) {
        if (!in_song(at.tick)) continue;
        // The accent flag makes nearest_variation_note pass over the stroke, so a snare variation
        // does not take the place of a backbeat.
        write_note(notes, at.tick, DrumKind::Snare, profile.snare_variant, drum_note_word::accent_bit);
    }
    // A sparse pattern keeps only the beats of the time line; the jazz ride figure is the groove
    // itself and stays whole.
    const bool whole_cymbal_line =
        level != PatternLevel::Sparse || is(style, BuiltinStyle::Swing) || is(style, BuiltinStyle::Bebop);
    const auto cymbal = static_cast<DrumKind>(profile.cymbal_kind);
    for (const PatternTick& at : expand_pattern_cells(measure, bars, profile.cymbal_cells)) {
        // Eight cells make a beat, so a remainder of 0 keeps cells 0, 8, 16 and 24.
        if (!in_song(at.tick) || (!whole_cymbal_line && at.cell % 8 != 0)) continue;
        write_note(notes, at.tick, cymbal, drum_articulation::plain, 0);
    }
    if (drum_options.drum_touch_mode == 1) {
        const auto& cells = measure.ordinal % 2 == 1 ? odd_measure_ghost_cells : even_measure_ghost_cells;
        // The pattern length is 1 whatever the profile's own length, because the change from
        // measure to measure already comes from choosing a list by parity.
        for (const PatternTick& at : expand_pattern_cells(measure, 1, cells)) {
            // The room test sees the kicks, snares and cymbals written above but not the extra
            // hits, which are placed afterwards.
            if (!in_song(at.tick) || !room_for_ghost_snare(notes, at.tick, measure.beat_ticks)) continue;
            write_note(notes, at.tick, DrumKind::Snare, drum_articulation::ghost, 0);
        }
    }
    // A sparse pattern leaves out the ghosted extras, except in a percussion-only style, which
    // keeps them at every level.
    const bool ghosts_sound = level != PatternLevel::Sparse || profile.percussion_only != 0;
    for (const ExtraHit& extra : profile.extra_hits) {
        if (extra.articulation == drum_articulation::ghost && !ghosts_sound) continue;
        const std::uint32_t flags = extra.articulation == drum_articulation::accent ? drum_note_word::accent_bit : 0;
        const std::array<PatternCell, 1> cell = {extra.cell};
        for (const PatternTick& at : expand_pattern_cells(measure, bars, cell)) {
            if (!in_song(at.tick)) continue;
            write_note(notes, at.tick, extra.kind, extra.articulation, flags);
        }
    }
}

std::expected<std::vector<DrumHit>, std::string> compose_catalog_drum_score(const Song& song,
                                                                            const EngineSettings& engine,
                                                                            const GenerationOptions& drum_options,
                                                                            const MeasureGrid& grid) {
    const std::uint8_t style = catalog_style(engine);
    const CatalogStyleProfile profile = catalog_style_profile(style);
    const bool busy = busy_cymbal_line(profile.cymbal_cells);
    const VariationKinds kinds = variation_kinds(style, profile);
    // A grid may carry just a count with no list of measures, in which case the count is used.
    const std::uint64_t measure_count = grid.measures.empty() ? grid.measure_count : grid.measures.size();

    DrumNoteMap notes;
    for (std::uint64_t index = 0; index < measure_count; ++index) {
        const CompositionMeasure measure = measure_by_ordinal(grid, index);
        place_catalog_measure_drums(notes, profile, style, measure, song, drum_options);
        const std::uint64_t count = variation_stroke_count(drum_options.drum_pattern_level, index, measure);
        // Must follow the groove of the same measure, since the strokes look for notes to slide
        // around or replace. The groove of the next measure is not in the map yet.
        place_variation_strokes(notes, grid, measure, song, index, count, drum_options.base_seed, busy, kinds);
        // Checked after each measure, so an oversized song stops early and the map passes the
        // limit by no more than one measure's notes.
        if (notes.size() > max_catalog_drum_notes) {
            return std::unexpected(
                fmt::format("catalog composition supports at most {} drum notes", max_catalog_drum_notes));
        }
    }
    std::vector<DrumHit> hits =
        render_catalog_drum_hits(notes, song, engine, grid, style, profile, drum_options.intensity);
    reconcile_drum_hits(hits);
    return hits;
}

// Later steps depend on earlier ones: fills must exist before they are recoloured, and humanising
// shifts strokes, so sorting comes after it. An error from the grid, the score, the conversion or
// the thinning ends the work and is passed to the caller.
std::expected<std::vector<DrumHit>, GenerationError> generate_section_drums(const Song& song,
                                                                            const EngineSettings& engine,
                                                                            const GenerationOptions& drum_options,
                                                                            std::span<const std::size_t> chord_indices,
                                                                            float tempo_ceiling) {
    const bool catalog = engine.catalogRecipe.has_value();
    std::vector<DrumHit> hits;
    if (catalog) {
        auto grid = uniform_measure_grid(song);
        if (!grid) return std::unexpected(message_error(grid.error()));
        auto score = compose_catalog_drum_score(song, engine, drum_options, *grid);
        if (!score) return std::unexpected(message_error(score.error()));
        hits = std::move(*score);
    } else {
        auto converted = convert_engine_drum_events(song, engine, drum_options, chord_indices);
        if (!converted) return std::unexpected(std::move(converted.error()));
        hits = std::move(*converted);
        // Embellishment is left out when the engine has a phrase recipe, while the motif step runs
        // for every part on this path.
        if (!engine.phraseRecipe) embellish_drum_part(song, engine, drum_options, hits);
        drum_phrase_motif(song, engine, drum_options.base_seed, drum_options.drum_pattern_level, hits);
    }
    place_section_fills(song, engine, drum_options, hits);
    if (catalog) adapt_catalog_fill_strokes(catalog_style(engine), hits);
    humanize_drum_hits(song, engine, drum_options, hits);
    sort_drum_hits_in_part_order(hits);
    if (catalog) {
        // The score was already reconciled when composed, but fills and humanising have since
        // added and moved strokes, so shared ticks must be settled again.
        reconcile_drum_hits(hits);
        // Thinning comes last because each earlier step can change the spacing between strokes.
        // The ceiling sets the gap in ticks: at 960 ticks per quarter, 55 ms is 105.6 ticks at 120
        // BPM and 211.2 at 240, so a higher ceiling asks for wider gaps.
        auto thinned = thin_drum_hits_for_recovery(hand_recovery_ms, foot_recovery_ms, song, hits, tempo_ceiling);
        if (!thinned) return std::unexpected(std::move(thinned.error()));
    }
    return hits;
}

}  // namespace tarvel::arranger
