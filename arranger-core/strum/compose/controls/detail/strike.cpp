/*
 * Builds a single full strike for a span by copying it into a temporary one-chord performance,
 * laying out one stroke there, writing its notes and running admission on the result. The
 * temporary chord keeps the span's own start, so the returned ticks count from there and not from
 * the requested attack, and the caller has to move them. The attack is used to choose the beat
 * whose pulse sets the length. The given performance is only read.
 */
#include "arranger-core/strum/compose/controls/detail/strike.hpp"

#include <algorithm>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/catalog/score/notes.hpp"
#include "arranger-core/strum/catalog/score/physical.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {

namespace {

// Used for the tempo ceiling and also stamped on the temporary chord, so both carry the same
// revision.
constexpr std::uint32_t catalog_policy_revision = 2;
// Cast to InstructionKind below, so it depends on the numbering of that enum.
constexpr std::uint8_t strike_instruction_kind = 4;

GuitarError bounded(std::string_view text) { return GuitarError{GuitarError::BoundedPreparation{text}}; }

// One pulse at the attack: a quarter note, or the admitted chart pulse group's pulse.
std::expected<std::uint64_t, GuitarError> pulse_at(const GuitarSourceRecord& source, const sequencer::ClockSpan& beat,
                                                   std::uint16_t ticks_per_quarter) {
    if (source.chart_pulse == no_chart_pulse) return std::uint64_t{ticks_per_quarter};
    const auto admitted =
        sequencer::admit_chart_meter(beat.meter.numerator, beat.meter.denominator, ticks_per_quarter, beat.beat_groups,
                                     source.revision, static_cast<sequencer::SwingFeel>(source.chart_pulse));
    if (!admitted) return std::unexpected(GuitarError{GuitarError::SongInput{sequencer::to_string(admitted.error())}});
    for (const sequencer::CompositionUnit& unit : admitted->units) {
        // Units are half-open, so an offset on a border belongs to the unit that starts there.
        if (unit.start_tick <= beat.offset_in_bar && beat.offset_in_bar < unit.end_tick) {
            // A unit of 1440 ticks with numerator 3 gives a pulse of 480. The lower limit of 1
            // prevents a division by zero.
            return (unit.end_tick - unit.start_tick) / std::max<std::uint64_t>(unit.numerator, 1);
        }
    }
    return std::unexpected(bounded("captured control player component"));
}

// The direction of the span's first captured pick; a downstroke when it has none.
std::uint8_t captured_direction(const GuitarPerformance& performance, std::uint64_t span_index) {
    const auto first = std::ranges::find(performance.gestures, span_index, &GuitarGesture::span);
    return first == performance.gestures.end() ? 0 : first->upstroke;
}

}  // namespace

