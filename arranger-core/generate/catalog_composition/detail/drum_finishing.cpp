/*
 * Finishes a list of drum hits in place so that a drummer with two hands and two feet could play
 * it. Reconciling clears strokes that compete for one tick, fill adaptation recolours fills for a
 * style and reconciles again, humanising shifts starts and velocities, and thinning drops strokes
 * that leave a limb too little time to recover. The passes share no state but the hit list.
 * Humanising and thinning leave it ordered by start and kind, whereas reconciling leaves the
 * weightier strokes first within a tick.
 */
#include "arranger-core/generate/catalog_composition/drum_finishing.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"
#include "arranger-core/generate/performance/detail/part_humanizer.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/playability/playability_limits.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/seeded_draw.hpp"
#include "sequencer-core/timing/drum_notes.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

// The upper bound for both recovery times. The error text in the thinning pass spells out the same
// number, so the two have to change together.
constexpr std::uint16_t max_recovery_ms = 1000;
// The style whose percussion fills go to the foot hi-hat rather than to the toms.
constexpr std::uint8_t bluegrass_style = 40;

// Any other kind counts as a hand stroke, both in the limit per tick and in recovery thinning, so
// a new foot-played kind has to be added here.
bool played_by_feet(DrumKind kind) { return kind == DrumKind::Kick || kind == DrumKind::PedalHiHat; }

bool is_ghost(const DrumHit& hit) { return hit.articulation == drum_articulation::ghost; }

// A time-keeping cymbal stroke that carries no musical weight of its own: the first to give way
// when a tick is crowded.
bool is_plain_time_keeping(const DrumHit& hit) {
    const bool cymbal =
        hit.kind == DrumKind::ClosedHiHat || hit.kind == DrumKind::OpenHiHat || hit.kind == DrumKind::Ride;
    // An accent can be given by the field or by the articulation, and either one gives the stroke
    // weight. A choke has weight too.
    return cymbal && hit.accent == 0 && hit.articulation != drum_articulation::accent &&
           hit.articulation != drum_articulation::choke;
}

// Tier 0 holds groove strokes with weight; fills and plain time keeping share tier 1.
int reconcile_tier(const DrumHit& hit) { return (hit.fill != 0 || is_plain_time_keeping(hit)) ? 1 : 0; }

auto reconcile_key(const DrumHit& hit) {
    // Inside tier 1 a fill goes before plain time keeping. With a snare, a fill tom and a plain
    // ride on one tick, the snare and the tom take the two hands and the ride is dropped. Ghosts
    // come after full strokes of the same rank.
    return std::tuple(hit.start, reconcile_tier(hit), hit.fill != 0 ? 0 : 1, is_ghost(hit) ? 1 : 0, hit.kind);
}

// A stable sort of the hits by `key`, done on the keys and the hits' places: a hit carries two
// optional strings, so moving whole hits through a merge sort costs more than sorting their order
// once and moving each hit once. Equal keys keep their order, as in a stable sort of the hits.
template <typename Key>
void stable_sort_hits(std::vector<DrumHit>& hits, Key key) {
    using Entry = std::pair<decltype(key(hits.front())), std::size_t>;
    std::vector<Entry> order;
    order.reserve(hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) order.emplace_back(key(hits[i]), i);
    // Compares the keys alone; stability then keeps equal keys in list order without the index
    // taking part.
    std::ranges::stable_sort(order, {}, &Entry::first);
    std::vector<DrumHit> sorted;
    sorted.reserve(hits.size());
    // Each index occurs once in the order, so no hit is moved from twice.
    for (const Entry& entry : order) sorted.push_back(std::move(hits[entry.second]));
    hits = std::move(sorted);
}

// Whether `open` on the same tick makes the closed hi-hat stroke `closed` redundant.
bool open_replaces_closed(const DrumHit& open, const DrumHit& closed) {
    // A choked or silent open stroke cannot stand in for a closed one.
    if (open.articulation == drum_articulation::choke || open.velocity == 0) return false;
    const bool closed_is_accent = closed.articulation == drum_articulation::accent;
    if (closed.accent == 0 && !closed_is_accent) return true;
    // An accented closed stroke gives way only if nothing is lost: the open one must have the same
    // articulation, last as long, be as loud and have its own accent set. A closed accent at
    // velocity 100 therefore survives an open one at 90.
    return open.articulation == closed.articulation && open.duration >= closed.duration &&
           open.velocity >= closed.velocity && (open.accent != 0 || closed.accent == 0) &&
           !(closed_is_accent && open.accent == 0);
}

