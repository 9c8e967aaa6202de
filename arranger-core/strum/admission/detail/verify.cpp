/*
 * Checks that a stored guitar performance can be played by two hands, and recomputes the timing
 * figures that go with it. Verification runs in a fixed order: revisions and capacities, the note
 * index, structural checks, then a replay of gates, sweeps, pick recovery and left-hand changes.
 * The replay looks up notes, spans and sources without checks of its own, so it must follow the
 * structural ones. The first failure ends the run and is returned as a GuitarError. The admission
 * inside the performance is input as well as result: its policy revision, loop flag and omissions
 * are read and carried over, while the remaining figures are computed afresh.
 */
#include "arranger-core/strum/admission/verify.hpp"

#include <utility>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/strum/admission/detail/validation.hpp"
#include "arranger-core/strum/catalog/controls/detail/validation.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

namespace {

// Inclusive limit: 256 sources pass the capacity test and 257 fail it.
constexpr std::size_t max_sources = 256;
constexpr std::size_t max_reason_bytes = 2048;

std::unexpected<GuitarError> failure(std::string_view text) { return std::unexpected(guitar_performance_error(text)); }

std::unexpected<GuitarError> bounded(std::string_view text) {
    return std::unexpected(GuitarError{GuitarError::BoundedPreparation{text}});
}

// The tick says where in the part the failure happens. Callers pass the onset as stored, not the
// loop-shifted one, so it lies inside the record even for a wrap pair.
std::unexpected<GuitarError> witness(std::string text, std::uint64_t tick) {
    return std::unexpected(GuitarError{GuitarError::PhysicalWitness{std::move(text), tick}});
}

bool has_chart_pulse(const GuitarSourceRecord& source) { return source.chart_pulse != no_chart_pulse; }

// Ties the schema to its content, so that a record can't carry a feature its schema doesn't
// declare. Schema 1 has neither instructions nor chart pulses, schema 2 needs instructions and
// policy 2, and schema 3 needs at least one chart pulse and policy 2, with or without
// instructions.
std::expected<void, GuitarError> check_revisions(const GuitarPerformance& p) {
    // The policy revision is stored in the record and again in its admission, and the two must
    // agree. The later checks read the record's copy, while the replay hands back the admission's.
    if (p.schema < 1 || p.schema > 3 || (p.policy_revision != 1 && p.policy_revision != 2) ||
        p.policy_revision != p.admission.policy_revision) {
        return failure("unsupported guitar schema/policy revision");
    }
    if ((p.schema == 2 && (p.policy_revision != 2 || p.instructions.empty())) ||
        (p.schema == 1 && !p.instructions.empty())) {
        return failure("instruction-bearing guitar requires explicit schema 2 and catalog planning");
    }
    // Every size is tested before the source scan below and before the caller builds the note
    // index, so the work done on an oversized record stays small.
    const bool capacity = p.sources.size() <= max_sources && p.notes.size() <= max_guitar_collection &&
                          p.gestures.size() <= max_guitar_collection && p.spans.size() <= max_guitar_collection &&
                          p.meter_points.size() <= max_guitar_meter_points && p.rests.size() <= max_guitar_collection &&
                          p.instructions.size() <= max_guitar_collection &&
                          p.admission.omissions.size() <= max_guitar_collection;
    if (!capacity) return bounded("performance vector capacity");
    const bool any_pulse = std::ranges::any_of(p.sources, has_chart_pulse);
    // Works in both directions: schema 3 without a pulse is refused, and so is a pulse under
    // schema 1 or 2.
    const bool pulse_schema = p.schema == 3 ? any_pulse : !any_pulse;
    if (!pulse_schema || (any_pulse && p.policy_revision != 2)) {
        return failure("chart-pulse guitar requires explicit schema 3 and catalog planning");
    }
    // The finiteness test is needed for NaN, which would slip through both range comparisons
    // because each of them is false for it. The bounds 20 and 320 are themselves accepted.
    if (!std::isfinite(p.tempo_bpm) || p.tempo_bpm < 20.0f || p.tempo_bpm > 320.0f || p.length_ticks == 0) {
        return failure("invalid physical clock");
    }
    return {};
}

// Builds the clock and walks its spans over the full length. The walk bounds the number of bar
// fragments for both policies, and for policy 1 it also insists on plain 4/4 throughout.
std::expected<sequencer::Clock, GuitarError> physical_clock(const GuitarPerformance& p) {
    auto clock =
        sequencer::build_clock(p.numerator, p.denominator, p.ticks_per_quarter, p.length_ticks, p.meter_points, 0);
    if (!clock) return failure(sequencer::to_string(clock.error()));
    auto walk = sequencer::clock_spans(*clock, 0, p.length_ticks);
    std::size_t fragments = 0;
    while (const auto span = walk.next_clock_span()) {
        // Counts before comparing, so exactly max_physical_fragments spans are accepted and the
        // next one stops the walk.
        if (++fragments > max_physical_fragments) return bounded("physical bar fragments");
        // Policy 2 skips the meter limits, but the loop has to go on so that its fragments are
        // still counted.
        if (p.policy_revision != 1) continue;
        // Uniform means no groups at all or a single group of 4; a 4/4 bar split as 2+2 is
        // refused. This comes before the meter test, so a 3/4 bar grouped 2+1 is reported for its
        // grouping and not for its meter.
        const bool uniform =
            span->beat_groups.empty() || (span->beat_groups.size() == 1 && span->beat_groups.front() == 4);
        if (!uniform) return failure("unsupported nonuniform beat grouping");
        if (span->meter.numerator != 4 || span->meter.denominator != 4) {
            return std::unexpected(GuitarError{GuitarError::Meter{span->meter.numerator, span->meter.denominator}});
        }
    }
    return std::move(*clock);
}

std::expected<void, GuitarError> check_omissions(const GuitarPerformance& p) {
    for (const OmissionRecord& omission : p.admission.omissions) {
        // The tick must lie strictly before the end, so an omission at length_ticks is out of
        // bounds. An empty reason is accepted, an empty chord id is not.
        const bool valid = !omission.chord_id.empty() && omission.chord_id.size() <= max_guitar_text_bytes &&
                           omission.reason.size() <= max_reason_bytes && omission.tick < p.length_ticks;
        if (!valid) return failure("optional omission bounds");
    }
    return {};
}

// Runs the structural checks from the outside in: clock, sources, spans, notes and gestures,
// omissions, controls. The order decides which message a record with several faults gets, and the
// note check needs the clock built first.
std::expected<sequencer::Clock, GuitarError> check_structure(const GuitarPerformance& p, const NoteIdIndex& notes) {
    auto clock = physical_clock(p);
    if (!clock) return clock;
    if (auto sources = admit_guitar_sources(p); !sources) return std::unexpected(sources.error());
    // A record with no sources may hold rests but no notes, gestures or spans. The replay reads
    // the hand setup through a span's source, so there would be nothing to look up.
    if (p.sources.empty() && (!p.notes.empty() || !p.gestures.empty() || !p.spans.empty())) {
        return failure("sounding performance needs captured generation context");
    }
    if (auto spans = admit_harmonic_spans(p); !spans) return std::unexpected(spans.error());
    if (auto admitted = admit_notes_and_gestures(p, *clock, notes); !admitted) {
        return std::unexpected(admitted.error());
    }
    if (auto omissions = check_omissions(p); !omissions) return std::unexpected(omissions.error());
    if (auto controls = validate_guitar_controls(p, notes); !controls) {
        return std::unexpected(controls.error());
    }
    return clock;
}

// Number of strings between two string indexes. Subtracting the smaller from the larger keeps the
// result from going below zero before it becomes unsigned.
std::uint64_t distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// The replay of a structurally valid record against its hand bounds.
class WitnessReplay {
public:
    // Keeps references to the performance and the index, so both must outlive the replay.
    WitnessReplay(const GuitarPerformance& p, const NoteIdIndex& notes)
        : p_(p), tempo_(guitar_planning_tempo(p)), note_by_id_(notes) {}

