/*
 * Proves the bass of the sections at two clocks and writes the surviving notes back into the
 * plans. check_section_reachability first repairs the references at the maximum tempo, then
 * carries the pitches and omissions found there onto the plans' own notes and repairs those at the
 * song's tempo. Touch shaping follows both repairs, because it needs the final fingerings to know
 * how long a hand shift takes. The plans are overwritten last, so a returned error leaves them as
 * they were.
 */
#include "arranger-core/sections/bass/detail/reachability.hpp"
#include "arranger-core/plan/generation_entry/alt_time.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "arranger-core/generate/engine/touch.hpp"
#include "arranger-core/sections/bass/detail/group_oracle.hpp"
#include "arranger-core/sections/bass/detail/repair_search.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

constexpr float max_clock_ceiling = 320.0f;
constexpr std::size_t listed_omissions = 16;

BassTechnique section_technique(const AccompanimentPlan& plan) {
    return plan.timbre ? plan.timbre->bassTechnique : BassTechnique::Finger;
}

bool bass_eligible(const AccompanimentPlan& plan) {
    // The manifest is tested before it is dereferenced. A section that fails any of these
    // conditions is entered in the table as locked.
    return plan.options.locks.bass == 0 && plan.style_manifest &&
           plan.style_manifest->engine.catalogRecipe.has_value() && plan.style_manifest->recipeRevision == 4;
}

// Same written note: everything but the duration.
bool same_written_note(const BassEvent& a, const BassEvent& b) {
    // Durations may differ between the two clocks. Copying one across lets the events' own
    // equality compare everything else.
    auto copy = b;
    copy.duration_ticks = a.duration_ticks;
    return a == copy;
}

std::expected<SourceBassTable, GenerationError> max_clock_table(const SectionPlans& plans,
                                                                const MaxClockReferences& references) {
    SourceBassTable table;
    for (const auto& [key, plan] : plans) {
        const auto found = references.find(key);
        if (found == references.end()) {
            return std::unexpected(message_error("missing maximum-clock source reference"));
        }
        const auto& reference = found->second;
        // Notes are paired by index below and in active_clock_table, so the counts must agree
        // first.
        if (reference.size() != plan.bass.size()) {
            return std::unexpected(message_error(fmt::format("source {}: reference changes note count", key)));
        }
        for (std::size_t i = 0; i < reference.size(); ++i) {
            if (!same_written_note(plan.bass[i], reference[i])) {
                return std::unexpected(
                    message_error(fmt::format("source {}: maximum clock changes written note {}", key, i)));
            }
        }
        SourceBassEntry entry;
        entry.reference = reference;
        // Every slot starts out filled; a slot that is empty after the repair is an omitted note.
        entry.candidates.assign(reference.begin(), reference.end());
        entry.eligible = bass_eligible(plan) ? 1 : 0;
        entry.sampled = static_cast<std::uint8_t>(plan.sampled_performance & 0xff);
        entry.technique = section_technique(plan);
        table.emplace(key, std::move(entry));
    }
    return table;
}

SourceBassTable active_clock_table(const SectionPlans& plans, const SourceBassTable& maximum) {
    SourceBassTable table;
    for (const auto& [key, plan] : plans) {
        const auto found = maximum.find(key);
        if (found == maximum.end()) base::invariant_failure("maximum-clock entry for every section");
        const auto& repaired = found->second;
        SourceBassEntry entry;
        entry.reference = plan.bass;
        entry.candidates.resize(plan.bass.size());
        for (std::size_t i = 0; i < plan.bass.size(); ++i) {
            const auto& candidate = repaired.candidates[i];
            // The slot stays empty from the resize, so a note omitted at the maximum clock is also
            // absent at the song's clock.
            if (!candidate) continue;
            BassEvent note = plan.bass[i];
            // Only kind and pitch are carried over. A plan note of 300 ticks at pitch 40, repaired
            // to 200 ticks at pitch 52, enters as 300 ticks at pitch 52.
            note.kind = candidate->kind;
            note.pitch = candidate->pitch;
            entry.candidates[i] = std::move(note);
        }
        entry.eligible = repaired.eligible;
        entry.sampled = repaired.sampled;
        entry.technique = repaired.technique;
        table.emplace(key, std::move(entry));
    }
    return table;
}

bool asks_for_touch(const AccompanimentPlan& plan) {
    return plan.options.locks.bass == 0 && plan.options.bass_touch_mode != 0;
}

std::string listed_indices(const std::vector<std::uint64_t>& indices) {
    std::string text = "[";
    for (std::size_t i = 0; i < indices.size() && i < listed_omissions; ++i) {
        if (i != 0) text += ", ";
        text += std::to_string(indices[i]);
    }
    return text + "]";
}

}  // namespace

float max_clock_tempo(const SectionPlans& plans, float song_tempo) {
    float ceiling = max_clock_ceiling;
    for (const auto& [key, plan] : plans) {
        if (!plan.style_manifest) continue;
        // With a factor of 2 the limit is 320 / 2 = 160, and a style maximum of 140 lowers it to
        // 140. A song at 150 still yields 150, since the result is never below the song's own
        // tempo.
        const float factor_limit = max_clock_ceiling / alt_time_tempo_factor(plan.options.alt_time);
        const float maximum = plan.style_manifest->tempo.maximumBpm;
        // std::min would return a NaN given as its first argument, and the next std::min would
        // then ignore it, losing the factor limit.
        const float limit = std::isnan(maximum) ? factor_limit : std::min(maximum, factor_limit);
        ceiling = std::min(ceiling, limit);
    }
    return std::max(song_tempo, ceiling);
}

