#pragma once
// The one way to stop on a broken internal invariant: a state that validated input cannot reach.
// Expected failures are values (std::expected); this is only for faults in our own code. It throws
// InvariantFailure so that plug-in entry points and worker threads can catch it at their top; on the
// standalone's main thread nothing catches it and the program ends printing the text.

#include <stdexcept>
#include <string_view>

namespace tarvel::base {

class InvariantFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Fixed texts shared by several modules; a module with a text of its own passes it directly.
namespace invariant_text {
inline constexpr std::string_view input_is_validated = "input is validated";
inline constexpr std::string_view clock_positions = "validated clock positions cannot overflow";
inline constexpr std::string_view registered_style = "registered generation style";
inline constexpr std::string_view catalog_branch = "catalog branch";
inline constexpr std::string_view active_lease = "active lease value";
inline constexpr std::string_view display_failed = "a Display implementation returned an error unexpectedly";
}  // namespace invariant_text

[[noreturn]] void invariant_failure(std::string_view text);

}  // namespace tarvel::base
