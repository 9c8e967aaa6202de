/*
 * Replaces the end of a phrase or section with a short drum fill of one to four strokes. For each
 * section the boundaries are chosen first, seeded phrase ends and then the section end, and one
 * fill is planned backwards from each of them. Planning fixes a window of at most one beat, a grid
 * and a stroke count, takes the last slots of a seeded shape, and turns them into hits with their
 * timing, length and velocity. The groove hits that the fill covers are then erased from the
 * shared list before the new strokes are appended, so the list is not left in time order.
 */
#include "arranger-core/generate/performance/drum_fills.hpp"

#include <algorithm>
#include <cmath>

#include "arranger-core/generate/performance/detail/drum_program.hpp"
#include "arranger-core/generate/performance/detail/fill_shapes.hpp"
#include "arranger-core/generate/phrase/detail/phrase_recipe.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "base-core/musical_time.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {
namespace {

// Four bars of the initial meter: the phrase after which an interior fill may come.
std::uint32_t phrase_length_ticks(const sequencer::Song& song) {
    // A zero denominator is stopped here, before the bar length is computed from it. The lower
    // limit of 1 keeps the phrase step from being zero; a 4/4 bar at 960 ticks per quarter gives
    // 15360.
    const std::uint32_t denominator = song.time_signature.denominator;
    if (denominator == 0) base::invariant_failure(base::invariant_text::input_is_validated);
    const auto bar = static_cast<std::uint32_t>(base::bar_ticks(song.time_signature, song.ticks_per_quarter));
    return std::max<std::uint32_t>(1, 4 * bar);
}

// The boundaries of one section: seeded phrase ends strictly inside it, then always its end.
std::vector<std::uint64_t> section_fill_boundaries(const sequencer::Section& section, std::uint32_t phrase,
                                                   const EngineSettings& engine,
                                                   const GenerationOptions& drum_options) {
    std::vector<std::uint64_t> boundaries;
    std::uint64_t candidate = section.start_tick;
    while (true) {
        const std::uint64_t next = base::saturating_add<std::uint64_t>(candidate, phrase);
        // The first test ends the loop when the saturating sum can no longer grow, the second when
        // the phrase end reaches the section end, which is added separately below and must not
        // appear twice.
        if (next <= candidate || next >= section.end_tick) break;
        // The step has to come before the continue below, or a zero fill probability would loop
        // forever on the same candidate.
        candidate = next;
        if (engine.fillProbability <= 0.0f) continue;
        const double draw = unit_hash(drum_options.base_seed, candidate, draw_tag("FILL"));
        // A larger draw or probability lowers the bar that the fill level must reach. With
        // probability 0.5 and a draw of 0.5 the threshold is 1 - 0.5 * 0.5 = 0.75. The draw is
        // keyed by the candidate's tick, so the other phrase ends do not affect it.
        const double threshold = 1.0 - (0.25 + 0.5 * draw) * static_cast<double>(engine.fillProbability);
        if (static_cast<double>(drum_options.fill_level) >= threshold) boundaries.push_back(candidate);
    }
    boundaries.push_back(section.end_tick);
    return boundaries;
}

// A grid of three strokes per beat for the swung and triplet engine grooves, four otherwise.
std::uint64_t fill_grid(const EngineSettings& engine) {
    // A catalog recipe settles the grid before the program or the feel is looked at.
    if (engine.catalogRecipe.has_value()) return 4;
    const std::uint8_t program = engine.styleCodeB;
    const bool triplet = engine.grooveFeel && engine.grooveFeel->kind == rhythm::GrooveKind::Triplet;
    const bool bare_jazz_ride = !engine.grooveFeel && program == 3;
    // The conditional applies to the whole chain of alternatives. Program 9 gets 3 whatever its
    // feel, while program 3 gets 3 without a feel or with a triplet feel, and 4 with another one.
    return program == 9 || triplet || bare_jazz_ride ? 3 : 4;
}

// The catalog recipe takes precedence, and the legacy shapes serve styles without an active phrase
// recipe. Of the three sources, just the legacy one is also given the seed offset of the take.
FillShape fill_shape(const EngineSettings& engine, const GenerationOptions& drum_options, std::uint64_t boundary) {
    const std::uint64_t seed = drum_options.base_seed;
    if (engine.catalogRecipe) return catalog_fill_strokes(*engine.catalogRecipe, seed, boundary);
    if (!active_phrase_recipe(engine)) {
        return legacy_fill_strokes(engine.styleCodeB, seed, drum_seed_offset(drum_options), boundary);
    }
    return phrase_fill_strokes(engine.styleCodeB, seed, boundary);
}

// Start and provisional end of one stroke on the fill's window, before any swing.
struct StrokeSpan {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Moves an aligned stroke onto the chart clock or the style's swing; the start never leaves the
// window and the end never passes the boundary.
StrokeSpan align_stroke(StrokeSpan span, const sequencer::Song& song, const EngineSettings& engine,
                        const FillRequest& request, std::uint64_t window_start, const FillPositionMap& position_map) {
    const std::uint64_t boundary = request.boundary;
    if (position_map) {
        // A position map replaces the groove feel entirely. Holding the start at boundary - 1
        // leaves at least one tick for the stroke, and the clamp is valid because the window is
        // never empty.
        return {std::clamp(position_map(span.start), window_start, boundary - 1),
                std::min(position_map(span.end), boundary)};
    }
    if (!engine.grooveFeel) return span;
    const rhythm::Meter meter{song.time_signature.numerator, song.time_signature.denominator};
    const auto swung = [&](std::uint64_t tick) {
        // A tick for which the feel yields no position stays where it is.
        return rhythm::swing_tick(*engine.grooveFeel, tick, request.beat_length, meter).value_or(tick);
    };
    return {std::clamp(swung(span.start), window_start, boundary - 1), std::min(swung(span.end), boundary)};
}

// The shortened length: low intensity clips strokes by up to the program's depth S.
std::uint64_t stroke_duration(StrokeSpan span, std::uint64_t boundary, float depth, float intensity) {
    // Clamping can leave the end at or before the start, so the length is tested before the
    // unsigned subtraction. With depth 0.18 and intensity 0.5, 180 ticks become 180 * 0.91 =
    // 163.8, rounded to 164. The result is at least 1 and stops at the boundary.
    const std::uint64_t provisional = span.end > span.start ? span.end - span.start : 0;
    const double factor = 1.0 - static_cast<double>(depth) * (1.0 - static_cast<double>(intensity));
    const auto shortened = base::round_saturating<std::uint64_t>(static_cast<double>(provisional) * factor);
    return std::min(std::max<std::uint64_t>(1, shortened), boundary - span.start);
}

std::uint8_t stroke_velocity(const FillStroke& stroke, float share, float contrast, float intensity,
                             std::uint8_t level) {
    const float product = stroke.velocity_factor * share;
    // A product that is not finite becomes 0, since converting NaN to a byte is undefined.
    const float raw = std::isfinite(product) ? std::round(127.0f * std::clamp(product, 0.0f, 1.0f)) : 0.0f;
    const float scaled = sequencer::scale_velocity(static_cast<std::uint8_t>(raw), level);
    // The spread is zero at intensity 0.5. With contrast 0.24 at full intensity, accents are
    // raised by 12 % and the others lowered by 6 %; below 0.5 the signs turn round.
    const float spread = contrast * (intensity - 0.5f);
    const float x = stroke.accent != 0 ? spread : -0.5f * spread;
    return velocity_byte(scaled * (0.4f + 0.6f * std::sqrt(intensity)) * (1.0f + x));
}

// Ghost wins when a slot carries both marks; the accent flag of the hit is copied separately.
std::uint8_t stroke_articulation(const FillStroke& stroke) {
    if (stroke.ghost != 0) return drum_articulation::ghost;
    return stroke.accent != 0 ? drum_articulation::accent : drum_articulation::plain;
}

bool is_foot(DrumKind kind) { return kind == DrumKind::Kick || kind == DrumKind::PedalHiHat; }

// A cymbal that only keeps time: a catalog fill replaces nothing else.
bool is_plain_time_keeper(const DrumHit& hit) {
    const bool cymbal =
        hit.kind == DrumKind::ClosedHiHat || hit.kind == DrumKind::OpenHiHat || hit.kind == DrumKind::Ride;
    return cymbal && hit.accent == 0 && hit.fill == 0 && hit.articulation != drum_articulation::accent &&
           hit.articulation != drum_articulation::choke;
}

// Removes the hits the fill plays over; the feet keep their pattern under every fill.
void clear_replaced_hits(std::vector<DrumHit>& hits, const std::vector<DrumHit>& strokes, std::uint64_t boundary,
                         bool catalog_style) {
    // Clearing starts at the first stroke, not at the start of the window, so a fill of few
    // strokes leaves the groove before it intact. The caller must pass at least one stroke.
    const std::uint64_t from = strokes.front().start;
    std::erase_if(hits, [&](const DrumHit& hit) {
        if (hit.start < from || hit.start >= boundary || is_foot(hit.kind)) return false;
        if (!catalog_style) return true;
        return is_plain_time_keeper(hit) &&
               std::ranges::any_of(strokes, [&](const DrumHit& stroke) { return stroke.start == hit.start; });
    });
}

}  // namespace

void place_section_fills(const sequencer::Song& song, const EngineSettings& engine,
                         const GenerationOptions& drum_options, std::vector<DrumHit>& hits) {
    // Needed because planning raises the stroke count to at least one, so a level of 0 would still
    // be heard.
    if (drum_options.fill_level <= 0.0f) return;
    const std::uint32_t phrase = phrase_length_ticks(song);
    const SongCover cover(song);
    for (const sequencer::Section& section : song.sections) {
        // The order of the tests matters: the length is subtracted only once the end is known to
        // lie after the start.
        if (section.end_tick <= section.start_tick || section.end_tick - section.start_tick <= 1) continue;
        for (const std::uint64_t boundary : section_fill_boundaries(section, phrase, engine, drum_options)) {
            // The empty map leaves the timing to the groove feel of the style.
            plan_fill_with_policy(cover, engine, drum_options, hits,
                                  FillRequest{section, boundary, song.ticks_per_quarter}, {});
        }
    }
}

void plan_fill_with_policy(const sequencer::Song& song, const EngineSettings& engine,
                           const GenerationOptions& drum_options, std::vector<DrumHit>& hits,
                           const FillRequest& request, const FillPositionMap& position_map) {
    plan_fill_with_policy(SongCover(song), engine, drum_options, hits, request, position_map);
}

void plan_fill_with_policy(const SongCover& cover, const EngineSettings& engine, const GenerationOptions& drum_options,
                           std::vector<DrumHit>& hits, const FillRequest& request,
                           const FillPositionMap& position_map) {
    const sequencer::Song& song = cover.song();
    const sequencer::Section& section = request.section;
    const std::uint64_t boundary = request.boundary;
    const float intensity = drum_options.intensity;
    const DrumProgramShaping shaping = drum_program_shaping(engine.styleCodeB);
    const float share = drum_program_fill_share(engine.styleCodeB) * engine.drumIntensity;

    const std::uint64_t room = boundary > section.start_tick ? boundary - section.start_tick : 0;
    const std::uint64_t window = std::min(request.beat_length, room);
    // Reached when the boundary is not after the section start or the beat length is zero; the
    // divisions and clamps below need a window of at least one tick.
    if (window == 0) base::invariant_failure("nonempty fill");
    const std::uint64_t window_start = boundary - window;

    const std::uint64_t grid_wanted = fill_grid(engine);
    // With no more slots than ticks, each slot has its own start tick. Swing is applied just to a
    // four-slot fill over a whole beat, because triplet grids and cut windows keep their even
    // spacing.
    const std::uint64_t grid = std::min(grid_wanted, window);
    const bool aligned = grid_wanted == 4 && window == request.beat_length;

    // Density 0 allows 2 strokes and density 1 allows 4, or 3 on a triplet grid. The level then
    // scales this and rounds up: 4 strokes at level 0.75 give 3.
    const std::uint64_t most =
        std::min(base::saturating_cast<std::uint64_t>(std::ceil(2.0f * engine.fillDensity + 2.0f)), grid);
    const auto wanted =
        base::saturating_cast<std::uint64_t>(std::ceil(static_cast<float>(most) * drum_options.fill_level));
    // Never more strokes than grid slots, whatever the level: the slots are the fill's shape.
    const std::uint64_t count = std::min({std::max<std::uint64_t>(1, wanted), window, grid});

    const FillShape shape = fill_shape(engine, drum_options, boundary);
    std::vector<DrumHit> strokes;
    strokes.reserve(count);
    // The last slots are played, so a thin fill still leads into the boundary.
    for (std::uint64_t c = grid - count; c < grid; ++c) {
        // The shape is aligned at its end: on a grid of three, slots 0, 1 and 2 read shape entries
        // 1, 2 and 3. Adding 4 before subtracting keeps the index from wrapping.
        const FillStroke& slot = shape[c + 4 - grid];
        const std::uint64_t offset = c * window / grid;
        // Both edges are rounded down from the window, so slots may differ by a tick: 10 ticks in
        // four slots start at 0, 2, 5 and 7. A stroke provisionally fills three quarters of its
        // slot.
        const std::uint64_t next_offset = (c + 1) * window / grid;
        StrokeSpan span{window_start + offset, window_start + offset + 3 * (next_offset - offset) / 4};
        if (aligned) span = align_stroke(span, song, engine, request, window_start, position_map);

        const sequencer::ChordEvent* chord = cover.chord(span.start);
        DrumHit hit;
        // A stroke over a gap in the chords is kept, without setting a chord id.
        if (chord) hit.chord_id = chord->id;
        hit.section_id = section.id;
        hit.start = span.start;
        hit.duration = stroke_duration(span, boundary, shaping.shortening_depth, intensity);
        hit.accent = slot.accent;
        hit.fill = 1;
        hit.articulation = stroke_articulation(slot);
        hit.kind = slot.kind;
        hit.level = section.velocity_level;
        hit.velocity = stroke_velocity(slot, share, shaping.accent_contrast, intensity, section.velocity_level);
        strokes.push_back(std::move(hit));
    }
    if (strokes.empty()) base::invariant_failure("nonempty fill");

    // Erasing must come before the insertion, or the fill would remove its own hand strokes.
    clear_replaced_hits(hits, strokes, boundary, engine.catalogRecipe.has_value());
    hits.insert(hits.end(), std::make_move_iterator(strokes.begin()), std::make_move_iterator(strokes.end()));
}

}  // namespace tarvel::arranger
