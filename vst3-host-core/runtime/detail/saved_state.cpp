/*
 * Turns the two byte blobs of a saved plug-in instance into Base64 text and back. Decoding checks
 * both sizes, then reads the component, then the controller, and stops at the first failure, so a
 * caller gets both sides or one error.
 */
#include "vst3-host-core/runtime/saved_state.hpp"

#include "base-core/base64.hpp"

namespace tarvel::vst3host {

SavedInstanceState encode_instance_state(std::string uid, std::span<const std::uint8_t> component,
                                         const std::optional<std::vector<std::uint8_t>>& controller) {
    return SavedInstanceState{
        .uid = std::move(uid),
        .component_base64 = base::encode_base64(component),
        .controller_base64 = controller ? base::encode_base64(*controller) : std::string{},
    };
}

std::expected<std::vector<std::uint8_t>, Vst3HostError> decode_component_state(std::string_view text) {
    if (text.empty()) return std::vector<std::uint8_t>{};
    auto bytes = base::decode_base64(text);
    if (!bytes) return std::unexpected(Vst3HostError{host_error::StateEncoding{base::to_string(bytes.error())}});
    return std::move(*bytes);
}

// Empty text is caught before delegating, since decode_component_state would turn it into an empty
// vector, which counts as present state. A controller that is present but has no bytes also
// encodes to empty text, so it comes back as nullopt.
std::expected<std::optional<std::vector<std::uint8_t>>, Vst3HostError> decode_controller_state(std::string_view text) {
    if (text.empty()) return std::optional<std::vector<std::uint8_t>>{};
    auto bytes = decode_component_state(text);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::optional(std::move(*bytes));
}

std::expected<InstanceStateBytes, Vst3HostError> decode_instance_state(const SavedInstanceState& state) {
    // The limit counts Base64 characters, not bytes; four characters carry at most three bytes.
    if (state.component_base64.size() > max_state_text_chars || state.controller_base64.size() > max_state_text_chars)
        return std::unexpected(Vst3HostError{host_error::StateTooLarge{}});
    auto component = decode_component_state(state.component_base64);
    if (!component) return std::unexpected(std::move(component.error()));
    auto controller = decode_controller_state(state.controller_base64);
    if (!controller) return std::unexpected(std::move(controller.error()));
    return InstanceStateBytes{std::move(*component), std::move(*controller)};
}

}  // namespace tarvel::vst3host
