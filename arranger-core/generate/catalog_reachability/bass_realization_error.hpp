#pragma once
// Why a composed bass line cannot be realised on the instrument: the hand choice, the comparison
// with the maximum-tempo reference, the realisation at the song tempo, the written contour, or a
// fretboard that no fingering reaches.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "arranger-core/playability/fretboard/fretboard_error.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"

namespace tarvel::arranger {

// One realisation failure; each alternative carries the data its text shows.
struct BassRealizationError {
    // "finger bass mixes sampled finger and pick attacks; an explicit technique-change policy is
    // required"
    struct MixedFingerPick {
        bool operator==(const MixedFingerPick&) const = default;
    };
    // "maximum-tempo bass reference changes the written score at input event {}"
    struct ReferenceChangesScore {
        std::uint64_t index = 0;
        bool operator==(const ReferenceChangesScore&) const = default;
    };
    // "active-tempo realization would remove an already selected maximum-tempo note"
    struct RealizationRemovesNote {
        bool operator==(const RealizationRemovesNote&) const = default;
    };
    // "catalog bass contour {}->{} must retain {}, proposed interval is {}; exact-register retry:
    // {}"
    struct ContourInterval {
        std::uint64_t from = 0;  // written event indices
        std::uint64_t to = 0;
        std::string_view required;       // the contour rule's fixed text
        std::uint64_t proposed = 0;      // semitones in the solved line
        std::uint8_t retry_outcome = 0;  // solves the line went through, the bending one included
        bool operator==(const ContourInterval&) const = default;
    };
    // "catalog {} bass ({}) is not reachable: {}"
    struct CatalogUnreachable {
        BassTechnique technique = BassTechnique::Finger;
        std::uint8_t pick_permission = 0;
        FretboardError error;
        bool operator==(const CatalogUnreachable&) const = default;
    };

    using Variant = std::variant<MixedFingerPick, ReferenceChangesScore, RealizationRemovesNote, ContourInterval,
                                 CatalogUnreachable>;
    Variant value;

    bool operator==(const BassRealizationError&) const = default;
};

// The display text.
[[nodiscard]] std::string format_bass_realization_error(const BassRealizationError& error);
[[nodiscard]] std::string to_string(const BassRealizationError& error);

}  // namespace tarvel::arranger
