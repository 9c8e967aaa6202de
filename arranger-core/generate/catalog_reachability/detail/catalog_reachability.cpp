#include "arranger-core/generate/catalog_reachability/catalog_reachability.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "arranger-core/generate/catalog_reachability/bass_release_solver.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view approach_rule = "an approach resolving within two semitones";
constexpr std::string_view passing_rule = "the bounded written passing motion";
constexpr std::string_view octave_rule = "the written octave interval";
constexpr std::string_view planning_tempo_text =
    "maximum planning tempo must cover the active clock and be at most 320 BPM";
constexpr float max_planning_tempo = 320.0f;

// The retry outcome byte of a contour violation: how many solves the line had been through, the
// one that bent the contour included (planning: 1 exact, 2 free register, 3 phrase release;
// realisation: 1 exact, 2 phrase release).
constexpr std::uint8_t planning_release_attempt = 3;
constexpr std::uint8_t realization_exact_attempt = 1;
constexpr std::uint8_t realization_release_attempt = 2;

// The error side of a result, built in place: gcc 12 falsely warns that a variant moved through
// std::unexpected may be uninitialised.
struct Refusal {
    BassRealizationError error;

    template <typename T>
    operator std::expected<T, BassRealizationError>() && {
        return std::expected<T, BassRealizationError>(std::unexpect, std::move(error));
    }
};

Refusal refused(BassRealizationError error) { return Refusal{std::move(error)}; }

BassHandLimits limits_of(const BassHand& hand, std::uint8_t pick_permission) {
    return BassHandLimits{.hand = hand, .pick_permission = pick_permission};
}

BassRealizationError unreachable(BassTechnique technique, const BassHandLimits& limits, FretboardError error) {
    return BassRealizationError{BassRealizationError::CatalogUnreachable{
        .technique = technique, .pick_permission = limits.pick_permission, .error = std::move(error)}};
}

BassRealizationError contour_error(const ContourViolation& violation, std::uint8_t retry_outcome) {
    return BassRealizationError{BassRealizationError::ContourInterval{
        .from = violation.from,
        .to = violation.to,
        .required = violation.required,
        .proposed = violation.proposed,
        .retry_outcome = retry_outcome,
    }};
}

bool is_picked(const BassEvent& event) { return event.articulation == BassArticulation::Pick; }

// An upright bass is never picked: its picked notes are played with the fingers.
void finger_picked_notes(std::vector<BassEvent>& events) {
    for (auto& event : events) {
        if (is_picked(event)) event.articulation = BassArticulation::Finger;
    }
}

// A solve that left every note exactly as written: nothing omitted, moved, shortened.
bool keeps_every_note(const std::vector<BassEvent>& before, const std::vector<BassEvent>& after,
                      const FretboardSolution& solution) {
    return solution.omitted.empty() && after == before;
}

// The fields the maximum-tempo reference must share with the line; durations may differ, since
// they follow the tempo.
bool same_score(const BassEvent& event, const BassEvent& reference) {
    const bool same_pitch =
        is_pitched(event) == is_pitched(reference) && (!is_pitched(event) || event.pitch == reference.pitch);
    return event.start_tick == reference.start_tick && event.kind == reference.kind && same_pitch &&
           event.accent == reference.accent && event.role == reference.role &&
           event.articulation == reference.articulation && event.level == reference.level &&
           event.velocity == reference.velocity && event.chord_id == reference.chord_id &&
           event.section_id == reference.section_id;
}

std::optional<std::uint64_t> first_score_change(std::span<const BassEvent> events,
                                                std::span<const BassEvent> reference) {
    if (events.size() != reference.size()) return std::min(events.size(), reference.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!same_score(events[i], reference[i])) return i;
    }
    return std::nullopt;
}

// A solve of `events` that is kept only when it changes nothing and bends nothing.
std::optional<FretboardSolution> solve_exactly(const FretboardPolicy& policy, const sequencer::Song& song,
                                               std::vector<BassEvent>& events, float tempo) {
    auto solved = events;
    auto solution = solve_bass_fretboard(policy, song, solved, tempo, phrase_release_word(0, 100));
    if (!solution || !keeps_every_note(events, solved, *solution)) return std::nullopt;
    if (check_bass_contour(events, solved, *solution)) return std::nullopt;
    events = std::move(solved);
    return std::move(*solution);
}

