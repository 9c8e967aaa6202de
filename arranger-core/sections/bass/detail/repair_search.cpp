/*
 * Searches for one version of the source bass that every admission group accepts at once, best
 * first over snapshots of the table's candidates. Each round takes the best snapshot, writes it
 * into the shared table, derives mapping and groups from it again and asks the oracle about each
 * group. If all groups pass strictly, the search ends with the table still holding the accepted
 * candidates; otherwise projections of the witnesses become new snapshots. The table is working
 * memory throughout, so each projection must be recorded before the table is put back for the next
 * one.
 */
#include "arranger-core/sections/bass/detail/repair_search.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "arranger-core/sections/bass/detail/bass_projection.hpp"
#include "arranger-core/sections/bass/detail/group_oracle.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// The tag is part of a state's identity, so an omitted note never compares equal to an unpitched
// one.
constexpr std::uint8_t tag_unpitched = 0;
constexpr std::uint8_t tag_pitched = 1;
constexpr std::uint8_t tag_omitted = 2;

// Fields without meaning are zeroed, so candidates that differ only in the pitch of an unpitched
// note count as the same state.
RepairItem item_of(const std::optional<BassEvent>& candidate) {
    if (!candidate) return RepairItem{tag_omitted, 0, 0};
    if (!is_pitched(*candidate)) return RepairItem{tag_unpitched, 0, candidate->duration_ticks};
    return RepairItem{tag_pitched, candidate->pitch, candidate->duration_ticks};
}

std::uint64_t omission_count(const RepairState& state) {
    return static_cast<std::uint64_t>(
        std::count_if(state.begin(), state.end(), [](const RepairItem& item) { return item.tag == tag_omitted; }));
}

// Worse entries first, so the best is the last; equal keys keep their order of arrival.
bool frontier_worse(const FrontierEntry& a, const FrontierEntry& b) {
    // Fewer omissions outrank everything: an entry with none and cost 90000 beats one with a
    // single omission and cost 0. Next, a later focus is better, and cost decides only the
    // remaining ties.
    if (a.omissions != b.omissions) return a.omissions > b.omissions;
    if (a.focus != b.focus) return a.focus < b.focus;
    return a.cost > b.cost;
}

// Admission groups: technique groups cut at runs of two or more fixed (locked) notes, of which
// only the outer notes stay as seams.
struct AdmissionGroups {
    std::vector<TechniqueGroup> groups;
    // Keys of the locked runs of two or more notes, which the accepted outcome reports to the
    // user.
    std::set<std::string> preserved_sources;
};

// With E eligible and F fixed, E1 F1 F2 F3 E2 becomes {E1, F1} and {F3, E2}. A leading run keeps
// its last note, a trailing run its first, and a single F between two E notes leaves the group
// whole.
AdmissionGroups split_admission_groups(const std::vector<TechniqueGroup>& technique_groups,
                                       const std::vector<MappedBassNote>& mapped, const SourceBassTable& table) {
    AdmissionGroups result;
    for (const auto& group : technique_groups) {
        const auto eligible = [&](std::uint64_t index) {
            return source_bass_entry(table, mapped[index].source_key).eligible != 0;
        };
        // A group of fixed notes only has nothing that could be repaired, so it yields neither a
        // group nor a preserved key.
        if (std::none_of(group.notes.begin(), group.notes.end(), eligible)) continue;
        TechniqueGroup current{{}, group.technique};
        std::vector<std::uint64_t> pending;
        bool seen_eligible = false;
        const auto preserve = [&](const std::vector<std::uint64_t>& run) {
            // A single fixed note is itself the seam and stays in the group, so nothing about it
            // goes unproved.
            if (run.size() < 2) return;
            for (const auto index : run) result.preserved_sources.insert(mapped[index].source_key);
        };
        for (const auto index : group.notes) {
            if (!eligible(index)) {
                pending.push_back(index);
                continue;
            }
            if (!pending.empty()) {
                // Before the first eligible note there is no group to close, so only the nearest
                // fixed note matters; a run of one serves as seam for both sides.
                if (!seen_eligible || pending.size() == 1) {
                    current.notes.push_back(pending.back());
                } else {
                    current.notes.push_back(pending.front());
                    // The finished group is moved out, and the assignment below gives current a
                    // fresh value that starts at the other end of the run.
                    result.groups.push_back(std::move(current));
                    current = TechniqueGroup{{pending.back()}, group.technique};
                }
                preserve(pending);
                pending.clear();
            }
            current.notes.push_back(index);
            seen_eligible = true;
        }
        // Fixed notes left at the end follow the last eligible note, so only the first of them
        // touches it.
        if (!pending.empty()) {
            current.notes.push_back(pending.front());
            preserve(pending);
        }
        result.groups.push_back(std::move(current));
    }
    return result;
}

