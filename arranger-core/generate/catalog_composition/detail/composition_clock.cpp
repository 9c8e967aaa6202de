/*
 * Divides a song into composition measures and places pattern cells, swing and humanising on them.
 * uniform_measure_grid describes equal measures by their length alone, while chart_measure_grid
 * stores a list whose motif phase runs on from bar to bar. measure_by_ordinal and measure_at_tick
 * hide that difference, and the phased flag of the measure they return selects the rule used by
 * the later steps. Ticks are whole numbers from the start of the song, and a beat has eight cells.
 * Grids are built first and only read afterwards; failures in building come back as text.
 */
#include "arranger-core/generate/catalog_composition/composition_clock.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "arranger-core/generate/phrase/motif_selection.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "base-core/musical_time.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint64_t cells_per_group = 32;  // eighth-beat cells of one four-beat group
constexpr std::uint64_t cells_per_beat = 8;

// Rounds up without forming a + b - 1, which could overflow; 9 over 4 gives 3. The divisor must
// not be zero.
std::uint64_t ceil_div(std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// A half-open tick range, for the window a humanised tick must stay in.
struct TickWindow {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    // Intersects the two ranges. Ranges that do not meet leave end at or below start: {0, 96}
    // narrowed by {120, 200} becomes {120, 96}, so callers must test for an empty window.
    void narrow(std::uint64_t other_start, std::uint64_t other_end) {
        start = std::max(start, other_start);
        end = std::min(end, other_end);
    }
};

// The composition measures of one admitted written bar, appended in order; the motif phase runs on.
std::expected<void, std::string> append_bar_measures(const sequencer::ClockSpan& span,
                                                     const sequencer::ChartMeterAdmission& admission,
                                                     std::uint64_t song_length, EighthBeats eighths,
                                                     std::uint64_t& phase, std::vector<CompositionMeasure>& measures) {
    const std::uint64_t bar_start = span.start_tick;  // spans start on their downbeat here
    const bool whole_bar = span.end_tick - span.start_tick == span.bar_ticks;
    const bool reaches_end = span.end_tick >= song_length;
    for (std::size_t i = 0; i < admission.units.size(); ++i) {
        const auto& unit = admission.units[i];
        const std::uint64_t unit_end = bar_start + unit.end_tick;
        // A short final bar drops the units that would begin at or after its end. A unit that
        // begins before the end keeps its full length, even if it runs past the song.
        if (bar_start + unit.start_tick >= span.end_tick) break;
        const std::uint64_t length = unit.end_tick - unit.start_tick;
        const std::uint64_t written_beat = length / unit.numerator;
        // Doubling makes two eighths one pattern beat, so the motif runs at half speed. At 480
        // ticks per quarter, a 4/8 unit of 960 ticks spans 32 cells with a beat of 240, but 16
        // with a beat of 480.
        const bool doubled = unit.denominator == 8 && eighths == EighthBeats::Doubled;
        const std::uint64_t beat = doubled ? 2 * written_beat : written_beat;
        // The phase is counted in whole cells, so a unit with a fraction of a cell would shift
        // each later bar. A length of 100 over 3 gives a beat of 33, and 800 is not divisible by
        // 33, so it is refused.
        if (beat == 0 || length * cells_per_beat % beat != 0) {
            return std::unexpected(std::string("component cannot preserve the player's motif phase"));
        }
        // Units of the same bar share its ordinal but have their own start and phase. Only the
        // final unit of a whole bar is marked complete, and only a unit that reaches the song's
        // end is marked last.
        measures.push_back(CompositionMeasure{
            .phased = 1,
            .phase_units = phase,
            .start = bar_start + unit.start_tick,
            .length = length,
            .beat_ticks = beat,
            .ordinal = span.bar_ordinal,
            .written_beat_ticks = written_beat,
            .last = static_cast<std::uint8_t>(reaches_end && unit_end >= song_length),
            .complete = static_cast<std::uint8_t>(whole_bar && i + 1 == admission.units.size()),
        });
        phase += length * cells_per_beat / beat;
    }
    return {};
}

}  // namespace

