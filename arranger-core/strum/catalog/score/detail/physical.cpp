/*
 * Turns planned stroke events into strokes a picking hand can play, with times in ticks. Spans are
 * laid out in order, and an event becomes a stroke when pick recovery, string gate, release limit
 * and instructions admit it. A later event of a span that does not fit is dropped and recorded as
 * an omission, while a span's first event can instead push out earlier unanchored strokes. String
 * states run on across spans and must match the admitted strokes, so a stroke carries a snapshot
 * of them for undoing. A looping part is finally checked across its wrap.
 */
#include "arranger-core/strum/catalog/score/physical.hpp"

#include <algorithm>
#include <string>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view record_has_source = "catalog score holds its source record";
constexpr std::string_view note_count = "guitar note count";
constexpr std::string_view omitted_role =
    "authored role omitted by actual pick recovery, string gate or chord-change preparation";
constexpr std::string_view yields_to_entry =
    "non-harmonic role yields to the next complete harmonic entry and physical recovery";
constexpr std::string_view entry_cannot_fit =
    "complete harmonic entry cannot fit the declared sweep, minimum hold, same-string recovery or "
    "real hand-change boundary";
constexpr std::string_view no_attack = "no concrete harmonic attack remains after instruction and hand admission";
constexpr std::string_view cyclic_entries = "captured cyclic harmonic entries exceed physical recovery";
constexpr std::string_view final_role_yields = "optional final role yields to real cyclic pick recovery";

using base::saturating_add;
using base::saturating_mul;
using base::saturating_sub;

// Both operands are promoted to int and the larger comes first, so the widened result cannot wrap.
std::uint64_t distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

GuitarError witness(std::string_view text, std::uint64_t tick) {
    return GuitarError{GuitarError::PhysicalWitness{std::string(text), tick}};
}

bool is_heavy_style(const GuitarSourceRecord& source) {
    using enum BuiltinStyle;
    constexpr BuiltinStyle heavy[] = {HardRock,        Punk, HeavyMetal, ThrashMetal, GrooveMetal, AlternativeMetal,
                                      ProgressiveMetal};
    // The recipe is optional, and a source without one counts as not heavy.
    const auto recipe = source.manifest.engine.catalogRecipe;
    return recipe && std::ranges::find(heavy, *recipe) != std::end(heavy);
}

// The first adjacent pair of sounding strings a fourth or fifth apart: a two-string power dyad.
std::optional<std::vector<StringFret>> power_dyad(const HarmonicSpan& span) {
    const std::vector<StringFret> sounding = sounding_strings(span.voicing);
    // Neighbours are taken from the sounding list, so a muted string between two sounding ones
    // does not break a pair. Writing i + 1 < size() keeps an empty list from underflowing.
    for (std::size_t i = 0; i + 1 < sounding.size(); ++i) {
        const int low = span.pitches[sounding[i].string].pitch;
        const int high = span.pitches[sounding[i + 1].string].pitch;
        const int interval = high > low ? high - low : low - high;
        if (interval == 5 || interval == 7) return std::vector<StringFret>{sounding[i], sounding[i + 1]};
    }
    return std::nullopt;
}

// Whether a strike instruction (kinds 1, 4 and 5) starts exactly at `tick`.
bool starts_strike(const GuitarPerformance& p, std::uint64_t tick) {
    const auto* instruction = find_span_at_tick(p.instructions, tick);
    return instruction != nullptr && instruction->start_tick == tick && is_strike_kind(instruction_kind(*instruction));
}

// Everything the layout reads of the record and its one source, resolved once.
struct Layout {
    const GuitarPerformance& p;
    const StrokeLists& lists;
    const GuitarSourceRecord& source;
    StrokeBounds bounds;
    std::uint64_t delay_up = 0;
    std::uint64_t delay_down = 0;
    float ceiling = 0.0f;
    std::vector<RestRange> rests;  // sorted by start
    PhysicalLayout out;
    StringStates states{};
    std::uint64_t notes = 0;
};

std::uint64_t ticks_of(const Layout& l, double ms) { return guitar_ms_to_ticks(ms, l.ceiling, l.p.ticks_per_quarter); }

