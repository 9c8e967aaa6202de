/*
 * Plans when and in which role a guitar source strikes, before any check of physical playability.
 * The song's clock is walked span by span; each bar is cut into pulses, and the pattern or figure
 * items of a pulse are placed, varied and filled by seeded draws and pushed onto one flat event
 * list. That list is then sorted, reduced to one event per tick and cut up by chord, where a
 * chord's first usable stroke becomes its anchored entry. Draws depend on the seed and bar number,
 * not on earlier draws, so a bar keeps its result whatever surrounds it.
 */
#include "arranger-core/strum/catalog/score/strokes.hpp"

#include <algorithm>
#include <numeric>
#include <string>

#include "arranger-core/strum/catalog/phrasing/detail/figures.hpp"
#include "arranger-core/strum/catalog/roles/authored/detail/role_patterns.hpp"
#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/guitar_instruction_error.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint64_t variation_salt = 0x23ab1928000000ull;
constexpr std::uint64_t fill_salt = 0x23ab1923000000ull;
constexpr std::string_view fragments_capacity = "physical meter fragments";
constexpr std::string_view uncontrolled_only =
    "guitar Hold/Shot/SuppressAttacks requires an explicit performed instruction adapter";
constexpr std::string_view chart_pulse_bars =
    "new chart-pulse source planning needs a downbeat start and complete internal bars; captured "
    "partial occurrences must use source composition";
constexpr std::string_view nonempty_meter = "validated nonempty player meter";

GuitarError song_input(std::string text) { return GuitarError{GuitarError::SongInput{std::move(text)}}; }

// What stroke planning reads of a source, resolved once.
struct Planning {
    const GuitarSourceRecord* source = nullptr;
    rhythm::GrooveFeel groove;
    std::uint8_t factor = 0;
    std::uint64_t passes = 1;
    double fill = 0.0;
    std::uint8_t mode = 0;
    bool figure_family = false;
    bool chart_pulse = false;
    std::uint64_t salt_variation = 0;
    std::uint64_t salt_fill = 0;
    std::uint8_t closing_role = 1;
};

Planning read_source(const GuitarSourceRecord& source) {
    Planning p;
    p.source = &source;
    p.groove = source_groove_feel(source);
    // A meter_factor of 3 is treated as 0, the plain mapping. Factor 2 needs two passes because
    // two pattern bars are squeezed into one clock bar.
    p.factor = source.meter_factor == 3 ? 0 : source.meter_factor;
    p.passes = p.factor == 2 ? 2 : 1;
    p.fill = source.setup.fill;
    p.mode = source.setup.playing_mode;
    // True for modes 4 to 7: bit 4 set and bit 8 clear.
    p.figure_family = (p.mode & 12) == 4;
    p.chart_pulse = source.chart_pulse != no_chart_pulse;
    // Different salts give variation and fill separate draws from the same seed, so a change to
    // one does not shift the other.
    p.salt_variation = source.setup.seed ^ variation_salt;
    p.salt_fill = source.setup.seed ^ fill_salt;
    p.closing_role = (p.mode == 1 || p.mode == 3 || p.mode == 5) ? 3 : 1;
    return p;
}

// A pulse of a bar: its length and whether it is three written units long.
struct Pulse {
    std::uint64_t length = 0;
    bool triplet = false;
};

// Splits a numerator into twos and threes when the meter gives no groups: 6 becomes 3+3, 8 becomes
// 2+2+2+2, 5 becomes 2+3 and 7 becomes 2+2+3.
std::vector<std::uint8_t> default_groups(std::uint8_t numerator) {
    if (numerator >= 6 && numerator % 3 == 0) return std::vector<std::uint8_t>(numerator / 3, 3);
    // Needs its own case, because the count below would be 0 - 1 for a numerator of 1.
    if (numerator == 1) return {1};
    std::vector<std::uint8_t> groups(numerator / 2 - (numerator % 2), 2);
    if (numerator % 2 == 1) groups.push_back(3);
    return groups;
}

