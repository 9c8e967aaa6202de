/*
 * Runs the capacity, song, manifest and setup checks in that order and stops at the first failure,
 * so the later checks run only on inputs that passed the earlier ones.
 */
#include "arranger-core/strum/common/detail/planning_inputs.hpp"

#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"

namespace tarvel::arranger {

std::expected<GuitarSetup, GuitarError> validate_planning_inputs(const sequencer::Song& song,
                                                                 const StyleManifest& manifest,
                                                                 const GuitarSetup& setup) {
    if (auto capacity = check_guitar_input_capacity(song); !capacity) return std::unexpected(capacity.error());
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarError{GuitarError::SongInput{to_string(valid.error())}});
    }
    if (auto valid = validate_style_manifest(manifest); !valid) {
        return std::unexpected(GuitarError{GuitarError::SongInput{to_string(valid.error())}});
    }
    // Hands on the setup the validator returns, not the argument, so callers need to plan from
    // this result.
    return validate_guitar_setup(setup);
}

}  // namespace tarvel::arranger
