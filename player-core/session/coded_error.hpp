#pragma once
// The session's error: a stable code the callers branch on ("invalid_argument", "worker_start")
// and the message for the user.

#include <string>

namespace tarvel::player {

struct CodedError {
    std::string code;
    std::string message;

    bool operator==(const CodedError&) const = default;
};

}  // namespace tarvel::player
