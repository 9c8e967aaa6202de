/*
 * Chooses registers for the written bass notes and writes the result back to the source table.
 * Notes are gathered into classes that share one shift in semitones from their written pitches;
 * each class gets an ordered domain of shifts, and the register graph decides whether the domains
 * can be combined. Preparation only reads the table and takes no forced shift, so one prepared
 * projection can serve several forced tries. That holds while the table, mapped notes, groups and
 * omissions are those it was built from.
 */
#include "arranger-core/sections/bass/detail/bass_projection.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "arranger-core/playability/playability_limits.hpp"
#include "arranger-core/sections/bass/detail/register_graph.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// Whole octaves keep the pitch class; zero keeps the written pitch.
constexpr std::int16_t standard_shifts[] = {-24, -12, 0, 12, 24};
// Both bounds are inclusive and apply to the shifted pitch.
constexpr int lowest_bass_pitch = 28;
constexpr int highest_bass_pitch = 55;

// A lower priority value is tried earlier.
struct ShiftCandidate {
    std::uint64_t priority = 0;
    std::int16_t shift = 0;
};

// Branches on the larger value because an unsigned difference would wrap.
std::uint64_t distance(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

SourceBassEntry& entry_of(SourceBassTable& table, const std::string& key) {
    const auto found = table.find(key);
    if (found == table.end()) base::invariant_failure("projected note has a source entry");
    return found->second;
}

const BassEvent& present_candidate(const SourceBassEntry& entry, std::uint64_t index) {
    const auto& candidate = entry.candidates[index];
    if (!candidate) base::invariant_failure("projected candidate is present");
    return *candidate;
}

// Collects shifts in three tiers: pitches from `projected`, nearest to `focus` first, then the
// current candidates, then the standard octaves. Duplicates stay in the list, and the result is
// never empty because the octaves are always added.
std::vector<ShiftCandidate> class_candidates(const std::vector<std::uint64_t>& members,
                                             const std::vector<SourceNote>& notes, const SourceBassTable& table,
                                             const ProjectedNoteMap& projected, std::uint64_t focus) {
    std::vector<ShiftCandidate> candidates;
    for (const auto member : members) {
        const auto& note = notes[member];
        const auto& entry = source_bass_entry(table, note.first);
        const int reference = entry.reference[note.second].pitch;
        if (const auto found = projected.find(note); found != projected.end()) {
            for (const auto& occurrence : found->second) {
                // The shift is measured from the written pitch, not from the current candidate:
                // written 40 and projected 52 give +12.
                candidates.push_back({distance(occurrence.mapped_index, focus),
                                      static_cast<std::int16_t>(occurrence.pitch - reference)});
            }
        }
    }
    for (const auto member : members) {
        const auto& note = notes[member];
        const auto& entry = source_bass_entry(table, note.first);
        const auto& candidate = present_candidate(entry, note.second);
        if (!is_pitched(candidate)) base::invariant_failure("projected candidate is pitched");
        // One below the maximum places the current candidates after the projected pitches and
        // ahead of the standard shifts.
        candidates.push_back({std::numeric_limits<std::uint64_t>::max() - 1,
                              static_cast<std::int16_t>(candidate.pitch - entry.reference[note.second].pitch)});
    }
    for (const auto shift : standard_shifts) {
        candidates.push_back({std::numeric_limits<std::uint64_t>::max(), shift});
    }
    // Within one priority the smaller move wins, and downward wins a tie, so the standard shifts
    // come out as 0, -12, 12, -24, 24.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.priority != b.priority) return a.priority < b.priority;
        if (std::abs(a.shift) != std::abs(b.shift)) return std::abs(a.shift) < std::abs(b.shift);
        return a.shift < b.shift;
    });
    return candidates;
}

// Tests one member, and a single refusal rules the shift out for its whole class. A fixed seam
// accepts only zero, which pins every class it belongs to at the written register.
bool shift_fits_member(const SourceBassTable& table, const SourceNote& note, int shift, bool max_clock_pass) {
    const auto& entry = source_bass_entry(table, note.first);
    const int pitch = entry.reference[note.second].pitch + shift;
    if (pitch < lowest_bass_pitch || pitch > highest_bass_pitch) return false;
    if (shift != 0 && entry.eligible == 0) return false;
    // Outside the maximum-clock pass the only shift that fits is the one the candidate already
    // has. Members with different current shifts, such as written 40 and 43 with candidates 52 and
    // 43, then leave their class with an empty domain.
    if (!max_clock_pass) {
        const auto& candidate = entry.candidates[note.second];
        if (!candidate || !is_pitched(*candidate) || candidate->pitch != pitch) return false;
    }
    return true;
}

// The distinct shifts of `candidates`, in their order, that every member of the class can take.
std::vector<std::int16_t> fitting_shifts(const SourceBassTable& table, const std::vector<SourceNote>& notes,
                                         const std::vector<std::uint64_t>& members,
                                         const std::vector<ShiftCandidate>& candidates, bool max_clock_pass) {
    std::vector<std::int16_t> domain;
    for (const auto& candidate : candidates) {
        if (std::find(domain.begin(), domain.end(), candidate.shift) != domain.end()) continue;
        const bool fits = std::all_of(members.begin(), members.end(), [&](std::uint64_t m) {
            return shift_fits_member(table, notes[m], candidate.shift, max_clock_pass);
        });
        if (fits) domain.push_back(candidate.shift);
    }
    return domain;
}

}  // namespace

