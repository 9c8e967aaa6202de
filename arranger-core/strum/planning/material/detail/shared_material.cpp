/*
 * Turns the sounding chords of a song into harmonic spans with one chosen voicing each. Every
 * chord first gets a list of candidate voicings, in shared mode reused for repeated symbols, and
 * the phrase optimiser then picks one candidate per chord. Chords, candidates, material bytes and
 * optimiser steps are kept in lists with the same index, and the final spans depend on that match.
 * Shared mode also gives the optimiser a timing check for chord changes, and when no route passes
 * it the whole search runs once more with a larger candidate budget.
 */
#include "arranger-core/strum/planning/material/detail/shared_material.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "arranger-core/strum/planning/material/detail/material_planning.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "fret-core/phrase/optimizer/phrase_optimizer.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::arranger {

namespace {

// These limits count chords after explicit no-chord events are removed. The same constants are
// passed to the optimiser, so both stages agree on the longest phrase.
constexpr std::size_t shared_span_limit = 4096;
constexpr std::size_t constrained_span_limit = 64;

// Playing modes with both bits 1 and 2 set play closed shapes with a heavier voice-leading weight.
bool closed_shape_mode(const GuitarSetup& setup) { return (setup.playing_mode & 0b110) == 0b110; }

// One chord's candidates and the material byte the span keeps (the search's truncation flag).
struct ChordMaterial {
    std::vector<fret::VoicingCandidate> candidates;
    std::uint8_t material_byte = 0;
};

// Attaches the chord's id and symbol to the message, which is how the formatted error can say
// which chord failed.
GuitarError chord_error(const sequencer::ChordEvent& chord, std::string message) {
    return GuitarError{GuitarError::ChordVoicing{chord.id, chord.symbol, std::move(message)}};
}

// Sounding pitches that rise strictly from each sounding string to the next.
bool rises_string_to_string(const fret::VoicingCandidate& candidate) {
    // Empty until the first sounding string, which has nothing to be compared with. Muted strings
    // leave it unchanged, so 48, mute, 52 rises while 48, 52, 52 does not.
    std::optional<std::uint8_t> previous;
    for (const auto& pitch : candidate.pitches) {
        if (!pitch) continue;
        if (previous && *pitch <= *previous) return false;
        previous = pitch;
    }
    return true;
}

// Distance between the lowest and the highest fretted string, with open and muted strings left
// out: frets 3, 2, open, 1, open give 3 - 1 = 2. A shape with no fretted string returns 0 and
// therefore counts as narrow.
std::uint8_t fretted_span(const fret::VoicingCandidate& candidate) {
    std::optional<std::uint8_t> lowest;
    std::uint8_t highest = 0;
    for (const fret::StringState& state : candidate.voicing.strings) {
        if (!fret::is_fretted(state)) continue;
        lowest = lowest ? std::min(*lowest, state.fret) : state.fret;
        highest = std::max(highest, state.fret);
    }
    return lowest ? static_cast<std::uint8_t>(highest - *lowest) : 0;
}

// Closed shapes: strictly rising strings, narrow (at most 3 frets) ones when there are any.
std::vector<fret::VoicingCandidate> closed_shapes(std::vector<fret::VoicingCandidate> candidates) {
    // This filter has to run first. Otherwise a narrow shape that does not rise could cause the
    // wide rising ones to be erased and then be removed itself, leaving nothing.
    std::erase_if(candidates, [](const auto& c) { return !rises_string_to_string(c); });
    // Spans of 2, 3 and 5 are cut down to 2 and 3, but a list with only 4 and 5 is kept whole, so
    // this step cannot empty the list.
    if (std::ranges::any_of(candidates, [](const auto& c) { return fretted_span(c) <= 3; })) {
        std::erase_if(candidates, [](const auto& c) { return fretted_span(c) > 3; });
    }
    return candidates;
}

// Parses the symbol, builds the search request and, for closed shape modes, tries a stricter
// search before the plain one. On success the candidate list is never empty; finding nothing is
// reported as an error of this chord.
std::expected<ChordMaterial, GuitarError> search_chord_material(const sequencer::ChordEvent& chord,
                                                                const GuitarSetup& setup, MaterialMode mode,
                                                                std::uint64_t candidate_budget) {
    if (chord.kind == sequencer::ChordKind::FreeLabel) {
        return std::unexpected(chord_error(chord, "unresolved evidence is not concrete guitar harmony"));
    }
    const auto quality = harmony::parse_chord_quality(chord.symbol);
    if (!quality) return std::unexpected(chord_error(chord, harmony::to_string(quality.error())));
    // The voicing tones have to be present in a candidate, while the quality's wider tone set is
    // only allowed to be.
    const auto required = harmony::pitch_classes_from_intervals(quality->root, quality->quality->voicing);
    const auto further = harmony::pitch_classes_from_intervals(quality->root, quality->quality->tones);

    // Runs one search and puts its error into the chord's context. An empty candidate list is not
    // an error at this point, since the caller may still have a second search to try.
    auto search = [&](const fret::VoicingSearchRequest& request) -> std::expected<ChordMaterial, GuitarError> {
        auto result = fret::search_voicing_material(request);
        if (!result) return std::unexpected(chord_error(chord, std::string(fret::to_string(result.error()))));
        return ChordMaterial{std::move(result->candidates), static_cast<std::uint8_t>(result->truncated ? 1 : 0)};
    };

    const fret::VoicingSearchRequest request =
        chord_material_request(chord, required, further, setup, mode, candidate_budget);
    std::optional<ChordMaterial> material;
    // Closed shapes are tried only at the first budget of 24. The widened retry at 64 goes
    // straight to the plain request, so it loosens the shape rules as well as raising the number
    // of candidates.
    if (mode == MaterialMode::Shared && candidate_budget == shared_material_budget && closed_shape_mode(setup)) {
        // Works on a copy, because the unchanged request is still needed if no closed shape is
        // left.
        fret::VoicingSearchRequest closed = request;
        closed.allow_inner_mutes = false;
        // Takes the stricter of the two minimums: a setup asking for 3 strings gets 4, one asking
        // for 5 keeps 5.
        closed.minimum_sounding_strings = std::max<std::uint8_t>(4, setup.min_voiced_strings);
        // A bass given by the chord itself stays in force; without one the root becomes mandatory
        // in the bass, where the plain request only prefers it.
        if (closed.required_bass_pitch_class == fret::no_pitch_class) closed.required_bass_pitch_class = chord.root;
        auto first = search(closed);
        // A failed search ends here and does not lead to the plain search; only an empty list
        // after filtering does.
        if (!first) return first;
        first->candidates = closed_shapes(std::move(first->candidates));
        if (!first->candidates.empty()) material = std::move(*first);
    }
    if (!material) {
        auto plain = search(request);
        if (!plain) return plain;
        material = std::move(*plain);
    }
    if (material->candidates.empty()) {
        return std::unexpected(
            chord_error(chord, "bounded shared material search found no candidate; other fingerings may exist"));
    }
    return std::move(*material);
}

// Keeps the candidates in their order, so an index chosen by the optimiser also points to the
// right entry in the full candidate list.
fret::PhraseStep phrase_step(const std::vector<fret::VoicingCandidate>& candidates) {
    fret::PhraseStep step;
    step.candidates.reserve(candidates.size());
    for (const fret::VoicingCandidate& c : candidates) step.candidates.push_back({c.pitches, c.voicing});
    return step;
}

}  // namespace

