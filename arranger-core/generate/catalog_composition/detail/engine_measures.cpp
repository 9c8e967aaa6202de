#include "arranger-core/generate/catalog_composition/engine_measures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::array<std::uint8_t, 11> level_classes = {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 9};

void append_bars(const sequencer::Clock& clock, std::uint64_t start, std::uint64_t end,
                 std::vector<MeasureTicks>& measures) {
    auto spans = sequencer::clock_spans(clock, start, end);
    while (const auto span = spans.next_clock_span()) {
        measures.push_back({span->start_tick, span->end_tick});
    }
}

// The measures that hold a tick, cut into runs that follow one another on the timeline without
// overlapping. Inside a run at most one measure holds a tick, found by bisection, and the first run
// with a holder has the first measure in list order that holds it. The engine walk gives two runs,
// the sections' bars and then the whole song's, so grouping a chart's chords costs n log n.
class MeasureRuns {
public:
    explicit MeasureRuns(std::span<const MeasureTicks> measures) {
        for (std::size_t m = 0; m < measures.size(); ++m) {
            const MeasureTicks& measure = measures[m];
            if (measure.end_tick <= measure.start_tick) continue;  // holds no tick
            if (runs_.empty() || runs_.back().back().end_tick > measure.start_tick) runs_.emplace_back();
            runs_.back().push_back({measure.start_tick, measure.end_tick, m});
        }
    }

    // The index of the first measure whose half-open span holds `tick`.
    [[nodiscard]] std::optional<std::size_t> first_holding(std::uint64_t tick) const {
        for (const auto& run : runs_) {
            const auto after = std::ranges::upper_bound(run, tick, {}, &Held::start_tick);
            if (after != run.begin() && tick < std::prev(after)->end_tick) return std::prev(after)->index;
        }
        return std::nullopt;
    }

private:
    struct Held {
        std::uint64_t start_tick = 0;
        std::uint64_t end_tick = 0;
        std::size_t index = 0;
    };
    std::vector<std::vector<Held>> runs_;
};

}  // namespace

float ticks_to_seconds(const sequencer::Song& song, std::uint64_t tick) {
    return sequencer::ticks_to_seconds(tick, song.tempo, song.ticks_per_quarter);
}

std::uint64_t seconds_to_ticks(const sequencer::Song& song, float seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0.0f)) return 0;
    return std::min(song.length_ticks,
                    sequencer::seconds_to_ticks_nearest(seconds, song.tempo, song.ticks_per_quarter));
}

ChordSpanSeconds chord_span_seconds(const sequencer::Song& song, std::size_t chord_index) {
    if (chord_index >= song.chords.size()) {
        base::invariant_failure(base::invariant_text::input_is_validated);
    }
    const auto& chord = song.chords[chord_index];
    return {chord.symbol, ticks_to_seconds(song, chord.start_tick),
            ticks_to_seconds(song, base::saturating_add(chord.start_tick, chord.length_ticks))};
}

std::vector<MeasureChords> group_chords_by_measure(const sequencer::Song& song, std::span<const MeasureTicks> measures,
                                                   std::span<const std::size_t> chord_indices) {
    if (measures.empty()) return {};
    for (const auto index : chord_indices) {
        if (index >= song.chords.size()) base::invariant_failure(base::invariant_text::input_is_validated);
    }
    // A chord goes to the first measure in list order holding its start; within one measure the
    // chords keep the given order, which the stable sort by measure preserves.
    const MeasureRuns runs(measures);
    std::vector<bool> seen(song.chords.size(), false);
    std::vector<std::pair<std::size_t, std::size_t>> placed;  // (measure, chord index)
    for (const auto index : chord_indices) {
        if (seen[index]) continue;
        seen[index] = true;
        if (const auto measure = runs.first_holding(song.chords[index].start_tick)) {
            placed.emplace_back(*measure, index);
        }
    }
    std::ranges::stable_sort(placed, {}, &std::pair<std::size_t, std::size_t>::first);

    std::vector<MeasureChords> grouped;
    for (const auto& [measure, index] : placed) {
        if (grouped.empty() || grouped.back().measure_index != measure) grouped.push_back({measure, {}});
        grouped.back().chords.push_back(chord_span_seconds(song, index));
    }
    return grouped;
}

std::uint8_t section_level_class(std::uint8_t velocity_level) {
    return level_classes[std::min<std::size_t>(velocity_level, level_classes.size() - 1)];
}

EngineMeasures walk_engine_measures(const sequencer::Song& song, std::span<const std::size_t> chord_indices) {
    const auto clock = sequencer::song_clock(song);
    if (!clock) base::invariant_failure(base::invariant_text::input_is_validated);

    // The sections' bars first, so a chord belongs to the first section whose bars hold its start;
    // then the bars of the whole song, which catch the chords outside every section.
    EngineMeasures walk;
    std::vector<MeasureTicks> measures;
    for (const auto& section : song.sections) {
        EnginePhrase phrase;
        phrase.label = section.label;
        phrase.first_measure = measures.size();
        append_bars(*clock, section.start_tick, section.end_tick, measures);
        phrase.measure_count = measures.size() - phrase.first_measure;
        phrase.start_seconds = ticks_to_seconds(song, section.start_tick);
        phrase.end_seconds = ticks_to_seconds(song, section.end_tick);
        phrase.level_class = section_level_class(section.velocity_level);
        walk.phrases.push_back(std::move(phrase));
    }
    const auto section_measures = measures.size();
    append_bars(*clock, 0, song.length_ticks, measures);

    std::size_t phrase = 0;  // groups come in measure order, so the phrase index only moves on
    for (auto& group : group_chords_by_measure(song, measures, chord_indices)) {
        if (group.measure_index >= section_measures) {
            for (auto& span : group.chords) walk.free_spans.push_back(std::move(span));
            continue;
        }
        while (group.measure_index >= walk.phrases[phrase].first_measure + walk.phrases[phrase].measure_count) {
            ++phrase;
        }
        for (auto& span : group.chords) walk.phrases[phrase].spans.push_back(std::move(span));
    }
    return walk;
}

}  // namespace tarvel::arranger