// Collects source notes that fall on a beat unit of their bar. One occurrence on a unit is enough,
// so a note repeated at several places is protected for all of them.
std::expected<SourceNoteSet, std::string> find_metrical_notes(const sequencer::Clock& clock,
                                                              const std::vector<MappedBassNote>& mapped) {
    SourceNoteSet metrical;
    for (const auto& note : mapped) {
        const auto position = sequencer::clock_position_at(clock, note.event.start_tick);
        if (!position) return std::unexpected(sequencer::to_string(position.error()));
        // At 480 ticks per quarter in 6/8 the unit is 480 * 4 / 8 = 240, so offset 720 is metrical
        // and 120 is not. When the unit is zero only the start of a bar counts, which also avoids
        // a remainder by zero.
        const std::uint64_t unit = position->meter.denominator == 0
                                       ? 0
                                       : std::uint64_t{clock.ticks_per_quarter} * 4 / position->meter.denominator;
        const bool on_unit = unit == 0 ? position->offset_in_bar == 0 : position->offset_in_bar % unit == 0;
        if (on_unit) metrical.emplace(note.source_key, note.note_index);
    }
    return metrical;
}

std::expected<CanonicalProjection, std::string> prepare_canonical_projection(
    const sequencer::Song& song, const SourceBassTable& table, const std::vector<MappedBassNote>& mapped,
    const std::vector<TechniqueGroup>& groups, const ProjectedNoteMap& projected, const SourceNoteSet& omissions,
    std::uint64_t focus, bool max_clock_pass) {
    // The clock is needed only to judge omissions, so a clock error cannot arise without them.
    if (!omissions.empty()) {
        const auto clock = sequencer::song_clock(song);
        if (!clock) return std::unexpected(clock.error().message);
        const auto metrical = find_metrical_notes(*clock, mapped);
        if (!metrical) return std::unexpected(metrical.error());
        for (const auto& omission : omissions) {
            // The ornament test ignores the event, so an empty one will do.
            const MappedBassNote probe{omission.first, omission.second, {}};
            if (!is_weak_source_ornament(table, *metrical, probe)) {
                return std::unexpected(
                    std::string("canonical repair attempted to omit a required or metrical bass attack"));
            }
        }
    }

    CanonicalProjection projection;
    // The projectable source notes, numbered in ascending (key, index) order.
    SourceNoteSet projectable;
    for (const auto& group : groups) {
        for (const auto index : group.notes) {
            const auto& note = mapped[index];
            const SourceNote key{note.source_key, note.note_index};
            if (is_pitched(note.event) && note.event.velocity != 0 && !omissions.contains(key)) {
                // A source note heard at several occurrences enters the set once and so receives a
                // single number.
                projectable.insert(key);
            }
        }
    }
    projection.notes.assign(projectable.begin(), projectable.end());
    // The inverse of `notes`: position to note in one, note to position in the other. Classes and
    // edges speak in these numbers.
    for (std::uint64_t i = 0; i < projection.notes.size(); ++i) projection.numbers.emplace(projection.notes[i], i);

    projection.classes =
        link_register_classes(projection.notes.size(), groups, mapped, table, projection.numbers, omissions);
    const auto& classes = projection.classes;
    projection.domains.resize(classes.classes.size());
    for (std::uint64_t c = 0; c < classes.classes.size(); ++c) {
        const auto& members = classes.classes[c];
        const auto candidates = class_candidates(members, projection.notes, table, projected, focus);
        // The first candidate carries the class's lowest priority, even when its shift later
        // proves not to fit. Sorting the pairs below puts classes nearest the focus first and
        // settles ties by class index.
        projection.order.emplace_back(candidates.front().priority, c);
        projection.domains[c] = fitting_shifts(table, projection.notes, members, candidates, max_clock_pass);
    }
    projection.edges = build_register_edges(groups, mapped, table, projection.numbers, classes.class_of);
    std::sort(projection.order.begin(), projection.order.end());
    // Kept so that a forced shift is later tested under the same rules as the prepared domains.
    projection.max_clock_pass = max_clock_pass;
    return projection;
}

