#pragma once
// The product's fixed identity, handed by value to the program start, the player and the acceptance
// mode: the name shown to the user, the label on the instrument panel and the accent colour.

#include <cstdint>
#include <string_view>

namespace tarvel::shell {

struct ProductIdentity {
    std::string_view display_name;
    std::string_view model_label;
    // Bytes in memory order red, green, blue, 0: the value read as a little-endian 32-bit integer.
    std::uint32_t accent_colour = 0;

    bool operator==(const ProductIdentity&) const = default;
};

// The standalone product's identity.
inline constexpr ProductIdentity tarvel_identity{
    .display_name = "Tarvel",
    .model_label = "TR\u201301",  // with an en dash
    .accent_colour = 0x006777FF,  // red 255, green 119, blue 103
};

// The window's application id, also printed by the help.
inline constexpr std::string_view application_id = "com.morveksoftware.tarvel";
inline constexpr std::string_view usage_text = "[--help | --acceptance-smoke --output-dir <directory>]";

}  // namespace tarvel::shell
