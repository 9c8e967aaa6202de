/*
 * Adds a few soft strokes per bar to an existing list of drum hits. The seed offset, the program
 * and the pattern level first become a plan; without one the list stays untouched. The bars are
 * then walked in time order, and each candidate place is swung, checked for range, chord and
 * section cover and crowding, and given a velocity from the hits already in its bar. Accepted
 * strokes go straight to the end of the shared list, so later checks see them and the result is
 * not sorted by time.
 */
#include "arranger-core/generate/performance/detail/drum_embellishment.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "arranger-core/generate/performance/drum_fills.hpp"
#include "arranger-core/generate/phrase/detail/phrase_recipe.hpp"
#include "arranger-core/generate/phrase/motif_selection.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"

namespace tarvel::arranger {
namespace {

// What one take adds: the snare pair of the country train, and one pickup per bar whose place
// and drum depend on the take (r = seed offset mod 3) and the program.
struct EmbellishmentPlan {
    bool snare_pair = false;
    bool pickup = false;
    bool alternating = false;  // program 9 at the sparse pattern level: every other bar only
    std::uint64_t pickup_remainder = 0;
};

// Program 8 at the full level is tested first because its snare pair plays even when r is 0, with
// the pickup then off. Program 9 is the one program that still plays at the sparse level. For the
// others, r = 0 or the sparse level gives no plan.
std::optional<EmbellishmentPlan> embellishment_plan(std::uint8_t program, std::uint64_t r, PatternLevel pattern_level) {
    EmbellishmentPlan plan;
    plan.pickup = r != 0;
    plan.pickup_remainder = r;
    if (program == 8 && pattern_level == PatternLevel::Full) {
        plan.snare_pair = true;
        return plan;
    }
    if (program == 9) {
        if (r == 0) return std::nullopt;
        plan.alternating = pattern_level == PatternLevel::Sparse;
        return plan;
    }
    if (r == 0 || pattern_level == PatternLevel::Sparse) return std::nullopt;
    return plan;
}

DrumKind pickup_kind(std::uint8_t program) {
    switch (program) {
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
            return DrumKind::Snare;
        case 6:
            return DrumKind::LowTom;
        default:
            return DrumKind::Kick;  // 0, 1, 5, 7 and unknown programs
    }
}

struct Candidate {
    std::uint32_t offset = 0;
    DrumKind kind = DrumKind::Snare;
};

// The reference velocity: the bar's loudest stroke of the same drum, else its loudest non-ghost.
std::uint8_t reference_velocity(const std::vector<DrumHit>& hits, std::uint64_t bar_start, std::uint64_t bar_end,
                                DrumKind kind) {
    // A ghost counts for its own drum but not for the fallback. The final 1 gives an empty bar a
    // nonzero reference.
    std::uint8_t same_kind = 0;
    std::uint8_t any = 0;
    for (const DrumHit& hit : hits) {
        if (hit.start < bar_start || hit.start >= bar_end) continue;
        if (hit.kind == kind) same_kind = std::max(same_kind, hit.velocity);
        if (hit.articulation != drum_articulation::ghost) any = std::max(any, hit.velocity);
    }
    if (same_kind != 0) return same_kind;
    return any != 0 ? any : 1;
}

// The smaller tick is subtracted from the larger, since an unsigned difference would wrap. The
// whole list is scanned, so a hit just across a bar line blocks the place too.
bool near_same_kind(const std::vector<DrumHit>& hits, std::uint64_t tick, DrumKind kind, std::uint64_t tolerance) {
    return std::ranges::any_of(hits, [&](const DrumHit& hit) {
        const std::uint64_t distance = hit.start > tick ? hit.start - tick : tick - hit.start;
        return hit.kind == kind && distance <= tolerance;
    });
}

}  // namespace

void embellish_drum_part(const sequencer::Song& song, const EngineSettings& engine,
                         const GenerationOptions& drum_options, std::vector<DrumHit>& hits) {
    const std::uint32_t tpq = song.ticks_per_quarter;
    const std::uint32_t bar = bar_walk_ticks(song);

    const std::uint8_t program = engine.styleCodeB;
    const std::uint64_t r = drum_seed_offset(drum_options) % 3;
    const auto plan = embellishment_plan(program, r, drum_options.drum_pattern_level);
    if (!plan) return;

    // Counted in quarters of a beat: at 960 ticks per quarter, 5 lands on tick 1200 of the bar, 11
    // on 2640 and 13 on 3120.
    const std::uint32_t pickup_step = r == 1 ? 5 : (program == 2 ? 13 : 11);
    const std::uint64_t bars = song.length_ticks / bar + (song.length_ticks % bar != 0 ? 1 : 0);
    const SongCover cover(song);
    for (std::uint64_t index = 0; index < bars; ++index) {
        const std::uint64_t bar_start = index * bar;
        const std::uint64_t bar_end = bar_start + bar;
        std::vector<Candidate> candidates;
        if (plan->snare_pair) {
            candidates.push_back({7 * tpq / 4, DrumKind::Snare});
            candidates.push_back({15 * tpq / 4, DrumKind::Snare});
        }
        // Alternating plans have r = 1 or 2, so the subtraction cannot wrap: r = 1 takes bars 0,
        // 2, 4 and r = 2 takes bars 1, 3, 5.
        if (plan->pickup && (!plan->alternating || index % 2 == plan->pickup_remainder - 1)) {
            candidates.push_back({tpq * pickup_step / 4, pickup_kind(program)});
        }
        for (const Candidate& candidate : candidates) {
            const std::uint64_t tick = swing_song_tick(song, engine, bar_start + candidate.offset);
            // Checked after the swing, which can move the stroke. It also drops places that a
            // short bar or a cut-off last bar does not reach.
            if (tick >= std::min(song.length_ticks, bar_end)) continue;
            const sequencer::ChordEvent* chord = cover.chord(tick);
            const sequencer::Section* section = cover.section(tick);
            if (!chord || !section || near_same_kind(hits, tick, candidate.kind, tpq / 16)) continue;

            const std::uint8_t reference = reference_velocity(hits, bar_start, bar_end, candidate.kind);
            DrumHit hit;
            hit.chord_id = chord->id;
            hit.section_id = section->id;
            hit.start = tick;
            // The subtractions are unsigned and rely on the chord and the section reaching past
            // the tick.
            hit.duration =
                std::min({chord_end(*chord) - tick, std::max<std::uint64_t>(1, tpq / 8), section->end_tick - tick});
            hit.kind = candidate.kind;
            hit.articulation = drum_articulation::plain;
            hit.level = section->velocity_level;
            hit.velocity = velocity_byte(0.62f * static_cast<float>(reference));
            hits.push_back(std::move(hit));
        }
    }
}

}  // namespace tarvel::arranger
