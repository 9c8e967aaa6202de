/*
 * Turns a song's comping instructions and a planned guitar part into the spans and silences that
 * are to sound. Both stages gather the boundaries of their inputs, sort them and walk the pieces
 * between neighbours, so one lookup at a piece's start holds for the whole piece.
 * resolve_guitar_controls runs first and folds the part's rests into the instructions; its list is
 * what build_controlled_spans expects as controls. The second stage then clones the assembled
 * spans through ControlledSpanWriter, which joins pieces that continue each other, and finally
 * re-indexes the sources. Errors are returned and leave no partial result.
 */
#include "arranger-core/strum/compose/controls/detail/timeline.hpp"

#include <algorithm>
#include <map>

#include "arranger-core/strum/common/planning_operations.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::size_t max_resolved_controls = 65536;
constexpr std::size_t max_controlled_ranges = 65536;

// The rest ranges of the given kinds, sorted by start, overlapping or touching ones merged.
std::vector<TickRange> merged_rests(const GuitarPerformance& part, std::initializer_list<std::uint8_t> kinds) {
    std::vector<TickRange> ranges;
    for (const RestRange& r : part.rests) {
        // Empty or reversed ranges are dropped here, since the merge below and the bisection in
        // find_covering_range both rely on start < end.
        if (std::ranges::find(kinds, r.kind) != kinds.end() && r.start < r.end) ranges.emplace_back(r.start, r.end);
    }
    std::ranges::sort(ranges);
    std::vector<TickRange> merged;
    for (const TickRange& r : ranges) {
        // Sorting puts the smallest start first, so comparing with the last merged range is
        // enough. [480, 960) and [960, 1920) touch and become [480, 1920).
        if (!merged.empty() && r.first <= merged.back().second) {
            // The maximum matters for nested ranges: [10, 20) inside [0, 100) must not shorten the
            // result to 20.
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

void add_bounds(std::vector<std::uint64_t>& ticks, std::span<const TickRange> ranges) {
    for (const TickRange& r : ranges) {
        ticks.push_back(r.first);
        ticks.push_back(r.second);
    }
}

void sort_unique(std::vector<std::uint64_t>& ticks) {
    std::ranges::sort(ticks);
    ticks.erase(std::ranges::unique(ticks).begin(), ticks.end());
}

GuitarError instruction_error(const sequencer::PlaybackInstructionError& e) {
    return guitar_source_composition_error(sequencer::to_string(e));
}

// Clones assembled spans into controlled ones, extending the last one where it continues.
class ControlledSpanWriter {
public:
    // Keeps a reference to the part, which must outlive the writer.
    explicit ControlledSpanWriter(const GuitarPerformance& part) : part_(part) {}

    void sound(std::uint64_t origin, std::uint64_t start, std::uint64_t end, bool restart) {
        // Pieces of one assembled span are joined again when they touch, so a boundary that
        // changes nothing leaves no cut. A strike passes restart = true to get a span of its own
        // even when the same chord was already sounding.
        if (!restart && !out.spans.empty() && out.span_origins.back() == origin && out.spans.back().end == start) {
            out.spans.back().end = end;
            return;
        }
        // The clone keeps the chord data of the assembled span and still carries the part's old
        // source index until map_sources replaces it.
        HarmonicSpan clone = part_.spans[origin];
        clone.start = start;
        clone.end = end;
        out.spans.push_back(std::move(clone));
        out.span_origins.push_back(origin);
    }

    // Needs at least one span. The caller meets this by extending only while `striking` is set,
    // which happens only after a call to sound.
    void extend_last(std::uint64_t end) { out.spans.back().end = end; }

    void silence(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
        if (!out.rests.empty() && out.rests.back().kind == kind && out.rests.back().end == start) {
            out.rests.back().end = end;
            return;
        }
        out.rests.push_back({start, end, kind});
    }

    // Run this once, after the last span is written: it overwrites the old source indices, and a
    // second pass would read the new ones as old. If the spans use sources 1, 1, 0 in that order,
    // they become 0, 0, 1 and the records are stored as old 1, then old 0.
    void map_sources() {
        std::map<std::uint64_t, std::uint64_t> mapped;
        for (HarmonicSpan& span : out.spans) {
            const auto [at, fresh] = mapped.try_emplace(span.source, out.sources.size());
            if (fresh) out.sources.push_back(part_.sources.at(span.source));
            span.source = at->second;
        }
    }

    ControlledSpans out;

private:
    const GuitarPerformance& part_;
};

}  // namespace

std::optional<std::size_t> find_covering_range(std::span<const TickRange> ranges, std::uint64_t tick) {
    // Finds the first range that starts after the tick, so the one before it is the only possible
    // match. For [20, 30) and [30, 31), tick 30 picks the second range, because a range's end is
    // exclusive.
    const auto after = std::ranges::upper_bound(ranges, tick, {}, &TickRange::first);
    if (after == ranges.begin()) return std::nullopt;
    const auto candidate = after - 1;
    if (tick < candidate->second) return static_cast<std::size_t>(candidate - ranges.begin());
    return std::nullopt;
}

std::expected<std::vector<sequencer::PlaybackInstruction>, GuitarError> resolve_guitar_controls(
    const sequencer::Song& song, const GuitarPerformance& part) {
    const auto normalized = sequencer::normalize_playback_instructions(song.playback_instructions, song.length_ticks);
    if (!normalized) return std::unexpected(instruction_error(normalized.error()));
    std::vector<sequencer::PlaybackInstruction> comping;
    for (const auto& i : *normalized) {
        if (i.target == sequencer::PlaybackTarget::Comping) comping.push_back(i);
    }
    const std::vector<TickRange> rests = merged_rests(part, {2, 3});

    // The song's two ends are added so that a rest or control at the edge still has a boundary on
    // both sides, and the list is never empty.
    std::vector<std::uint64_t> ticks{0, song.length_ticks};
    for (const auto& i : comping) {
        ticks.push_back(i.start_tick);
        ticks.push_back(i.end_tick);
    }
    add_bounds(ticks, rests);
    sort_unique(ticks);

    std::vector<sequencer::PlaybackInstruction> resolved;
    const sequencer::PlaybackInstruction* previous = nullptr;
    bool run_interrupted = false;
    for (std::size_t k = 0; k + 1 < ticks.size(); ++k) {
        const std::uint64_t start = ticks[k];
        const std::uint64_t end = ticks[k + 1];
        // Controls are told apart by address below, so `comping` must not change during the walk.
        const sequencer::PlaybackInstruction* control = find_span_at_tick(comping, start);
        const bool rested = find_covering_range(rests, start).has_value();
        if (control != previous && control != nullptr) {
            // A held run carries on through kind-0 controls that follow it directly.
            const bool continues =
                previous != nullptr && instruction_kind(*control) == 0 && previous->end_tick == control->start_tick;
            // A new attack, or a hold that does not touch the control before it, starts afresh and
            // forgets an earlier interruption.
            if (!continues) run_interrupted = false;
        }
        // The last control is kept across gaps; the test that its end equals the next start is
        // what detects the gap.
        if (control != nullptr) previous = control;
        std::optional<std::uint8_t> kind;
        if (rested) {
            kind = 3;
            // Once a rest has cut a held note, what is left of the run has nothing to hold. With
            // kind 1 on [0, 960) and a rest on [480, 600), the pieces become 1, 3 and then 2.
            if (control != nullptr && instruction_kind(*control) <= 1) run_interrupted = true;
        } else if (control != nullptr) {
            const std::uint8_t own = instruction_kind(*control);
            if (own == 4) {
                // The attack belongs to the control's first tick. If a rest covers that tick the
                // strike is not moved to a later piece; what follows the rest becomes kind 2.
                kind = start == control->start_tick ? 4 : 2;
            } else if (own == 0 || own == 1 || own == 5) {
                // A later piece of a kind-1 control turns into a hold, kind 0, so that the cut
                // does not cause a second attack.
                kind = run_interrupted ? 2 : (own == 1 && start > control->start_tick ? 0 : own);
            } else {
                kind = own;
            }
        }
        if (!kind) continue;
        if (resolved.size() == max_resolved_controls) {
            return std::unexpected(GuitarError{GuitarError::BoundedPreparation{"resolved guitar control capacity"}});
        }
        resolved.push_back(
            {start, end, static_cast<sequencer::InstructionKind>(*kind), sequencer::PlaybackTarget::Comping});
    }
    // Normalizing again joins neighbouring pieces of one kind: rests on [960, 1440) and [1440,
    // 1920) come back as a single [960, 1920).
    auto canonical = sequencer::normalize_playback_instructions(resolved, song.length_ticks);
    if (!canonical) return std::unexpected(instruction_error(canonical.error()));
    return std::move(*canonical);
}

std::expected<ControlledSpans, GuitarError> build_controlled_spans(
    const GuitarPerformance& part, std::span<const sequencer::PlaybackInstruction> controls) {
    const std::vector<TickRange> disabled = merged_rests(part, {2});
    const std::vector<TickRange> no_chord = merged_rests(part, {0});
    // Not merged, unlike the rests: each position must equal the index in part.spans, since it is
    // used as the clone's origin. The part's spans must therefore be sorted and disjoint.
    std::vector<TickRange> span_ranges;
    for (const HarmonicSpan& s : part.spans) span_ranges.emplace_back(s.start, s.end);

    std::vector<std::uint64_t> ticks;
    add_bounds(ticks, span_ranges);
    for (const auto& c : controls) {
        ticks.push_back(c.start_tick);
        ticks.push_back(c.end_tick);
    }
    add_bounds(ticks, disabled);
    add_bounds(ticks, no_chord);
    sort_unique(ticks);

    ControlledSpanWriter writer(part);
    const sequencer::PlaybackInstruction* previous = nullptr;
    bool striking = false;  // a strike or its hold is sounding the last controlled span
    // Writing the condition as k + 1 < size avoids unsigned underflow when there are no boundaries
    // at all.
    for (std::size_t k = 0; k + 1 < ticks.size(); ++k) {
        const std::uint64_t at = ticks[k];
        const std::uint64_t next = ticks[k + 1];
        const sequencer::PlaybackInstruction* control = find_span_at_tick(controls, at);
        const std::optional<std::size_t> assembled = find_covering_range(span_ranges, at);
        bool sounding = false;
        if (control != nullptr && control != previous) {
            const std::uint8_t kind = instruction_kind(*control);
            if (is_strike_kind(kind)) {
                if (!assembled) {
                    return std::unexpected(GuitarError{
                        GuitarError::Control{"an instruction strike needs its captured concrete guitar fingering"}});
                }
                writer.sound(*assembled, at, next, true);
                striking = sounding = true;
            } else if (kind == 0) {
                // A hold needs a directly preceding control of kind 0 or 1 that is still sounding.
                // After a gap `previous` is null, and after a rest `striking` is false, so both
                // are refused.
                const bool follows = previous != nullptr && previous->end_tick == control->start_tick &&
                                     instruction_kind(*previous) <= 1 && striking;
                if (!follows) {
                    return std::unexpected(GuitarError{
                        GuitarError::Control{"a performed hold continuation has no captured preceding strike"}});
                }
                writer.extend_last(next);
                sounding = true;
            } else if (kind == 3) {
                striking = false;
            }
        } else if (control != nullptr && striking && instruction_kind(*control) != 3) {
            // A struck control that crosses a chord change keeps extending its own span, so the
            // chord it was struck on rings on and the next chord waits.
            writer.extend_last(next);
            sounding = true;
        }
        if (control == nullptr) striking = false;
        previous = control;
        // The assembled part plays by itself where no control applies, or under kind 2 once no
        // strike is ringing.
        const bool free = control == nullptr || (instruction_kind(*control) == 2 && !striking);
        if (!sounding && free && assembled) {
            writer.sound(*assembled, at, next, false);
            sounding = true;
        }
        if (!sounding) {
            // The order sets which silence wins where several overlap: a disabled source, then a
            // played rest, then no chord. A piece matching none of them leaves an unmarked gap.
            if (find_covering_range(disabled, at)) {
                writer.silence(at, next, 2);
            } else if (control != nullptr && instruction_kind(*control) == 3) {
                writer.silence(at, next, 3);
            } else if (find_covering_range(no_chord, at)) {
                writer.silence(at, next, 0);
            }
        }
        // A piece adds at most one span or rest, so checking after each piece stops the growth
        // right above the limit.
        if (writer.out.spans.size() > max_controlled_ranges || writer.out.rests.size() > max_controlled_ranges) {
            return std::unexpected(GuitarError{GuitarError::BoundedPreparation{"controlled guitar span capacity"}});
        }
    }
    writer.map_sources();
    return std::move(writer.out);
}

}  // namespace tarvel::arranger