bool holds_eligible(const TechniqueGroup& group, const std::vector<MappedBassNote>& mapped,
                    const SourceBassTable& table) {
    return std::any_of(group.notes.begin(), group.notes.end(), [&](std::uint64_t index) {
        return source_bass_entry(table, mapped[index].source_key).eligible != 0;
    });
}

// An empty value never clears the slot, so across all groups the slot ends with the lowest failing
// index, or stays empty if none failed.
void keep_smallest(std::optional<std::uint64_t>& slot, const std::optional<std::uint64_t>& value) {
    if (value && (!slot || *value < *slot)) slot = value;
}

std::string quoted_keys(const std::set<std::string>& keys) {
    std::string text = "{";
    bool first = true;
    for (const auto& key : keys) {
        if (!first) text += ", ";
        text += fmt::format("\"{}\"", key);
        first = false;
    }
    return text + "}";
}

// Meant for one run per object: the frontier and the visited set are not reset, and the referenced
// arguments must outlive it.
class RepairSearch {
public:
    RepairSearch(const sequencer::Song& song, const std::vector<SectionOccurrence>& occurrences, bool identity,
                 SourceBassTable& table, bool max_clock_pass)
        : song_(song), occurrences_(occurrences), identity_(identity), table_(table), max_clock_pass_(max_clock_pass) {}

