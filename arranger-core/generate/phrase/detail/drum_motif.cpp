/*
 * Reshapes a finished drum part in three passes: it drops hits the recipe does not want, changes
 * the kind or articulation of those left, then walks the song bar by bar and appends quieter motif
 * strokes. Draws are hashed from the seed and the four-bar group, so a group keeps its pattern. A
 * `StrokeIndex` built after the first two passes tells whether a stroke has room and how loud it
 * should be, and each appended stroke must be added to it as well.
 */
#include "arranger-core/generate/phrase/detail/drum_motif.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "arranger-core/generate/phrase/detail/phrase_recipe.hpp"
#include "arranger-core/generate/phrase/motif_selection.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {
namespace {

bool is_hat(DrumKind kind) { return kind == DrumKind::ClosedHiHat || kind == DrumKind::OpenHiHat; }
bool is_foot(DrumKind kind) { return kind == DrumKind::Kick || kind == DrumKind::PedalHiHat; }

// Whether recipe `recipe` drops `hit`: each genre keeps only the time it would really play.
bool thinned_away(const DrumHit& hit, PhraseRecipe recipe, std::uint64_t tpq, std::uint64_t bar) {
    const std::uint64_t start = hit.start;
    switch (recipe) {
        case 12:
        case 13:
            // The two-feel keeps its ride skips only in the last bar of every four.
            return hit.kind == DrumKind::Ride && start % tpq != 0 && !(recipe == 12 && (start / bar) % 4 == 3);
        case 6:
            // Hats stay on the eighths and kicks only on the bar start and the half bar: 0 and
            // 1920 when the bar has 3840 ticks.
            return (is_hat(hit.kind) && start % (tpq / 2) != 0) ||
                   (hit.kind == DrumKind::Kick && start % bar != 0 && start % bar != bar / 2);
        case 9:
            return hit.kind == DrumKind::ClosedHiHat && start % tpq != 0;
        default:
            return false;
    }
}

void recolour(DrumHit& hit, PhraseRecipe recipe, std::uint64_t seed, std::uint64_t tpq, std::uint64_t bar) {
    const std::uint64_t start = hit.start;
    switch (recipe) {
        case 6:
        case 13:
            if (hit.kind == DrumKind::Snare) hit.articulation = drum_articulation::side_stick;
            break;
        case 7:
            if (is_hat(hit.kind)) {
                // The second half of a beat opens the hat: 1440 % 960 is 480, which reaches 960 /
                // 2.
                hit.kind = start % tpq >= tpq / 2 ? DrumKind::OpenHiHat : DrumKind::ClosedHiHat;
            }
            break;
        case 15: {
            static constexpr std::array<DrumKind, 3> cymbals{DrumKind::ClosedHiHat, DrumKind::OpenHiHat,
                                                             DrumKind::Ride};
            if ((is_hat(hit.kind) || hit.kind == DrumKind::Ride) && start % tpq != 0) {
                // The eighth-note slot within the bar, so 1440 with 960 to the quarter is slot 3.
                // The maximum keeps the divisor above 0 when a quarter is a single tick.
                const auto slot = static_cast<std::uint32_t>((start % bar) / std::max<std::uint64_t>(1, tpq / 2));
                hit.kind = cymbals[unit_hash_index(seed, (start / bar) / 4, draw_tag("METL") + slot, 3)];
            }
            break;
        }
        case 3:
            if (is_hat(hit.kind) && ((start / bar) & 2) != 0) hit.kind = DrumKind::Ride;
            break;
        default:
            break;
    }
}

DrumKind motif_kind(PhraseRecipe recipe, std::uint64_t voice, std::uint32_t stroke, std::uint64_t bar_number) {
    if (recipe == 11 || recipe == 12 || recipe == 13 || recipe == 14 || recipe == 16) return DrumKind::Snare;
    // Only the second stroke in bars 2 and 3 of a group turns to the tom, and only when the
    // group's three-way draw gave 0.
    if (voice == 0 && stroke == 1 && (bar_number & 2) != 0) return DrumKind::LowTom;
    return DrumKind::Kick;
}

// The length must match the six-way density draw that indexes it. All steps are odd, so before
// swing none falls on a 4/4 beat, which are steps 0, 4, 8 and 12.
constexpr std::array<std::uint8_t, 6> third_stroke_steps{1, 3, 7, 9, 11, 15};

}  // namespace