// Returns true when the table changed and the contour holds, false when no usable change came out,
// and an error when a gate or omission rule is broken. Edits go straight into `table`, and some
// false or error results come after them, so a caller that needs the earlier candidates must keep
// a copy.
std::expected<bool, std::string> project_canonical_bass(
    const CanonicalProjection& projection, const sequencer::Song& song, SourceBassTable& table,
    const std::vector<MappedBassNote>& mapped, const std::vector<TechniqueGroup>& groups,
    const ProjectedNoteMap& projected, const SourceNoteSet& omissions, const std::optional<ForcedShift>& forced) {
    const auto& notes = projection.notes;
    const auto& classes = projection.classes;
    // A copy, so forcing one class leaves the prepared projection fit for the next try.
    RegisterDomains domains = projection.domains;
    // A forced shift replaces the candidates of the class that holds the note.
    if (forced && forced->mapped_index < mapped.size()) {
        const SourceNote forced_note{mapped[forced->mapped_index].source_key, mapped[forced->mapped_index].note_index};
        const auto member = projection.numbers.find(forced_note);
        // A note that was omitted, silent or unpitched has no number, and the forced shift then
        // has no effect.
        if (member != projection.numbers.end()) {
            const std::uint64_t c = classes.class_of[member->second];
            const std::vector<ShiftCandidate> only = {ShiftCandidate{0, forced->shift}};
            // Forcing does not bypass the range, seam or pass checks. A shift that fails them
            // empties the domain, and the call returns false just below.
            domains[c] = fitting_shifts(table, notes, classes.classes[c], only, projection.max_clock_pass);
        }
    }
    if (std::ranges::any_of(domains, [](const auto& domain) { return domain.empty(); })) return false;

    const auto solved = build_register_graph(domains, projection.edges, projection.order);
    if (!solved) return std::unexpected(solved.error());
    // Nothing has been written yet, so this result and the one for an empty domain leave the table
    // as it was.
    if (!*solved) return false;

    const auto t32 = sequencer::ms_to_ticks_floor(32.0, song.tempo, song.ticks_per_quarter);
    bool changed = false;
    for (std::uint64_t c = 0; c < classes.classes.size(); ++c) {
        const int shift = domains[c].front();
        for (const auto member : classes.classes[c]) {
            const auto& note = notes[member];
            auto& entry = entry_of(table, note.first);
            // Fixed seams took part in choosing the shift but are never rewritten.
            if (entry.eligible == 0) continue;
            auto& candidate = entry.candidates[note.second];
            const auto& reference = entry.reference[note.second];
            if (!candidate || !is_pitched(reference)) {
                base::invariant_failure("projected candidate is present over a pitched reference");
            }
            // The cast cannot lose anything, since each shift in the domain was checked to keep
            // this pitch within 28 to 55.
            const auto pitch = static_cast<std::uint8_t>(reference.pitch + shift);
            std::uint64_t duration = candidate->duration_ticks;
            if (const auto found = projected.find(note); found != projected.end() && !found->second.empty()) {
                // One written note serves all its occurrences, so the shortest projected duration
                // is the one that suits each of them. Without projected occurrences the candidate
                // keeps its length.
                duration =
                    std::min_element(found->second.begin(), found->second.end(), [](const auto& a, const auto& b) {
                        return a.duration < b.duration;
                    })->duration;
            }
            const auto d = reference.duration_ticks;
            // A note may lose at most 32 ms and must keep at least half its written length,
            // rounded up. With `t32` at 30, a written 100 may shrink to 70; a written 40 must keep
            // 20, although a loss of 30 would pass the first test. A longer duration saturates to
            // no loss.
            if (base::saturating_sub(d, duration) > t32 || duration < d / 2 + d % 2) {
                return std::unexpected(fmt::format(
                    "source {} note {} would exceed its original active-clock gate budget", note.first, note.second));
            }
            // Compared before the fields are overwritten, so a projection that reproduces the
            // current candidate does not count as a change.
            const bool same =
                is_pitched(*candidate) && candidate->pitch == pitch && candidate->duration_ticks == duration;
            candidate->kind = bass_kind_pitched;
            candidate->pitch = pitch;
            candidate->duration_ticks = duration;
            changed = changed || !same;
        }
    }

    // Omitted notes were left out of the numbering, so the loop above never touched them. They are
    // removed before the contour check, which then judges their neighbours as a pair.
    for (const auto& omission : omissions) {
        auto& entry = entry_of(table, omission.first);
        auto& candidate = entry.candidates[omission.second];
        if (!candidate) base::invariant_failure("omitted candidate is present");
        if (is_required_bass_note(*candidate)) {
            return std::unexpected(std::string("canonical repair attempted to omit a required note"));
        }
        candidate.reset();
        changed = true;
    }

    // The contour check reads the edited candidates, so it has to come last. It is skipped when
    // nothing changed.
    return changed && check_contour_preserved(table, mapped, groups);
}

// Prepares and projects in one call, for a single try.
std::expected<bool, std::string> project_canonical_bass(const sequencer::Song& song, SourceBassTable& table,
                                                        const std::vector<MappedBassNote>& mapped,
                                                        const std::vector<TechniqueGroup>& groups,
                                                        const ProjectedNoteMap& projected,
                                                        const SourceNoteSet& omissions, std::uint64_t focus,
                                                        bool max_clock_pass, const std::optional<ForcedShift>& forced) {
    const auto projection =
        prepare_canonical_projection(song, table, mapped, groups, projected, omissions, focus, max_clock_pass);
    if (!projection) return std::unexpected(projection.error());
    return project_canonical_bass(*projection, song, table, mapped, groups, projected, omissions, forced);
}

}  // namespace tarvel::arranger
