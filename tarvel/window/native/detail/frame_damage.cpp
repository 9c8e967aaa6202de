#include "tarvel/window/native/detail/frame_damage.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tarvel::window {
namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    v ^= v >> 31;
    return (h ^ v) * 0x100000001B3ull;
}

std::uint64_t bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// One multiply a word: a vertex is hashed for every frame, and an accidental equality of a changed
// vertex is all the hash must avoid.
std::uint64_t fold(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

std::uint64_t vertex_hash(const ImDrawVert& v) {
    std::uint64_t h = fold(0x84222325CBF29CE4ull, bits(v.pos.x) | bits(v.pos.y) << 32);
    h = fold(h, bits(v.uv.x) | bits(v.uv.y) << 32);
    return fold(h, v.col);
}

PixelRect bounds(const PixelRect& a, const PixelRect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

long long area(const PixelRect& r) { return static_cast<long long>(r.x1 - r.x0) * (r.y1 - r.y0); }

bool overlap(const PixelRect& a, const PixelRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Joins the two rectangles whose box adds the fewest pixels, and every rectangle that box then
// overlaps, until few enough are left. What is redrawn must not overlap, or it would be drawn
// twice; one box around all of them would redraw far more than changed.
std::vector<PixelRect> merged_down(std::vector<PixelRect> rects) {
    while (rects.size() > FrameDamage::most_rectangles) {
        std::size_t best_a = 0, best_b = 1;
        long long best_added = std::numeric_limits<long long>::max();
        for (std::size_t a = 0; a < rects.size(); ++a) {
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                const long long added = area(bounds(rects[a], rects[b])) - area(rects[a]) - area(rects[b]);
                if (added < best_added) {
                    best_added = added;
                    best_a = a;
                    best_b = b;
                }
            }
        }
        PixelRect joined = bounds(rects[best_a], rects[best_b]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_b));
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_a));
        for (bool grew = true; grew;) {
            grew = false;
            for (auto it = rects.begin(); it != rects.end();) {
                if (!overlap(*it, joined)) {
                    ++it;
                    continue;
                }
                joined = bounds(joined, *it);
                it = rects.erase(it);
                grew = true;
            }
        }
        rects.push_back(joined);
    }
    return rects;
}

