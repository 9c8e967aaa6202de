#include "arranger-core/generate/catalog_composition/detail/catalog_displacement.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"

#include <algorithm>
#include <array>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {

namespace {

using Style = BuiltinStyle;

// Grooves that live on a fixed figure (swung jazz time, four-on-the-floor, clave and one-drop
// feels): moving their off-beats would break the figure the style is known by.
constexpr std::array fixed_figure_styles = {
    Style::Swing,  Style::Bebop,  Style::CoolJazz,  Style::LatinJazz,   Style::ModernHipHop,
    Style::House,  Style::Techno, Style::Trance,    Style::DrumAndBass, Style::Bluegrass,
    Style::Reggae, Style::Ska,    Style::BossaNova, Style::Samba,       Style::Salsa,
};

// What the draw of a four-measure group does to the off-beats inside it.
enum class OffbeatMove : std::uint8_t {
    Stay,
    DropOnBackbeats,  // off-beats inside beats 2 and 4 of a group are left out
    Earlier,
    Later,
    SplitHalves,      // the leading half of the group pulls earlier, the other pushes later
    AlternateHalves,  // only the leading half of the group keeps its off-beats
};

constexpr std::uint64_t displacement_salt = tag_key(draw_tag("PHRA"));

// One draw per group of four measures, so a displaced figure repeats long enough to be heard.
OffbeatMove offbeat_move(std::uint64_t seed, std::uint64_t ordinal) {
    const double u = catalog_draw(seed ^ displacement_salt ^ ((ordinal / 4) * golden_gamma));
    constexpr std::array moves = {OffbeatMove::Stay,  OffbeatMove::DropOnBackbeats, OffbeatMove::Earlier,
                                  OffbeatMove::Later, OffbeatMove::SplitHalves,     OffbeatMove::AlternateHalves};
    return moves[static_cast<std::size_t>(6.0 * u)];
}

bool is_fixed_figure(std::uint8_t style) {
    return std::ranges::any_of(fixed_figure_styles,
                               [&](Style fixed) { return static_cast<std::uint8_t>(fixed) == style; });
}

Displacement kept(std::uint64_t tick) { return {.keep = true, .tick = tick}; }

// The position `shift` cells away within its four-beat group, kept off the group's edges; the
// original tick when the new place would leave the measure.
Displacement shifted(const CompositionMeasure& measure, std::uint64_t tick, std::uint64_t cell, std::int64_t shift) {
    const std::int64_t in_group = static_cast<std::int64_t>(cell % 32) + shift;
    const auto clamped = static_cast<std::uint64_t>(std::clamp<std::int64_t>(in_group, 2, 30));
    const std::uint64_t offset = measure.beat_ticks * (clamped + (cell - cell % 32)) / 8;
    if (offset >= measure.length) return kept(tick);
    return kept(measure.start + offset);
}

// Whether `tick` is the off-beat a swung or triplet feel moves to the beat's last triplet: the
// cells' beat is the swing unit and the tick sits on its half.
bool on_swung_offbeat(std::uint8_t style, const CompositionMeasure& measure, std::uint64_t tick) {
    if (style >= builtin_style_count || measure.beat_ticks != measure.written_beat_ticks) return false;
    if (builtin_style_groove(static_cast<Style>(style)) == rhythm::GrooveKind::Straight) return false;
    return 2 * ((tick - measure.start) % measure.beat_ticks) == measure.beat_ticks;
}

// A sixteenth later. Under a swung feel the off-beat already sits on the beat's last triplet, and
// a sixteenth after its straight place swings to halfway between that triplet and the next beat,
// on neither grid, so the bass and kick would trail the cymbal's off-beat. A shuffle drummer
// pushing that off-beat plays it one triplet later, on the next beat; the last off-beat of a group
// stays, as the group's edge keeps every move inside the group.
Displacement pushed_later(std::uint8_t style, const CompositionMeasure& measure, std::uint64_t tick,
                          std::uint64_t cell) {
    if (!on_swung_offbeat(style, measure, tick)) return shifted(measure, tick, cell, 2);
    if (cell % 32 + 4 > 30) return kept(tick);
    return shifted(measure, tick, cell, 4);
}

}  // namespace

Displacement displace_catalog_tick(std::uint8_t style, std::uint64_t seed, const CompositionMeasure& measure,
                                   std::uint64_t tick) {
    if (is_fixed_figure(style) || measure.beat_ticks == 0 || tick < measure.start) {
        return kept(tick);
    }
    const std::uint64_t offset = tick - measure.start;
    if (offset % measure.beat_ticks == 0) return kept(tick);

    const std::uint64_t cell = offset * 8 / measure.beat_ticks;
    const bool second_half = (cell & 16) != 0;
    const bool alternate_pair = (measure.ordinal & 2) != 0;
    // True in the first half of even pairs of measures and the second half of odd pairs.
    const bool leading = !second_half != alternate_pair;
    switch (offbeat_move(seed, measure.ordinal)) {
        case OffbeatMove::Stay:
            return kept(tick);
        case OffbeatMove::DropOnBackbeats:
            if ((cell & 8) != 0) return {.keep = false, .tick = tick};
            return kept(tick);
        case OffbeatMove::Earlier:
            return shifted(measure, tick, cell, -2);
        case OffbeatMove::Later:
            return pushed_later(style, measure, tick, cell);
        case OffbeatMove::SplitHalves:
            if (leading) return shifted(measure, tick, cell, -2);
            return pushed_later(style, measure, tick, cell);
        case OffbeatMove::AlternateHalves:
            if (leading) return kept(tick);
            return {.keep = false, .tick = tick};
    }
    return kept(tick);
}

namespace {

// The displacement of `tick` confined to `chord`, the chord that holds it (null for none).
Displacement displace_inside(const sequencer::ChordEvent* chord, std::uint8_t style, std::uint64_t seed,
                             const CompositionMeasure& measure, std::uint64_t tick) {
    const Displacement displaced = displace_catalog_tick(style, seed, measure, tick);
    if (chord == nullptr) return {.keep = displaced.keep, .tick = tick};
    if (tick == chord->start_tick) return kept(tick);
    if (!displaced.keep) return displaced;
    const bool inside = displaced.tick >= chord->start_tick && displaced.tick < chord_end(*chord);
    return kept(inside ? displaced.tick : tick);
}

}  // namespace

Displacement displace_within_chord(const sequencer::Song& song, std::uint8_t style, std::uint64_t seed,
                                   const CompositionMeasure& measure, std::uint64_t tick) {
    return displace_inside(covering_chord(song, tick), style, seed, measure, tick);
}

Displacement displace_within_chord(const SongCover& cover, std::uint8_t style, std::uint64_t seed,
                                   const CompositionMeasure& measure, std::uint64_t tick) {
    return displace_inside(cover.chord(tick), style, seed, measure, tick);
}

}  // namespace tarvel::arranger
