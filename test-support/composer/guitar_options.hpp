#pragma once
// The generation options the compose entry builds for the guitar part: the standard guitar of
// configuration revision 2 with the take's hand position, and the playing mode 4..=7 chosen from
// the style's guitar texture and the take's parity. The composer's tests reach the band guitar
// through these, since the drum product's own options carry no guitar.

#include <cstdint>
#include <expected>

#include "arranger-core/accompaniment/generate/options/generation_options.hpp"
#include "arranger-core/strum/planner/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/planner/guitar_error.hpp"

namespace tarvel::arranger::test_guitar {

// Options for the guitar role of one take, resolved; the error is the style's texture check.
inline std::expected<GenerationOptions, GuitarError> guitar_role_options(const StyleManifest& manifest,
                                                                          std::uint32_t take = 0,
                                                                          std::uint8_t hand = 0) {
    const auto support = guitar_support_for_style(manifest);
    if (!support) return std::unexpected(support.error());
    GenerationOptions options = default_generation_options();
    options.take_offsets.guitar = take;
    GuitarConfiguration guitar;
    guitar.setup.hand_position = hand;
    guitar.setup.playing_mode =
        static_cast<std::uint8_t>(4 + (*support ? 1 : 0) + (take % 2 == 0 ? 2 : 0));
    options.guitar = guitar;
    return resolve_generation_options(options);
}

}  // namespace tarvel::arranger::test_guitar