std::expected<MeasureGrid, std::string> uniform_measure_grid(const sequencer::Song& song) {
    const std::uint64_t numerator = song.time_signature.numerator;
    const std::uint64_t denominator = song.time_signature.denominator;
    const std::uint64_t quarter = song.ticks_per_quarter;
    std::uint64_t beat = quarter * 4 / denominator;
    // For 6/8 at 480 ticks per quarter, the eighth of 240 becomes a beat of 720. 3/8 counts as
    // compound too, with one beat per bar, while 7/8 keeps its eighths.
    if (denominator > 7 && numerator % 3 == 0) beat *= 3;  // compound meters count dotted beats
    const std::uint64_t bar = base::bar_ticks(song.time_signature, quarter);
    // This must come before the divisions by bar below.
    if (bar == 0) base::invariant_failure(base::invariant_text::input_is_validated);
    // The limit applies to written bars, before short ones are joined into longer measures.
    if (ceil_div(song.length_ticks, bar) > max_composition_bars) {
        return std::unexpected(fmt::format("catalog composition supports at most {} bars", max_composition_bars));
    }
    // Short bars are joined so that a four-beat pattern has room to play.
    std::uint64_t measure = bar;
    // Two 2/4 bars or four 3/8 bars make four beats: at 480 ticks per quarter, a 3/8 bar of 720
    // ticks becomes a measure of 2880.
    if (numerator == 2 && denominator == 4) measure = 2 * bar;
    if (numerator == 3 && denominator == 8) measure = 4 * bar;
    // The empty list is what marks the grid as uniform for measure_at_tick. The count rounds up,
    // so a leftover at the end is still a measure, of full nominal length.
    return MeasureGrid{.measures = {},
                       .measure_length = measure,
                       .beat_ticks = beat,
                       .measure_count = ceil_div(song.length_ticks, measure)};
}

std::expected<MeasureGrid, std::string> chart_measure_grid(const sequencer::Song& song, std::uint32_t revision,
                                                           sequencer::SwingFeel pulse, EighthBeats eighths) {
    const auto clock = sequencer::song_clock(song);
    if (!clock) return std::unexpected(sequencer::to_string(clock.error()));

    MeasureGrid grid;
    // Declared outside the loop so that the pattern carries on across bars and meter changes.
    std::uint64_t phase = 0;
    std::uint64_t bars = 0;
    auto spans = sequencer::clock_spans(*clock, 0, song.length_ticks);
    while (const auto span = spans.next_clock_span()) {
        if (++bars > max_composition_bars) {
            return std::unexpected(std::string("chart composition exceeds 4096 written bars"));
        }
        const bool final_span = span->end_tick >= song.length_ticks;
        const bool whole_bar = span->end_tick - span->start_tick == span->bar_ticks;
        // A bar entered midway or cut short inside the song would leave the running phase out of
        // step with the downbeats. Only the final bar may be incomplete.
        if (span->offset_in_bar != 0 || (!whole_bar && !final_span)) {
            return std::unexpected(
                std::string("chart source composition needs a downbeat start and complete internal measures; "
                            "partial source phases cannot be restarted"));
        }
        const auto admission = sequencer::admit_chart_meter(span->meter.numerator, span->meter.denominator,
                                                            song.ticks_per_quarter, span->beat_groups, revision, pulse);
        if (!admission) return std::unexpected(sequencer::to_string(admission.error()));
        if (auto appended = append_bar_measures(*span, *admission, song.length_ticks, eighths, phase, grid.measures);
            !appended) {
            return std::unexpected(std::move(appended.error()));
        }
    }
    // A song of zero length yields no spans and is refused, rather than returned as a grid without
    // measures.
    if (bars == 0) {
        return std::unexpected(std::string("chart composition needs a nonempty meter clock"));
    }
    // This counts units, not bars: a bar admitted as two units adds two.
    grid.measure_count = grid.measures.size();
    return grid;
}

CompositionMeasure measure_by_ordinal(const MeasureGrid& grid, std::uint64_t index) {
    // The index is a position in the list, not a bar number, since several measures can share an
    // ordinal. On a chart grid it must stay below measure_count, or the uniform formula below
    // would answer.
    if (index < grid.measures.size()) return grid.measures[index];
    return CompositionMeasure{
        .phased = 0,
        .phase_units = 0,
        .start = index * grid.measure_length,
        .length = grid.measure_length,
        .beat_ticks = grid.beat_ticks,
        .ordinal = index,
        .written_beat_ticks = grid.beat_ticks,
        .last = static_cast<std::uint8_t>(index + 1 == grid.measure_count),
        .complete = 1,
    };
}

