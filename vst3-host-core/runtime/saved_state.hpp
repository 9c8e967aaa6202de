#pragma once
// A plug-in's saved state in the text form documents carry: the class uid and the component and
// controller bytes as padded standard Base64 (an empty controller text: no controller state).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vst3-host-core/error.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {

// The Base64 length of the state stream's 128 MiB: longer texts are refused before decoding.
inline constexpr std::size_t max_state_text_chars = 178'956'972;

struct SavedInstanceState {
    std::string uid{};
    std::string component_base64{};
    std::string controller_base64{};
    friend bool operator==(const SavedInstanceState&, const SavedInstanceState&) = default;
};

[[nodiscard]] SavedInstanceState encode_instance_state(std::string uid, std::span<const std::uint8_t> component,
                                                       const std::optional<std::vector<std::uint8_t>>& controller);
// An empty text gives empty bytes (still restored).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Vst3HostError> decode_component_state(std::string_view text);
// An empty text gives no controller state.
[[nodiscard]] std::expected<std::optional<std::vector<std::uint8_t>>, Vst3HostError> decode_controller_state(
    std::string_view text);
// Both sides, after the length check, as `create_instance_with_state` takes them.
[[nodiscard]] std::expected<InstanceStateBytes, Vst3HostError> decode_instance_state(const SavedInstanceState& state);

}  // namespace tarvel::vst3host
