#pragma once
// The plug-in's one parameter, "Volume" (id 0): its normalized value is the shared level's target
// gain, the same number the player keeps as the document's level. Its description, the conversions
// between value, percent and text, and the UTF-16 text writer for everything handed to the host.

#include <optional>
#include <string>
#include <string_view>

#include "vst3-abi/component.hpp"

namespace tarvel::vst {

inline constexpr vst3::ParamID volume_parameter_id = 0;
inline constexpr double volume_default = 0.85;
inline constexpr std::int32_t parameter_can_automate = 1;
// A text longer than this many UTF-16 units (its terminator not among the first 32) is refused.
inline constexpr std::size_t max_volume_text_units = 32;

// The parameter's description as getParameterInfo fills it.
void fill_volume_info(vst3::ParameterInfo& info);

// clamp(value, 0, 1) x 100, and back; NaN stays NaN.
[[nodiscard]] double volume_plain(double normalized);
[[nodiscard]] double volume_normalized(double plain);

// "85.0%": the percent with one decimal (halfway values to the even digit), then "%".
[[nodiscard]] std::string volume_text(double normalized);
// The normalized value of a text such as "85", "85.0%" or " 85 % "; empty when refused (not a
// finite decimal number, an unpaired surrogate, no terminator within 32 units).
[[nodiscard]] std::optional<double> volume_from_text(const vst3::TChar* text);

// The UTF-8 text as a zero-filled 128-unit field: at most 127 units, no surrogate pair split.
void write_string128(std::string_view text, vst3::String128& field);

}  // namespace tarvel::vst
