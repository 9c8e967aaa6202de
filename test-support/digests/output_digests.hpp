#pragma once
// Recorded SHA-256 digests of the product's output files, in a table beside the test that pins
// them: one "name digest" line per file. A change that means to alter the output rewrites the
// tables (TARVEL_WRITE_DIGESTS=1) and shows the changed rows in `git diff`.

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::test_support {

// File name → SHA-256 as 64 lowercase hexadecimal characters.
using OutputDigests = std::map<std::string, std::string>;

[[nodiscard]] std::string sha256_of(std::span<const std::byte> bytes);
[[nodiscard]] std::string sha256_of(std::string_view bytes);

// The table at `path`, '#' lines aside; empty when there is none.
[[nodiscard]] OutputDigests read_output_digests(const std::filesystem::path& path);
// The table, after a '#' heading line that says what it pins.
void write_output_digests(const std::filesystem::path& path, std::string_view heading, const OutputDigests& digests);
// Whether this run rewrites the tables rather than compares with them (TARVEL_WRITE_DIGESTS set).
[[nodiscard]] bool rewriting_output_digests();

// One line per row that differs: a changed digest, a file not recorded, a recorded file not made.
[[nodiscard]] std::vector<std::string> digest_differences(const OutputDigests& recorded, const OutputDigests& current);

}  // namespace tarvel::test_support
