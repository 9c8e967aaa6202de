/*
 * Places the candidate notes of each section on one performance timeline, asks the physical
 * admission whether a technique group can be fingered there, and carries the answer back to source
 * notes. map_occurrence_source_bass comes first, because the later steps address notes by their
 * index in its sorted result and a group is a list of such indices. run_group_oracle then tries
 * event sets from strict to relaxed and returns the tested events beside the witness.
 * project_group_witness reads those two in parallel to propose pitches, durations and omissions.
 * The table is only read here, for eligibility, reference lengths and candidates.
 */
#include "arranger-core/sections/bass/detail/group_oracle.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <variant>

#include <fmt/format.h>

#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"
#include "arranger-core/playability/playability_limits.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// The limit counts notes after repeats are expanded, so a short section played often can reach it;
// exactly 65536 notes still pass.
constexpr std::uint64_t max_mapped_notes = 65536;
constexpr std::size_t window_notes = 11;

// The proof's two hands; the attempt flag lets the admission move notes by octaves.
BassHandProfile oracle_hand_profile(std::uint8_t attempt) {
    // The fret shift costs, 18 ms fingered and 28 ms acoustic, appear again as literals in
    // project_group_witness and check_section_reachability. They must change together, or
    // projected durations leave a different time for a hand shift than this profile states.
    return BassHandProfile{
        .phrase_release_ms = 0,
        .fingered = BassHand{.attack_ms = 30,
                             .repeat_ms = 60,
                             .crossing_ms = 8,
                             .shift_ms_per_fret = 18,
                             .hand_width = 4,
                             .max_leap = 12,
                             .reserved = 0,
                             .legato_code = attempt},
        .acoustic = BassHand{.attack_ms = 35,
                             .repeat_ms = 70,
                             .crossing_ms = 10,
                             .shift_ms_per_fret = 28,
                             .hand_width = 3,
                             .max_leap = 12,
                             .reserved = 0,
                             .legato_code = attempt},
        .retained_gate_percent = 100,
    };
}

// The event an admission error names (0 when it names none).
std::uint64_t failing_event(const BassRealizationError& error) {
    // The result counts events within the tested group, not mapped notes; mapped_index_of
    // translates it. The fallback 0 therefore points a report at the group's first note.
    return std::visit(
        [](const auto& e) -> std::uint64_t {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, BassRealizationError::ReferenceChangesScore>) {
                return e.index;
            } else if constexpr (std::is_same_v<E, BassRealizationError::ContourInterval>) {
                return e.to;
            } else if constexpr (std::is_same_v<E, BassRealizationError::CatalogUnreachable>) {
                return std::visit(
                    [](const auto& f) -> std::uint64_t {
                        // The nested error is a variant too. Testing for an index member rather
                        // than for named types means a new alternative that has one is reported
                        // without a change here.
                        if constexpr (requires { f.index; }) {
                            return f.index;
                        } else {
                            return 0;
                        }
                    },
                    e.error.value);
            } else {
                return 0;
            }
        },
        error.value);
}

std::uint64_t mapped_index_of(const TechniqueGroup& group, std::uint64_t event) {
    // The check must precede the clamp below, since size() - 1 on an empty group would wrap to the
    // largest value.
    if (group.notes.empty()) base::invariant_failure("an oracle group holds notes");
    // An event past the end is clamped to the last note: event 12 in a group of 8 gives the note
    // at position 7.
    return group.notes[std::min<std::uint64_t>(event, group.notes.size() - 1)];
}

// Works on its own copy, so the caller's events keep the accents from which the relaxed set is
// later built.
std::vector<BassEvent> all_required(std::vector<BassEvent> events) {
    for (auto& event : events) event.accent = 1;
    return events;
}

// Every occurrence of one source note has one pitch, and locked notes keep theirs.
bool witness_pitches_consistent(const GroupAdmission& admission, const TechniqueGroup& group,
                                const std::vector<MappedBassNote>& mapped, const SourceBassTable& table) {
    // Keyed by source note, not mapped index, so that all occurrences of one note meet in the same
    // slot. An unpitched event is stored as an empty value, which differs from every pitch.
    std::map<SourceNote, std::optional<std::uint8_t>> pitches;
    for (std::size_t k = 0; k < admission.witness.positions.size(); ++k) {
        const auto& note = mapped[mapped_index_of(group, admission.witness.positions[k].event)];
        const auto& event = admission.realized[k];
        const std::optional<std::uint8_t> pitch =
            is_pitched(event) ? std::optional<std::uint8_t>(event.pitch) : std::nullopt;
        // Only the first occurrence is stored. If it has pitch 40 and a later one 52, the
        // insertion fails, the values differ and the witness is refused.
        const auto [slot, inserted] = pitches.try_emplace({note.source_key, note.note_index}, pitch);
        if (!inserted && slot->second != pitch) return false;
        // Agreement among occurrences is not enough for a locked note: an octave move applied to
        // all of them alike would pass the test above.
        if (source_bass_entry(table, note.source_key).eligible == 0) {
            const std::optional<std::uint8_t> own =
                is_pitched(note.event) ? std::optional<std::uint8_t>(note.event.pitch) : std::nullopt;
            if (own != pitch) return false;
        }
    }
    return true;
}

