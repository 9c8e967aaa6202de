// Feeds arbitrary bytes to the packed-bank unpacker with the input's own digest and declared size,
// so that every check after the digest (header rules, zlib, FLAC, reconstruction) sees hostile data.
// Whatever comes back must be an error text or exactly the declared number of SF2 bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "player-core/library/packed/packed_soundfont.hpp"
#include "player-core/library/packing/pack_soundfont.hpp"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvel::player;
    const std::span<const std::uint8_t> container(data, size);
    const std::uint32_t declared_total =
        size >= 12
            ? static_cast<std::uint32_t>(data[8] | (data[9] << 8) | (data[10] << 16) | (std::uint32_t{data[11]} << 24))
            : 0;
    const auto sf2 = unpack_soundfont(container, sha256_hex(container), declared_total, std::string(64, '0'));
    check(!sf2.has_value());  // no input reconstructs to an SF2 whose digest is all zeros
    check(!sf2.error().empty());
    return 0;
}