void remove_covered_closed_hats(std::vector<DrumHit>& hits) {
    // Holds pointers into the hit list, so the list must not change until all covered strokes are
    // marked.
    std::multimap<std::uint64_t, const DrumHit*> open_hats;
    for (const DrumHit& hit : hits) {
        if (hit.kind == DrumKind::OpenHiHat) open_hats.emplace(hit.start, &hit);
    }
    std::vector<bool> covered(hits.size(), false);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const DrumHit& closed = hits[i];
        if (closed.kind != DrumKind::ClosedHiHat || closed.articulation == drum_articulation::choke) continue;
        const auto [first, last] = open_hats.equal_range(closed.start);
        covered[i] =
            std::any_of(first, last, [&](const auto& entry) { return open_replaces_closed(*entry.second, closed); });
    }
    std::size_t index = 0;
    // The index is captured by reference, so copies of the predicate share it. It matches the
    // marks only while hits are tested once each from front to back.
    std::erase_if(hits, [&](const DrumHit&) { return covered[index++]; });
}

// Keeps one hit per kind and at most two hand strokes per tick, walking each tick in reconcile
// order so the weightier strokes are the ones kept.
void remove_crowded_strokes(std::vector<DrumHit>& hits) {
    // Needs hits already grouped by tick and in order of weight, because the first stroke to claim
    // a place keeps it.
    std::vector<DrumHit> kept;
    kept.reserve(hits.size());
    std::optional<std::uint64_t> tick;
    std::size_t tick_begin = 0;
    int hands = 0;
    for (DrumHit& hit : hits) {
        // The empty optional differs from any start, so a first hit at tick 0 also opens a new
        // tick.
        if (tick != hit.start) {
            tick = hit.start;
            // Limits the search for a repeated kind to the hits kept on this tick.
            tick_begin = kept.size();
            hands = 0;
        }
        const bool kind_taken = std::any_of(kept.begin() + static_cast<std::ptrdiff_t>(tick_begin), kept.end(),
                                            [&](const DrumHit& other) { return other.kind == hit.kind; });
        if (kind_taken) continue;
        const bool hand = !played_by_feet(hit.kind);
        // Feet have no count of their own: with one hit per kind and two foot kinds, at most two
        // foot strokes can remain.
        if (hand && hands >= 2) continue;
        if (hand) ++hands;
        kept.push_back(std::move(hit));
    }
    hits = std::move(kept);
}

// Thinning visits the strokes that matter most first: groove before fill, plain before ghost,
// accented before unaccented.
auto priority_key(const DrumHit& hit) {
    // Start ranks below weight, so thinning does not visit hits in time order: an unaccented
    // stroke on an early tick comes after an accented one much later.
    return std::tuple(hit.fill != 0 ? 1 : 0, is_ghost(hit) ? 1 : 0, hit.accent != 0 ? 0 : 1, hit.start, hit.kind);
}

// The start ticks one limb plays.
class LimbTicks {
public:
    // Both ends belong to the range. The first tick at or after low decides: with 1000 taken, 901
    // to 1099 is not free but 1001 to 1199 is.
    [[nodiscard]] bool free_in(std::uint64_t low, std::uint64_t high) const {
        const auto next = ticks_.lower_bound(low);
        return next == ticks_.end() || *next > high;
    }
    [[nodiscard]] std::size_t size() const { return ticks_.size(); }
    void take(std::uint64_t tick) { ticks_.insert(tick); }

private:
    std::set<std::uint64_t> ticks_;
};

// Chord faults keep their own error kind; the other song faults are reported as an invalid song.
GenerationError song_error(const sequencer::SongError& error) {
    if (error.kind == sequencer::SongError::Kind::InvalidChord) {
        return GenerationError{GenerationError::InvalidChord{error.message}};
    }
    return GenerationError{GenerationError::InvalidSong{error.message}};
}