    // Meant for one call per object: transitions and pick slack pile up in admission_, which is
    // moved out at the end. Gates and sweeps come first, then all pick pairs, then all hand pairs,
    // so a short gate is reported even when a pick pair also fails.
    std::expected<GuitarAdmission, GuitarError> run() {
        compute_release_points();
        if (auto gates = check_gates_and_sweeps(); !gates) return std::unexpected(gates.error());
        // With looping on, the last gesture is followed by the first one a full length later. A
        // single gesture is then paired with itself, although the plain loop below finds no pair
        // for it.
        const bool wrap = p_.admission.loops == 1 && !p_.gestures.empty();
        for (std::size_t g = 1; g < p_.gestures.size(); ++g) {
            if (auto pair = check_pick_recovery(g - 1, g, false); !pair) return std::unexpected(pair.error());
        }
        if (wrap) {
            if (auto pair = check_pick_recovery(p_.gestures.size() - 1, 0, true); !pair) {
                return std::unexpected(pair.error());
            }
        }
        const std::vector<std::uint64_t> sequence = span_sequence();
        for (std::size_t k = 1; k < sequence.size(); ++k) {
            if (auto pair = check_hand_preparation(sequence[k - 1], sequence[k], false); !pair) {
                return std::unexpected(pair.error());
            }
        }
        if (wrap && !sequence.empty()) {
            if (auto pair = check_hand_preparation(sequence.back(), sequence.front(), true); !pair) {
                return std::unexpected(pair.error());
            }
        }
        // These values are carried over and not judged here. The loop flag still shapes the
        // result, since it decides whether the wrap pairs add to the slack and the transitions.
        admission_.omissions = p_.admission.omissions;
        admission_.note_count = p_.notes.size();
        admission_.gesture_count = p_.gestures.size();
        admission_.policy_revision = p_.admission.policy_revision;
        admission_.planning_tempo = tempo_;
        admission_.loops = p_.admission.loops;
        return std::move(admission_);
    }

private:
    std::uint64_t ticks(std::uint64_t ms) const {
        return guitar_ms_to_ticks(static_cast<double>(ms), tempo_, p_.ticks_per_quarter);
    }
    const GuitarNote& note(std::uint64_t id) const { return p_.notes[note_by_id_.at(id)]; }
    const GuitarSetup& setup_of_span(std::uint64_t span) const { return p_.sources[p_.spans[span].source].setup; }