void apply_bass_touch_shaping(const sequencer::Song& song, const std::vector<SectionOccurrence>& occurrences,
                              const SectionPlans& plans, SourceBassTable& table, const BassShiftMap& shifts) {
    std::map<std::string, std::uint64_t> first_start;
    for (const auto& occurrence : occurrences) {
        // The first occurrence in the list wins. All repeats share one set of candidates, so a
        // section is shaped once, against this start.
        first_start.try_emplace(occurrence.source_key, occurrence.performance_start);
    }
    for (auto& [key, entry] : table) {
        const auto plan = plans.find(key);
        if (plan == plans.end() || !asks_for_touch(plan->second)) continue;
        std::vector<BassEvent> events;
        std::vector<std::uint64_t> indices;
        std::vector<std::uint64_t> shift_ticks;
        for (std::uint64_t k = 0; k < entry.candidates.size(); ++k) {
            if (!entry.candidates[k]) continue;
            events.push_back(*entry.candidates[k]);
            // The shaping gets a list without gaps, and `indices` remembers each slot: with slot 1
            // empty, events 0 and 1 return to slots 0 and 2.
            indices.push_back(k);
            const auto shift = shifts.find({key, k});
            shift_ticks.push_back(shift == shifts.end() ? 0 : shift->second);
        }
        std::vector<std::uint64_t> references;
        references.reserve(plan->second.drums.size());
        for (const auto& hit : plan->second.drums) references.push_back(hit.start);
        const auto start = first_start.find(key);
        // A section that does not occur in the performance is shaped as if it started at tick 0.
        apply_event_touch(song, start == first_start.end() ? 0 : start->second, events, references,
                          plan->second.options.bass_touch_mode, shift_ticks);
        for (std::size_t i = 0; i < events.size(); ++i) {
            entry.candidates[indices[i]] = std::move(events[i]);
        }
    }
}

std::expected<SectionReachability, GenerationError> check_section_reachability(
    const sequencer::Song& song, const std::vector<SectionOccurrence>& occurrences, bool identity, SectionPlans& plans,
    const MaxClockReferences& references, float max_tempo) {
    auto maximum = max_clock_table(plans, references);
    if (!maximum) return std::unexpected(std::move(maximum.error()));
    auto max_song = song;
    max_song.tempo = max_tempo;
    // The table is repaired in place, and its result feeds active_clock_table. Only the tempo
    // differs in the song copy.
    if (auto proved = repair_source_bass(max_song, occurrences, identity, *maximum, true); !proved) {
        return std::unexpected(std::move(proved.error()));
    }

    auto active = active_clock_table(plans, *maximum);
    auto proved = repair_source_bass(song, occurrences, identity, active, false);
    if (!proved) return std::unexpected(std::move(proved.error()));

    const bool touch =
        std::any_of(plans.begin(), plans.end(), [](const auto& entry) { return asks_for_touch(entry.second); });
    if (touch) {
        // Fingerings are looked up by mapped index, so this mapping must be taken from the
        // repaired table before the shaping changes it.
        auto mapped = map_occurrence_source_bass(active, occurrences, identity);
        if (!mapped) return std::unexpected(message_error(mapped.error()));
        BassShiftMap shifts;
        for (std::uint64_t i = 0; i + 1 < mapped->size(); ++i) {
            const auto& p = (*mapped)[i];
            const auto& q = (*mapped)[i + 1];
            // Neighbours from different sources set no shift. The last note of a section and the
            // first of its immediate repeat do form a pair.
            if (p.source_key != q.source_key) continue;
            const auto technique = source_bass_entry(active, p.source_key).technique;
            if (technique == BassTechnique::Synth) continue;
            const std::uint16_t ms_per_fret = technique == BassTechnique::Acoustic ? 28 : 18;
            const auto fp = proved->fingerings.find(i);
            const auto fq = proved->fingerings.find(i + 1);
            // Without both fingerings the shift is unknown and counts as the longest possible,
            // which then outweighs every other occurrence.
            const auto needed = fp == proved->fingerings.end() || fq == proved->fingerings.end()
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : fret_shift_ticks(song, ms_per_fret, fp->second, fq->second);
            auto& slot = shifts[{p.source_key, p.note_index}];
            // One source note serves all its occurrences, so the largest need is kept: 20 and 35
            // ticks give 35.
            slot = std::max(slot, needed);
        }
        apply_bass_touch_shaping(song, occurrences, plans, active, shifts);
    }

    // Mapped afresh, because the earlier mapping holds copies made before the shaping.
    auto mapped = map_occurrence_source_bass(active, occurrences, identity);
    if (!mapped) return std::unexpected(message_error(mapped.error()));
    SectionReachability result;
    result.bass.reserve(mapped->size());
    for (auto& note : *mapped) result.bass.push_back(std::move(note.event));
    result.lines = std::move(proved->lines);

    for (const auto& [key, entry] : active) {
        std::vector<std::uint64_t> omitted;
        std::vector<BassEvent> present;
        for (std::uint64_t k = 0; k < entry.candidates.size(); ++k) {
            if (entry.candidates[k]) {
                present.push_back(*entry.candidates[k]);
            } else {
                omitted.push_back(k);
            }
        }
        // The count covers all omissions, but the list stops at 16 indices. They refer to the
        // numbering before the omitted notes are removed from the plan.
        if (!omitted.empty()) {
            result.lines.push_back(
                fmt::format("Bass source {}: omitted {} weak source ornaments (first indices {}) for a common "
                            "linked-copy fingering; required arrivals remain present.",
                            key, omitted.size(), listed_indices(omitted)));
        }
        const auto plan = plans.find(key);
        if (plan == plans.end()) base::invariant_failure("source keys retained");
        // Closing the gaps renumbers the notes: with slot 1 omitted, slot 3 becomes index 2.
        plan->second.bass = std::move(present);
    }
    return result;
}

}  // namespace tarvel::arranger
