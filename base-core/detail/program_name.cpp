/*
 * Accepts names of 1 to 128 bytes, not characters, in valid UTF-8 without control characters.
 */
#include "base-core/program_name.hpp"

#include "base-core/text.hpp"

namespace tarvel::base {

bool is_valid_factory_program_name(std::string_view name) {
    return !name.empty() && name.size() <= 128 && is_valid_utf8(name) && !contains_control_character(name);
}

}  // namespace tarvel::base
