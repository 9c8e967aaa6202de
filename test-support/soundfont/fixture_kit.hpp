#pragma once
// The packed test kit and its plain SF2, as the build made them, for tests of the bank loaders and
// the synthesizer. The sizes and digests come from the generated header beside it.

#include <cstdint>
#include <vector>

#include "test-support/soundfont/fixture_kit_data.hpp"

namespace tarvel::test_support {

// The "MSF2FL01" container of the test kit.
[[nodiscard]] const std::vector<std::uint8_t>& fixture_container();

// The SF2 file the container reconstructs to.
[[nodiscard]] const std::vector<std::uint8_t>& fixture_soundfont();

}  // namespace tarvel::test_support