// Humanises each hit with `start_of` giving the moved start of the tick it had.
template <typename StartOf>
void humanize_hits(const SongCover& cover, const EngineSettings& engine, const rhythm::Humanizer& humanizer,
                   std::vector<DrumHit>& hits, StartOf start_of) {
    const sequencer::Song& song = cover.song();
    for (DrumHit& hit : hits) {
        // The section and the velocity draw use the tick from before the move, so a shifted start
        // changes neither.
        const std::uint64_t original = hit.start;
        hit.start = start_of(original);
        std::uint64_t cap = song.length_ticks;
        if (hit.fill != 0) {
            // A fill belongs to its section's end: it must not ring into the next section.
            if (const sequencer::Section* section = cover.section(original)) cap = section->end_tick;
        }
        // Saturates at 0, where plain unsigned subtraction would wrap to a huge length if the
        // start had moved past the cap.
        const std::uint64_t room = base::saturating_sub(cap, hit.start);
        // With a cap of 7680, a hit of 100 ticks moved to 7670 is cut to 10. The floor keeps a hit
        // from ending up with no length.
        hit.duration = std::max<std::uint64_t>(1, std::min(hit.duration, room));
        hit.velocity = rhythm::humanize_velocity(
            humanizer, hit.velocity, engine.velocityVariation[1], original, drum_humanizing_salt(hit.kind),
            is_ghost(hit) ? rhythm::VelocityJitter::Fine : rhythm::VelocityJitter::Coarse);
    }
    // Shifted starts can overtake one another, so the order has to be restored.
    sort_drum_hits_in_part_order(hits);
}

}  // namespace

std::uint32_t drum_humanizing_salt(DrumKind kind) {
    // Mixes in the note of the plain articulation, so hits of one kind share a salt however they
    // are played.
    return base::draw_tag("DRUM") ^ sequencer::drum_kind_to_gm_note(kind, drum_articulation::plain);
}

void sort_drum_hits_in_part_order(std::vector<DrumHit>& hits) {
    stable_sort_hits(hits, [](const DrumHit& hit) { return std::tuple(hit.start, hit.kind); });
}

void reconcile_drum_hits(std::vector<DrumHit>& hits) {
    // Runs before the hand limit; otherwise a redundant closed hi-hat could use up one of the two
    // hands and push out another stroke.
    remove_covered_closed_hats(hits);
    // The crowding pass depends on this order.
    stable_sort_hits(hits, reconcile_key);
    remove_crowded_strokes(hits);
}

void adapt_catalog_fill_strokes(std::uint8_t style, std::vector<DrumHit>& hits) {
    const CatalogStyleProfile profile = catalog_style_profile(style);
    for (DrumHit& hit : hits) {
        // Groove hits pass through unchanged, though the final reconcile may still remove some.
        if (hit.fill == 0) continue;
        if (profile.percussion_only != 0) {
            // A percussion colour has no snare-and-tom fill: keep it on its own drums, softer.
            if (style == bluegrass_style) {
                hit.kind = DrumKind::PedalHiHat;
            } else if (hit.kind != DrumKind::MidTom && hit.kind != DrumKind::HighTom) {
                // Middle and high toms keep their place; whatever else the fill used becomes the
                // low tom.
                hit.kind = DrumKind::LowTom;
            }
            // Three quarters of the velocity, rounded down but never below 1: 100 becomes 75, and
            // 1, which would round to 0, stays 1.
            hit.velocity = static_cast<std::uint8_t>((3 * hit.velocity >> 2) + (hit.velocity < 2 ? 1 : 0));
            // Clears ghost, accent and choke articulations, which also changes how the stroke
            // ranks when reconciled.
            hit.articulation = drum_articulation::plain;
        } else if (profile.snare_variant == drum_articulation::side_stick_alt && hit.kind == DrumKind::Snare) {
            hit.articulation = drum_articulation::side_stick_alt;
        }
    }
    // Recolouring can put several strokes of one kind on a tick, such as a fill snare and a fill
    // cymbal that both became low toms; this leaves one of them.
    reconcile_drum_hits(hits);
}

void humanize_drum_hits(const sequencer::Song& song, const EngineSettings& engine,
                        const GenerationOptions& drum_options, std::vector<DrumHit>& hits) {
    const rhythm::Humanizer humanizer = part_humanizer(song, engine, humanize_controls(drum_options));
    // Built once and used for both the section caps and the moved starts.
    const SongCover cover(song);
    humanize_hits(cover, engine, humanizer, hits,
                  [&](std::uint64_t tick) { return humanize_hit_start(cover, humanizer, tick); });
}

