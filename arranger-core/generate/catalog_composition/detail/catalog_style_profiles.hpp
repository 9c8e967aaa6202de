#pragma once
// The groove profile of every built-in style, looked up by the style's catalog recipe. Profiles are
// static data: each call builds the record anew over constant tables, nothing is stored or changed.

#include <cstdint>

#include "arranger-core/records/catalog_style_profile.hpp"

namespace tarvel::arranger {

// The profile of the built-in style with this index (its catalog recipe). Index 0 and any index
// outside 1..=53 give the pop profile, so a stray byte still yields a playable groove.
[[nodiscard]] CatalogStyleProfile catalog_style_profile(std::uint8_t style);

}  // namespace tarvel::arranger
