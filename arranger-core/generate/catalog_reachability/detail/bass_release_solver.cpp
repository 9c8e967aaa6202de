/*
 * Range-checks a phrase release and its retained gate, then packs both into the one word that
 * solve_bass_fretboard takes as its last argument.
 */
#include "arranger-core/generate/catalog_reachability/bass_release_solver.hpp"

#include "arranger-core/playability/fretboard/fretboard_transition.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint16_t max_phrase_release_ms = 1000;

}  // namespace

// Does no range check itself, so direct callers must pass values within the limits. The exact
// solves pass (0, 100): no release, full gate, phrase rules still on.
std::uint32_t phrase_release_word(std::uint16_t phrase_release_ms, std::uint8_t retained_gate_percent) {
    return pack_fretboard_release(
        FretboardRelease{.release_ms = phrase_release_ms, .gate_percent = retained_gate_percent, .phrase_rules = true});
}

std::expected<FretboardSolution, FretboardError> solve_bass_fretboard_with_release(
    const FretboardPolicy& policy, const sequencer::Song& song, std::vector<BassEvent>& notes, float tempo_ceiling,
    std::uint16_t phrase_release_ms, std::uint8_t retained_gate_percent) {
    // Runs before the solver sees `notes`, so a refusal leaves them untouched. A release of 0
    // passes, a gate of 0 does not.
    if (phrase_release_ms > max_phrase_release_ms || retained_gate_percent < 1 || retained_gate_percent > 100) {
        return std::unexpected(FretboardError{
            FretboardError::InvalidOptions{"phrase release must be 0..=1000 ms and retained gate 1..=100 percent"}});
    }
    return solve_bass_fretboard(policy, song, notes, tempo_ceiling,
                                phrase_release_word(phrase_release_ms, retained_gate_percent));
}

}  // namespace tarvel::arranger