// Joins the changed tiles of `size` pixels into rectangles: runs along each row, runs of equal runs
// down the rows.
std::vector<PixelRect> runs_of(const std::vector<bool>& dirty, int columns, int rows, int size, int width, int height) {
    std::vector<PixelRect> done, open;
    for (int r = 0; r < rows; ++r) {
        std::vector<PixelRect> spans;
        for (int c = 0; c < columns;) {
            if (!dirty[static_cast<std::size_t>(r * columns + c)]) {
                ++c;
                continue;
            }
            const int first = c;
            while (c < columns && dirty[static_cast<std::size_t>(r * columns + c)]) ++c;
            spans.push_back({first * size, r * size, std::min(width, c * size), std::min(height, (r + 1) * size)});
        }
        std::vector<PixelRect> still_open;
        for (PixelRect& span : spans) {
            auto above = std::find_if(open.begin(), open.end(), [&](const PixelRect& o) {
                return o.x0 == span.x0 && o.x1 == span.x1 && o.y1 == span.y0;
            });
            if (above != open.end()) {
                span.y0 = above->y0;
                open.erase(above);
            }
            still_open.push_back(span);
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(still_open);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

// The grid of tiles twice as large: a tile is changed when any of the four it covers is.
std::vector<bool> coarser(const std::vector<bool>& dirty, int& columns, int& rows) {
    const int wide = (columns + 1) / 2, high = (rows + 1) / 2;
    std::vector<bool> joined(static_cast<std::size_t>(wide) * static_cast<std::size_t>(high), false);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (dirty[static_cast<std::size_t>(r * columns + c)])
                joined[static_cast<std::size_t>((r / 2) * wide + c / 2)] = true;
    columns = wide;
    rows = high;
    return joined;
}

// Pairwise joining costs the cube of the rectangles it starts from: a change scattered over the
// whole window (thousands of tiles) would take seconds. Beyond this many, the tiles first grow
// until their runs are this few; any larger cover redraws the same pixels.
constexpr std::size_t most_joined_pairwise = 64;

std::vector<PixelRect> rectangles_of(std::vector<bool> dirty, int columns, int rows, int width, int height) {
    int size = FrameDamage::tile;
    std::vector<PixelRect> rects = runs_of(dirty, columns, rows, size, width, height);
    while (rects.size() > most_joined_pairwise) {
        dirty = coarser(dirty, columns, rows);
        size *= 2;
        rects = runs_of(dirty, columns, rows, size, width, height);
    }
    return merged_down(std::move(rects));
}

}  // namespace

void FrameDamage::reset() {
    hashes_.clear();
    commands_.clear();
    contributions_.clear();
}

std::vector<PixelRect> FrameDamage::changed(const ImDrawData& data, int width, int height,
                                            const std::function<std::uint64_t(std::uint64_t)>& generation) {
    if (width <= 0 || height <= 0) return {};
    const int columns = (width + tile - 1) / tile, rows = (height + tile - 1) / tile;
    const std::size_t tiles = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    std::vector<std::uint64_t> now(tiles, 0xCBF29CE484222325ull);
    const ImVec2 scale = data.FramebufferScale, offset = data.DisplayPos;
    // What a command adds to the tiles depends on where its vertices land in them.
    const float placement[6] = {
        offset.x, offset.y, scale.x, scale.y, static_cast<float>(width), static_cast<float>(height)};
    if (!std::equal(placement, placement + 6, placement_)) {
        std::copy(placement, placement + 6, placement_);
        commands_.clear();
        contributions_.clear();
    }
    own_.resize(tiles);
    own_stamp_.assign(tiles, 0);
    next_commands_.clear();
    next_contributions_.clear();
    auto px = [&](float v, float o, float s) { return (v - o) * s; };
    // The first whole pixel edge at or past v, for v >= 0: a conversion spares a library call.
    auto ceiling = [](float v) {
        const int i = static_cast<int>(v);
        return static_cast<float>(i) < v ? i + 1 : i;
    };
    bool everywhere = false;
    std::size_t slot = 0;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        // Each vertex once, however many triangles share it: its hash and its place in pixels.
        vertices_.resize(static_cast<std::size_t>(list.VtxBuffer.Size));
        for (int v = 0; v < list.VtxBuffer.Size; ++v) {
            const ImDrawVert& vertex = list.VtxBuffer.Data[v];
            vertices_[static_cast<std::size_t>(v)] = {vertex_hash(vertex), px(vertex.pos.x, offset.x, scale.x),
                                                      px(vertex.pos.y, offset.y, scale.y)};
        }
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback != nullptr) {
                everywhere = true;  // what a callback draws is not in the vertices
                continue;
            }
            const float cx0 = std::max(0.0f, std::floor(px(cmd.ClipRect.x, offset.x, scale.x)));
            const float cy0 = std::max(0.0f, std::floor(px(cmd.ClipRect.y, offset.y, scale.y)));
            const float cx1 = std::min(static_cast<float>(width), std::ceil(px(cmd.ClipRect.z, offset.x, scale.x)));
            const float cy1 = std::min(static_cast<float>(height), std::ceil(px(cmd.ClipRect.w, offset.y, scale.y)));
            if (!(cx1 > cx0) || !(cy1 > cy0)) continue;
            const auto texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            std::uint64_t key = mix(mix(texture, generation(texture)), bits(cx0) | bits(cy0) << 32);
            key = mix(key, bits(cx1) | bits(cy1) << 32);
            const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
            const MeasuredVertex* command_vertices = vertices_.data() + cmd.VtxOffset;
            const auto triangle_hash = [&](unsigned k) {
                std::uint64_t h = key;
                for (unsigned j = 0; j < 3; ++j) h = fold(h, command_vertices[indices[k + j]].hash);
                return h;
            };
            std::uint64_t signature = mix(key, cmd.ElemCount);
            for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) signature = fold(signature, triangle_hash(k));
            const auto first = static_cast<std::uint32_t>(next_contributions_.size());
            const std::size_t this_slot = slot++;
            if (this_slot < commands_.size() && commands_[this_slot].signature == signature) {
                // The same triangles in the same state add to the same tiles what they added before.
                const CommandTiles& before = commands_[this_slot];
                for (std::uint32_t c = before.first; c < before.first + before.count; ++c) {
                    const TileHash& added = contributions_[c];
                    now[added.tile] = fold(now[added.tile], added.hash);
                    next_contributions_.push_back(added);
                }
                next_commands_.push_back({signature, first, before.count});
                continue;
            }
            const auto stamp = static_cast<std::uint32_t>(this_slot + 1);
            touched_.clear();
            for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) {
                float x0 = cx1, y0 = cy1, x1 = cx0, y1 = cy0;
                for (unsigned j = 0; j < 3; ++j) {
                    const MeasuredVertex& v = command_vertices[indices[k + j]];
                    x0 = std::min(x0, v.x);
                    y0 = std::min(y0, v.y);
                    x1 = std::max(x1, v.x);
                    y1 = std::max(y1, v.y);
                }
                // Anti-aliased edges reach about a pixel past the vertices.
                x0 = std::max(cx0, x0 - 1.0f);
                y0 = std::max(cy0, y0 - 1.0f);
                x1 = std::min(cx1, x1 + 1.0f);
                y1 = std::min(cy1, y1 + 1.0f);
                if (!(x1 > x0) || !(y1 > y0)) continue;
                // Spread over every bit before the tiles fold it in.
                const std::uint64_t h = mix(triangle_hash(k), 0);
                const int tx0 = static_cast<int>(x0) / tile, ty0 = static_cast<int>(y0) / tile;
                const int tx1 = std::min(columns - 1, (ceiling(x1) - 1) / tile);
                const int ty1 = std::min(rows - 1, (ceiling(y1) - 1) / tile);
                for (int ty = ty0; ty <= ty1; ++ty) {
                    for (int tx = tx0; tx <= tx1; ++tx) {
                        const auto t = static_cast<std::uint32_t>(ty * columns + tx);
                        if (own_stamp_[t] != stamp) {
                            own_stamp_[t] = stamp;
                            own_[t] = 0x84222325CBF29CE4ull;
                            touched_.push_back(t);
                        }
                        // One multiply a tile: the fold keeps the tile's hash bound to the order of
                        // what it draws.
                        own_[t] = fold(own_[t], h);
                    }
                }
            }
            for (const std::uint32_t t : touched_) {
                now[t] = fold(now[t], own_[t]);
                next_contributions_.push_back({t, own_[t]});
            }
            next_commands_.push_back({signature, first, static_cast<std::uint32_t>(touched_.size())});
        }
    }
    commands_.swap(next_commands_);
    contributions_.swap(next_contributions_);
    const bool fresh = everywhere || columns != columns_ || rows != rows_ || hashes_.size() != now.size();
    std::vector<bool> dirty(now.size(), true);
    if (!fresh) {
        for (std::size_t i = 0; i < now.size(); ++i) dirty[i] = now[i] != hashes_[i];
    }
    columns_ = columns;
    rows_ = rows;
    hashes_ = everywhere ? std::vector<std::uint64_t>{} : std::move(now);
    if (fresh) return {{0, 0, width, height}};
    return rectangles_of(std::move(dirty), columns, rows, width, height);
}

}  // namespace tarvel::window
