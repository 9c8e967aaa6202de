#pragma once
// The error of the synthesis library. Loading a bank and building a synthesizer fail only with
// these values; callers above turn them into plain texts with `display`.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarvel::synth {

namespace synth_error {
struct IoError {
    std::string message;
    bool operator==(const IoError&) const = default;
};
struct DecodeError {
    std::string message;
    bool operator==(const DecodeError&) const = default;
};
struct EncodeError {
    std::string message;
    bool operator==(const EncodeError&) const = default;
};
struct UnsupportedSampleRate {
    std::uint32_t rate;
    bool operator==(const UnsupportedSampleRate&) const = default;
};
struct InvalidInput {
    std::string message;
    bool operator==(const InvalidInput&) const = default;
};
struct AllocationFailed {
    std::string_view context;
    std::size_t requested_bytes;
    bool operator==(const AllocationFailed&) const = default;
};
struct BackendUnavailable {
    std::string message;
    bool operator==(const BackendUnavailable&) const = default;
};
}  // namespace synth_error

using SynthError = std::variant<synth_error::IoError, synth_error::DecodeError, synth_error::EncodeError,
                                synth_error::UnsupportedSampleRate, synth_error::InvalidInput,
                                synth_error::AllocationFailed, synth_error::BackendUnavailable>;

// The fixed English text of an error, as the part instruments and the bank loader pass it on.
[[nodiscard]] std::string display(const SynthError& error);

// The developer's form: the variant's name and its fields, for logs and test failures.
[[nodiscard]] std::string debug_form(const SynthError& error);

}  // namespace tarvel::synth
