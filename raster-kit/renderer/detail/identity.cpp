/*
 * Builds the key by which a drawn primitive is recognised again, and defines its equality and
 * hash. The key keeps the mesh, rectangle, paint order and texture generation, along with a hash
 * computed once when it is made. Floats are hashed and compared by their bits, so equal keys have
 * equal stored hashes, a NaN matches itself, and 0.0 differs from -0.0.
 */
#include "raster-kit/renderer/identity.hpp"

#include <bit>
#include <cstring>

#include "raster-kit/surface/detail/process_hash.hpp"

namespace tarvel::raster {

namespace {

struct IdentityHasher {
    std::uint32_t h = 0x811C9DC5u;
    // The multiplication after each word makes the result depend on order, so swapped fields
    // generally hash differently.
    void word(std::uint32_t w) { h = (h ^ identity_mix(w)) * 16777619u; }
    void wide(std::uint64_t w) {
        word(static_cast<std::uint32_t>(w));
        word(static_cast<std::uint32_t>(w >> 32));
    }
    void real(float f) { word(std::bit_cast<std::uint32_t>(f)); }
};

bool same_vertex(const Vertex& a, const Vertex& b) {
    return std::bit_cast<std::uint32_t>(a.x) == std::bit_cast<std::uint32_t>(b.x) &&
           std::bit_cast<std::uint32_t>(a.y) == std::bit_cast<std::uint32_t>(b.y) &&
           std::bit_cast<std::uint32_t>(a.u) == std::bit_cast<std::uint32_t>(b.u) &&
           std::bit_cast<std::uint32_t>(a.v) == std::bit_cast<std::uint32_t>(b.v) && a.colour == b.colour;
}

bool same_rect(const PixelRect& a, const PixelRect& b) {
    return std::bit_cast<std::uint32_t>(a.min_x) == std::bit_cast<std::uint32_t>(b.min_x) &&
           std::bit_cast<std::uint32_t>(a.min_y) == std::bit_cast<std::uint32_t>(b.min_y) &&
           std::bit_cast<std::uint32_t>(a.max_x) == std::bit_cast<std::uint32_t>(b.max_x) &&
           std::bit_cast<std::uint32_t>(a.max_y) == std::bit_cast<std::uint32_t>(b.max_y);
}

}  // namespace

PrimitiveIdentity primitive_identity(std::uint64_t paint_order, PixelRect rect, PreparedMesh mesh,
                                     const TextureGenerations& generations) {
    const auto found = generations.find(mesh.texture);
    // A texture without an entry counts as generation 0. A changed generation alone makes a
    // different key, even for the same mesh.
    const std::uint64_t generation = found == generations.end() ? 0 : found->second;
    IdentityHasher hasher;
    hasher.real(rect.min_x);
    hasher.real(rect.min_y);
    hasher.real(rect.max_x);
    hasher.real(rect.max_y);
    hasher.wide(paint_order);
    hasher.word(mesh.texture.kind);
    hasher.wide(mesh.texture.value);
    hasher.wide(generation);
    // Vertices are hashed in index order, so one that no index names leaves the hash unchanged,
    // though identity_equals still compares it. Each index must lie within the vertices.
    for (const std::uint32_t index : mesh.indices) {
        const Vertex& v = mesh.vertices[index];
        hasher.real(v.x);
        hasher.real(v.y);
        hasher.real(v.u);
        hasher.real(v.v);
        hasher.word(v.colour);
    }
    // The size has to be read before the mesh is moved into the result below.
    hasher.word(static_cast<std::uint32_t>(mesh.indices.size()));
    return {std::move(mesh), rect, paint_order, generation, hasher.h};
}

// Cheap fields and sizes come first, so most of the work is reached only by likely matches. The
// stored hash is not consulted.
bool identity_equals(const PrimitiveIdentity& a, const PrimitiveIdentity& b) {
    if (a.paint_order != b.paint_order || a.generation != b.generation || !same_rect(a.rect, b.rect)) return false;
    if (a.mesh.texture != b.mesh.texture) return false;
    if (a.mesh.indices.size() != b.mesh.indices.size() || a.mesh.vertices.size() != b.mesh.vertices.size()) {
        return false;
    }
    // An empty list may have a null data pointer, which memcmp must not be given even for zero
    // bytes.
    if (!a.mesh.indices.empty() &&
        std::memcmp(a.mesh.indices.data(), b.mesh.indices.data(), a.mesh.indices.size() * sizeof(std::uint32_t)) != 0) {
        return false;
    }
    for (std::size_t i = 0; i < a.mesh.vertices.size(); ++i) {
        if (!same_vertex(a.mesh.vertices[i], b.mesh.vertices[i])) return false;
    }
    return true;
}

std::size_t IdentityHash::operator()(const PrimitiveIdentity& identity) const noexcept {
    // Uses the stored hash, so a lookup does not walk the mesh again; a field changed after
    // construction would leave it stale.
    return mix64(identity.hash ^ process_hash_key());
}

}  // namespace tarvel::raster
