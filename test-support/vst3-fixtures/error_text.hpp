#pragma once
// A result's error text, or "" for a success, so a test never reads the error of a success.

#include <string>

namespace tarvel::vst3fixture {

template <class Result>
std::string error_text(const Result& result) {
    return result ? std::string() : result.error().display();
}

}  // namespace tarvel::vst3fixture