// Returns the bar's pulses in order. Eighth-based and finer meters follow their beat groups, so
// 6/8 with 240-tick beats gives two triplet pulses of 720; other meters give one pulse per beat.
// Chart-pulse sources take theirs from the admitted chart units and can fail there.
std::expected<std::vector<Pulse>, GuitarError> bar_pulses(const Planning& p, const sequencer::ClockSpan& span,
                                                          std::uint16_t ticks_per_quarter) {
    std::vector<Pulse> pulses;
    if (!p.chart_pulse) {
        if (span.meter.denominator >= 8) {
            const std::vector<std::uint8_t> groups =
                span.beat_groups.empty() ? default_groups(span.meter.numerator)
                                         : std::vector<std::uint8_t>(span.beat_groups.begin(), span.beat_groups.end());
            for (std::uint8_t size : groups) {
                pulses.push_back({size * span.beat_ticks, size == 3});
            }
        } else {
            pulses.assign(span.meter.numerator, Pulse{span.beat_ticks, false});
        }
        return pulses;
    }
    const auto admitted =
        sequencer::admit_chart_meter(span.meter.numerator, span.meter.denominator, ticks_per_quarter, span.beat_groups,
                                     p.source->revision, static_cast<sequencer::SwingFeel>(p.source->chart_pulse));
    if (!admitted) return std::unexpected(song_input(sequencer::to_string(admitted.error())));
    for (const sequencer::CompositionUnit& unit : admitted->units) {
        // At least one, so the division below cannot be by zero.
        const std::uint64_t count = std::max<std::uint64_t>(unit.numerator, 1);
        pulses.insert(pulses.end(), count, Pulse{(unit.end_tick - unit.start_tick) / count, false});
    }
    return pulses;
}

// The role every harmonic span starts with: one bass string for single-string classes.
std::uint8_t chord_start_role(std::uint8_t mode) {
    const std::uint8_t c = texture_class(mode);
    return (c == 1 || c == 3 || c == 5) ? 3 : 0;
}

// Swaps 1 with 4 and 2 with 3, and sends 5 to 3. Other values pass through unchanged.
std::uint8_t remap_fill_argument(std::uint8_t arg) {
    switch (arg) {
        case 1:
            return 4;
        case 2:
            return 3;
        case 3:
            return 2;
        case 4:
            return 1;
        case 5:
            return 3;
        default:
            return arg;
    }
}

bool ends_section(const sequencer::Song& song, std::uint64_t tick) {
    return tick == song.length_ticks ||
           std::ranges::any_of(song.sections, [tick](const sequencer::Section& s) { return s.end_tick == tick; });
}

