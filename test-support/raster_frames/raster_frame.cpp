/*
 * Turns sequences of renderer frames into bytes and back. Writer and Reader handle the primitive
 * values, and the write_ and read_ functions above them must visit the fields in the same order,
 * because the format has no field names or padding. A sequence is the magic number followed by
 * frames up to the end of the bytes, without a frame count. Reading gives up at the first value
 * that is missing or over a limit, and that failure is passed up until decode_frames returns none.
 * Contents the renderer should judge, such as bad indices or zero sizes, are let through.
 */
#include "test-support/raster_frames/raster_frame.hpp"

#include <bit>
#include <cstring>

namespace tarvel::test_support {

using raster::ClippedPrimitive;
using raster::Mesh;
using raster::PaintCallback;
using raster::Pixel;
using raster::TextureKey;
using raster::TextureSet;
using raster::Vertex;

namespace {

// Stored low byte first, the number becomes the bytes 54 52 46 31, which read as the text.
constexpr std::uint32_t magic = 0x31465254;  // "TRF1"
// Texture pixels are either spelled out or generated from a seed (large textures in small inputs).
constexpr std::uint8_t pixels_listed = 0;
constexpr std::uint8_t pixels_seeded = 1;

class Writer {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    // Writes the least significant byte first whatever the host's byte order: 0x01020304 becomes
    // 04 03 02 01.
    void u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    // Copying the bits keeps NaN and infinity exactly as they were, which the hostile frames
    // depend on.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void key(const TextureKey& k) {
        u8(k.kind);
        u64(k.value);
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// A cursor over bytes it does not own, which must outlive it. Each read checks what is left before
// moving, so offset_ never passes the end and remaining() cannot wrap below zero.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Seeded texture pixels the whole input may still ask for: two of the largest textures.
    std::size_t seeded_budget = 2 * std::size_t{max_encoded_texture_side} * max_encoded_texture_side;
    bool at_end() const { return offset_ == bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    std::optional<std::uint8_t> u8() {
        if (remaining() < 1) return std::nullopt;
        return bytes_[offset_++];
    }
    std::optional<std::uint32_t> u32() {
        if (remaining() < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= std::uint32_t{bytes_[offset_++]} << (8 * k);
        return v;
    }
    std::optional<std::uint64_t> u64() {
        // The halves are read in separate statements because the order of two calls within one
        // expression would not be fixed.
        const auto low = u32();
        const auto high = u32();
        if (!low || !high) return std::nullopt;
        return *low | (std::uint64_t{*high} << 32);
    }
    std::optional<float> f32() {
        const auto bits = u32();
        if (!bits) return std::nullopt;
        return std::bit_cast<float>(*bits);
    }
    std::optional<TextureKey> key() {
        const auto kind = u8();
        const auto value = u64();
        if (!kind || !value) return std::nullopt;
        return TextureKey{*kind, *value};
    }
    // A count of items of `item_bytes` each that the rest of the input can hold.
    std::optional<std::uint32_t> count(std::size_t item_bytes) {
        const auto n = u32();
        // Dividing avoids the overflow that multiplying the count could cause. With 10 bytes left
        // and 4 per item, a count of 2 passes and 3 is refused. After this check callers can size
        // a vector by the count, and read fixed-size items without testing each one.
        if (!n || *n > remaining() / item_bytes) return std::nullopt;
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

void write_texture_set(Writer& w, const TextureSet& set) {
    w.key(set.key);
    w.u32(static_cast<std::uint32_t>(set.image.width));
    w.u32(static_cast<std::uint32_t>(set.image.height));
    for (const std::uint8_t option :
         {set.options.magnification, set.options.minification, set.options.wrap, set.options.mipmap}) {
        w.u8(option);
    }
    // A flag byte tells the reader whether two position values follow.
    w.u8(set.position ? 1 : 0);
    if (set.position) {
        w.u32(static_cast<std::uint32_t>(set.position->x));
        w.u32(static_cast<std::uint32_t>(set.position->y));
    }
    // The encoder always lists the pixels; the seeded form is understood by the reader but not
    // produced here. The pixel count is written as it is, even where it differs from width times
    // height.
    w.u8(pixels_listed);
    w.u32(static_cast<std::uint32_t>(set.image.pixels.size()));
    for (const Pixel p : set.image.pixels) w.u32(p);
}

void write_primitive(Writer& w, const ClippedPrimitive& primitive) {
    for (const float f : {primitive.clip.min_x, primitive.clip.min_y, primitive.clip.max_x, primitive.clip.max_y}) {
        w.f32(f);
    }
    // The type byte after the clip is 1 for a callback, followed by its user data, and 0 for a
    // mesh.
    if (const auto* callback = std::get_if<PaintCallback>(&primitive.content)) {
        w.u8(1);
        w.u64(callback->user_data);
        return;
    }
    const Mesh& mesh = std::get<Mesh>(primitive.content);
    w.u8(0);
    w.key(mesh.texture);
    w.u32(static_cast<std::uint32_t>(mesh.indices.size()));
    for (const std::uint32_t index : mesh.indices) w.u32(index);
    w.u32(static_cast<std::uint32_t>(mesh.vertices.size()));
    for (const Vertex& v : mesh.vertices) {
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.u);
        w.f32(v.v);
        w.u32(v.colour);
    }
}

// Deterministic pixels for a seeded texture: a cheap generator, premultiplied by construction.
std::vector<Pixel> seeded_pixels(std::size_t count, std::uint32_t seed) {
    std::vector<Pixel> pixels(count);
    // The shift and xor steps below would stay at zero forever from a zero state, so the lowest
    // bit is set. Seeds 2 and 3 thus give the same pixels.
    std::uint32_t state = seed | 1u;
    for (Pixel& p : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top byte is the alpha and scales each colour, so no colour exceeds it: with alpha
        // 128, a colour of 255 becomes 128 and one of 100 becomes 50.
        const std::uint32_t a = state >> 24;
        p = raster::pack_pixel((state & 0xFF) * a / 255, ((state >> 8) & 0xFF) * a / 255,
                               ((state >> 16) & 0xFF) * a / 255, a);
    }
    return pixels;
}

std::optional<TextureSet> read_texture_set(Reader& r) {
    TextureSet set;
    const auto key = r.key();
    const auto width = r.u32();
    const auto height = r.u32();
    if (!key || !width || !height) return std::nullopt;
    // Only the sides are limited here. The pixel count is not compared with them, so a texture
    // whose size disagrees with its pixels still reaches the renderer.
    if (*width > max_encoded_texture_side || *height > max_encoded_texture_side) return std::nullopt;
    set.key = *key;
    set.image.width = *width;
    set.image.height = *height;
    std::uint8_t options[4];
    for (std::uint8_t& option : options) {
        const auto v = r.u8();
        if (!v) return std::nullopt;
        option = *v;
    }
    set.options = {options[0], options[1], options[2], options[3]};
    const auto has_position = r.u8();
    if (!has_position) return std::nullopt;
    if (*has_position != 0) {
        const auto x = r.u32();
        const auto y = r.u32();
        if (!x || !y) return std::nullopt;
        set.position = raster::PatchPosition{*x, *y};
    }
    const auto source = r.u8();
    if (!source) return std::nullopt;
    if (*source == pixels_seeded) {
        const auto count = r.u32();
        const auto seed = r.u32();
        if (!count || !seed) return std::nullopt;
        // Seeded pixels take no room in the input, so its length cannot bound them. The budget
        // does: 2 * 4096 * 4096 = 33554432 pixels, shared by all frames because one Reader serves
        // the whole sequence.
        if (*count > r.seeded_budget) return std::nullopt;
        r.seeded_budget -= *count;
        set.image.pixels = seeded_pixels(*count, *seed);
        return set;
    }
    // Any source value other than the seeded one is read as a pixel list, so a changed byte here
    // still decodes if enough bytes follow.
    const auto count = r.count(4);
    if (!count) return std::nullopt;
    set.image.pixels.resize(*count);
    for (Pixel& p : set.image.pixels) p = *r.u32();
    return set;
}

std::optional<ClippedPrimitive> read_primitive(Reader& r) {
    ClippedPrimitive primitive;
    float clip[4];
    for (float& f : clip) {
        const auto v = r.f32();
        if (!v) return std::nullopt;
        f = *v;
    }
    primitive.clip = {clip[0], clip[1], clip[2], clip[3]};
    const auto type = r.u8();
    if (!type) return std::nullopt;
    // Any nonzero type is taken as a callback, although the encoder writes 1.
    if (*type != 0) {
        const auto user = r.u64();
        if (!user) return std::nullopt;
        primitive.content = PaintCallback{*user};
        return primitive;
    }
    Mesh mesh;
    const auto key = r.key();
    if (!key) return std::nullopt;
    mesh.texture = *key;
    const auto index_count = r.count(4);
    if (!index_count) return std::nullopt;
    mesh.indices.resize(*index_count);
    for (std::uint32_t& index : mesh.indices) index = *r.u32();
    // A vertex is four floats and a colour, 5 * 4 = 20 bytes.
    const auto vertex_count = r.count(20);
    if (!vertex_count) return std::nullopt;
    mesh.vertices.resize(*vertex_count);
    // Values in a braced list are evaluated from left to right, so the fields are read in the
    // order they were written. The same reads as plain function arguments would have no fixed
    // order.
    for (Vertex& v : mesh.vertices) v = {*r.f32(), *r.f32(), *r.f32(), *r.f32(), *r.u32()};
    primitive.content = std::move(mesh);
    return primitive;
}

std::optional<RasterFrame> read_frame(Reader& r) {
    RasterFrame frame;
    const auto width = r.u32();
    const auto height = r.u32();
    const auto ppp = r.f32();
    if (!width || !height || !ppp) return std::nullopt;
    if (*width > max_encoded_frame_side || *height > max_encoded_frame_side) return std::nullopt;
    frame.width = *width;
    frame.height = *height;
    frame.pixels_per_point = *ppp;
    // Texture sets vary in length, so this is only a loose bound; read_texture_set does its own
    // checks, and the vector grows only as sets are really read.
    const auto set_count = r.count(1);
    if (!set_count) return std::nullopt;
    for (std::uint32_t i = 0; i < *set_count; ++i) {
        auto set = read_texture_set(r);
        if (!set) return std::nullopt;
        frame.updates.set.push_back(std::move(*set));
    }
    // A key is one kind byte and eight value bytes, which makes 9.
    const auto free_count = r.count(9);
    if (!free_count) return std::nullopt;
    for (std::uint32_t i = 0; i < *free_count; ++i) frame.updates.free.push_back(*r.key());
    // The clip's four floats and the type byte, 17 bytes, are the part that each primitive has.
    const auto primitive_count = r.count(17);
    if (!primitive_count) return std::nullopt;
    for (std::uint32_t i = 0; i < *primitive_count; ++i) {
        auto primitive = read_primitive(r);
        if (!primitive) return std::nullopt;
        frame.primitives.push_back(std::move(*primitive));
    }
    return frame;
}

}  // namespace

// An empty span gives just the four magic bytes, which decode to an empty sequence. The decoder's
// limits are not applied here, so a frame with a side over 2048 can be encoded but not read back.
std::vector<std::uint8_t> encode_frames(std::span<const RasterFrame> frames) {
    Writer w;
    w.u32(magic);
    for (const RasterFrame& frame : frames) {
        w.u32(frame.width);
        w.u32(frame.height);
        w.f32(frame.pixels_per_point);
        w.u32(static_cast<std::uint32_t>(frame.updates.set.size()));
        for (const TextureSet& set : frame.updates.set) write_texture_set(w, set);
        w.u32(static_cast<std::uint32_t>(frame.updates.free.size()));
        for (const TextureKey& key : frame.updates.free) w.key(key);
        w.u32(static_cast<std::uint32_t>(frame.primitives.size()));
        for (const ClippedPrimitive& primitive : frame.primitives) write_primitive(w, primitive);
    }
    return w.take();
}

std::optional<std::vector<RasterFrame>> decode_frames(std::span<const std::uint8_t> bytes) {
    Reader r(bytes);
    // Fewer than four bytes give an empty optional, which also differs from the magic number, so
    // short input is refused here too.
    if (r.u32() != magic) return std::nullopt;
    std::vector<RasterFrame> frames;
    // Each successful read_frame consumes bytes, so the loop ends. One malformed frame discards
    // the whole sequence, including the frames before it.
    while (!r.at_end()) {
        auto frame = read_frame(r);
        if (!frame) return std::nullopt;
        frames.push_back(std::move(*frame));
    }
    return frames;
}

}  // namespace tarvel::test_support
