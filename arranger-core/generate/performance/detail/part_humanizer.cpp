/*
 * Works out where an event lands after a small timing shift. Both start functions look up the
 * chord and section at the event's original tick and pass them to one shared routine, which
 * intersects the two spans, decides whether the tick must hold still, asks the humaniser for an
 * offset and clamps the result. The humaniser itself is built beforehand from the part's controls
 * and the style's scale.
 */
#include "arranger-core/generate/performance/detail/part_humanizer.hpp"

#include <algorithm>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// Whether `tick` falls on a beat of the initial meter: a dotted quarter in compound meters, the
// denominator's note otherwise.
bool on_meter_beat(const sequencer::Song& song, std::uint64_t tick) {
    const std::uint8_t numerator = song.time_signature.numerator;
    const std::uint8_t denominator = song.time_signature.denominator;
    const bool compound = numerator >= 3 && numerator % 3 == 0 && denominator >= 8;
    // A beat lasts unit / denominator ticks; testing tick * denominator against unit avoids
    // rounding that division. At 960 ticks per quarter, 6/8 gives unit 11520 and beats at 0, 1440
    // and 2880. The 128-bit product cannot overflow.
    const unsigned __int128 unit = static_cast<unsigned __int128>(compound ? 12 : 4) * song.ticks_per_quarter;
    if (unit == 0) return true;
    return static_cast<unsigned __int128>(tick) * denominator % unit == 0;
}

// The humanised start of `tick`, kept inside `chord` and `section`, the ones that hold it (null for
// none).
std::uint64_t humanize_inside(const sequencer::Song& song, const sequencer::ChordEvent* chord,
                              const sequencer::Section* section, const rhythm::Humanizer& humanizer,
                              std::uint64_t tick) {
    const std::uint64_t tpq = song.ticks_per_quarter;
    std::uint64_t lo = chord ? chord->start_tick : 0;
    std::uint64_t hi = chord ? chord_end(*chord) : song.length_ticks;
    if (section) {
        lo = std::max(lo, section->start_tick);
        hi = std::min(hi, section->end_tick);
    }
    // An empty overlap has no tick to clamp to, and hi - 1 would wrap if hi were 0.
    if (lo >= hi) return lo;

    const bool anchored = on_meter_beat(song, tick) || (tpq != 0 && tick % tpq == 0) ||
                          (chord && tick == chord->start_tick) || (section && tick == section->start_tick) ||
                          hi - lo <= tpq / 4;
    const std::int64_t offset = rhythm::humanize_timing_offset(
        humanizer, tick, anchored ? rhythm::TimingJitter::Suppress : rhythm::TimingJitter::Apply);
    std::uint64_t moved = tick;
    if (offset < 0) {
        // Adding 1 before negating keeps the most negative offset from overflowing; -24 becomes 23
        // + 1 = 24.
        const auto back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        moved = tick > back ? tick - back : 0;
    } else {
        moved = base::saturating_add<std::uint64_t>(tick, static_cast<std::uint64_t>(offset));
    }
    // The end is exclusive, so hi - 1 is the last tick allowed: in a chord over [3840, 4840), 4838
    // + 20 comes back to 4839.
    return std::clamp(moved, lo, hi - 1);
}

}  // namespace

HumanizeControls humanize_controls(const GenerationOptions& part_options) {
    return {.seed = part_options.base_seed, .amount = part_options.humanize, .off = part_options.humanize_off};
}

rhythm::Humanizer part_humanizer(const sequencer::Song& song, const EngineSettings& engine,
                                 const HumanizeControls& controls) {
    // The switch zeroes just the scale; seed and amount still go through the humaniser's own
    // check.
    const float scale = controls.off != 0 ? 0.0f : engine.humanizeScale;
    auto humanizer = rhythm::new_humanizer(controls.seed, controls.amount, song.ticks_per_quarter, scale);
    if (!humanizer) {
        base::invariant_failure("generation options and style performance controls are validated");
    }
    return *humanizer;
}

std::uint64_t humanize_hit_start(const sequencer::Song& song, const rhythm::Humanizer& humanizer, std::uint64_t tick) {
    return humanize_inside(song, covering_chord(song, tick), covering_section(song, tick), humanizer, tick);
}

std::uint64_t humanize_hit_start(const SongCover& cover, const rhythm::Humanizer& humanizer, std::uint64_t tick) {
    return humanize_inside(cover.song(), cover.chord(tick), cover.section(tick), humanizer, tick);
}

}  // namespace tarvel::arranger
