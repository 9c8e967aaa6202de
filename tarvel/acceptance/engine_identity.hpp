#pragma once
// The record that names the engine in the acceptance report: its id, name, version, the engine
// interface it speaks and what it can do.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::player_kit {

inline constexpr std::string_view engine_api_id = "morvek.engine-api.v2";

struct EngineIdentity {
    std::string id;
    std::string display_name;
    std::string version;
    std::string api_id;
    std::vector<std::string> capabilities;

    bool operator==(const EngineIdentity&) const = default;
};

// Copies the texts and the list; the interface id is always the same.
[[nodiscard]] EngineIdentity new_engine_identity(std::string_view id, std::string_view display_name,
                                                 std::string_view version,
                                                 std::span<const std::string_view> capabilities);

// The identity the acceptance mode reports.
[[nodiscard]] EngineIdentity tarvel_engine_identity();

}  // namespace tarvel::player_kit
