#pragma once
// The shortest text that reads back as the same float, in plain positional notation ("20", "19.5",
// "0.0001", "100000000000000000000"), with "NaN", "inf" and "-inf" for the special values. Messages
// print tempi and ratios this way so that a user sees exactly the value that was judged.

#include <string>

namespace tarvel::base {

[[nodiscard]] std::string shortest_float_text(float value);
[[nodiscard]] std::string shortest_float_text(double value);

}  // namespace tarvel::base