    // Errors from the clock, the mapping or an expansion end the search at once instead of
    // skipping the state. On failure the table is not returned to its starting candidates, so a
    // caller that needs them must keep its own copy.
    std::expected<RepairOutcome, GenerationError> run() {
        const auto clock = sequencer::song_clock(song_);
        if (!clock) return std::unexpected(message_error(clock.error().message));
        const auto start = snapshot_repair_state(table_);
        frontier_.push_back(FrontierEntry{start, omission_count(start), 0, 0});
        std::string reason;
        std::uint64_t pops = 0;
        while (pops < max_repair_expansions && !frontier_.empty()) {
            FrontierEntry entry = std::move(frontier_.back());
            frontier_.pop_back();
            apply_repair_state(table_, entry.state);
            ++pops;
            if (!visited_.insert(entry.state).second) continue;

            // Derived again for every state, because the table has just received other candidates.
            auto mapped = map_occurrence_source_bass(table_, occurrences_, identity_);
            if (!mapped) return std::unexpected(message_error(mapped.error()));
            auto metrical = find_metrical_notes(*clock, *mapped);
            if (!metrical) return std::unexpected(message_error(metrical.error()));
            const auto grouping = group_bass_by_technique(*mapped, table_);
            const auto admission = split_admission_groups(grouping.groups, *mapped, table_);

            auto expanded = expand(*mapped, *metrical, grouping, admission, reason);
            if (!expanded) return std::unexpected(std::move(expanded.error()));
            // The outer layer is the error, the inner one the outcome; an empty inner value means
            // the search goes on with whatever was pushed.
            if (*expanded) return std::move(**expanded);

            // Sorting comes before the cut, so the erased front holds the worst entries and the
            // next pop from the back takes the best. Erased states are not marked visited, so a
            // later expansion may push them again.
            std::stable_sort(frontier_.begin(), frontier_.end(), frontier_worse);
            if (frontier_.size() > repair_frontier_capacity) {
                frontier_.erase(
                    frontier_.begin(),
                    frontier_.begin() + static_cast<std::ptrdiff_t>(frontier_.size() - repair_frontier_capacity));
            }
        }
        // Reached when the pops are used up or the frontier runs empty; the reason is the latest
        // one noted by any expansion.
        return std::unexpected(GenerationError{GenerationError::LockedIncompatible{
            fmt::format("source-canonical bass admission has no common witness after {} states (limit {}, "
                        "frontier {}); {}",
                        visited_.size(), max_repair_expansions, repair_frontier_capacity, reason)}});
    }

private:
    // One expansion: the accepted outcome, or nothing when successors were pushed.
    std::expected<std::optional<RepairOutcome>, GenerationError> expand(const std::vector<MappedBassNote>& mapped,
                                                                        const SourceNoteSet& metrical,
                                                                        const TechniqueGrouping& grouping,
                                                                        const AdmissionGroups& admission,
                                                                        std::string& reason) {
        // Both hold indices into mapped, the lowest over all groups, and steer where the repairs
        // below are tried.
        std::optional<std::uint64_t> first_strict;
        std::optional<std::uint64_t> first_relaxed;
        bool all_strict = true;
        ProjectedNoteMap projected;
        SourceNoteSet proposed_omissions;
        std::set<std::string> locked_changes;
        MappedFingerings fingerings;
        for (const auto& group : admission.groups) {
            if (!holds_eligible(group, mapped, table_)) continue;
            auto verdict = run_group_oracle(song_, group, mapped, table_, metrical, max_clock_pass_);
            keep_smallest(first_strict, verdict.strict_failure);
            keep_smallest(first_relaxed, verdict.relaxed_failure);
            if (verdict.reason) reason = *verdict.reason;
            all_strict = all_strict && verdict.strict;
            // A group without a witness adds nothing to project, but its failure has already been
            // counted for the focus.
            if (!verdict.witness) continue;
            // Omissions are settled in the maximum-clock pass, so a witness that drops a note here
            // is an error and not another choice to explore.
            if (!max_clock_pass_ && !verdict.witness->dropped.empty()) {
                return std::unexpected(
                    message_error("native bass realization would remove a maximum-tempo selected note"));
            }
            auto projection =
                project_group_witness(song_, group, verdict.tested, *verdict.witness, mapped, table_, verdict.strict);
            for (auto& note : projection.notes) {
                // All occurrences of one source note gather under a single key, since the
                // projection has to find one form that serves them together.
                projected[{note.source_key, note.note_index}].push_back(
                    ProjectedOccurrence{note.mapped_index, note.duration, note.pitch});
            }
            proposed_omissions.insert(projection.omissions.begin(), projection.omissions.end());
            locked_changes.insert(projection.locked_changes.begin(), projection.locked_changes.end());
            for (const auto& [index, fingering] : projection.fingerings) {
                // If an index turns up in more than one group, the later group's fingering stands.
                fingerings.insert_or_assign(index, fingering);
            }
        }

        // Also true when no group holds an eligible note, in which case the state is accepted
        // without asking the oracle.
        if (all_strict) {
            // Checked only once every group is strict; a changed contour ends the whole search
            // rather than just dropping this state.
            if (!check_contour_preserved(table_, mapped, admission.groups)) {
                return std::unexpected(
                    message_error("common source bass witness changes the original musical contour"));
            }
            RepairOutcome outcome;
            for (const auto& key : admission.preserved_sources) {
                outcome.lines.push_back(
                    fmt::format("Bass source {}: legacy/locked internal performance is preserved; the new "
                                "maximum-tempo proof covers new notes and their immediate fixed seam attacks "
                                "only.",
                                key));
            }
            auto switches = explain_technique_switches(grouping.switches, mapped, fingerings, song_);
            outcome.lines.insert(outcome.lines.end(), std::make_move_iterator(switches.begin()),
                                 std::make_move_iterator(switches.end()));
            outcome.fingerings = std::move(fingerings);
            return std::optional<RepairOutcome>(std::move(outcome));
        }

        // A relaxed failure takes precedence because that group failed even the looser test; the
        // strict one is used only when no relaxed failure exists.
        const auto focus = first_relaxed ? *first_relaxed : first_strict ? *first_strict : 0;
        const auto saved = snapshot_repair_state(table_);
        // The push must come before the restore, because push_state takes its snapshot from the
        // table. An unchanged projection pushes nothing but is still undone, while an error leaves
        // at once without restoring.
        const auto settle =
            [&](const std::expected<bool, std::string>& changed) -> std::expected<void, GenerationError> {
            if (!changed) return std::unexpected(message_error(changed.error()));
            if (*changed) push_state(focus);
            apply_repair_state(table_, saved);
            return {};
        };
        // Used for tries with omissions, which cannot share the preparation below because that was
        // made for none.
        const auto attempt = [&](const SourceNoteSet& omissions, bool pass, const std::optional<ForcedShift>& forced) {
            return settle(project_canonical_bass(song_, table_, mapped, admission.groups, projected, omissions, focus,
                                                 pass, forced));
        };
        // The plain attempt and every forced shift start from the same table with no omission:
        // their shared part is prepared once.
        const auto plain = prepare_canonical_projection(song_, table_, mapped, admission.groups, projected, {}, focus,
                                                        max_clock_pass_);
        if (!plain) return std::unexpected(message_error(plain.error()));
        const auto shifted = [&](const std::optional<ForcedShift>& forced) {
            return settle(
                project_canonical_bass(*plain, song_, table_, mapped, admission.groups, projected, {}, forced));
        };

        if (auto done = shifted(std::nullopt); !done) {
            return std::unexpected(done.error());
        }
        // The test for an empty mapping also protects the size minus one below from wrapping
        // around.
        if (max_clock_pass_ && !mapped.empty()) {
            std::set<std::uint64_t> grouped;
            for (const auto& group : admission.groups) grouped.insert(group.notes.begin(), group.notes.end());
            // The window covers two notes before the focus to one after, clamped at both ends:
            // focus 5 gives 3 to 6, focus 1 gives 0 to 2. The comparison avoids an unsigned
            // underflow.
            const auto first = focus > 2 ? focus - 2 : 0;
            const auto last = std::min<std::uint64_t>(focus + 1, mapped.size() - 1);
            for (auto i = first; i <= last; ++i) {
                // Fixed notes may not move, and notes outside the admission groups have no limits
                // to test a shift against.
                if (source_bass_entry(table_, mapped[i].source_key).eligible == 0 || !grouped.contains(i)) {
                    continue;
                }
                // One or two octaves either way, then 0, which forces the note to stay put. With
                // at most four notes in the window this adds up to 20 tries per expansion.
                for (const std::int16_t shift : {-12, 12, -24, 24, 0}) {
                    if (auto done = shifted(ForcedShift{i, shift}); !done) {
                        return std::unexpected(done.error());
                    }
                }
            }
        }
        if (max_clock_pass_ && first_relaxed) {
            // Drops one weak ornament at a time from the three notes before the failure, to give
            // the hand more time; focus 5 tries 2, 3 and 4, never the failing note itself.
            for (auto j = focus > 3 ? focus - 3 : 0; j < focus && j < mapped.size(); ++j) {
                if (!is_weak_source_ornament(table_, metrical, mapped[j])) continue;
                if (auto done = attempt({SourceNote{mapped[j].source_key, mapped[j].note_index}}, true, std::nullopt);
                    !done) {
                    return std::unexpected(done.error());
                }
            }
        }
        // The omissions the witnesses asked for are tried together, as a single successor.
        if (!proposed_omissions.empty()) {
            if (auto done = attempt(proposed_omissions, max_clock_pass_, std::nullopt); !done) {
                return std::unexpected(done.error());
            }
        }
        // Put in front of the reason, so that a final failure names the locked sources that stood
        // in the way.
        if (!locked_changes.empty()) {
            reason = fmt::format("preserved/locked sources: {}; {}", quoted_keys(locked_changes), reason);
        }
        return std::optional<RepairOutcome>();
    }

