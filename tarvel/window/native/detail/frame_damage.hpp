#pragma once
// Which parts of the drawable a frame changed since the previous one. The drawable is cut into
// square tiles; each tile keeps a hash of every triangle that may touch it (its vertices, its
// texture and that texture's generation, its clip rectangle) in drawing order, so a tile whose
// hash is unchanged shows exactly what it showed. The changed tiles come back as a few rectangles.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct ImDrawData;

namespace tarvel::window {

// A rectangle of drawable pixels, top-left origin, max exclusive.
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class FrameDamage {
public:
    // Small enough that a thin change (a playhead, a meter) redraws few pixels, large enough that
    // the changes come back as few rectangles.
    static constexpr int tile = 16;
    // More rectangles than this cost more in repeated triangles than they save in pixels; the
    // closest are joined then.
    static constexpr std::size_t most_rectangles = 16;

    // The rectangles that differ from the previous frame (all of the drawable for the first frame
    // and after a size change); `generation` gives a texture id's current generation.
    std::vector<PixelRect> changed(const ImDrawData& data, int width, int height,
                                   const std::function<std::uint64_t(std::uint64_t)>& generation);
    // Forgets the previous frame: the next one is changed everywhere.
    void reset();

private:
    int columns_ = 0, rows_ = 0;
    std::vector<std::uint64_t> hashes_;
    // A vertex of the list being measured: its hash and its place in drawable pixels.
    struct MeasuredVertex {
        std::uint64_t hash;
        float x, y;
    };
    std::vector<MeasuredVertex> vertices_;  // kept between frames to spare allocations
    // What each draw command of the last frame added to the tiles it reaches, in drawing order:
    // an unchanged command (its state and triangles, by their hash) adds the same again.
    struct TileHash {
        std::uint32_t tile;
        std::uint64_t hash;
    };
    struct CommandTiles {
        std::uint64_t signature;
        std::uint32_t first, count;  // into the contributions
    };
    std::vector<CommandTiles> commands_, next_commands_;
    std::vector<TileHash> contributions_, next_contributions_;
    float placement_[6] = {};  // offset, scale and size the contributions were measured at
    // The command being measured: its hash in each tile it reaches, valid where stamped with it.
    std::vector<std::uint64_t> own_;
    std::vector<std::uint32_t> own_stamp_;
    std::vector<std::uint32_t> touched_;
};

}  // namespace tarvel::window