// Event indices of a solve over the planned notes, taken back to the caller's events.
void map_back_through_plan(FretboardSolution& realized, const FretboardSolution& plan) {
    const auto caller_index = [&](std::uint64_t planned) { return plan.positions[planned].event; };
    for (auto& position : realized.positions) position.event = caller_index(position.event);
    for (auto& index : realized.omitted) index = caller_index(index);
    for (auto& index : realized.repitched) index = caller_index(index);
    for (auto& note : realized.shortened) note.event = caller_index(note.event);
    std::ranges::sort(realized.omitted);
}

// A line's fretboard plan and whether the exact solve (nothing bent or moved) produced it.
struct Planned {
    CatalogBassAdmission admission;
    bool exact = false;
};

// plan_bass_reachability, telling which attempt admitted the line; empty for a synth bass.
std::expected<std::optional<Planned>, BassRealizationError> plan_line(const sequencer::Song& planning_song,
                                                                      BassTechnique technique,
                                                                      std::vector<BassEvent>& events,
                                                                      float tempo_ceiling,
                                                                      const BassHandProfile& profile) {
    const auto hand = select_bass_hand_limits(technique, events, profile);
    if (!hand) return refused(hand.error());
    if (!*hand) return std::nullopt;
    const BassHandLimits limits = **hand;

    const FretboardPolicy exact = bass_hand_policy(limits, false);
    const FretboardPolicy free = bass_hand_policy(limits, true);
    if (auto solution = solve_exactly(exact, planning_song, events, tempo_ceiling)) {
        return Planned{{.solution = std::move(*solution), .limits = limits}, true};
    }
    // A free-register solve kept only when it changes nothing is not worth running: a solve that
    // keeps every note as written is a whole path of the written pitches, which the exact solve
    // above finds whenever one exists (none of its layers is empty then, and with no release
    // nothing is shortened), and the contour check reads only those pitches, so it would be
    // refused as the exact solve was. The phrase release is the next attempt that can admit it.
    auto solved = events;
    auto solution = solve_bass_fretboard_with_release(free, planning_song, solved, tempo_ceiling,
                                                      profile.phrase_release_ms, profile.retained_gate_percent);
    if (!solution) {
        return refused(unreachable(technique, limits, std::move(solution.error())));
    }
    if (const auto violation = check_bass_contour(events, solved, *solution)) {
        return refused(contour_error(*violation, planning_release_attempt));
    }
    events = std::move(solved);
    return Planned{{.solution = std::move(*solution), .limits = limits}, false};
}

// The planned notes played at the song's own tempo.
struct Realization {
    std::vector<BassEvent> events;
    FretboardSolution solution;  // event indices still point into the planned notes
    std::uint8_t attempts = 0;
};

// The caller's notes (their song-tempo lengths) in the plan's order with the pitches the plan
// found, solved at the song tempo: exactly first, then with the phrase release. Every planned
// note must survive.
std::expected<Realization, BassRealizationError> realize_at_song_tempo(
    const sequencer::Song& song, BassTechnique technique, const BassHandLimits& limits,
    const std::vector<BassEvent>& events, const std::vector<BassEvent>& planned, const Planned& plan,
    float tempo_ceiling, const BassHandProfile& profile) {
    std::vector<BassEvent> realize;
    realize.reserve(plan.admission.solution.positions.size());
    for (const auto& position : plan.admission.solution.positions) {
        BassEvent event = events[position.event];
        event.kind = planned[position.kept].kind;
        event.pitch = planned[position.kept].pitch;
        realize.push_back(std::move(event));
    }
    if (technique == BassTechnique::Acoustic) finger_picked_notes(realize);

    // The plan's exact solve already answered the realisation's first question when the ceiling is
    // the song's tempo and the notes are the planned ones: same policy, song, notes and release.
    if (plan.exact && tempo_ceiling == song.tempo && realize == planned) {
        return Realization{
            .events = std::move(realize), .solution = plan.admission.solution, .attempts = realization_exact_attempt};
    }
    const FretboardPolicy exact = bass_hand_policy(limits, false);
    Realization realization{.events = realize, .solution = {}, .attempts = realization_exact_attempt};
    auto solution = solve_bass_fretboard(exact, song, realization.events, song.tempo, phrase_release_word(0, 100));
    if (!solution || !keeps_every_note(realize, realization.events, *solution)) {
        realization.events = realize;
        realization.attempts = realization_release_attempt;
        solution = solve_bass_fretboard_with_release(exact, song, realization.events, song.tempo,
                                                     profile.phrase_release_ms, profile.retained_gate_percent);
        if (!solution) {
            return refused(unreachable(technique, limits, std::move(solution.error())));
        }
    }
    if (!solution->omitted.empty() || solution->positions.size() != plan.admission.solution.positions.size()) {
        return refused(BassRealizationError{BassRealizationError::RealizationRemovesNote{}});
    }
    realization.solution = std::move(*solution);
    return realization;
}

}  // namespace

