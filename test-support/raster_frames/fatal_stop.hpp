#pragma once
// What the renderer's tests ask of a fatal stop: its text, or nothing when the call returned.

#include <functional>
#include <string>

#include "base-core/invariant.hpp"

namespace tarvel::test_support {

[[nodiscard]] inline std::string fatal_stop_text(const std::function<void()>& call) {
    try {
        call();
    } catch (const base::InvariantFailure& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace tarvel::test_support
