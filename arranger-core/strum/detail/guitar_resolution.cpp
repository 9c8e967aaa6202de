/*
 * Makes a copy of the stored guitar configuration in which seed, intensity, fill and groove feel
 * are replaced from the generation options; the other settings pass through unchanged.
 */
#include "arranger-core/strum/guitar_resolution.hpp"

namespace tarvel::arranger {

GuitarConfiguration resolve_guitar_configuration(const GuitarConfiguration& configuration,
                                                 const GenerationOptions& options) {
    const PartControls& controls = options.part_controls.guitar;
    GuitarConfiguration resolved = configuration;
    GuitarSetup& setup = resolved.setup;
    setup.seed = options.base_seed + std::uint64_t{options.take_offsets.guitar};
    setup.intensity = scale_level_by_dial(controls, options.intensity_modes.guitar, options.intensity);
    // A fill dial that is set wins even at 0, and 51 gives 51 / 255 = 0.2.
    setup.fill = controls.fill ? static_cast<float>(*controls.fill) / 255.0f : options.fill_level;
    setup.groove_feel = options.groove_override;
    return resolved;
}

}  // namespace tarvel::arranger
