/*
 * Loads two files made by the build, whose paths are compiled in as macros, and keeps their bytes
 * for the life of the process.
 */
#include "test-support/soundfont/fixture_kit.hpp"

#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarvel::test_support {
namespace {

std::vector<std::uint8_t> read_build_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("missing build output {}", path));
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

const std::vector<std::uint8_t>& fixture_container() {
    // Read on the first call only; if that read throws, the next call tries again.
    static const auto bytes = read_build_file(TARVEL_FIXTURE_CONTAINER);
    return bytes;
}

const std::vector<std::uint8_t>& fixture_soundfont() {
    static const auto bytes = read_build_file(TARVEL_FIXTURE_SOUNDFONT);
    return bytes;
}

}  // namespace tarvel::test_support
