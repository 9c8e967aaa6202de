#pragma once
// The cache key of a primitive's layer: everything that shapes its pixels (the prepared mesh, the
// clipped rectangle, the paint order, the texture's generation), compared exactly, with a 32-bit hash.

#include <cstdint>
#include <unordered_map>

#include "raster-kit/surface/prepared_mesh.hpp"
#include "raster-kit/texture/raster_texture.hpp"

namespace tarvel::raster {

// The primitive's clipped pixel rectangle, unrounded: lo in min, hi in max.
using PixelRect = ClipRect;

struct PrimitiveIdentity {
    PreparedMesh mesh;
    PixelRect rect;
    std::uint64_t paint_order = 0;
    std::uint64_t generation = 0;
    std::uint32_t hash = 0;
};

using TextureGenerations = std::unordered_map<TextureKey, std::uint64_t, TextureKeyHash>;

// The 32-bit integer finaliser of the identity hash; identity_mix(1) == 0x688990C0.
[[nodiscard]] constexpr std::uint32_t identity_mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Takes the mesh; a texture that has never been set counts as generation 0.
[[nodiscard]] PrimitiveIdentity primitive_identity(std::uint64_t paint_order, PixelRect rect, PreparedMesh mesh,
                                                   const TextureGenerations& generations);

// Exact equality of everything but the hash, vertices that no index names included.
[[nodiscard]] bool identity_equals(const PrimitiveIdentity& a, const PrimitiveIdentity& b);

struct IdentityHash {
    std::size_t operator()(const PrimitiveIdentity& identity) const noexcept;
};

struct IdentityEqual {
    bool operator()(const PrimitiveIdentity& a, const PrimitiveIdentity& b) const { return identity_equals(a, b); }
};

}  // namespace tarvel::raster