// The tick at which the stroke's last string is struck. With a 10-tick sweep, strings 0 to 5 from
// onset 100 end at 150.
std::uint64_t sweep_end(const Layout& l, const PhysicalStroke& stroke) {
    return saturating_add(stroke.onset, saturating_mul(l.bounds.sweep, distance(stroke.strings.back().string,
                                                                                stroke.strings.front().string)));
}

// The latest tick span i's notes may sound to: its end, or the next attack less the hand change.
std::uint64_t release_limit(const Layout& l, std::size_t i) {
    const HarmonicSpan& span = l.p.spans[i];
    const bool last = i + 1 == l.p.spans.size();
    // Without a loop nothing follows the last span, so no hand change has to be prepared.
    if (last && l.p.admission.loops == 0) return span.end;
    const std::size_t j = last ? 0 : i + 1;
    std::uint64_t t = l.lists[j].empty() ? l.p.spans[j].start : l.lists[j].front().tick;
    // In a loop the first span follows the last, one length later. A single looped span is its own
    // successor (j equals i), hence <= and not <.
    if (j <= i) t = saturating_add(t, l.p.length_ticks);
    const HarmonicSpan& next = l.p.spans[j];
    const HandChange change =
        hand_change_cost(span.voicing, span.pitches, next.voicing, next.pitches, hand_timing(l.source.setup));
    // With both the span end and the next attack at 1000 and a hand change of 30 ticks, the limit
    // is 970. A change longer than t saturates to 0, and the span's strokes then fail the gate
    // test.
    return std::min(span.end, saturating_sub(t, ticks_of(l, static_cast<double>(change.ms))));
}

// The strings one stroke event plays (and its onset, delayed in fixed-figure modes).
std::vector<StringFret> stroke_strings(const Layout& l, const HarmonicSpan& span, std::size_t span_index,
                                       const std::vector<StrokeEvent>& events, std::size_t k, std::uint64_t release,
                                       std::uint64_t& onset) {
    const StrokeEvent& e = events[k];
    const std::uint8_t mode = l.source.setup.playing_mode;
    const RoleRequest request{e.role, e.role_arg, e.upstroke};
    if ((mode & 6) != 6) return role_strings(span, request);

    // A span's first event and accented ones stay on their tick, and instructions switch the delay
    // off for the whole part. Others are delayed by at most a fifth of the spare room. With gate
    // 20, gap 10 and the next event 100 ticks later, room is 70 and the cap 14, so the full delay
    // applies; with no room the delay is 0.
    if (k > 0 && e.accent == 0 && l.p.instructions.empty()) {
        const std::uint64_t next = k + 1 < events.size() ? events[k + 1].tick : release;
        const std::uint64_t room =
            saturating_sub(std::min(release, next), saturating_add(e.tick, l.bounds.gate + l.bounds.gap));
        onset = saturating_add(e.tick, std::min(e.upstroke != 0 ? l.delay_up : l.delay_down, room / 5));
    }
    if ((mode & 1) == 0) {
        // A played strike must sound its whole chord, so it never thins to a dyad.
        if (e.role == 0 && is_heavy_style(l.source) && !starts_strike(l.p, e.tick)) {
            if (auto dyad = power_dyad(span)) {
                if (e.upstroke != 0) std::ranges::reverse(*dyad);
                return *dyad;
            }
        }
        return role_strings(span, request);
    }
    const std::vector<StringFret> sounding = sounding_strings(span.voicing);
    const std::size_t n = sounding.size();
    if (n == 0 || (e.role != 3 && e.role != 4)) return role_strings(span, request);
    std::size_t index = 0;
    if (e.role == 3) {
        // Scales an argument of 0 to 5 onto the n sounding strings, with + 2 for rounding. For n =
        // 4 and argument 3, (3 * 3 + 2) / 5 gives index 2. The min catches arguments above 5.
        index = std::min<std::size_t>((std::size_t{e.role_arg} * (n - 1) + 2) / 5, n - 1);
    } else {
        const std::uint8_t bass = role_strings(span, RoleRequest{4, 0, 0}).front().string;
        index = static_cast<std::size_t>(std::ranges::find(sounding, bass, &StringFret::string) - sounding.begin());
    }
    const PhysicalStroke* previous = l.out.strokes.empty() ? nullptr : &l.out.strokes.back();
    // A repeat of the string just struck in this span moves to a neighbour, except for an accent
    // on the lowest index. Upstrokes step down and downstrokes step up, turned round at either end
    // so the index stays in range; n > 1 guarantees a neighbour.
    if (previous != nullptr && previous->span == span_index && n > 1 &&
        sounding[index].string == previous->strings.front().string && !(e.accent != 0 && index == 0)) {
        const bool down = (index > 0 && e.upstroke != 0) || index == n - 1;
        index = down ? index - 1 : index + 1;
    }
    return {sounding[index]};
}

