#pragma once
// A temporary folder for scan tests, removed with everything in it when the test ends, and the
// small builders that lay bundles, module files and links out in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tarvel::vst3fixture {

class TempTree {
public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-vst3-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        root_ = pattern;
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

    // Writes a file (and its folders) under the root; returns its path.
    std::filesystem::path file(std::string_view relative, std::string_view bytes = "") const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // A folder (and its parents) under the root; returns its path.
    std::filesystem::path folder(std::string_view relative) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path);
        return path;
    }
    // "<relative>" as a bundle whose module file holds `module_bytes`; returns the bundle folder.
    std::filesystem::path bundle(std::string_view relative, std::string_view module_bytes = "") const {
        const std::filesystem::path path = root_ / relative;
        file((std::filesystem::path(relative) / "Contents" / "x86_64-linux" / (path.stem().string() + ".so")).string(),
             module_bytes);
        return path;
    }

private:
    std::filesystem::path root_;
};

}  // namespace tarvel::vst3fixture