    // Reads both state and cost from the table, so it must run while the table still holds the
    // projection. States already expanded or waiting are ignored; the frontier may exceed its
    // capacity until run trims it after the expansion.
    void push_state(std::uint64_t focus) {
        auto state = snapshot_repair_state(table_);
        if (visited_.contains(state)) return;
        for (const auto& entry : frontier_) {
            if (entry.state == state) return;
        }
        const auto omissions = omission_count(state);
        frontier_.push_back(FrontierEntry{std::move(state), omissions, focus, repair_state_cost(table_)});
    }

    const sequencer::Song& song_;
    const std::vector<SectionOccurrence>& occurrences_;
    bool identity_;
    SourceBassTable& table_;
    bool max_clock_pass_;
    std::vector<FrontierEntry> frontier_;
    std::set<RepairState> visited_;
};

}  // namespace

// Items follow key order, then note order, with no keys stored, so a state fits only a table with
// the same sources and note counts.
RepairState snapshot_repair_state(const SourceBassTable& table) {
    RepairState state;
    for (const auto& [key, entry] : table) {
        for (const auto& candidate : entry.candidates) state.push_back(item_of(candidate));
    }
    return state;
}

// Walks the table in the order of snapshot_repair_state. Each kept note is rebuilt from its
// reference with only kind, pitch and duration replaced, so any other change to a candidate is
// lost.
void apply_repair_state(SourceBassTable& table, const RepairState& state) {
    std::size_t at = 0;
    for (auto& [key, entry] : table) {
        for (std::size_t k = 0; k < entry.reference.size(); ++k) {
            if (at >= state.size()) base::invariant_failure("repair state covers every note");
            const auto& item = state[at++];
            if (item.tag == tag_omitted) {
                entry.candidates[k].reset();
                continue;
            }
            BassEvent event = entry.reference[k];
            event.kind = item.tag == tag_pitched ? bass_kind_pitched : bass_kind_unpitched;
            event.pitch = item.pitch;
            event.duration_ticks = item.duration;
            entry.candidates[k] = std::move(event);
        }
    }
}