CompositionMeasure measure_at_tick(const MeasureGrid& grid, std::uint64_t tick) {
    if (grid.measures.empty()) {
        if (grid.measure_length == 0) base::invariant_failure("composition grid has no measures");
        return measure_by_ordinal(grid, tick / grid.measure_length);
    }
    // Finds the first measure that starts after the tick; the one before it holds the tick. With
    // starts 0, 960 and 1440, tick 960 gives the second. Ticks before the first measure give the
    // first, and ticks past the end give the last.
    const auto after = std::ranges::upper_bound(grid.measures, tick, {}, &CompositionMeasure::start);
    return after == grid.measures.begin() ? grid.measures.front() : *std::prev(after);
}

std::vector<PatternTick> expand_pattern_cells(const CompositionMeasure& measure, std::uint64_t pattern_bars,
                                              std::span<const PatternCell> cells) {
    std::vector<PatternTick> ticks;
    if (measure.beat_ticks == 0 || pattern_bars == 0) return ticks;
    const std::uint64_t beat = measure.beat_ticks;
    if (measure.phased == 0) {
        // The four-beat pattern restarts in every measure and repeats through its groups.
        const std::uint64_t pattern_bar = measure.ordinal % pattern_bars;
        // A 5/4 measure has five beats and so two groups; the second is cut off after one beat by
        // the length test below.
        const std::uint64_t groups = ceil_div(ceil_div(measure.length, beat), 4);
        for (std::uint64_t group = 0; group < groups; ++group) {
            for (const PatternCell cell : cells) {
                // In a two-bar pattern, cells 0 to 31 sound in even measures and 32 to 63 in odd
                // ones.
                if (cell / cells_per_group != pattern_bar) continue;
                const std::uint64_t g = cell % cells_per_group + cells_per_group * group;
                // Multiplying before dividing limits the rounding loss: a beat of 100 puts cell 4
                // at 50, whereas 100 / 8 * 4 would give 48.
                const std::uint64_t offset = beat * g / cells_per_beat;
                if (offset < measure.length) ticks.push_back({measure.start + offset, g});
            }
        }
        return ticks;
    }
    // A chart measure continues the pattern where the previous measure left it.
    const std::uint64_t period = cells_per_group * pattern_bars;
    const std::uint64_t first = measure.phase_units;
    const std::uint64_t end = first + measure.length * cells_per_beat / beat;
    // An empty range has to leave here, because end - 1 in the loop condition would wrap if end
    // were 0.
    if (end <= first) return ticks;
    for (std::uint64_t cycle = first / period; cycle <= (end - 1) / period; ++cycle) {
        for (const PatternCell cell : cells) {
            // Counts cells from the start of the song. With phase 28, four beats and a one-bar
            // pattern, the range is 28 to 59: cell 28 of cycle 0 lands on the measure's start, and
            // cell 0 of cycle 1 is unit 32, half a beat later.
            const std::uint64_t unit = cycle * period + cell;
            if (unit < first || unit >= end) continue;
            ticks.push_back({measure.start + (unit - first) * beat / cells_per_beat, cell % cells_per_group});
        }
    }
    return ticks;
}

std::uint64_t phase_units_at(const CompositionMeasure& measure, std::uint64_t tick) {
    // A tick before the measure is held at the measure's own phase, which also keeps the unsigned
    // subtraction below from wrapping.
    if (measure.beat_ticks == 0 || tick < measure.start) return measure.phase_units;
    return measure.phase_units + (tick - measure.start) * cells_per_beat / measure.beat_ticks;
}

bool on_half_bar(const CompositionMeasure& measure, std::uint64_t tick) {
    // Sixteen cells are two beats of the running motif, so in a chart the half bar follows the
    // phase and not the barline. The phase rounds down, so ticks within the first cell after the
    // half bar count as well.
    if (measure.phased != 0) return phase_units_at(measure, tick) % 16 == 0;
    if (measure.beat_ticks == 0) return tick == 0;
    // Here the tick must match exactly, and beats are counted from the start of the song.
    return tick % (2 * measure.beat_ticks) == 0;
}