fret::VoicingSearchRequest chord_material_request(const sequencer::ChordEvent& chord,
                                                  std::span<const std::uint8_t> required,
                                                  std::span<const std::uint8_t> further, const GuitarSetup& setup,
                                                  MaterialMode mode, std::uint64_t candidate_budget) {
    fret::VoicingSearchRequest request;
    request.allowed_pitch_classes.assign(further.begin(), further.end());
    // Adds the required tones that the wider set lacks, because a tone that must appear also has
    // to be allowed. With further {0, 4, 7} and required {0, 4, 10} the allowed set becomes {0, 4,
    // 7, 10}.
    for (const std::uint8_t pc : required) {
        if (std::ranges::find(request.allowed_pitch_classes, pc) == request.allowed_pitch_classes.end()) {
            request.allowed_pitch_classes.push_back(pc);
        }
    }
    request.required_pitch_classes.assign(required.begin(), required.end());
    request.candidate_budget = candidate_budget;
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        // The capo raises every open string, so with a capo at 2 a string tuned to 40 is searched
        // as 42.
        request.open_string_pitches[s] = static_cast<std::uint8_t>(setup.open_strings[s] + setup.capo);
    }
    request.allow_barre = setup.barre_allowed != 0 ? fret::BarreUse::Allowed : fret::BarreUse::Forbidden;
    // Shared phrases may skip inner strings; constrained ones strum one contiguous run.
    request.allow_inner_mutes = mode == MaterialMode::Shared;
    request.preferred_bass_pitch_class = chord.root;
    // Values from 0 to 11 are pitch classes; anything higher means that the chord sets no bass of
    // its own.
    request.required_bass_pitch_class = chord.bass < 12 ? chord.bass : fret::no_pitch_class;
    request.lowest_fret = setup.lowest_fret;
    request.highest_fret = setup.highest_fret;
    request.maximum_fret_span = setup.max_fret_span;
    request.minimum_sounding_strings = setup.min_voiced_strings;
    return request;
}