BassHandProfile fixed_bass_hand_profile() {
    return BassHandProfile{
        .phrase_release_ms = 32,
        .fingered = BassHand{.attack_ms = 30,
                             .repeat_ms = 60,
                             .crossing_ms = 8,
                             .shift_ms_per_fret = 18,
                             .hand_width = 4,
                             .max_leap = 12,
                             .reserved = 0,
                             .legato_code = 1},
        .acoustic = BassHand{.attack_ms = 35,
                             .repeat_ms = 70,
                             .crossing_ms = 10,
                             .shift_ms_per_fret = 28,
                             .hand_width = 3,
                             .max_leap = 12,
                             .reserved = 0,
                             .legato_code = 1},
        .retained_gate_percent = 50,
    };
}

FretboardPolicy bass_hand_policy(const BassHandLimits& limits, bool with_legato) {
    return FretboardPolicy{
        .attack_ms = limits.hand.attack_ms,
        .repeat_ms = limits.hand.repeat_ms,
        .crossing_ms = limits.hand.crossing_ms,
        .shift_ms_per_fret = limits.hand.shift_ms_per_fret,
        .hand_width = limits.hand.hand_width,
        .max_leap = limits.hand.max_leap,
        .mode = limits.pick_permission != 0 ? PluckingMode::AlternatePick : PluckingMode::Fingerstyle,
        .free_register = with_legato ? limits.hand.legato_code : std::uint8_t{0},
    };
}

std::expected<std::optional<BassHandLimits>, BassRealizationError> select_bass_hand_limits(
    BassTechnique technique, std::span<const BassEvent> events, const BassHandProfile& profile) {
    BassHandLimits limits;
    switch (technique) {
        case BassTechnique::Synth:
            return std::nullopt;
        case BassTechnique::Acoustic:
            limits = limits_of(profile.acoustic, 0);
            break;
        case BassTechnique::Pick:
            limits = limits_of(profile.fingered, 1);
            break;
        default: {
            // A finger bass (and any unnamed technique byte) follows what its notes ask for.
            const bool all_picked = std::ranges::all_of(events, is_picked);
            if (!all_picked && std::ranges::any_of(events, is_picked)) {
                return refused(BassRealizationError{BassRealizationError::MixedFingerPick{}});
            }
            limits = limits_of(profile.fingered, all_picked ? 1 : 0);
            break;
        }
    }
    auto valid = validate_fretboard_policy(bass_hand_policy(limits, true));
    if (!valid) {
        return refused(unreachable(technique, limits, valid.error()));
    }
    return limits;
}

CatalogAdmissionResult check_catalog_reachability(const sequencer::Song& song, BassTechnique technique,
                                                  std::vector<BassEvent>& events, float tempo_ceiling,
                                                  const BassHandProfile& profile) {
    const auto reference = events;
    return admit_catalog_bass(song, technique, events, reference, tempo_ceiling, profile);
}

