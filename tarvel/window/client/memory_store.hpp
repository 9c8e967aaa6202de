#pragma once
// Where the window layer keeps its memory between runs, and how it reads and writes it: ImGui's
// own settings and the toolkit memory's persisted entries (the language), as two text files in
// <data home>/<application id>/data. Reading forgives everything (a missing or damaged file gives
// the defaults); writing goes through the atomic output file, so a crash mid-save leaves the last
// complete copy.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "player-kit/files/file_system.hpp"

namespace tarvel::window {

// The two texts the window saves.
struct SavedMemory {
    std::string toolkit_settings;  // ImGui's settings text
    std::string kit_memory;        // the toolkit memory's persisted entries
    bool operator==(const SavedMemory&) const = default;
};

// Reads an environment variable; empty when unset. Tests pass their own.
using Environment = std::function<std::string(std::string_view name)>;
[[nodiscard]] std::string process_environment(std::string_view name);

// <XDG_DATA_HOME or ~/.local/share>/<app id>/data; an empty or relative XDG_DATA_HOME is ignored,
// and without a usable HOME there is no folder.
[[nodiscard]] std::optional<std::filesystem::path> memory_folder(std::string_view app_id, const Environment& env);

// The saved texts; a missing, unreadable or oversized file reads as empty.
[[nodiscard]] SavedMemory read_saved_memory(const std::filesystem::path& folder);

// Creates the folder when needed and replaces both files atomically.
[[nodiscard]] std::expected<void, std::error_code> write_saved_memory(
    const std::filesystem::path& folder, const SavedMemory& memory,
    player_kit::FileSystem& file_system = player_kit::posix_file_system());

}  // namespace tarvel::window
