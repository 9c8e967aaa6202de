/*
 * Throws an InvariantFailure that carries a copy of the text.
 */
#include "base-core/invariant.hpp"

#include <string>

namespace tarvel::base {

void invariant_failure(std::string_view text) { throw InvariantFailure(std::string(text)); }

}  // namespace tarvel::base