std::string failure_reason(const TechniqueGroup& group, const MappedBassNote& note, std::string_view error) {
    return fmt::format("{} source {} note {} at tick {} pitch {}: {}", bass_technique_name(group.technique),
                       note.source_key, note.note_index, note.event.start_tick, describe_pitch(note.event), error);
}

}  // namespace

std::string describe_pitch(const BassEvent& event) {
    return is_pitched(event) ? fmt::format("Some({})", event.pitch) : std::string("None");
}

std::expected<std::vector<MappedBassNote>, std::string> map_occurrence_source_bass(
    const SourceBassTable& table, const std::vector<SectionOccurrence>& occurrences, bool identity) {
    // Counting before copying refuses an oversized arrangement early and gives the exact size to
    // reserve.
    std::uint64_t total = 0;
    for (const auto& occurrence : occurrences) {
        const auto entry = table.find(occurrence.source_key);
        if (entry == table.end()) return std::unexpected(std::string("occurrence has no source bass"));
        for (const auto& candidate : entry->second.candidates) total += candidate ? 1 : 0;
        if (total > max_mapped_notes) {
            return std::unexpected(std::string("section arrangement exceeds the supported total note count"));
        }
    }
    std::vector<MappedBassNote> mapped;
    mapped.reserve(total);
    for (const auto& occurrence : occurrences) {
        const auto entry = table.find(occurrence.source_key);
        if (entry == table.end()) return std::unexpected(std::string("occurrence has no source bass"));
        const std::string label = identity ? occurrence.source_key
                                           : fmt::format("performance-section:{}:{}", occurrence.occurrence_id,
                                                         occurrence.repeat_ordinal + 1);
        const auto& candidates = entry->second.candidates;
        // k is the candidate slot, gaps included: with slot 1 empty, the notes get indices 0 and
        // 2. Lookups into the reference by note_index depend on this.
        for (std::uint64_t k = 0; k < candidates.size(); ++k) {
            if (!candidates[k]) continue;
            BassEvent event = *candidates[k];
            // Moves the start from section time to performance time. A sum that wrapped around
            // would sort to the front of the timeline, so overflow is an error.
            const auto start = base::checked_add(event.start_tick, occurrence.performance_start);
            if (!start) return std::unexpected(std::string("source bass mapping overflows"));
            event.start_tick = *start;
            event.section_id = label;
            // The occurrence and repeat numbers keep chord ids apart when the same section is
            // played more than once.
            if (!identity && event.chord_id) {
                event.chord_id = fmt::format("performance-chord:{}:{}:{}", occurrence.occurrence_id,
                                             occurrence.repeat_ordinal + 1, *event.chord_id);
            }
            mapped.push_back(MappedBassNote{occurrence.source_key, k, std::move(event)});
        }
    }
    // Notes with equal starts keep their push order, first by occurrence and then by slot. The
    // same table and occurrences thus give the same mapped indices, which failures and fingerings
    // use to name notes.
    std::stable_sort(mapped.begin(), mapped.end(),
                     [](const auto& a, const auto& b) { return a.event.start_tick < b.event.start_tick; });
    return mapped;
}

std::vector<BassEvent> group_oracle_events(const TechniqueGroup& group, const std::vector<MappedBassNote>& mapped,
                                           const SourceBassTable& table) {
    std::vector<BassEvent> events;
    events.reserve(group.notes.size());
    for (const auto index : group.notes) {
        const auto& note = mapped[index];
        BassEvent event = note.event;
        // The order of the tests decides: a Pick group sets even locked notes to Pick, while
        // locked notes in other groups become Finger whatever was written. An eligible note keeps
        // its own articulation, except that an acoustic group turns Pick into Finger.
        if (group.technique == BassTechnique::Pick) {
            event.articulation = BassArticulation::Pick;
        } else if (source_bass_entry(table, note.source_key).eligible == 0) {
            event.articulation = BassArticulation::Finger;
        } else if (group.technique == BassTechnique::Acoustic && event.articulation == BassArticulation::Pick) {
            event.articulation = BassArticulation::Finger;
        }
        events.push_back(std::move(event));
    }
    return events;
}

