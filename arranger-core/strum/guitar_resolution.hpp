#pragma once
// The effective guitar configuration of one source section: the stored configuration with the
// section's seed, touch levels and shared groove feel taken from its generation options.

#include "arranger-core/style/options/generation_options.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"

namespace tarvel::arranger {

// Replaces the seed (base seed + guitar take offset, wrapping), the intensity (the options'
// intensity through the guitar dial or intensity mode), the fill (guitar fill byte / 255, else the
// options' fill level) and the groove feel (the options' override, possibly none); keeps the rest.
[[nodiscard]] GuitarConfiguration resolve_guitar_configuration(const GuitarConfiguration& configuration,
                                                               const GenerationOptions& options);

}  // namespace tarvel::arranger