    // Must run before the hand checks, which read both tables. The first onset is that of the
    // first note in list order, while the fretted release is the latest gate end among notes with
    // a nonzero fret. Open strings are left out because no finger has to hold them down.
    void compute_release_points() {
        first_onset_.assign(p_.spans.size(), std::nullopt);
        fretted_release_.assign(p_.spans.size(), std::nullopt);
        for (const GuitarNote& n : p_.notes) {
            if (!first_onset_[n.span]) first_onset_[n.span] = n.onset;
            if (n.fret != 0) {
                auto& release = fretted_release_[n.span];
                release = std::max(release.value_or(0), n.gate_end);
            }
        }
    }

    // The moment the left hand is free to leave a span. If the span sounded open strings alone,
    // that is its first onset, as no finger was holding a note.
    std::uint64_t release_point(std::uint64_t span) const {
        if (fretted_release_[span]) return *fretted_release_[span];
        return first_onset_[span].value_or(0);
    }

    std::expected<void, GuitarError> check_gates_and_sweeps() const {
        for (const GuitarGesture& gesture : p_.gestures) {
            const GuitarSetup& setup = setup_of_span(gesture.span);
            const std::uint64_t min_gate = ticks(setup.min_gate_ms);
            const GuitarNote* previous = nullptr;
            for (std::uint64_t id : gesture.notes) {
                const GuitarNote& n = note(id);
                if (n.gate_end - n.onset < min_gate) {
                    return witness("held note is shorter than declared minimum gate", n.onset);
                }
                if (previous != nullptr) {
                    // The time allowed grows with the strings skipped: a jump of two strings needs
                    // twice the milliseconds of a step to the next one, and the total is converted
                    // to ticks once.
                    const std::uint64_t sweep =
                        ticks(std::uint64_t{setup.sweep_ms_per_string} * distance(n.string, previous->string));
                    if (n.onset - previous->onset < sweep) {
                        return witness("pick crossed strings faster than captured sweep bound", n.onset);
                    }
                }
                previous = &n;
            }
        }
        return {};
    }

