#pragma once
// Proves that a bass player can finger a catalog bass line before a plan keeps it: the line is
// solved on the fretboard at the maximum planning tempo, then realised with the positions found at
// the song's own tempo. A line no fingering reaches, a realisation that loses notes, and a solution
// that bends the written contour are refused; on success the line becomes its realised form.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "arranger-core/generate/catalog_reachability/bass_realization_error.hpp"
#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One hand set of the bass player: the fretting and plucking limits, and whether a note may move to
// another octave to be reached (the legato code).
struct BassHand {
    std::uint16_t attack_ms = 0;
    std::uint16_t repeat_ms = 0;
    std::uint16_t crossing_ms = 0;
    std::uint16_t shift_ms_per_fret = 0;
    std::uint8_t hand_width = 0;
    std::uint8_t max_leap = 0;
    std::uint8_t reserved = 0;
    std::uint8_t legato_code = 0;

    bool operator==(const BassHand&) const = default;
};

// The player's two hands for bass: fingered (finger and pick styles) and acoustic (upright).
struct BassHandProfile {
    std::uint16_t phrase_release_ms = 0;
    BassHand fingered;
    BassHand acoustic;
    std::uint8_t retained_gate_percent = 100;

    bool operator==(const BassHandProfile&) const = default;
};

// The profile the generation adapters and chart composition admit with.
[[nodiscard]] BassHandProfile fixed_bass_hand_profile();

// The chosen hand and whether the line is picked. The hand's legato code 1 frees the register; 2
// would mean no physical instrument. Its reserved byte is not read.
struct BassHandLimits {
    BassHand hand;
    std::uint8_t pick_permission = 0;  // 1: alternate picking

    bool operator==(const BassHandLimits&) const = default;
};

// The fretboard policy of a hand, with or without its legato code.
[[nodiscard]] FretboardPolicy bass_hand_policy(const BassHandLimits& limits, bool with_legato);

// A line a bass player can finger: its fretboard solution and the hand it was solved with.
struct CatalogBassAdmission {
    FretboardSolution solution;
    BassHandLimits limits;

    bool operator==(const CatalogBassAdmission&) const = default;
};

// An admission; an empty optional means "not applicable": a synth bass has no hands to prove.
using CatalogAdmissionResult = std::expected<std::optional<CatalogBassAdmission>, BassRealizationError>;

// One bent interval of the written contour.
struct ContourViolation {
    std::uint64_t from = 0;  // written event indices
    std::uint64_t to = 0;
    std::string_view required;
    std::uint64_t proposed = 0;  // solved interval in semitones

    bool operator==(const ContourViolation&) const = default;
};

// The hand for `technique` (empty for a synth bass). A finger bass is picked when every note is,
// and mixing picked and fingered notes is MixedFingerPick; an invalid hand is CatalogUnreachable.
[[nodiscard]] std::expected<std::optional<BassHandLimits>, BassRealizationError> select_bass_hand_limits(
    BassTechnique technique, std::span<const BassEvent> events, const BassHandProfile& profile);

// Admits `events` against a copy of itself as its own maximum-tempo reference.
[[nodiscard]] CatalogAdmissionResult check_catalog_reachability(const sequencer::Song& song, BassTechnique technique,
                                                                std::vector<BassEvent>& events, float tempo_ceiling,
                                                                const BassHandProfile& profile);

// Solves `reference` (the same line composed at `tempo_ceiling`) at the ceiling, realises `events`
// with the planned pitches at the song tempo and checks the realised contour. On success `events`
// becomes the realised line; on any failure it is unchanged.
[[nodiscard]] CatalogAdmissionResult admit_catalog_bass(const sequencer::Song& song, BassTechnique technique,
                                                        std::vector<BassEvent>& events,
                                                        std::span<const BassEvent> reference, float tempo_ceiling,
                                                        const BassHandProfile& profile);

// The fretboard solution of `events` on `planning_song` (whose tempo is the ceiling): exactly as
// written when possible, then with the hand's free register for connected lines, then with the
// phrase release. `events` becomes the solved line when a retry changed it.
[[nodiscard]] CatalogAdmissionResult plan_bass_reachability(const sequencer::Song& planning_song,
                                                            BassTechnique technique, std::vector<BassEvent>& events,
                                                            float tempo_ceiling, const BassHandProfile& profile);

// The first interval of `solved` (with `solution` pointing back into `written`) that breaks the
// written contour: an approach that no longer resolves by step, passing motion that became a leap,
// or a changed octave jump.
[[nodiscard]] std::optional<ContourViolation> check_bass_contour(std::span<const BassEvent> written,
                                                                 std::span<const BassEvent> solved,
                                                                 const FretboardSolution& solution);

}  // namespace tarvel::arranger