std::expected<GroupAdmission, std::pair<std::uint64_t, std::string>> check_group_reachability(
    const sequencer::Song& song, BassTechnique technique, std::vector<BassEvent> events, std::uint8_t attempt) {
    // `events` is moved only after this call, so whatever the admission changes in it is returned
    // as realized. The clock is the tempo of the song passed in, which is how a caller selects the
    // maximum clock.
    auto admission = check_catalog_reachability(song, technique, events, song.tempo, oracle_hand_profile(attempt));
    if (!admission) {
        return std::unexpected(
            std::pair{failing_event(admission.error()), format_bass_realization_error(admission.error())});
    }
    // A successful admission can still hold no solution; for a group that counts as a broken
    // invariant, not as an unplayable result.
    if (!*admission) base::invariant_failure("an oracle group has a physical instrument");
    return GroupAdmission{
        GroupWitness{std::move((*admission)->solution.positions), std::move((*admission)->solution.omitted)},
        std::move(events)};
}

GroupOracleVerdict run_group_oracle(const sequencer::Song& song, const TechniqueGroup& group,
                                    const std::vector<MappedBassNote>& mapped, const SourceBassTable& table,
                                    const SourceNoteSet& metrical, bool max_clock_pass) {
    GroupOracleVerdict verdict;
    const auto events = group_oracle_events(group, mapped, table);
    const auto required = all_required(events);

    // Strict means every note required, candidate durations kept and no octave moves. Success
    // returns at once with both failures and the reason empty.
    auto strict = check_group_reachability(song, group.technique, required, 0);
    if (strict) {
        verdict.tested = std::move(strict->realized);
        verdict.witness = std::move(strict->witness);
        verdict.strict = true;
        return verdict;
    }
    const auto strict_index = mapped_index_of(group, strict.error().first);
    // Stays set even if a relaxed attempt succeeds later, so a verdict may hold both a strict
    // failure and a witness.
    verdict.strict_failure = strict_index;
    verdict.reason = failure_reason(group, mapped[strict_index], strict.error().second);

    const auto t32 = sequencer::ms_to_ticks_floor(32.0, song.tempo, song.ticks_per_quarter);
    auto relaxed = events;
    for (std::size_t i = 0; i < relaxed.size(); ++i) {
        const auto& note = mapped[group.notes[i]];
        const auto& entry = source_bass_entry(table, note.source_key);
        // A locked note is required and keeps its candidate duration; skipping the rest leaves it
        // out of the shortening below.
        if (entry.eligible == 0) {
            relaxed[i].accent = 1;
            continue;
        }
        // Outside the maximum clock pass every note is required. Inside it only metrical notes are
        // forced, and the others keep their own accent, so a note without one may be dropped.
        if (!max_clock_pass || metrical.contains({note.source_key, note.note_index})) {
            relaxed[i].accent = 1;
        }
        const auto d = entry.reference[note.note_index].duration_ticks;
        // Shortens from the reference, so repeated rounds do not shrink a note further. If 32 ms
        // is 30 ticks, 480 becomes max(240, 450) = 450 and 41 becomes max(21, 11) = 21. Rounding
        // the half up keeps a one-tick note at 1.
        relaxed[i].duration_ticks = std::max(d / 2 + d % 2, base::saturating_sub(d, t32));
    }

    std::optional<GroupAdmission> maximum;
    if (max_clock_pass) {
        // Octave moves are allowed here with every note still required. Copies of a note that land
        // in different octaves cannot be written back to one source note, so such a result is
        // dropped and the relaxed one decides.
        auto attempt = check_group_reachability(song, group.technique, required, 1);
        if (attempt && witness_pitches_consistent(*attempt, group, mapped, table)) {
            maximum = std::move(*attempt);
        }
    }

    // Runs even when `maximum` holds, so that the relaxed failure and its reason are still
    // recorded.
    auto relaxed_check = check_group_reachability(song, group.technique, relaxed, 0);
    if (!relaxed_check) {
        const auto index = mapped_index_of(group, relaxed_check.error().first);
        verdict.relaxed_failure = index;
        verdict.reason =
            fmt::format("{}; {}", relaxed_check.error().second, describe_mapped_window(mapped, table, index));
    }

    // Comes before the relaxed witness, as it omits no required note and starts from unshortened
    // durations.
    if (maximum) {
        verdict.tested = std::move(maximum->realized);
        verdict.witness = std::move(maximum->witness);
        return verdict;
    }
    if (relaxed_check) {
        verdict.tested = std::move(relaxed_check->realized);
        verdict.witness = std::move(relaxed_check->witness);
        return verdict;
    }
    // The same relaxed events once more, now allowed to move registers at the maximum clock.
    auto last = max_clock_pass ? check_group_reachability(song, group.technique, relaxed, 1) : std::move(relaxed_check);
    if (last) {
        verdict.tested = std::move(last->realized);
        verdict.witness = std::move(last->witness);
        return verdict;
    }
    // No attempt succeeded. `tested` then holds the relaxed events without a witness to align
    // with, so the witness must be checked before the two are read together. Outside the maximum
    // clock pass, `last` is the relaxed failure itself.
    const auto index = mapped_index_of(group, last.error().first);
    verdict.tested = std::move(relaxed);
    verdict.reason = fmt::format("{} at mapped note {}: {}; {}", bass_technique_name(group.technique), index,
                                 last.error().second, describe_mapped_window(mapped, table, index));
    return verdict;
}

