/*
 * Turns a SynthError into text in two independent forms, one for people and one for developers.
 * Both functions visit the variant with one lambda per alternative and no catch-all, so a new
 * alternative does not compile until both have a text for it. Neither changes the error or keeps
 * any state.
 */
#include "synth-core/error/synth_error.hpp"

#include <fmt/format.h>

#include "base-core/overloaded.hpp"

namespace tarvel::synth {

using base::Overloaded;
std::string display(const SynthError& error) {
    using namespace synth_error;
    return std::visit(
        Overloaded{
            [](const IoError& e) { return fmt::format("io error: {}", e.message); },
            [](const DecodeError& e) { return fmt::format("decode failed: {}", e.message); },
            [](const EncodeError& e) { return fmt::format("encode failed: {}", e.message); },
            [](const UnsupportedSampleRate& e) { return fmt::format("unsupported sample rate: {}", e.rate); },
            [](const InvalidInput& e) { return fmt::format("invalid input: {}", e.message); },
            [](const AllocationFailed& e) {
                // The context is a string_view the error does not own, so the text behind it must
                // still exist when the error is formatted.
                return fmt::format("audio allocation failed for {} ({} bytes requested)", e.context, e.requested_bytes);
            },
            [](const BackendUnavailable& e) { return fmt::format("backend unavailable: {}", e.message); },
        },
        error);
}

// String fields go through {:?}, which adds quotes and escapes special characters, so a line break
// in a message stays visible on one log line.
std::string debug_form(const SynthError& error) {
    using namespace synth_error;
    return std::visit(
        Overloaded{
            [](const IoError& e) { return fmt::format("IoError({:?})", e.message); },
            [](const DecodeError& e) { return fmt::format("DecodeError({:?})", e.message); },
            [](const EncodeError& e) { return fmt::format("EncodeError({:?})", e.message); },
            [](const UnsupportedSampleRate& e) { return fmt::format("UnsupportedSampleRate({})", e.rate); },
            [](const InvalidInput& e) { return fmt::format("InvalidInput({:?})", e.message); },
            [](const AllocationFailed& e) {
                // Doubled braces print as single ones: context "voices" with 4096 bytes gives
                // AllocationFailed { context: "voices", requested_bytes: 4096 }.
                return fmt::format("AllocationFailed {{ context: {:?}, requested_bytes: {} }}", e.context,
                                   e.requested_bytes);
            },
            [](const BackendUnavailable& e) { return fmt::format("BackendUnavailable({:?})", e.message); },
        },
        error);
}

}  // namespace tarvel::synth