void humanize_chart_drum_hits(const sequencer::Song& song, const EngineSettings& engine,
                              const GenerationOptions& drum_options, std::vector<DrumHit>& hits,
                              const MeasureGrid& chart_grid, const sequencer::Song& chart_song) {
    // The humanizer and the length caps come from song, while chart_song and its grid only decide
    // where a start may move.
    const rhythm::Humanizer humanizer = part_humanizer(song, engine, humanize_controls(drum_options));
    const SongCover chart_cover(chart_song);
    humanize_hits(SongCover(song), engine, humanizer, hits,
                  [&](std::uint64_t tick) { return catalog_humanized_tick(chart_grid, chart_cover, humanizer, tick); });
}

// Visits hits by importance and gives each a limb that is free around its start, dropping those
// for which there is none. A hit is never moved to make it fit. On an error the list is left as it
// was, because the checks come before the first sort.
std::expected<DrumThinning, GenerationError> thin_drum_hits_for_recovery(std::uint16_t hand_recovery_ms,
                                                                         std::uint16_t foot_recovery_ms,
                                                                         const sequencer::Song& song,
                                                                         std::vector<DrumHit>& hits,
                                                                         float tempo_ceiling) {
    const auto bounded = [](std::uint16_t ms) { return ms >= 1 && ms <= max_recovery_ms; };
    if (!bounded(hand_recovery_ms) || !bounded(foot_recovery_ms)) {
        return std::unexpected(message_error("drummer recovery must be between 1 and 1000 milliseconds"));
    }
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_error(valid.error()));
    }
    if (auto ceiling = check_playability_tempo_ceiling(song, tempo_ceiling); !ceiling) {
        return std::unexpected(ceiling.error());
    }
    const auto gap_of = [&](std::uint16_t ms) {
        // Rounds up so the gap is never shorter than the recovery asked for, and is at least one
        // tick, which the subtraction below relies on. The tempo used is the ceiling, not the one
        // at the hit.
        return std::max<std::uint64_t>(
            1, sequencer::ms_to_ticks_ceil(static_cast<double>(ms), tempo_ceiling, song.ticks_per_quarter));
    };
    const std::uint64_t hand_gap = gap_of(hand_recovery_ms);
    const std::uint64_t foot_gap = gap_of(foot_recovery_ms);

    stable_sort_hits(hits, priority_key);
    std::array<LimbTicks, 2> hands;
    std::array<LimbTicks, 2> feet;
    DrumThinning thinning;
    std::vector<DrumHit> kept;
    kept.reserve(hits.size());
    for (DrumHit& hit : hits) {
        const bool foot = played_by_feet(hit.kind);
        auto& limbs = foot ? feet : hands;
        // One less than the gap, so strokes exactly a gap apart are allowed. With a gap of 192, a
        // hit at 1000 needs 809 to 1191 free, and a stroke at 1192 is fine.
        const std::uint64_t reach = (foot ? foot_gap : hand_gap) - 1;
        // Looks both ways, since a later stroke may already hold the limb, and saturates so hits
        // near tick 0 do not wrap.
        const std::uint64_t low = base::saturating_sub(hit.start, reach);
        const std::uint64_t high = base::saturating_add(hit.start, reach);
        LimbTicks* chosen = nullptr;
        for (LimbTicks& limb : limbs) {
            if (!limb.free_in(low, high)) continue;
            // The less used limb wins, which spreads the strokes over the pair; on a tie the first
            // one is taken.
            if (chosen == nullptr || limb.size() < chosen->size()) chosen = &limb;
        }
        if (chosen == nullptr) {
            ++(foot ? thinning.dropped_foot : thinning.dropped_hand);
            continue;
        }
        // Only hits that are kept occupy a limb, so a dropped one does not block its neighbours.
        chosen->take(hit.start);
        kept.push_back(std::move(hit));
    }
    hits = std::move(kept);
    // Undoes the priority order used for the visit.
    sort_drum_hits_in_part_order(hits);
    return thinning;
}

}  // namespace tarvel::arranger