GroupWitnessProjection project_group_witness(const sequencer::Song& song, const TechniqueGroup& group,
                                             const std::vector<BassEvent>& tested, const GroupWitness& witness,
                                             const std::vector<MappedBassNote>& mapped, const SourceBassTable& table,
                                             bool strict) {
    GroupWitnessProjection projection;
    const double ms_per_fret = group.technique == BassTechnique::Acoustic ? 28.0 : 18.0;
    for (const auto dropped : witness.dropped) {
        const auto& note = mapped[mapped_index_of(group, dropped)];
        // A locked source may not lose a note, so a drop there is reported as a change to the
        // source and not as an omission.
        if (source_bass_entry(table, note.source_key).eligible == 0) {
            projection.locked_changes.push_back(note.source_key);
        } else {
            projection.omissions.emplace_back(note.source_key, note.note_index);
        }
    }
    // Positions and tested events are read with the same k, so the shorter list sets the bound.
    const auto kept = std::min(witness.positions.size(), tested.size());
    for (std::size_t k = 0; k < kept; ++k) {
        const auto& position = witness.positions[k];
        const auto mapped_index = mapped_index_of(group, position.event);
        const auto& note = mapped[mapped_index];
        const auto& entry = source_bass_entry(table, note.source_key);
        const auto d = entry.reference[note.note_index].duration_ticks;
        std::uint64_t duration = d;
        // A strict witness was found with the candidate's own duration, so that duration is kept.
        if (strict) {
            duration = note.event.duration_ticks;
        } else if (k + 1 < kept && position.fret != 0) {
            // The note gives up only the part of the hand shift that the rest after it does not
            // cover. With d 480, shift 87 and gap 60, it loses 27 and lasts 453; a gap of 90
            // leaves all 480. An open string holds no fret, so it keeps its full length, as does
            // the last kept note.
            const auto& next = witness.positions[k + 1];
            const auto frets = std::abs(int{position.hand_position} - int{next.hand_position});
            const auto shift = sequencer::ms_to_ticks_ceil(frets * ms_per_fret, song.tempo, song.ticks_per_quarter);
            const auto gap = base::saturating_sub(next.start_tick, base::saturating_add(note.event.start_tick, d));
            duration = base::saturating_sub(d, base::saturating_sub(shift, gap));
        }
        if (!is_pitched(tested[k])) base::invariant_failure("pitched physical projection");
        const auto pitch = tested[k].pitch;
        projection.notes.push_back(ProjectedBassNote{note.source_key, note.note_index, mapped_index, duration, pitch});
        projection.fingerings.emplace_back(mapped_index, position);
        // A locked note must come back with the same pitch and duration. The source key is added
        // once per differing note, so it can repeat in the list.
        if (entry.eligible == 0 &&
            (!is_pitched(note.event) || note.event.pitch != pitch || note.event.duration_ticks != duration)) {
            projection.locked_changes.push_back(note.source_key);
        }
    }
    return projection;
}

std::string describe_mapped_window(const std::vector<MappedBassNote>& mapped, const SourceBassTable& table,
                                   std::uint64_t focus) {
    std::string text;
    // Focus 20 shows notes 15 to 25. Focus 3 starts at 0 and shows 0 to 10, so the marked note is
    // not always in the middle.
    const auto first = focus > 5 ? focus - 5 : 0;
    for (std::uint64_t i = first; i < mapped.size() && i < first + window_notes; ++i) {
        const auto& note = mapped[i];
        const auto& reference = source_bass_entry(table, note.source_key).reference[note.note_index];
        if (!text.empty()) text += "; ";
        text += fmt::format("{}{}:{}@{} {}->{}/gate{}({})/{}/accent{}", i == focus ? "*" : "", note.source_key,
                            note.note_index, note.event.start_tick, describe_pitch(reference),
                            describe_pitch(note.event), note.event.duration_ticks, reference.duration_ticks,
                            bass_role_name(reference.role), reference.accent != 0);
    }
    return text;
}

}  // namespace tarvel::arranger