std::uint64_t catalog_swing_tick(const MeasureGrid& grid, const sequencer::Song& song, const EngineSettings& settings,
                                 std::uint64_t tick) {
    const CompositionMeasure measure = measure_at_tick(grid, tick);
    if (measure.phased == 0) return swing_song_tick(song, settings, tick);
    if (!settings.grooveFeel || tick < measure.start) return tick;
    // Swing divides the written beat, not the doubled pattern beat, so doubling the eighths does
    // not change what is swung.
    const auto offset =
        rhythm::swing_offset_in_unit(*settings.grooveFeel, tick - measure.start, measure.written_beat_ticks);
    if (!offset) return tick;
    // The limit keeps a swung tick from passing the end of its measure, though it may land exactly
    // on it.
    return measure.start + std::min(measure.length, *offset);
}

namespace {

// The humanised start of `tick`, kept inside `chord` and `section`, the ones that hold it (null for
// none).
std::uint64_t humanized_inside(const MeasureGrid& grid, const sequencer::Song& song, const sequencer::ChordEvent* chord,
                               const sequencer::Section* section, const rhythm::Humanizer& humanizer,
                               std::uint64_t tick) {
    const CompositionMeasure measure = measure_at_tick(grid, tick);
    // The last measure can be longer than what remains of the song, so the window is also cut at
    // the song's end.
    TickWindow window{measure.start, std::min(song.length_ticks, measure.start + measure.length)};
    // Ticks on a beat, on a chord start or on a section start are anchors that receive no timing
    // jitter, so the structure stays firm while the notes between may move.
    bool anchored =
        tick >= measure.start &&
        (measure.beat_ticks == 0 ? tick == measure.start : (tick - measure.start) % measure.beat_ticks == 0);
    if (chord) {
        window.narrow(chord->start_tick, chord_end(*chord));
        anchored = anchored || tick == chord->start_tick;
    }
    if (section) {
        window.narrow(section->start_tick, section->end_tick);
        anchored = anchored || tick == section->start_tick;
    }
    // This has to precede the clamp: with an empty window, end - 1 would lie below start, and
    // std::clamp requires ordered bounds.
    if (window.end <= window.start) return window.start;
    // A window of a sixteenth or less, 120 ticks at 480 per quarter, leaves too little room to
    // move, so its ticks are treated as anchors.
    anchored = anchored || window.end - window.start <= song.ticks_per_quarter / 4u;
    const std::int64_t offset = rhythm::humanize_timing_offset(
        humanizer, tick, anchored ? rhythm::TimingJitter::Suppress : rhythm::TimingJitter::Apply);
    // Ticks stay below 2^28, so only the offset can be extreme; the clamp takes care of it.
    const std::int64_t moved = base::saturating_add(static_cast<std::int64_t>(tick), offset);
    const std::int64_t low = static_cast<std::int64_t>(window.start);
    // The window is half-open, so its last usable tick is end - 1. The clamp applies to anchored
    // ticks as well.
    const std::int64_t high = static_cast<std::int64_t>(window.end - 1);
    return static_cast<std::uint64_t>(std::clamp(moved, low, high));
}

}  // namespace

std::uint64_t catalog_humanized_tick(const MeasureGrid& grid, const sequencer::Song& song,
                                     const rhythm::Humanizer& humanizer, std::uint64_t tick) {
    // Looks up the chord and section in the song on each call.
    return humanized_inside(grid, song, covering_chord(song, tick), covering_section(song, tick), humanizer, tick);
}

std::uint64_t catalog_humanized_tick(const MeasureGrid& grid, const SongCover& cover,
                                     const rhythm::Humanizer& humanizer, std::uint64_t tick) {
    // Gives the same treatment with the lookups answered by a SongCover, for callers that already
    // have one.
    return humanized_inside(grid, cover.song(), cover.chord(tick), cover.section(tick), humanizer, tick);
}

EngineMeasures collect_engine_measures(const sequencer::Song& song, std::span<const std::size_t> chord_indices) {
    return walk_engine_measures(song, chord_indices);
}

}  // namespace tarvel::arranger
