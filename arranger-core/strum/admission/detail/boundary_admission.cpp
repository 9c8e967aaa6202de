/*
 * Fits the end of each guitar source to whatever is played after it. Occurrences are first reduced
 * to their first picks, neighbouring picks are then linked into boundaries, and each unlocked
 * source is settled against all the boundaries that leave it, since one score has to serve every
 * place where it is performed. Performances are proved before the search, because the later steps
 * rely on their structure, and changed ones are proved again afterwards. The work is done on a
 * copy of the map that replaces the caller's only at the end.
 */
#include "arranger-core/strum/admission/boundary_admission.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

// These limits bound the work and are tested before any source is changed. The note limit applies
// to the sum over all sources, not to each one.
constexpr std::size_t max_boundary_sources = 256;
constexpr std::size_t max_boundary_occurrences = 4096;
constexpr std::uint64_t max_boundary_notes = 65536;

GuitarError bounded(std::string_view text) { return GuitarError{GuitarError::BoundedPreparation{text}}; }

// The performed tick of an occurrence's first pick and that note's index in its source.
struct BoundaryAttack {
    // Points into the caller's span of occurrences, so an attack must not outlive that span.
    const SectionOccurrence* occurrence = nullptr;
    std::uint64_t tick = 0;
    std::size_t note = 0;
};

// One source-order boundary: from the end of one source to the first pick of the next.
struct SourceBoundary {
    std::string outgoing;
    std::string incoming;
    // Ticks from the outgoing occurrence's performed end to the incoming pick; silence at the
    // start of the next source counts towards it.
    std::uint64_t gap = 0;
    std::size_t incoming_note = 0;
};

// An empty optional means that nothing is picked here, either because the source has no
// performance or because no note starts inside the range. That is not an error, and the caller
// passes over the occurrence.
std::expected<std::optional<BoundaryAttack>, GuitarError> first_attack(const CanonicalGuitarSourceMap& sources,
                                                                       const SectionOccurrence& occurrence) {
    const auto found = sources.find(occurrence.source_key);
    if (found == sources.end()) return std::unexpected(guitar_source_composition_error("missing boundary source"));
    const CanonicalGuitarSource& source = found->second;
    if (!source.performance) return std::optional<BoundaryAttack>{};
    const GuitarPerformance& p = *source.performance;
    // Occurrence ranges are in song ticks while note onsets count from the source's start, so both
    // ends are shifted before they are compared with notes.
    const auto e = base::checked_sub(occurrence.source_start, source.start);
    const auto m = base::checked_sub(occurrence.source_end, source.start);
    if (!e || !m) return std::unexpected(bounded("source boundary underflow"));
    if (*e >= *m || *m > p.length_ticks) {
        return std::unexpected(guitar_source_composition_error("source boundary lies outside canonical score"));
    }
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < p.notes.size(); ++i) {
        const std::uint64_t onset = p.notes[i].onset;
        // The range includes its start and excludes its end. The strict comparison keeps the
        // lowest index when several notes share the earliest onset.
        if (onset >= *e && onset < *m && (!first || onset < p.notes[*first].onset)) first = i;
    }
    if (!first) return std::optional<BoundaryAttack>{};
    const auto tick = base::checked_add(p.notes[*first].onset, occurrence.performance_start);
    if (!tick) return std::unexpected(bounded("source boundary overflow"));
    // Subtracting last cannot underflow, because the chosen onset is at least *e. With onset 500,
    // range start 480 and performance start 1000, the pick falls at 1500 - 480 = 1020.
    return BoundaryAttack{&occurrence, *tick - *e, *first};
}