// The mode decides the two search budgets, and the playing mode decides the weights. Shared mode
// may hold 4096 spans instead of 64 and gets four times the path search budget.
fret::ArrangementBudgets material_optimiser_options(const GuitarSetup& setup, MaterialMode mode) {
    const bool shared = mode == MaterialMode::Shared;
    const bool closed = closed_shape_mode(setup);
    fret::ArrangementBudgets options;
    options.candidate_edges = shared ? 4'194'304 : 2'000'000;
    options.path_search = shared ? 64'000'000 : 16'000'000;
    // Only the second number depends on the shape: 13 for closed shapes, 48 for the others. The
    // values are assigned by position.
    options.transition = {4, static_cast<std::uint16_t>(closed ? 13 : 48), 2, 3, 6, 2, 2, 2};
    // Span, fingers, barre: closed shapes weigh a wide or many-fingered grip more.
    options.static_weights = {static_cast<std::uint16_t>(closed ? 5 : 1), static_cast<std::uint16_t>(closed ? 3 : 1),
                              1};
    options.loop = setup.loops != 0;
    return options;
}

std::expected<std::vector<HarmonicSpan>, GuitarError> search_shared_material(const sequencer::Song& song,
                                                                             const GuitarSetup& setup,
                                                                             MaterialMode mode, float ceiling_bpm,
                                                                             std::uint64_t candidate_budget,
                                                                             std::span<const std::uint64_t> anchors) {
    const bool shared = mode == MaterialMode::Shared;
    // Anchors are matched to this filtered list by position, so they must leave out the explicit
    // no-chord events as well.
    std::vector<sequencer::ChordEvent> chords;
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (!is_explicit_no_chord(chord)) chords.push_back(chord);
    }
    if (shared && chords.size() > shared_span_limit) {
        return std::unexpected(
            GuitarError{GuitarError::BoundedPreparation{"catalog source exceeds4096 harmonic spans"}});
    }
    if (!shared && chords.size() > constrained_span_limit) {
        return std::unexpected(
            GuitarError{GuitarError::BoundedPreparation{"at most64 harmonic spans per canonical source"}});
    }
    // Checked in shared mode only, since the constrained search never uses the anchors. It comes
    // before the empty case, so a song without chords still has to come with no anchors.
    if (shared && anchors.size() != chords.size()) {
        return std::unexpected(guitar_performance_error("catalog anchor count differs from concrete harmonic spans"));
    }
    if (chords.empty()) return std::vector<HarmonicSpan>{};

    // These three lists must grow together, one entry per chord, on both paths through the loop.
    std::vector<std::vector<fret::VoicingCandidate>> candidates;
    std::vector<std::uint8_t> material_bytes;
    std::vector<fret::PhraseStep> steps;
    // A repeated symbol is not searched again, so events with the same symbol are expected to
    // agree in root, bass and kind too.
    std::map<std::string, std::size_t, std::less<>> by_symbol;  // first span of each symbol (shared mode)
    for (const sequencer::ChordEvent& chord : chords) {
        if (shared) {
            if (const auto seen = by_symbol.find(chord.symbol); seen != by_symbol.end()) {
                // For C, Am, C the third entry copies entry 0. Pushing a vector's own element is
                // well defined even when the storage has to grow.
                candidates.push_back(candidates[seen->second]);
                material_bytes.push_back(material_bytes[seen->second]);
                steps.push_back(steps[seen->second]);
                continue;
            }
            // The current size is the index this chord will get, so it has to be recorded before
            // the push further down.
            by_symbol.emplace(chord.symbol, candidates.size());
        }
        auto material = search_chord_material(chord, setup, mode, candidate_budget);
        if (!material) return std::unexpected(material.error());
        // The step must be built before the candidates are moved away on the next line.
        steps.push_back(phrase_step(material->candidates));
        candidates.push_back(std::move(material->candidates));
        material_bytes.push_back(material->material_byte);
    }

    const fret::ArrangementBudgets options = material_optimiser_options(setup, mode);
    const HandTiming timing = hand_timing(setup);
    const TransitionContext context{timing, ceiling_bpm, song, anchors, chords};
    // The lambda refers to the local context, so it may only be used during this call. It receives
    // step indices and passes them on as positions in the anchor and chord lists.
    const fret::TransitionCheck check = [&context](std::uint64_t from, std::uint64_t to, const fret::SoundedVoicing& a,
                                                   const fret::SoundedVoicing& b) {
        return fingering_transition_fits(context, from, to, a, b);
    };
    // The constrained path does not receive the timing check, so the tempo ceiling and the anchors
    // have no effect there.
    const auto plan = shared ? fret::arrange_phrase_shared(steps, options, check, shared_span_limit)
                             : fret::arrange_constrained_phrase(steps, options, constrained_span_limit);
    if (!plan) {
        // A missing route gets its own error kind because the retry below looks for exactly that
        // kind. The tick is fixed at 0, as no single change is singled out.
        if (std::holds_alternative<fret::PhraseArrangementError::NoRoute>(plan.error().value)) {
            return std::unexpected(GuitarError{GuitarError::PhysicalWitness{
                "no complete shared candidate route fits minimum gates and real chord-change preparation at the "
                "captured ceiling",
                0}});
        }
        return std::unexpected(guitar_performance_error("shared candidate-graph phrase search: " +
                                                        fret::format_phrase_arrangement_error(plan.error())));
    }
    std::vector<HarmonicSpan> spans;
    spans.reserve(chords.size());
    // Each selected index refers to the candidate list at the same chord position.
    make_harmonic_spans(chords, plan->selection, candidates, song.sections, material_bytes, spans);
    return spans;
}

std::expected<std::vector<HarmonicSpan>, GuitarError> plan_shared_material(const sequencer::Song& song,
                                                                           const GuitarSetup& setup, float ceiling_bpm,
                                                                           std::span<const std::uint64_t> anchors) {
    auto first =
        search_shared_material(song, setup, MaterialMode::Shared, ceiling_bpm, shared_material_budget, anchors);
    // Only a missing route is worth a second try. Success, a chord that cannot be voiced or a
    // broken limit is returned as it is, and the outcome of the retry is final.
    if (first || !std::holds_alternative<GuitarError::PhysicalWitness>(first.error().value)) return first;
    return search_shared_material(song, setup, MaterialMode::Shared, ceiling_bpm, widened_material_budget, anchors);
}

}  // namespace tarvel::arranger