// Lays out one clock span's strokes; `pulses_before` counts the pulses of all earlier bars.
std::expected<void, GuitarError> plan_span(const Planning& p, const sequencer::Song& song,
                                           const sequencer::ClockSpan& span, const std::vector<Pulse>& pulses,
                                           std::uint64_t pulses_before, std::vector<StrokeEvent>& events) {
    const GuitarSourceRecord& source = *p.source;
    const bool section_end = ends_section(song, span.end_tick) && p.mode > 3 && p.mode != 8;
    // The ordinal counts pattern bars, not clock bars. With factor 1, clock bars 6 and 7 share
    // pattern bar 3; with factor 2, clock bar 3 plays pattern bars 6 and 7, one per pass.
    std::uint64_t ordinal = span.bar_ordinal;
    if (p.factor == 1) ordinal /= 2;
    if (p.factor == 2) ordinal *= 2;
    const std::size_t count = pulses.size();
    const bool fill_mode = p.mode > 3 && p.mode != 8;

    for (std::uint64_t pass = 0; pass < p.passes; ++pass) {
        const std::uint64_t h = ordinal + pass;
        const RoleItems figure = p.figure_family ? bar_figure(source, h) : role_pattern(source);
        const RoleItems fill_items = p.figure_family ? fill_figure(source, h) : figure;
        // Drawn from h / 4, so one choice holds for four pattern bars. Its low three bits switch
        // separate variations: a later offbeat, swapped role arguments and a flipped stroke
        // direction.
        const auto v =
            static_cast<std::uint8_t>(8.0 * planner_draw(((h / 4) * planner_golden_gamma) ^ p.salt_variation));
        bool fill_bar = false;
        // With factor 2 a section-end fill belongs to the second pass, the half that touches the
        // end.
        const bool allowed_here = section_end && (p.factor != 2 || pass == 1);
        if (p.fill > 0.0 && (h % 4 == 3 || allowed_here)) {
            const double w = planner_draw((h * planner_golden_gamma) ^ p.salt_fill);
            fill_bar = p.fill > w;
        }

        std::uint64_t pulse_start = 0;
        for (std::size_t w = 0; w < count; ++w) {
            // Written as w + 2 >= count so that bars with fewer than two pulses do not underflow.
            const bool in_fill_tail = fill_bar && w + 2 >= count;
            const bool plays_fill_figure = in_fill_tail && fill_mode;
            const RoleItems& items = plays_fill_figure ? fill_items : figure;
            // A fill figure counts from the start of the tail, so in a four-pulse bar pulses 2 and
            // 3 read its pulses 0 and 1. In a one-pulse bar the unsigned subtraction wraps round
            // to 1. Outside fills, chart-pulse sources continue the four-pulse pattern across bar
            // lines, while others restart it in each bar.
            const std::uint64_t pulse_index =
                plays_fill_figure ? w - (count - 2) : (p.chart_pulse ? (w + pulses_before) % 4 : w % 4);
            for (const RoleItem& item : items) {
                // A position counts quarters of a pulse: 10 is pulse 2, step 2.
                if (item.position / 4 != pulse_index) continue;
                std::uint8_t sixteenth = item.position % 4;
                // Figures and anchored items keep their written shape; the variation bits touch
                // the rest.
                const bool varied = !p.figure_family && item.anchor == 0;
                if (varied && sixteenth == 2 && h % 4 == 3 && (v & 1) != 0) sixteenth = 3;
                const bool triplet = pulses[w].triplet && span.meter.denominator >= 8 && !p.chart_pulse;
                const auto within = beat_offset(pulses[w].length, sixteenth, triplet, p.groove);
                if (!within) return std::unexpected(within.error());
                StrokeEvent event{0,
                                  item.role,
                                  item.role_arg,
                                  item.upstroke,
                                  item.accent,
                                  item.anchor,
                                  static_cast<std::uint8_t>(plays_fill_figure)};
                if (varied) {
                    if ((v & 2) != 0 && event.role == 3) {
                        if (event.role_arg == 3) event.role_arg = 5;
                        else if (event.role_arg == 5) event.role_arg = 3;
                    }
                    if ((v & 4) != 0) event.upstroke ^= 1;
                }
                if (in_fill_tail && p.mode == 2 && item.anchor == 0) {
                    event.role = 1;
                    event.closing = 1;
                } else if (in_fill_tail && p.mode == 3 && item.anchor == 0) {
                    event.closing = 1;
                    if (event.role == 3) event.role_arg = remap_fill_argument(event.role_arg);
                }
                // Must come after the variation and fill changes, so that the texture rule sees
                // the final role and argument.
                const auto [role, arg] = adjust_role_for_texture(source, event.role, event.role_arg);
                event.role = role;
                event.role_arg = arg;
                const auto [keep, offset] =
                    map_meter_factor(span, p.factor, pass, base::saturating_add(pulse_start, *within));
                push_stroke_event(events, keep, offset, span, event);
            }
            pulse_start = base::saturating_add(pulse_start, pulses[w].length);
        }

        // These modes keep their pattern through a fill and add one closing upstroke instead: at
        // 1680 in a 1920-tick bar, or halfway through the last pulse, with swing, for chart-pulse
        // sources.
        if (fill_bar && (p.mode == 0 || p.mode == 1 || p.mode == 8)) {
            if (pulses.empty()) base::invariant_failure(nonempty_meter);
            std::uint64_t bar_offset = span.bar_ticks * 7 / 8;
            if (p.chart_pulse) {
                const Pulse& last = pulses.back();
                const auto within = beat_offset(last.length, 2, false, p.groove);
                if (!within) return std::unexpected(within.error());
                bar_offset = span.bar_ticks - last.length + *within;
            }
            const auto [keep, offset] = map_meter_factor(span, p.factor, pass, bar_offset);
            push_stroke_event(events, keep, offset, span, StrokeEvent{0, p.closing_role, 5, 1, 0, 0, 1});
        }
    }
    return {};
}

bool inside_any(std::span<const sequencer::PlaybackInstruction> comping, std::uint64_t tick) {
    return find_span_at_tick(comping, tick) != nullptr;
}

}  // namespace

GuitarError clock_range_error(std::uint64_t start, std::uint64_t end, const sequencer::Clock& clock) {
    sequencer::ClockError range{sequencer::ClockError::Kind::InvalidRange};
    range.start = start;
    range.end = end;
    range.length_ticks = clock.length_ticks;
    return song_input(sequencer::to_string(range));
}

// The clock may be longer than the song but not shorter, since the planner walks it up to the
// song's end.
std::expected<sequencer::Clock, GuitarError> covering_song_clock(const sequencer::Song& song) {
    auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(song_input(clock.error().message));
    if (clock->length_ticks < song.length_ticks) {
        return std::unexpected(clock_range_error(0, song.length_ticks, *clock));
    }
    return std::move(*clock);
}