std::expected<std::vector<SourceBoundary>, GuitarError> find_boundaries(const CanonicalGuitarSourceMap& sources,
                                                                        std::span<const SectionOccurrence> occurrences,
                                                                        std::uint64_t loop_length, bool loops) {
    std::vector<BoundaryAttack> attacks;
    for (const SectionOccurrence& occurrence : occurrences) {
        auto attack = first_attack(sources, occurrence);
        if (!attack) return std::unexpected(attack.error());
        // Occurrences without a pick leave no entry, so the sources on either side of a silent one
        // become neighbours and the silence widens their gap.
        if (*attack) attacks.push_back(**attack);
    }
    std::vector<SourceBoundary> boundaries;
    auto link = [&](const BoundaryAttack& out, std::uint64_t incoming_tick,
                    const BoundaryAttack& in) -> std::expected<void, GuitarError> {
        const SectionOccurrence& o = *out.occurrence;
        // Only the end of a source is ever adjusted, so an occurrence that stops earlier in its
        // source makes no boundary.
        if (o.source_end != sources.at(o.source_key).end) return {};
        if (incoming_tick < o.performance_end) {
            return std::unexpected(guitar_source_composition_error("overlapping source boundary"));
        }
        // An outgoing end at 3840 and a next pick at 4080 give a gap of 240; a pick exactly on the
        // end gives 0 and is allowed.
        boundaries.push_back({o.source_key, in.occurrence->source_key, incoming_tick - o.performance_end, in.note});
        return {};
    };
    for (std::size_t i = 0; i + 1 < attacks.size(); ++i) {
        if (auto linked = link(attacks[i], attacks[i + 1].tick, attacks[i + 1]); !linked) {
            return std::unexpected(linked.error());
        }
    }
    // In a loop the last source leads back to the first, whose pick is moved on by one loop
    // length. A single occurrence is thereby linked to itself.
    if (loops && !attacks.empty()) {
        const auto wrapped = base::checked_add(attacks.front().tick, loop_length);
        if (!wrapped) return std::unexpected(bounded("loop boundary overflow"));
        if (auto linked = link(attacks.back(), *wrapped, attacks.front()); !linked) {
            return std::unexpected(linked.error());
        }
    }
    return boundaries;
}

float boundary_tempo(const GuitarPerformance& outgoing, const GuitarPerformance& incoming) {
    const float out = guitar_planning_tempo(outgoing);
    const float in = guitar_planning_tempo(incoming);
    // The NaN test is needed for the outgoing tempo only: std::min returns its first argument when
    // the comparison is false, so a NaN incoming tempo already yields the outgoing one.
    return std::isnan(out) ? in : std::min(out, in);
}

// Shortens the last chord's held notes, or drops its trailing picks, until every boundary fits.
std::expected<void, GuitarError> settle_source(GuitarPerformance& out, const CanonicalGuitarSourceMap& sources,
                                               const std::vector<const SourceBoundary*>& leaving) {
    const GuitarSetup& hand = out.sources.front().setup;
    const HandTiming timing = hand_timing(hand);
    const std::uint16_t q = out.ticks_per_quarter;
    // Each pass finishes, fails or removes one gesture, so the loop ends. References and the id
    // index are taken afresh every time because a removal invalidates them.
    for (;;) {
        // A boundary exists only where a pick was found, and a gesture is dropped only while its
        // chord has another one, so an empty list here is a broken invariant and not bad input.
        if (out.gestures.empty() || out.gestures.back().notes.empty()) {
            base::invariant_failure("verified source holds a pick before its boundary");
        }
        const GuitarGesture& last = out.gestures.back();
        const HarmonicSpan& chord = out.spans[last.span];
        const NoteIdIndex ids(out.notes);
        const GuitarNote& last_note = out.notes[ids.at(last.notes.back())];
        std::uint64_t release_limit = UINT64_MAX;
        bool picks_fit = true;
        // The score is shared by all its exits: the earliest release limit wins, and one boundary
        // that the pick cannot reach is enough to fail the pass.
        for (const SourceBoundary* boundary : leaving) {
            const GuitarPerformance& in = *sources.at(boundary->incoming).performance;
            const GuitarNote& first = in.notes[boundary->incoming_note];
            const HarmonicSpan& target = in.spans[first.span];
            const float tempo = boundary_tempo(out, in);
            // The incoming pick on the outgoing source's own timeline: length 3840 and gap 240 put
            // it at 4080.
            const auto b = base::checked_add(out.length_ticks, boundary->gap);
            if (!b) return std::unexpected(bounded("boundary preparation overflow"));
            const HandChange change =
                hand_change_cost(chord.voicing, chord.pitches, target.voicing, target.pitches, timing);
            const std::uint64_t u = guitar_ms_to_ticks(static_cast<double>(change.ms), tempo, q);
            // Travel grows with the number of strings crossed, on top of a fixed recovery; going
            // from string 5 to string 2 costs three times the per-string part.
            const double travel_ms = static_cast<double>(timing.recovery_ms_per_string) *
                                         std::abs(int{last_note.string} - int{first.string}) +
                                     static_cast<double>(timing.recovery_ms);
            const std::uint64_t t = guitar_ms_to_ticks(travel_ms, tempo, q);
            // Arriving exactly on time fits. The saturating sum makes an overflow count as too
            // late instead of wrapping round to an early tick.
            if (*b < base::saturating_add(last_note.onset, t)) picks_fit = false;
            // With the pick at 4080 and a hand change of 300 ticks the fingers must be off by
            // 3780. A change longer than the time available gives 0, which no minimum gate can
            // meet.
            release_limit = std::min(release_limit, base::saturating_sub(*b, u));
        }
        const std::uint64_t gate = guitar_ms_to_ticks(timing.min_gate_ms, guitar_planning_tempo(out), q);
        // Open strings need no finger, so they may ring on through the hand change; only fretted
        // notes of the last chord hold the hand.
        const auto fretted_in_chord = [&](const GuitarNote& note) { return note.span == last.span && note.fret != 0; };
        // All fretted notes of the chord are tested, not only those of the last pick, since
        // earlier ones may still be held. Each has to keep its minimum gate before the limit.
        const bool releases = std::ranges::all_of(out.notes, [&](const GuitarNote& note) {
            return !fretted_in_chord(note) || base::saturating_add(note.onset, gate) <= release_limit;
        });
        if (releases && picks_fit) {
            for (GuitarNote& note : out.notes) {
                // Gates are only ever shortened; a note that already ends before the limit keeps
                // its end.
                if (fretted_in_chord(note)) note.gate_end = std::min(note.gate_end, release_limit);
            }
            break;
        }
        const auto picks_of_chord =
            std::ranges::count_if(out.gestures, [&](const GuitarGesture& g) { return g.span == last.span; });
        // The chord's last remaining pick is never dropped, because the harmony would then lose
        // its entry. The source is refused instead.
        if (picks_of_chord < 2) {
            return std::unexpected(GuitarError{GuitarError::PhysicalWitness{
                "actual source-order boundary leaves no complete harmonic entry with the captured hand preparation; "
                "locked scores were retained",
                last.attack}});
        }
        // The omission is recorded before the gesture goes, while its attack can still be read.
        out.admission.omissions.push_back(
            {chord.chord_id, "authored final role yields to the actual outgoing source-order hand boundary",
             last.attack});
        const std::vector<std::uint64_t> dropped = last.notes;
        // Notes and gesture leave together, so no note remains without a pick. The next pass then
        // measures from an earlier pick, which leaves more time before the boundary.
        std::erase_if(out.notes, [&](const GuitarNote& note) { return std::ranges::count(dropped, note.id) > 0; });
        out.gestures.pop_back();
    }
    // Changed gates and notes are no longer covered by the earlier admission, so the score is
    // admitted anew even if only one gate moved.
    if (auto proven = admit_and_reverify(out); !proven) return std::unexpected(proven.error());
    return {};
}

}  // namespace