// Expects strings to be non-empty and stroke.before to have been copied from l.states already,
// because the states are overwritten here with the tick at which the sweep reaches each string.
void admit(Layout& l, PhysicalStroke stroke) {
    const std::uint8_t first = stroke.strings.front().string;
    for (const StringFret& s : stroke.strings) {
        l.states[s.string] = {1,
                              saturating_add(stroke.onset, saturating_mul(l.bounds.sweep, distance(s.string, first)))};
    }
    l.notes += stroke.strings.size();
    l.out.strokes.push_back(std::move(stroke));
}

void remove_last(Layout& l, std::string_view reason) {
    const PhysicalStroke& last = l.out.strokes.back();
    // Restoring the snapshot brings back older ringing that this stroke had overwritten, which
    // clearing its strings would lose. It is correct for the newest stroke only, so removal must
    // go from the back.
    l.states = last.before;
    l.notes -= last.strings.size();
    // The omission names the chord the removed stroke belonged to, not the chord whose entry
    // displaced it.
    l.out.omissions.push_back({l.p.spans[last.span].chord_id, std::string(reason), last.onset});
    l.out.strokes.pop_back();
}

bool fits_now(const Layout& l, const PhysicalStroke& candidate) {
    const PhysicalStroke* previous = l.out.strokes.empty() ? nullptr : &l.out.strokes.back();
    return stroke_fits(previous, l.states, candidate, l.bounds) &&
           attack_fits_instructions(l.p.instructions, candidate.onset, sweep_end(l, candidate));
}

std::expected<void, GuitarError> layout_span(Layout& l, std::size_t i) {
    const HarmonicSpan& span = l.p.spans[i];
    const std::vector<StrokeEvent>& events = l.lists[i];
    const std::uint64_t release = release_limit(l, i);
    bool attacked = false;  // earlier spans' strokes may yield, so count this span's own
    for (std::size_t k = 0; k < events.size(); ++k) {
        const StrokeEvent& e = events[k];
        std::uint64_t onset = e.tick;
        std::vector<StringFret> strings = stroke_strings(l, span, i, events, k, release, onset);
        // Finds the first rest starting after the event's tick, which needs l.rests sorted by
        // start. A rest that starts on the tick itself does not shorten the limit.
        const auto rest = std::ranges::upper_bound(l.rests, e.tick, {}, &RestRange::start);
        const std::uint64_t limit = rest == l.rests.end() ? release : std::min(release, rest->start);
        while (true) {
            // Rebuilt on each try because remove_last changes l.states, and the snapshot must show
            // the states as they are now. The strings can be kept: a first event has no earlier
            // stroke in its own span to avoid.
            PhysicalStroke candidate{l.states, strings,  onset,     e.role, e.role_arg, e.upstroke,
                                     e.accent, e.anchor, e.closing, i,      limit};
            if (!strings.empty() && fits_now(l, candidate)) {
                // Reaching max_guitar_notes exactly is accepted. Strokes removed earlier have
                // already given their notes back.
                if (l.notes + strings.size() > max_guitar_notes) {
                    return std::unexpected(GuitarError{GuitarError::BoundedPreparation{note_count}});
                }
                admit(l, std::move(candidate));
                attacked = true;
                break;
            }
            if (k > 0) {
                l.out.omissions.push_back({span.chord_id, std::string(omitted_role), e.tick});
                break;
            }
            // Backtracking stops at an anchored stroke or an empty layout, so the loop ends.
            // Anchoring protects a stroke once admitted; an anchored event later in its span can
            // still be omitted above.
            if (l.out.strokes.empty() || l.out.strokes.back().anchor != 0) {
                return std::unexpected(witness(entry_cannot_fit, e.tick));
            }
            remove_last(l, yields_to_entry);
        }
    }
    // Reached with an empty event list, since a first event is either admitted or returns an
    // error. A rest of kind 3 must cover the whole span to excuse the silence; two shorter ones do
    // not add up.
    if (!attacked) {
        const bool silenced = std::ranges::any_of(
            l.p.rests, [&](const RestRange& r) { return r.kind == 3 && r.start <= span.start && r.end >= span.end; });
        if (!silenced) return std::unexpected(witness(no_attack, span.start));
    }
    return {};
}