std::expected<StrikeTemplate, GuitarError> strike_control_entry(const GuitarPerformance& performance,
                                                                std::uint64_t span_index, std::uint64_t attack) {
    if (span_index >= performance.spans.size()) return std::unexpected(bounded("captured control voicing index"));
    // Copied because its end and source index are rewritten for the temporary chord.
    HarmonicSpan span = performance.spans[span_index];
    // A span naming no source record is as unusable as a missing span.
    if (span.source >= performance.sources.size()) return std::unexpected(bounded("captured control voicing index"));
    const GuitarSourceRecord source = performance.sources[span.source];
    if (attack < span.start || attack >= span.end) {
        return std::unexpected(bounded("captured control attack outside its fingering"));
    }
    const std::uint16_t q = performance.ticks_per_quarter;
    const auto clock = sequencer::build_clock(performance.numerator, performance.denominator, q,
                                              performance.length_ticks, performance.meter_points, 0);
    if (!clock) return std::unexpected(guitar_source_composition_error(sequencer::to_string(clock.error())));
    // Lying inside the span does not prove that the attack lies inside the clock, so this is
    // tested before a range is requested from it.
    if (attack >= clock->length_ticks) {
        sequencer::ClockError range{sequencer::ClockError::Kind::InvalidRange};
        range.start = attack;
        range.end = attack + 1;
        range.length_ticks = clock->length_ticks;
        return std::unexpected(guitar_source_composition_error(sequencer::to_string(range)));
    }
    // A range of one tick yields just the beat that contains the attack.
    auto beats = sequencer::clock_spans(*clock, attack, attack + 1);
    const auto beat = beats.next_clock_span();
    if (!beat) return std::unexpected(bounded("captured control beat"));
    const auto pulse = pulse_at(source, *beat, q);
    if (!pulse) return std::unexpected(pulse.error());

    const float ceiling = source_planning_ceiling(source, catalog_policy_revision);
    // Limits are converted at the ceiling tempo, where a faster tempo puts more ticks into the
    // same time: 100 ms at 120 bpm and 480 ticks per quarter is 96 ticks.
    const std::uint64_t gate = guitar_ms_to_ticks(source.setup.min_gate_ms, ceiling, q);
    const std::uint64_t sweep = guitar_ms_to_ticks(source.setup.sweep_ms_per_string, ceiling, q);
    // Six strings have five gaps, so the last one starts five sweep steps in and still needs its
    // gate. With a gate of 60, a step of 10 and a pulse of 480, 110 is less than 480 and the pulse
    // decides.
    const std::uint64_t reach =
        std::max(*pulse, base::saturating_add(gate, base::saturating_mul<std::uint64_t>(5, sweep)));
    const auto horizon = base::checked_add(span.start, reach);
    if (!horizon) return std::unexpected(bounded("captured control horizon"));

    GuitarPerformance chord;
    // The span now ends where the strike has room to finish, whatever its length was, and index 0
    // names the only source record the temporary chord holds.
    span.end = *horizon;
    span.source = 0;
    chord.spans.push_back(span);
    chord.sources.push_back(source);
    chord.instructions.push_back({span.start, *horizon,
                                  static_cast<sequencer::InstructionKind>(strike_instruction_kind),
                                  sequencer::PlaybackTarget::Comping});
    chord.meter_points = performance.meter_points;
    chord.tempo_bpm = performance.tempo_bpm;
    chord.numerator = performance.numerator;
    chord.denominator = performance.denominator;
    chord.ticks_per_quarter = q;
    // A strike near the end can reach past the original length: a start of 7440 plus a reach of
    // 480 needs 7920 ticks, even if the performance has 7680.
    chord.length_ticks = std::max(performance.length_ticks, *horizon);
    chord.schema = source.chart_pulse == no_chart_pulse ? 2 : 3;
    chord.policy_revision = catalog_policy_revision;
    chord.admission.policy_revision = catalog_policy_revision;
    chord.admission.planning_tempo = ceiling;

    StrokeEvent stroke;
    stroke.tick = span.start;
    // Follows the direction of the span's own picking, so the added strike matches the strokes
    // around it.
    stroke.upstroke = captured_direction(performance, span_index);
    stroke.accent = 1;
    stroke.anchor = 1;
    auto layout = layout_physical_strokes(chord, StrokeLists{{stroke}});
    if (!layout) return std::unexpected(layout.error());
    chord.admission.omissions = layout->omissions;
    // The gates stop at the next pulse, as if a stroke followed there.
    const auto next_pulse = base::checked_add(span.start, *pulse);
    if (!next_pulse) return std::unexpected(bounded("captured control pulse"));
    StrokeEvent moved = stroke;
    moved.tick = *next_pulse;
    const StrokeLists gate_lists{{moved}};
    if (auto notes = write_notes_and_touch(chord, layout->strokes, &gate_lists); !notes) {
        return std::unexpected(notes.error());
    }
    if (auto proven = admit_and_reverify(chord); !proven) return std::unexpected(proven.error());
    // Without a gesture there is nothing to return, and taking the last element of an empty list
    // would be undefined.
    if (chord.gestures.empty()) return std::unexpected(GuitarError{GuitarError::ChordTemplate{}});
    // A single stroke was laid out, so the last gesture and the full note list describe the same
    // strike.
    return StrikeTemplate{chord.gestures.back(), chord.notes};
}

}  // namespace tarvel::arranger