std::expected<void, GuitarError> admit_source_boundaries(CanonicalGuitarSourceMap& sources,
                                                         std::span<const SectionOccurrence> occurrences,
                                                         std::uint64_t loop_length, bool loops,
                                                         const std::set<std::string, std::less<>>& locked) {
    if (sources.size() > max_boundary_sources || occurrences.size() > max_boundary_occurrences) {
        return std::unexpected(bounded("source boundary graph"));
    }
    std::uint64_t notes = 0;
    for (const auto& [name, source] : sources) {
        if (!source.performance) continue;
        if (auto proven = reverify_guitar_admission(*source.performance); !proven)
            return std::unexpected(proven.error());
        // Saturating addition keeps a huge total from wrapping round to a value below the limit.
        notes = base::saturating_add<std::uint64_t>(notes, source.performance->notes.size());
    }
    if (notes > max_boundary_notes) return std::unexpected(bounded("canonical boundary notes"));

    auto boundaries = find_boundaries(sources, occurrences, loop_length, loops);
    if (!boundaries) return std::unexpected(boundaries.error());

    CanonicalGuitarSourceMap working = sources;
    for (auto& [name, source] : working) {
        // Locked sources and those of another policy revision stay as captured, though their first
        // picks still serve as targets for the sources before them.
        if (!source.performance || source.performance->policy_revision != 2 || locked.contains(name)) continue;
        std::vector<const SourceBoundary*> leaving;
        for (const SourceBoundary& boundary : *boundaries) {
            if (boundary.outgoing == name) leaving.push_back(&boundary);
        }
        // A source that is not performed, or never performed to its end, has nothing to fit and
        // keeps its existing admission.
        if (leaving.empty()) continue;
        // Incoming sources are read from the caller's map: each boundary tests against the first
        // pick as captured, which shortening an outgoing chord never moves.
        if (auto settled = settle_source(*source.performance, sources, leaving); !settled) {
            return std::unexpected(settled.error());
        }
    }
    // Reached only when every source has settled; the error returns above leave the caller's map
    // as it was.
    sources = std::move(working);
    return {};
}

}  // namespace tarvel::arranger