namespace detail {

StrokeIndex::StrokeIndex(const std::vector<DrumHit>& hits) {
    part_.reserve(hits.size());
    // Copies the three fields it needs, so `hits` may grow and reallocate while the index is in
    // use.
    for (const DrumHit& hit : hits) part_.push_back({hit.start, hit.kind, hit.velocity});
    // Every question is about a span of starts; the order of equal starts never matters.
    std::ranges::sort(part_, {}, &Stroke::start);
}

void StrokeIndex::add(const DrumHit& hit) {
    placed_.insert(std::ranges::upper_bound(placed_, hit.start, {}, &Stroke::start),
                   {hit.start, hit.kind, hit.velocity});
}

template <typename Visit>
void StrokeIndex::visit_starts(std::uint64_t first, std::uint64_t last, Visit visit) const {
    // The two lists are read one after the other, not merged, so `visit` must not rely on start
    // order.
    for (const std::vector<Stroke>* strokes : {&part_, &placed_}) {
        for (auto at = std::ranges::lower_bound(*strokes, first, {}, &Stroke::start);
             at != strokes->end() && at->start <= last; ++at) {
            visit(*at);
        }
    }
}

bool StrokeIndex::crowded(std::uint64_t tick, DrumKind kind, std::uint64_t tolerance) const {
    bool same_kind_near = false;
    std::size_t hands_at_tick = 0;
    // Both ends are clamped, so a tick near 0 does not wrap below it and a very large one does not
    // wrap round to 0.
    visit_starts(tick - std::min(tick, tolerance), base::saturating_add(tick, tolerance), [&](const Stroke& stroke) {
        if (stroke.kind == kind) same_kind_near = true;
        if (stroke.start == tick && !is_foot(stroke.kind)) ++hands_at_tick;
    });
    if (same_kind_near) return true;
    // Two hand strokes on the tick already take both hands, so a snare or tom there would need a
    // third.
    return (kind == DrumKind::Snare || kind == DrumKind::LowTom) && hands_at_tick > 1;
}

std::uint8_t StrokeIndex::loudest_in_bar(std::uint64_t bar_start, std::uint64_t bar_end, DrumKind kind) const {
    // Also keeps `bar_end - 1` below from wrapping when `bar_end` is 0.
    if (bar_end <= bar_start) return 1;
    std::uint8_t same_kind = 0;
    std::uint8_t any = 0;
    visit_starts(bar_start, bar_end - 1, [&](const Stroke& stroke) {
        if (stroke.kind == kind) same_kind = std::max(same_kind, stroke.velocity);
        any = std::max(any, stroke.velocity);
    });
    if (same_kind != 0) return same_kind;
    return any != 0 ? any : 1;
}

}  // namespace detail

void drum_phrase_motif(const sequencer::Song& song, const EngineSettings& engine, std::uint64_t seed,
                       PatternLevel level, std::vector<DrumHit>& hits) {
    const auto recipe = active_phrase_recipe(engine);
    if (!recipe) return;
    const std::uint64_t bar = bar_walk_ticks(song);
    const std::uint64_t tpq = song.ticks_per_quarter;

    std::erase_if(hits, [&](const DrumHit& hit) { return thinned_away(hit, *recipe, tpq, bar); });
    for (DrumHit& hit : hits) recolour(hit, *recipe, seed, tpq, bar);

    const std::uint32_t strokes = level == PatternLevel::Sparse ? 1 : (level == PatternLevel::Medium ? 2 : 3);
    const SongCover cover(song);
    // Built after thinning and recolouring because it holds copies: a hat turned into a ride later
    // would still count as a hat.
    detail::StrokeIndex heard(hits);
    for (std::uint64_t bar_start = 0, n = 0; bar_start < song.length_ticks; bar_start += bar, ++n) {
        if (level == PatternLevel::Sparse && n % 2 == 0) continue;
        const std::uint64_t bar_end = std::min(song.length_ticks, bar_start + bar);
        const std::uint64_t group = n / 4;
        const std::uint64_t density = unit_hash_index(seed, group, draw_tag("DENS"), 6);
        const std::uint64_t voice = unit_hash_index(seed, group, draw_tag("VOIC"), 3);
        for (std::uint32_t j = 0; j < strokes; ++j) {
            const std::uint64_t step =
                j < 2 ? select_motif_step(seed, group, j, (n / 2) % 2 == 1) : third_stroke_steps[density];
            const std::uint64_t tick = swing_song_tick(song, engine, bar_start + step * bar / 16);
            // Swing may carry a step over the bar line or onto a beat; both are dropped, which
            // leaves the beats to the original part.
            if (tick >= bar_end || tick % tpq == 0) continue;
            const sequencer::ChordEvent* chord = cover.chord(tick);
            const sequencer::Section* section = cover.section(tick);
            if (!chord || !section) continue;
            const DrumKind kind = motif_kind(*recipe, voice, j, n);
            if (heard.crowded(tick, kind, tpq / 16)) continue;

            // Against a loudest hit of 100, the first two strokes get 60 and the third gets 40.
            const float factor = j < 2 ? 0.6f : 0.4f;
            const auto reference = static_cast<float>(heard.loudest_in_bar(bar_start, bar_start + bar, kind));
            DrumHit hit;
            hit.chord_id = chord->id;
            hit.section_id = section->id;
            hit.start = tick;
            // The shortest of the rest of the chord, an eighth of a quarter (960 / 8 = 120) and
            // the rest of the section, so the stroke crosses neither end.
            hit.duration =
                std::min({chord_end(*chord) - tick, std::max<std::uint64_t>(1, tpq / 8), section->end_tick - tick});
            // Recipe 6 turns snares to side stick too, but `motif_kind` gives it no snare strokes,
            // so only 13 needs the case here.
            hit.articulation =
                *recipe == 13 && kind == DrumKind::Snare ? drum_articulation::side_stick : drum_articulation::plain;
            hit.kind = kind;
            hit.level = section->velocity_level;
            hit.velocity = velocity_byte(reference * factor);
            heard.add(hit);
            hits.push_back(std::move(hit));
        }
    }
}

}  // namespace tarvel::arranger
