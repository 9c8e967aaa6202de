/*
 * Keeps two texts between runs in one per-application folder, whose path is worked out from
 * environment variables. Reading is forgiving: whatever cannot be loaded comes back as empty text.
 * Writing reports the first error and replaces each file through an output file that is committed
 * only after its whole text was written.
 */
#include "tarvel/window/client/memory_store.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "player-kit/files/atomic_output_file.hpp"

namespace tarvel::window {
namespace {

constexpr std::string_view settings_file = "imgui.ini";
constexpr std::string_view memory_file = "memory.txt";
// Far beyond anything the window writes; a larger file is not ours to load.
constexpr std::uintmax_t largest_file = 4u << 20;

std::string read_text(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overloads report failure without throwing; a missing path or a folder simply
    // fails this test.
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > largest_file) return {};
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return in.bad() ? std::string() : text;
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& path, std::string_view text,
                                                  player_kit::FileSystem& file_system) {
    auto file = player_kit::open_output_file(path.string(), true, file_system);
    if (!file) return std::unexpected(file.error());
    // Returning here skips the commit, so a partly written text is not put in place of the old
    // file.
    if (auto written = file->write(text); !written) return written;
    return player_kit::commit_output_file(std::move(*file));
}

}  // namespace

std::string process_environment(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    // Unset and empty variables both come back empty.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::string(value) : std::string();
}

std::optional<std::filesystem::path> memory_folder(std::string_view app_id, const Environment& env) {
    std::filesystem::path data_home(env("XDG_DATA_HOME"));
    // A relative path would depend on the directory the process was started in, so it is treated
    // as unset and HOME is tried by the same rule.
    if (data_home.empty() || data_home.is_relative()) {
        const std::filesystem::path home(env("HOME"));
        if (home.empty() || home.is_relative()) return std::nullopt;
        data_home = home / ".local" / "share";
    }
    return data_home / std::string(app_id) / "data";
}

SavedMemory read_saved_memory(const std::filesystem::path& folder) {
    return {read_text(folder / settings_file), read_text(folder / memory_file)};
}

std::expected<void, std::error_code> write_saved_memory(const std::filesystem::path& folder, const SavedMemory& memory,
                                                        player_kit::FileSystem& file_system) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(ec);
    // The files are replaced one after the other, not as a pair: a failure here leaves the second
    // file untouched.
    if (auto done = replace_file(folder / settings_file, memory.toolkit_settings, file_system); !done) return done;
    return replace_file(folder / memory_file, memory.kit_memory, file_system);
}

}  // namespace tarvel::window
