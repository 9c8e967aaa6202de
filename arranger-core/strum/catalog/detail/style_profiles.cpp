/*
 * Holds one constant row per catalogue style and hands it out as a profile, and also decides
 * whether an event counts as a nearby off-grid neighbour. Each style's cell lists live in its own
 * namespace; its public function joins them with a row of scalars through make_profile. The
 * profiles carry views of these tables, not copies, and the tables have static storage, so a
 * returned profile stays valid for the whole run. The neighbour test uses none of the tables.
 */
#include "arranger-core/strum/catalog/style_profiles.hpp"

namespace tarvel::arranger {

namespace {

// Per style: bass, kick, snare and cymbal cells, extra hits, then the scalar row.
namespace pop {
// Cells in every style are ascending and stay below 32, and each row sets pattern_bars to 1.
constexpr PatternCell bass[] = {0, 6, 12, 16, 24, 28};
constexpr PatternCell kick[] = {0, 12, 16, 22};
constexpr PatternCell snare[] = {8, 24};
constexpr PatternCell cymbal[] = {0, 4, 8, 12, 16, 20, 24, 28};
}  // namespace pop

namespace pop_rock {
constexpr PatternCell bass[] = {0, 4, 8, 12, 16, 20, 24, 28};
constexpr PatternCell kick[] = {0, 14, 16, 20};
constexpr PatternCell snare[] = {8, 24};
constexpr PatternCell cymbal[] = {0, 4, 8, 12, 16, 20, 24, 28};
}  // namespace pop_rock

namespace synth_pop {
constexpr PatternCell bass[] = {0, 4, 12, 16, 20, 28};
constexpr PatternCell kick[] = {0, 8, 16, 24};
constexpr PatternCell snare[] = {8, 24};
constexpr PatternCell cymbal[] = {4, 12, 20, 28};
}  // namespace synth_pop

namespace indie_pop {
constexpr PatternCell bass[] = {0, 8, 14, 16, 24};
constexpr PatternCell kick[] = {0, 16, 28};
constexpr PatternCell snare[] = {8, 24};
constexpr PatternCell cymbal[] = {0, 8, 16, 24};
// The open hi-hat falls on cell 28, which the cymbal list above leaves free.
constexpr ExtraHit extra[] = {{DrumKind::OpenHiHat, 28, 0}};
}  // namespace indie_pop

namespace pop_ballad {
constexpr PatternCell bass[] = {0, 16};
constexpr PatternCell kick[] = {0, 16};
constexpr PatternCell snare[] = {8, 24};
constexpr PatternCell cymbal[] = {0, 8, 16, 24};
}  // namespace pop_ballad

namespace contemporary_rnb {
constexpr PatternCell bass[] = {0, 6, 14, 16, 26};
constexpr PatternCell kick[] = {0, 14, 22};
constexpr PatternCell snare[] = {8, 24};
// Every second cell from 0 to 30, sixteen in all, the densest list here.
constexpr PatternCell cymbal[] = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
}  // namespace contemporary_rnb

namespace neo_soul {
constexpr PatternCell bass[] = {0, 10, 14, 20, 28};
constexpr PatternCell kick[] = {0, 10, 22, 28};
constexpr PatternCell snare[] = {8, 26};
constexpr PatternCell cymbal[] = {0, 6, 8, 14, 16, 22, 24, 30};
}  // namespace neo_soul

namespace latin_pop {
constexpr PatternCell bass[] = {0, 6, 12, 16, 22, 28};
constexpr PatternCell kick[] = {0, 12, 16, 28};
constexpr PatternCell snare[] = {8, 20, 24};
constexpr PatternCell cymbal[] = {0, 4, 8, 12, 16, 20, 24, 28};
}  // namespace latin_pop

namespace cinematic {
constexpr PatternCell bass[] = {0, 6, 12, 16, 22, 28};
constexpr PatternCell kick[] = {0, 16};
// With no snare or cymbal list, the toms fill cells 6, 12, 22 and 28. These are also bass cells,
// so each tom lands together with a bass note.
constexpr ExtraHit extra[] = {
    {DrumKind::LowTom, 6, 0}, {DrumKind::MidTom, 12, 0}, {DrumKind::LowTom, 22, 0}, {DrumKind::HighTom, 28, 0}};
}  // namespace cinematic

namespace ambient {
constexpr PatternCell bass[] = {0};
constexpr ExtraHit extra[] = {{DrumKind::Crash, 0, 1}};
}  // namespace ambient

// The scalar columns of one row, in field order.
struct ProfileScalars {
    // Ranges from 60 in the cinematic row to 100 in the ambient one.
    std::uint64_t bass_length_percent;
    std::uint64_t pattern_bars;
    // Set to 2 or 3 even where the cymbal list is empty, so the value alone does not mean that
    // cymbals play.
    std::uint8_t cymbal_kind;
    std::uint8_t bass_articulation;
    std::uint8_t snare_variant;
    std::uint8_t bass_motion;
    // 1 only for cinematic and ambient, the two rows without snare and cymbal cells.
    std::uint8_t percussion_only;
    std::uint8_t downbeat_bass;
};

// Four members share one type, so the brace lists below depend on their order: swapping snare and
// cymbal would still compile.
struct ProfileLists {
    std::span<const PatternCell> bass;
    std::span<const PatternCell> kick;
    std::span<const PatternCell> snare;
    std::span<const PatternCell> cymbal;
    std::span<const ExtraHit> extra;
};

// Named initializers tie each column to its profile field here, so the positional rows have to
// agree only with the two structs above.
constexpr CatalogStyleProfile make_profile(const ProfileLists& lists, const ProfileScalars& row) {
    return CatalogStyleProfile{
        .bass_cells = lists.bass,
        .kick_cells = lists.kick,
        .snare_cells = lists.snare,
        .cymbal_cells = lists.cymbal,
        .extra_hits = lists.extra,
        .bass_length_percent = row.bass_length_percent,
        .pattern_bars = row.pattern_bars,
        .cymbal_kind = row.cymbal_kind,
        .bass_articulation = row.bass_articulation,
        .snare_variant = row.snare_variant,
        .bass_motion = row.bass_motion,
        .percussion_only = row.percussion_only,
        .downbeat_bass = row.downbeat_bass,
    };
}

// Subtracts the smaller from the larger, because an unsigned difference below zero would wrap.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

CatalogStyleProfile catalog_profile_pop() {
    // The row reads as length 80 percent, 1 bar, cymbal kind 2, then zeros up to the final
    // downbeat_bass of 1. An empty brace pair is an empty list.
    return make_profile({pop::bass, pop::kick, pop::snare, pop::cymbal, {}}, {80, 1, 2, 0, 0, 0, 0, 1});
}

CatalogStyleProfile catalog_profile_pop_rock() {
    return make_profile({pop_rock::bass, pop_rock::kick, pop_rock::snare, pop_rock::cymbal, {}},
                        {75, 1, 2, 1, 0, 1, 0, 1});
}

CatalogStyleProfile catalog_profile_synth_pop() {
    return make_profile({synth_pop::bass, synth_pop::kick, synth_pop::snare, synth_pop::cymbal, {}},
                        {80, 1, 3, 0, 0, 2, 0, 1});
}

CatalogStyleProfile catalog_profile_indie_pop() {
    return make_profile({indie_pop::bass, indie_pop::kick, indie_pop::snare, indie_pop::cymbal, indie_pop::extra},
                        {80, 1, 2, 0, 0, 4, 0, 1});
}

CatalogStyleProfile catalog_profile_pop_ballad() {
    return make_profile({pop_ballad::bass, pop_ballad::kick, pop_ballad::snare, pop_ballad::cymbal, {}},
                        {96, 1, 2, 6, 4, 1, 0, 1});
}

CatalogStyleProfile catalog_profile_contemporary_rnb() {
    return make_profile(
        {contemporary_rnb::bass, contemporary_rnb::kick, contemporary_rnb::snare, contemporary_rnb::cymbal, {}},
        {88, 1, 2, 6, 4, 4, 0, 1});
}

CatalogStyleProfile catalog_profile_neo_soul() {
    return make_profile({neo_soul::bass, neo_soul::kick, neo_soul::snare, neo_soul::cymbal, {}},
                        {92, 1, 2, 0, 4, 4, 0, 1});
}

CatalogStyleProfile catalog_profile_latin_pop() {
    return make_profile({latin_pop::bass, latin_pop::kick, latin_pop::snare, latin_pop::cymbal, {}},
                        {78, 1, 2, 0, 4, 2, 0, 1});
}

CatalogStyleProfile catalog_profile_cinematic() {
    // The two empty pairs are snare and cymbal; they must stay in place so that the extra hits
    // reach the fifth member.
    return make_profile({cinematic::bass, cinematic::kick, {}, {}, cinematic::extra}, {60, 1, 2, 2, 0, 0, 1, 1});
}

CatalogStyleProfile catalog_profile_ambient() {
    return make_profile({ambient::bass, {}, {}, {}, ambient::extra}, {100, 1, 2, 7, 0, 0, 1, 1});
}

// True when an unused event of the wanted kind lies off the grid lines and within a quarter period
// of the reference tick. A missing offset counts as 0.
bool is_near_offgrid_neighbour(std::uint8_t wanted_kind, const NeighbourGrid& grid, std::uint64_t reference_tick,
                               const NeighbourEvent& event, bool used) {
    if (event.kind != wanted_kind || used) return false;
    // Grid lines repeat on both sides of the offset, so an event before it is measured by its
    // distance; a wrapped difference would misplace it against a period that is not a power of 2.
    std::uint64_t phase = distance(event.tick, grid.offset.value_or(0));
    // Period 0 skips the modulo, which would divide by zero, and leaves the offset itself as the
    // only line. With period 30, offset 40 and tick 10 the distance 30 gives phase 0, on a line;
    // the wrapped difference would have given 16.
    if (grid.period != 0) phase %= grid.period;
    if (phase == 0) return false;
    // The bound is inclusive and rounded down: 8 ticks for period 32, 7 for period 30. Periods
    // below 4 allow only the reference tick itself.
    return distance(event.tick, reference_tick) <= grid.period / 4;
}

}  // namespace tarvel::arranger
