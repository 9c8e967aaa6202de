/*
 * Hashes output bytes, stores the digests as a text table and reports how a fresh set differs from
 * the recorded one. Reader and writer share one row format, so a change to either must be matched
 * in the other.
 */
#include "test-support/digests/output_digests.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "player-core/library/packing/pack_soundfont.hpp"

namespace tarvel::test_support {

std::string sha256_of(std::span<const std::byte> bytes) {
    return player::sha256_hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string sha256_of(std::string_view bytes) { return sha256_of(std::as_bytes(std::span(bytes))); }

OutputDigests read_output_digests(const std::filesystem::path& path) {
    OutputDigests digests;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.starts_with('#')) continue;
        std::istringstream fields(line);
        std::string name, digest;
        // Splits on whitespace, so a file name must not contain any. If a name appears twice, the
        // later row wins.
        fields >> name >> digest;
        digests[name] = digest;
    }
    return digests;
}

void write_output_digests(const std::filesystem::path& path, std::string_view heading, const OutputDigests& digests) {
    std::ofstream out(path);
    out << "# " << heading << '\n';
    // The map iterates in name order, so rewriting unchanged digests gives identical rows.
    for (const auto& [name, digest] : digests) out << name << ' ' << digest << '\n';
}

// Only the variable's presence counts: setting it to 0 also turns rewriting on.
bool rewriting_output_digests() { return std::getenv("TARVEL_WRITE_DIGESTS") != nullptr; }

std::vector<std::string> digest_differences(const OutputDigests& recorded, const OutputDigests& current) {
    std::vector<std::string> differences;
    for (const auto& [name, digest] : current) {
        const auto found = recorded.find(name);
        if (found == recorded.end()) {
            differences.push_back(fmt::format("{}: not recorded (now {})", name, digest));
        } else if (found->second != digest) {
            differences.push_back(fmt::format("{}: recorded {}, now {}", name, found->second, digest));
        }
    }
    // The first pass cannot see names that exist only in the recorded table, so they are collected
    // here, after the other differences.
    for (const auto& [name, digest] : recorded) {
        if (!current.contains(name)) differences.push_back(fmt::format("{}: recorded but not made", name));
    }
    return differences;
}

}  // namespace tarvel::test_support