// Compares the last stroke with the first one moved a full length later, and drops unanchored
// strokes from the end until the wrap fits. The front stroke is not removed, and a lone stroke is
// accepted without a check.
std::expected<void, GuitarError> close_loop(Layout& l) {
    while (l.out.strokes.size() > 1) {
        PhysicalStroke first = l.out.strokes.front();
        first.onset = saturating_add(first.onset, l.p.length_ticks);
        first.limit = saturating_add(first.limit, l.p.length_ticks);
        if (stroke_fits(&l.out.strokes.back(), l.states, first, l.bounds)) return {};
        if (l.out.strokes.back().anchor != 0) return std::unexpected(witness(cyclic_entries, 0));
        remove_last(l, final_role_yields);
    }
    return {};
}

}  // namespace

// Tests pick travel first, then the strings. The previous stroke may be null, which skips the
// travel test but not the ringing test.
bool stroke_fits(const PhysicalStroke* previous, const StringStates& states, const PhysicalStroke& candidate,
                 const StrokeBounds& b) {
    if (candidate.strings.empty()) return false;
    const std::uint8_t f = candidate.strings.front().string;
    if (previous != nullptr && !previous->strings.empty()) {
        const std::uint8_t l = previous->strings.front().string;
        const std::uint8_t m = previous->strings.back().string;
        // The pick ends its sweep at m, recovers, then crosses to f. For sweep 10, recovery 50 and
        // 5 per string, repeating a stroke over strings 0 to 5 from tick 0 needs 50 + 50 + 25 =
        // 125, while the reverse stroke needs 100.
        std::uint64_t earliest = saturating_add(previous->onset, saturating_mul(b.sweep, distance(m, l)));
        earliest = saturating_add(earliest, b.recovery);
        earliest = saturating_add(earliest, saturating_mul(b.recovery_per_string, distance(f, m)));
        if (candidate.onset < earliest) return false;
    }
    for (const StringFret& s : candidate.strings) {
        const std::uint64_t ok = saturating_add(candidate.onset, saturating_mul(b.sweep, distance(s.string, f)));
        // Each string needs its full gate from the moment the sweep reaches it, so the last string
        // struck is the tightest.
        if (saturating_add(ok, b.gate) > candidate.limit) return false;
        const StringState& state = states[s.string];
        if (state.ringing != 0 && ok < saturating_add(saturating_add(state.onset, b.gate), b.gap)) {
            return false;
        }
    }
    return true;
}

std::expected<PhysicalLayout, GuitarError> layout_physical_strokes(const GuitarPerformance& performance,
                                                                   const StrokeLists& stroke_lists) {
    if (performance.sources.empty()) base::invariant_failure(record_has_source);
    // The two are indexed in parallel, one stroke list for each harmonic span.
    if (stroke_lists.size() != performance.spans.size()) {
        base::invariant_failure(base::invariant_text::input_is_validated);
    }
    const GuitarSourceRecord& source = performance.sources.front();
    // The ceiling must be set here, before the first ticks_of call below reads it.
    Layout l{performance, stroke_lists, source, {}, 0, 0, source_planning_ceiling(source, 2), {}, {}, {}, 0};
    const GuitarSetup& setup = source.setup;
    l.bounds = {ticks_of(l, setup.sweep_ms_per_string), ticks_of(l, setup.min_gate_ms), ticks_of(l, 10.0),
                ticks_of(l, setup.recovery_ms), ticks_of(l, setup.recovery_ms_per_string)};
    l.delay_up = ticks_of(l, 7.0);
    l.delay_down = ticks_of(l, 4.0);
    l.rests = performance.rests;
    std::ranges::stable_sort(l.rests, {}, &RestRange::start);

    for (std::size_t i = 0; i < performance.spans.size(); ++i) {
        if (auto laid = layout_span(l, i); !laid) return std::unexpected(laid.error());
    }
    if (performance.admission.loops != 0) {
        if (auto closed = close_loop(l); !closed) return std::unexpected(closed.error());
    }
    return std::move(l.out);
}

}  // namespace tarvel::arranger