    // Moves a tick into the next pass of the loop, so wrap pairs can be compared like ordinary
    // ones. With length 7680, onset 100 becomes 7780.
    std::expected<std::uint64_t, GuitarError> shifted(std::uint64_t tick, bool wrap) const {
        if (!wrap) return tick;
        const auto sum = base::checked_add(tick, p_.length_ticks);
        if (!sum) return failure("loop tick overflow");
        return *sum;
    }

    // Measures from the last note of one gesture to the first note of the next. The need is a
    // fixed recovery plus a share per string travelled, taken from the setup of the gesture being
    // left.
    std::expected<void, GuitarError> check_pick_recovery(std::size_t from, std::size_t to, bool wrap) {
        const GuitarGesture& a_gesture = p_.gestures[from];
        const GuitarNote& a = note(a_gesture.notes.back());
        const GuitarNote& b = note(p_.gestures[to].notes.front());
        const GuitarSetup& setup = setup_of_span(a_gesture.span);
        const std::uint64_t required =
            ticks(std::uint64_t{setup.recovery_ms} +
                  std::uint64_t{setup.recovery_ms_per_string} * distance(a.string, b.string));
        const auto next = shifted(b.onset, wrap);
        if (!next) return std::unexpected(next.error());
        const std::uint64_t available = *next >= a.onset ? *next - a.onset : 0;
        // The order test isn't covered by the second one: available is clamped to 0 when the next
        // pick comes too early, and that would pass if required were 0.
        if (*next < a.onset || available < required) {
            return witness(fmt::format("one pick has {} ticks after last string; {} required for "
                                       "recovery/return",
                                       available, required),
                           b.onset);
        }
        // The slack is the smallest gap found, not the gap minus what was required. The presence
        // flag tells a real gap of 0 from a part that has no pick pair.
        if (admission_.min_pick_slack_present == 0 || available < admission_.min_pick_slack) {
            admission_.min_pick_slack = available;
        }
        admission_.min_pick_slack_present = 1;
        return {};
    }

    // Merges neighbouring notes of the same span but keeps later returns: spans 0, 0, 1, 0 give 0,
    // 1, 0, so the move back to span 0 is tested too. Spans without notes don't appear.
    std::vector<std::uint64_t> span_sequence() const {
        std::vector<std::uint64_t> sequence;
        for (const GuitarNote& n : p_.notes) {
            if (sequence.empty() || sequence.back() != n.span) sequence.push_back(n.span);
        }
        return sequence;
    }