CatalogAdmissionResult admit_catalog_bass(const sequencer::Song& song, BassTechnique technique,
                                          std::vector<BassEvent>& events, std::span<const BassEvent> reference,
                                          float tempo_ceiling, const BassHandProfile& profile) {
    const auto hand = select_bass_hand_limits(technique, events, profile);
    if (!hand) return refused(hand.error());
    if (!*hand) return std::nullopt;
    const BassHandLimits limits = **hand;

    if (!std::isfinite(tempo_ceiling) || tempo_ceiling > max_planning_tempo || tempo_ceiling < song.tempo) {
        return refused(
            unreachable(technique, limits, FretboardError{FretboardError::InvalidOptions{planning_tempo_text}}));
    }
    if (const auto changed = first_score_change(events, reference)) {
        return refused(BassRealizationError{BassRealizationError::ReferenceChangesScore{*changed}});
    }

    auto planning_song = song;
    planning_song.tempo = tempo_ceiling;
    std::vector<BassEvent> planned(reference.begin(), reference.end());
    if (technique == BassTechnique::Acoustic) finger_picked_notes(planned);
    auto plan = plan_line(planning_song, technique, planned, tempo_ceiling, profile);
    if (!plan) return refused(plan.error());
    if (!*plan) {
        base::invariant_failure("internal error: entered unreachable code: physical instrument selected above");
    }
    const FretboardSolution& plan_solution = (*plan)->admission.solution;

    auto realization = realize_at_song_tempo(song, technique, limits, events, planned, **plan, tempo_ceiling, profile);
    if (!realization) return refused(realization.error());
    auto& [realized, solution, attempts] = *realization;

    map_back_through_plan(solution, plan_solution);
    for (std::size_t i = 0; i < realized.size(); ++i) {
        realized[i].articulation = events[solution.positions[i].event].articulation;
    }
    if (const auto violation = check_bass_contour(events, realized, solution)) {
        return refused(contour_error(*violation, attempts));
    }
    events = std::move(realized);
    return CatalogBassAdmission{.solution = std::move(solution), .limits = limits};
}

CatalogAdmissionResult plan_bass_reachability(const sequencer::Song& planning_song, BassTechnique technique,
                                              std::vector<BassEvent>& events, float tempo_ceiling,
                                              const BassHandProfile& profile) {
    auto plan = plan_line(planning_song, technique, events, tempo_ceiling, profile);
    if (!plan) return refused(plan.error());
    if (!*plan) return std::nullopt;
    return std::move((*plan)->admission);
}

std::optional<ContourViolation> check_bass_contour(std::span<const BassEvent> written,
                                                   std::span<const BassEvent> solved,
                                                   const FretboardSolution& solution) {
    const std::size_t count = std::min(solved.size(), solution.positions.size());
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const BassEvent& here = solved[i];
        const BassEvent& next = solved[i + 1];
        const std::uint64_t from = solution.positions[i].event;
        const std::uint64_t to = solution.positions[i + 1].event;
        if (!is_pitched(here) || !is_pitched(next) || from >= written.size() || to >= written.size()) {
            continue;
        }
        const BassEvent& written_here = written[from];
        const BassEvent& written_next = written[to];
        if (!is_pitched(written_here) || !is_pitched(written_next)) continue;

        const int solved_step = int{next.pitch} - int{here.pitch};
        const int written_step = int{written_next.pitch} - int{written_here.pitch};
        const auto c = static_cast<std::uint64_t>(std::abs(solved_step));
        const auto g = static_cast<std::uint64_t>(std::abs(written_step));
        const auto either = [&](BassNoteRole role) { return written_here.role == role || written_next.role == role; };
        const auto violation = [&](std::string_view rule) {
            return ContourViolation{.from = from, .to = to, .required = rule, .proposed = c};
        };
        if (c > 2 && here.role == BassNoteRole::Approach) return violation(approach_rule);
        if (either(BassNoteRole::PassingTone) && c > 7 && g < 8) return violation(passing_rule);
        if (to == from + 1 && either(BassNoteRole::Octave) && solved_step != written_step && g == 12) {
            return violation(octave_rule);
        }
    }
    return std::nullopt;
}

}  // namespace tarvel::arranger
