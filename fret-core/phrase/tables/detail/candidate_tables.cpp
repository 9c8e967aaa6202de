/*
 * Checks a phrase request and turns its steps into the tables the search reads.
 * validate_phrase_request reports the first fault in a fixed order: step count, budgets, then the
 * steps one by one. build_candidate_tables does not call it and takes a locked index as given, so
 * validation has to come first. For each voicing it checks strings against pitches, then lets
 * candidate_entry derive the sorted notes, fretting facts and static cost.
 */
#include "fret-core/phrase/tables/candidate_tables.hpp"

#include <algorithm>
#include <string>

#include "fret-core/fretboard/fingering.hpp"

namespace tarvel::fret {

namespace {

using E = PhraseArrangementError;

E error(E::Variant value) { return E{std::move(value)}; }

// At most six notes: insertion keeps the order exact and allocation-free beyond the list.
std::vector<SoundingNote> sorted_sounding_notes(const SoundedVoicing& voicing) {
    // Each new note walks back past higher ones: an A string at fret 10 (pitch 55) followed by an
    // open D string (50) ends up as D, then A.
    std::vector<SoundingNote> notes;
    notes.reserve(six_strings);
    for (std::size_t p = 0; p < six_strings; ++p) {
        if (!voicing.pitches[p]) continue;
        const SoundingNote note{p, *voicing.pitches[p]};
        auto at = notes.end();
        while (at != notes.begin()) {
            const SoundingNote& before = *(at - 1);
            if (before.pitch < note.pitch || (before.pitch == note.pitch && before.position < note.position)) {
                break;
            }
            --at;
        }
        notes.insert(at, note);
    }
    return notes;
}

}  // namespace

std::optional<PhraseArrangementError> validate_phrase_request(const std::vector<PhraseStep>& steps,
                                                              std::uint64_t step_limit,
                                                              const ArrangementBudgets& budgets) {
    if (steps.empty()) return error(E::EmptyPhrase{});
    if (steps.size() > step_limit) {
        // The limit itself selects the error: phrase_step_limit gives the ordinary one, any other
        // limit the constrained one, which also carries that limit.
        if (step_limit == phrase_step_limit) return error(E::TooManySteps{steps.size()});
        return error(E::ConstrainedTooManySteps{steps.size(), step_limit});
    }
    if (budgets.candidate_edges > candidate_edges_budget_limit || budgets.path_search > path_search_budget_limit) {
        return error(E::InvalidBudgets{"Arrangement budgets exceed their supported bounds"});
    }
    for (std::uint64_t s = 0; s < steps.size(); ++s) {
        const PhraseStep& step = steps[s];
        if (step.candidates.empty()) return error(E::StepWithoutVoicings{s});
        if (step.candidates.size() > step_voicing_limit) {
            return error(E::StepWithTooManyVoicings{s, step.candidates.size()});
        }
        if (step.locked && step.locked_voicing_index >= step.candidates.size()) {
            return error(E::LockedVoicingMissing{s, step.locked_voicing_index});
        }
    }
    return std::nullopt;
}

CandidateEntry candidate_entry(const SoundedVoicing& voicing, const StaticWeights& weights) {
    CandidateEntry entry;
    entry.sounding = sorted_sounding_notes(voicing);
    // Stores the address of the argument, so the voicing must outlive any use of this pointer.
    entry.voicing = &voicing;
    std::uint8_t lowest = 0;
    std::uint8_t highest = 0;
    for (const StringState& state : voicing.voicing.strings) {
        if (!is_fretted(state)) continue;
        // The first fretted string seeds both ends; taking the minimum from the initial 0 would
        // leave it at 0 for every shape. With nothing fretted both stay 0, and so does the span.
        if (!entry.has_fretted) {
            lowest = highest = state.fret;
        } else {
            lowest = std::min(lowest, state.fret);
            highest = std::max(highest, state.fret);
        }
        entry.has_fretted = true;
        ++entry.fretted_strings;
    }
    entry.lowest_fretted_fret = lowest;
    entry.span = static_cast<std::uint8_t>(highest - lowest);

    const std::optional<FrettingHandFacts> facts = analyze_voicing_fingering(voicing.voicing, BarreUse::Allowed);
    entry.playable = facts.has_value();
    entry.fingers_used = facts ? static_cast<std::uint8_t>(facts->fingers_used) : 0;
    entry.barre_code = !facts ? 2 : facts->barre ? 1 : 0;

    // Without a fingering, fingers_used stays 0 but the cost counts one finger per fretted string,
    // so a hard shape does not look cheap. With finger weight 7 and span weight 3, 12345x costs 5
    // * 7 + 4 * 3 = 47.
    const std::uint64_t fingers = facts ? facts->fingers_used : entry.fretted_strings;
    entry.static_cost = std::uint64_t{weights.fingers} * fingers +
                        (entry.barre_code == 1 ? std::uint64_t{weights.barre} : 0) +
                        std::uint64_t{weights.span} * entry.span;
    return entry;
}

std::expected<CandidateTables, PhraseArrangementError> build_candidate_tables(const std::vector<PhraseStep>& steps,
                                                                              const ArrangementBudgets& budgets) {
    CandidateTables tables;
    tables.steps.reserve(steps.size());
    for (std::uint64_t s = 0; s < steps.size(); ++s) {
        const PhraseStep& step = steps[s];
        StepTable table;
        table.entries.reserve(step.candidates.size());
        for (std::uint64_t c = 0; c < step.candidates.size(); ++c) {
            // The check comes before candidate_entry, and one bad candidate discards the tables
            // built so far. The indices in the error count from zero.
            if (const auto message = check_sounded_voicing(step.candidates[c])) {
                return std::unexpected(error(E::InvalidCandidate{s, c, std::string(*message)}));
            }
            table.entries.push_back(candidate_entry(step.candidates[c], budgets.static_weights));
        }
        // A lock narrows the eligible list only; entries are still built for every candidate, so
        // eligible values keep indexing entries directly.
        if (step.locked) {
            table.eligible = {step.locked_voicing_index};
        } else {
            for (std::uint64_t c = 0; c < step.candidates.size(); ++c) table.eligible.push_back(c);
        }
        tables.steps.push_back(std::move(table));
    }
    return tables;
}

}  // namespace tarvel::fret
