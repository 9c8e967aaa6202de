/*
 * Joins two draws from the random device on the first call; later calls return the same key.
 */
#include "raster-kit/surface/detail/process_hash.hpp"

#include <random>

namespace tarvel::raster {

std::uint64_t process_hash_key() {
    static const std::uint64_t key = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    return key;
}

}  // namespace tarvel::raster