// A note moved an octave and shortened by 240 ticks costs 12240, while omitting one of velocity 80
// costs 108000, so louder notes are dearer to drop.
std::uint64_t repair_state_cost(const SourceBassTable& table) {
    std::uint64_t cost = 0;
    for (const auto& [key, entry] : table) {
        for (std::size_t k = 0; k < entry.reference.size(); ++k) {
            const auto& reference = entry.reference[k];
            const auto& candidate = entry.candidates[k];
            if (!candidate) {
                cost += 100000 + 100 * std::uint64_t{reference.velocity};
                continue;
            }
            // Unpitched counts as pitch 0, so turning a note of pitch 40 into an unpitched one
            // costs 40000, still less than omitting it.
            const int candidate_pitch = is_pitched(*candidate) ? candidate->pitch : 0;
            const int reference_pitch = is_pitched(reference) ? reference.pitch : 0;
            // The comparison keeps the unsigned difference from wrapping; a lengthened note costs
            // nothing.
            const auto shortened = reference.duration_ticks > candidate->duration_ticks
                                       ? reference.duration_ticks - candidate->duration_ticks
                                       : 0;
            // Shortening is capped at 999, so it never outweighs a move of one semitone.
            cost += 1000 * static_cast<std::uint64_t>(std::abs(candidate_pitch - reference_pitch)) +
                    std::min<std::uint64_t>(shortened, 999);
        }
    }
    return cost;
}

// Changes the table in place: after success it holds the accepted candidates, and the returned
// outcome carries only the fingerings and the lines for the user.
std::expected<RepairOutcome, GenerationError> repair_source_bass(const sequencer::Song& song,
                                                                 const std::vector<SectionOccurrence>& occurrences,
                                                                 bool identity, SourceBassTable& table,
                                                                 bool max_clock_pass) {
    return RepairSearch(song, occurrences, identity, table, max_clock_pass).run();
}

}  // namespace tarvel::arranger