// Walks the spans just to count them, so an oversized song fails before any planning starts.
// Exactly max_physical_fragments still passes.
std::expected<sequencer::Clock, GuitarError> physical_meter_fragments(const sequencer::Song& song) {
    auto clock = covering_song_clock(song);
    if (!clock) return clock;
    auto walk = sequencer::clock_spans(*clock, 0, song.length_ticks);
    std::size_t fragments = 0;
    while (walk.next_clock_span()) {
        if (++fragments > max_physical_fragments) {
            return std::unexpected(GuitarError{GuitarError::BoundedPreparation{fragments_capacity}});
        }
    }
    return std::move(*clock);
}

// The player's setup takes precedence over the style's manifest, and a default feel is used when
// neither sets one.
rhythm::GrooveFeel source_groove_feel(const GuitarSourceRecord& source) {
    if (source.setup.groove_feel) return *source.setup.groove_feel;
    if (source.manifest.engine.grooveFeel) return *source.manifest.engine.grooveFeel;
    return rhythm::GrooveFeel{};
}

std::expected<std::uint64_t, GuitarError> beat_offset(std::uint64_t unit_ticks, std::uint8_t sixteenth, bool triplet,
                                                      const rhythm::GrooveFeel& groove) {
    // Maps four steps onto three thirds, without swing: in a 720-tick pulse, steps 0 to 3 land on
    // 0, 0, 240 and 480. Steps 0 and 1 therefore share a tick, and the planner later keeps the
    // first event there.
    if (triplet) return unit_ticks * ((3 * std::uint64_t{sixteenth}) / 4) / 3;
    const std::uint64_t straight = unit_ticks * sixteenth / 4;
    const auto swung = rhythm::swing_offset_in_unit(groove, straight, unit_ticks);
    if (!swung) return std::unexpected(song_input(rhythm::format_groove_error(swung.error())));
    return *swung;
}

// Converts an offset in a pattern bar to one in the clock bar. The flag is false when the offset
// belongs to the other bar of a stretched pair.
std::pair<bool, std::uint64_t> map_meter_factor(const sequencer::ClockSpan& span, std::uint8_t factor_index,
                                                std::uint64_t pass, std::uint64_t offset) {
    const std::uint64_t bar = span.bar_ticks;
    switch (factor_index) {
        case 1: {
            // The pattern is stretched over two bars, and an odd bar shows its second half. In
            // 1920-tick bars, offset 1200 doubles to 2400: the even bar rejects it and the odd bar
            // plays it at 480.
            const std::uint64_t e = span.bar_ordinal % 2 == 1 ? bar : 0;
            const std::uint64_t doubled = base::saturating_mul<std::uint64_t>(offset, 2);
            if (doubled < e || doubled >= base::saturating_add(e, bar)) return {false, offset};
            return {true, doubled - e};
        }
        case 2: {
            // Two pattern bars are pressed into one, rounding up: offset 480 in pass 1 becomes
            // (480 + 1920) / 2 = 1200, and 481 in pass 0 becomes 241.
            const std::uint64_t whole = base::saturating_add(offset, pass * bar);
            return {true, whole / 2 + whole % 2};
        }
        default:
            return {true, offset};
    }
}

void push_stroke_event(std::vector<StrokeEvent>& list, bool keep, std::uint64_t offset,
                       const sequencer::ClockSpan& span, StrokeEvent event) {
    // A span may begin inside its bar, so offsets before its start are skipped; this also keeps
    // the subtraction below from wrapping. For a span starting at bar offset 960, offset 1200
    // lands 240 ticks after its start.
    if (!keep || offset < span.offset_in_bar) return;
    const std::uint64_t tick = base::saturating_add(span.start_tick, offset - span.offset_in_bar);
    if (tick >= span.end_tick) return;
    event.tick = tick;
    list.push_back(event);
}