    std::expected<void, GuitarError> check_hand_preparation(std::uint64_t a, std::uint64_t b, bool wrap) {
        const HarmonicSpan& from = p_.spans[a];
        const HarmonicSpan& to = p_.spans[b];
        const HandChange change =
            hand_change_cost(from.voicing, from.pitches, to.voicing, to.pitches, hand_timing(setup_of_span(a)));
        const std::uint64_t release = release_point(a);
        const std::uint64_t onset = first_onset_[b].value_or(0);
        const auto next = shifted(onset, wrap);
        if (!next) return std::unexpected(next.error());
        const std::uint64_t required = ticks(change.ms);
        // The saturating sum matters: a wrapped one would come out small and let an impossible
        // change pass. With release 950 and 48 ticks required, the hand is ready at 998, too late
        // for an onset at 960.
        if (*next < base::saturating_add(release, required)) {
            const std::uint64_t available = *next >= release ? *next - release : 0;
            return witness(fmt::format("selected shared phrase needs {}ms left-hand preparation after fretted "
                                       "release at {}; {} ticks available, {} required; other routes were not "
                                       "exhaustively tempo-searched",
                                       change.ms, release, available, required),
                           onset);
        }
        // A change that costs nothing leaves no transition, though it still had to pass the test
        // above. The stored next onset is the shifted one, so for a wrap pair it lies at or beyond
        // the length.
        if (change.ms != 0) {
            admission_.transitions.push_back(
                {a, b, release, *next, required, change.fret_shift, change.changed_fingers});
        }
        return {};
    }

    const GuitarPerformance& p_;
    float tempo_;
    const NoteIdIndex& note_by_id_;
    std::vector<std::optional<std::uint64_t>> first_onset_;
    std::vector<std::optional<std::uint64_t>> fretted_release_;
    GuitarAdmission admission_;
};

// Exact comparison without tolerance, for the tempo too: a difference in its last bit counts as a
// mismatch. Transitions and omissions must agree in number and order.
bool same_witness(const GuitarAdmission& stored, const GuitarAdmission& actual) {
    return stored.policy_revision == actual.policy_revision && stored.loops == actual.loops &&
           stored.planning_tempo == actual.planning_tempo && stored.note_count == actual.note_count &&
           stored.gesture_count == actual.gesture_count &&
           stored.min_pick_slack_present == actual.min_pick_slack_present &&
           stored.min_pick_slack == actual.min_pick_slack &&
           std::ranges::equal(stored.transitions, actual.transitions,
                              [](const auto& x, const auto& y) { return guitar_records_equal(x, y); }) &&
           std::ranges::equal(stored.omissions, actual.omissions,
                              [](const auto& x, const auto& y) { return guitar_records_equal(x, y); });
}

}  // namespace

std::expected<GuitarAdmission, GuitarError> verify_guitar_admission(const GuitarPerformance& p) {
    if (auto revisions = check_revisions(p); !revisions) return std::unexpected(revisions.error());
    // Capacities are proven before the one index of the notes is built.
    const NoteIdIndex notes = index_notes_by_id(p);
    if (auto clock = check_structure(p, notes); !clock) return std::unexpected(clock.error());
    return WitnessReplay(p, notes).run();
}

// Runs the full verification and then compares its result with the stored admission, so a playable
// record still fails if its stored figures are stale.
std::expected<void, GuitarError> reverify_guitar_admission(const GuitarPerformance& p) {
    const auto actual = verify_guitar_admission(p);
    if (!actual) return std::unexpected(actual.error());
    if (!same_witness(p.admission, *actual)) {
        return failure("stored admission differs from recomputed actual physical witness");
    }
    return {};
}

// The caller must have set the policy revision, loop flag and omissions in the admission
// beforehand, since verification reads them. On failure the performance keeps the admission it
// came with.
std::expected<void, GuitarError> admit_and_reverify(GuitarPerformance& performance) {
    auto admission = verify_guitar_admission(performance);
    if (!admission) return std::unexpected(admission.error());
    // The computed admission has to be in place before the second pass, which compares against
    // what is stored. The old one is kept so that it can be put back.
    GuitarAdmission placeholder = std::exchange(performance.admission, std::move(*admission));
    if (auto again = reverify_guitar_admission(performance); !again) {
        performance.admission = std::move(placeholder);
        return again;
    }
    return {};
}

}  // namespace tarvel::arranger
