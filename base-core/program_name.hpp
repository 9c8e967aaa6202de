#pragma once
// The one rule for a factory program's name, shared by the document checks and the plug-in host:
// 1 to 128 bytes of UTF-8 without control characters, so that it can be shown and stored safely.

#include <string_view>

namespace tarvel::base {

[[nodiscard]] bool is_valid_factory_program_name(std::string_view name);

}  // namespace tarvel::base