// Gives one list per chord that is not an explicit no-chord, in song order, even when a list is
// empty. The physical layout relies on that count matching its harmonic spans.
std::expected<StrokeLists, GuitarError> build_stroke_lists(const sequencer::Song& song,
                                                           const GuitarSourceRecord& source) {
    auto clock = physical_meter_fragments(song);
    if (!clock) return std::unexpected(clock.error());
    const bool controlled =
        std::ranges::any_of(song.playback_instructions, [](const sequencer::PlaybackInstruction& i) {
            // Comping instructions of kind 3 are accepted here and later remove the strokes they
            // cover; other kinds are refused.
            return i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) != 3;
        });
    if (controlled) return std::unexpected(GuitarError{GuitarError::Control{uncontrolled_only}});

    const Planning p = read_source(source);
    std::vector<StrokeEvent> events;
    std::uint64_t pulses_before = 0;
    auto walk = sequencer::clock_spans(*clock, 0, song.length_ticks);
    while (const auto span = walk.next_clock_span()) {
        if (p.chart_pulse) {
            // Only the span that ends the song may be a partial bar, and it too must start on its
            // downbeat. The running pulse count would otherwise no longer match the bars.
            const bool last = span->end_tick == song.length_ticks;
            const bool whole = span->offset_in_bar == 0 && span->end_tick - span->start_tick == span->bar_ticks;
            if (!last && !whole) return std::unexpected(song_input(std::string(chart_pulse_bars)));
            if (span->offset_in_bar != 0) {
                return std::unexpected(song_input(std::string(chart_pulse_bars)));
            }
        }
        const auto pulses = bar_pulses(p, *span, song.ticks_per_quarter);
        if (!pulses) return std::unexpected(pulses.error());
        if (auto planned = plan_span(p, song, *span, *pulses, pulses_before, events); !planned) {
            return std::unexpected(planned.error());
        }
        pulses_before += pulses->size();
    }

    // The sort must be stable: unique keeps the first event at a tick, so the one planned first
    // wins. A closing stroke thus gives way to a pattern stroke of the same pass on its tick. The
    // chord loop's binary search also needs this order.
    std::ranges::stable_sort(events, {}, &StrokeEvent::tick);
    const auto last = std::ranges::unique(events, {}, &StrokeEvent::tick);
    events.erase(last.begin(), last.end());

    const auto normalized = guitar_error_from_instruction_error(
        sequencer::normalize_playback_instructions(song.playback_instructions, song.length_ticks));
    if (!normalized) return std::unexpected(normalized.error());
    std::vector<sequencer::PlaybackInstruction> comping;
    for (const auto& instruction : *normalized) {
        if (instruction.target == sequencer::PlaybackTarget::Comping) comping.push_back(instruction);
    }

    // The time an entry needs before its chord ends. Odd modes count the gate alone, even modes
    // add a sweep across six strings: gate 20 and sweep 10 give 20 ms or 70 ms. Widening first
    // keeps the sum from overflowing.
    const std::uint64_t room_ms = (p.mode & 1) != 0 ? source.setup.min_gate_ms
                                                    : std::uint64_t{source.setup.min_gate_ms} +
                                                          5 * std::uint64_t{source.setup.sweep_ms_per_string};
    const std::uint64_t attack_room =
        guitar_ms_to_ticks(static_cast<double>(room_ms), source_planning_ceiling(source, 2), song.ticks_per_quarter);

    StrokeLists lists;
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (is_explicit_no_chord(chord)) continue;
        const std::uint64_t start = chord.start_tick;
        const std::uint64_t end = base::saturating_add(chord.start_tick, chord.length_ticks);
        std::vector<StrokeEvent> list;
        const auto first = std::ranges::lower_bound(events, start, {}, &StrokeEvent::tick);
        for (auto it = first; it != events.end() && it->tick < end; ++it) {
            if (!inside_any(comping, it->tick)) list.push_back(*it);
        }
        // The first stroke left may lie after the chord's start; it can still be the entry if
        // enough of the chord remains after it.
        const bool fits = !list.empty() && end >= base::saturating_add(list.front().tick, attack_room);
        if (fits) {
            StrokeEvent& entry = list.front();
            entry.upstroke = 0;
            entry.accent = 1;
            // The anchor keeps the physical layout from removing this stroke in favour of a later
            // chord's entry.
            entry.anchor = 1;
            if (p.figure_family) {
                // Figure modes keep the role the figure wrote, but an entry does not count as part
                // of a fill.
                entry.closing = 0;
            } else {
                entry.role = chord_start_role(p.mode);
                // If the start lies inside a comping instruction, neither branch runs, so the list
                // stays as filtered and may be empty or have no anchored entry.
                entry.role_arg = 0;
            }
        } else if (!inside_any(comping, start)) {
            // The span starts with its own attack; a stroke already at the start is replaced.
            if (!list.empty() && list.front().tick == start) list.erase(list.begin());
            list.insert(list.begin(), StrokeEvent{start, chord_start_role(p.mode), 0, 0, 1, 1, 0});
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

}  // namespace tarvel::arranger
