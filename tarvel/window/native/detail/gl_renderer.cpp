#include "tarvel/window/native/detail/gl_renderer.hpp"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace tarvel::window {
namespace {

constexpr GLint clamp_to_edge = 0x812F;  // GL 1.2, not in the 1.1 header

GLint gl_filter(ui::TextureFilter filter) { return filter == ui::TextureFilter::linear ? GL_LINEAR : GL_NEAREST; }

// The framebuffer calls of GL 3, beyond the 1.1 header, from the context.
struct FramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC gen = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bind = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
    bool ready() const { return gen && remove && bind && attach && status && blit; }
};

const FramebufferCalls& framebuffer_calls() {
    static const FramebufferCalls calls{
        reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers")),
        reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers")),
        reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer")),
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D")),
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(SDL_GL_GetProcAddress("glCheckFramebufferStatus")),
        reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBlitFramebuffer"))};
    return calls;
}

// The coverage of an image that is white ink: every channel of each premultiplied texel is its alpha.
std::optional<std::vector<std::uint8_t>> white_ink_coverage(const ui::Image& image) {
    std::vector<std::uint8_t> coverage(image.pixels.size());
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        const ui::Color32 c = image.pixels[i];
        if (c.r != c.a || c.g != c.a || c.b != c.a) return std::nullopt;
        coverage[i] = c.a;
    }
    return coverage;
}

// White ink goes up as one byte a texel, which the GL reads back as straight white with that alpha,
// a quarter of the memory of the same texels as colours.
void upload_white_ink(int width, int height, const std::uint8_t* coverage) {
    const GLint white_with_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
}

// Specifies the bound texture's pixels; the store keeps premultiplied colours, and ImGui's shader
// blends straight alpha.
void upload_pixels(const ui::Texture& texture) {
    if (texture.is_white_ink()) {
        upload_white_ink(texture.ink.width, texture.ink.height, texture.ink.coverage.data());
        return;
    }
    const ui::Image& image = texture.image;
    if (const auto coverage = white_ink_coverage(image)) {
        upload_white_ink(image.width, image.height, coverage->data());
        return;
    }
    const GLint as_stored[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, as_stored);
    std::vector<std::uint32_t> words(image.pixels.size());
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = ui::straight_alpha_word(image.pixels[i]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, words.data());
}

// The whole pixels whose centres lie inside a clip rectangle given in points: ImGui's back end
// truncates a fractional rectangle's origin and size each on its own, which drops the last column
// or row of a rectangle that was cleared for it, so the back end gets whole pixels only.
PixelRect pixels_inside(const ImVec4& clip, ImVec2 offset, ImVec2 scale) {
    const auto first = [](float v) { return static_cast<int>(std::ceil(v - 0.5f)); };
    return {first((clip.x - offset.x) * scale.x), first((clip.y - offset.y) * scale.y),
            first((clip.z - offset.x) * scale.x), first((clip.w - offset.y) * scale.y)};
}

// A pixel edge in points that the back end turns back into exactly that edge.
float point_of(int pixel, float offset, float scale) {
    const auto target = static_cast<float>(pixel);
    float v = offset + target / scale;
    for (int step = 0; step < 4 && (v - offset) * scale != target; ++step) {
        v = std::nextafter(v, (v - offset) * scale < target ? std::numeric_limits<float>::max()
                                                            : std::numeric_limits<float>::lowest());
    }
    return v;
}

PixelRect intersection(const PixelRect& a, const PixelRect& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// A part that makes the GL draw all it was given so far before it takes more.
ImDrawCmd draw_what_is_queued() {
    ImDrawCmd part{};
    part.UserCallback = [](const ImDrawList*, const ImDrawCmd*) { glFinish(); };
    return part;
}

}  // namespace

GlRenderer::GlRenderer() {
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    // The kit bakes and uploads its own font atlas; the renderer's copy would only waste memory.
    ImTextureID ours = ImGui::GetIO().Fonts->TexID;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui::GetIO().Fonts->SetTexID(ours);
}

GlRenderer::~GlRenderer() {
    for (auto& [id, texture] : uploaded_) glDeleteTextures(1, &texture.name);
    release(kept_);
    release(whole_);
    ImGui_ImplOpenGL3_Shutdown();
}

void GlRenderer::keep_frame_in_drawable(bool in_drawable) {
    frame_in_drawable_ = in_drawable;
    release(kept_);
    kept_size_[0] = kept_size_[1] = 0;
    damage_.reset();
    drawable_holds_kept_ = false;
}

void GlRenderer::upload_live_textures(ui::Context& context) {
    for (auto& [id, texture] : uploaded_) texture.seen = false;
    for (const ui::TextureHandle& texture : context.textures().live()) {
        Uploaded& slot = uploaded_[texture->id];
        slot.seen = true;
        if (slot.name != 0 && slot.generation == texture->generation) continue;
        if (slot.name == 0) glGenTextures(1, &slot.name);
        slot.generation = texture->generation;
        slot.drawn_texels_since = texture->drawn_texels_since;
        glBindTexture(GL_TEXTURE_2D, slot.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(texture->options.magnification));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(texture->options.minification));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp_to_edge);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp_to_edge);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        upload_pixels(*texture);
    }
    // Textures nobody holds any more leave the GPU too.
    for (auto it = uploaded_.begin(); it != uploaded_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second.name);
        it = uploaded_.erase(it);
    }
}

bool GlRenderer::fit(Offscreen& frame, int width, int height) {
    const FramebufferCalls& gl = framebuffer_calls();
    if (!gl.ready() || width <= 0 || height <= 0) return false;
    if (frame.framebuffer != 0 && frame.width == width && frame.height == height) return true;
    if (frame.framebuffer == 0) {
        gl.gen(1, &frame.framebuffer);
        glGenTextures(1, &frame.colour);
    }
    glBindTexture(GL_TEXTURE_2D, frame.colour);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.bind(GL_FRAMEBUFFER, frame.framebuffer);
    gl.attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.colour, 0);
    const bool complete = gl.status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.bind(GL_FRAMEBUFFER, 0);
    frame.width = complete ? width : 0;
    frame.height = complete ? height : 0;
    return complete;
}

void GlRenderer::release(Offscreen& frame) {
    if (frame.framebuffer != 0) framebuffer_calls().remove(1, &frame.framebuffer);
    if (frame.colour != 0) glDeleteTextures(1, &frame.colour);
    frame = {};
}

void GlRenderer::draw_into(const Offscreen& frame, ImDrawData* data, const std::vector<PixelRect>& changed,
                           const std::vector<PixelRect>& shown, const float clear[4]) {
    const FramebufferCalls& gl = framebuffer_calls();
    gl.bind(GL_FRAMEBUFFER, frame.framebuffer);
    glViewport(0, 0, frame.width, frame.height);
    draw_changed(data, changed, frame.height, clear);
    gl.bind(GL_READ_FRAMEBUFFER, frame.framebuffer);
    gl.bind(GL_DRAW_FRAMEBUFFER, 0);
    for (const PixelRect& r : shown) {
        const int y0 = frame.height - r.y1, y1 = frame.height - r.y0;
        gl.blit(r.x0, y0, r.x1, y1, r.x0, y0, r.x1, y1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    gl.bind(GL_FRAMEBUFFER, 0);
}

// Clears and draws only the changed rectangles, one rectangle after the other: in each, the draw
// commands that meet it in their order, clipped to it, with only their triangles that reach it and
// only the vertices those use. A software GL shades every vertex of the range it is sent and bins
// every triangle, whatever the scissor then keeps. The rectangles do not overlap, so the order of
// the triangles in every pixel, and so every pixel, is the frame's own.
//
// Llvmpipe keeps tens of kilobytes of state in the frame's scene for every draw that follows a new
// scissor or texture, so the commands that follow each other in a rectangle with one texture go as
// one draw, scissored to the rectangle, where their triangles stay inside their own clip anyway.
void GlRenderer::draw_changed(ImDrawData* data, const std::vector<PixelRect>& changed, int height,
                              const float clear[4]) {
    glEnable(GL_SCISSOR_TEST);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    for (const PixelRect& r : changed) {
        glScissor(r.x0, height - r.y1, r.x1 - r.x0, r.y1 - r.y0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    if (data == nullptr || changed.empty()) return;
    const ImVec2 scale = data->FramebufferScale, offset = data->DisplayPos;
    const auto in_points = [&](const PixelRect& r, float widen) {
        return ImVec4{offset.x + (static_cast<float>(r.x0) - widen) / scale.x,
                      offset.y + (static_cast<float>(r.y0) - widen) / scale.y,
                      offset.x + (static_cast<float>(r.x1) + widen) / scale.x,
                      offset.y + (static_cast<float>(r.y1) + widen) / scale.y};
    };
    const auto lists = static_cast<std::size_t>(data->CmdListsCount);
    PartScratch& s = scratch_;
    s.queued_bytes = 0;
    s.parts.resize(lists);
    s.part_indices.resize(lists);
    s.part_vertices.resize(lists);
    s.clips.resize(changed.size());
    s.reach.resize(changed.size());
    s.hold.resize(changed.size());
    s.runs.resize(changed.size());
    s.picked.resize(changed.size());
    for (std::size_t i = 0; i < lists; ++i) {
        const ImDrawList& list = *data->CmdLists[static_cast<int>(i)];
        for (std::size_t r = 0; r < changed.size(); ++r) {
            s.runs[r].clear();
            s.picked[r].clear();
        }
        // Each command's triangles that reach a rectangle, gathered per rectangle in the command's order.
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            const PixelRect own = pixels_inside(cmd.ClipRect, offset, scale);
            s.meeting.clear();
            for (std::size_t r = 0; r < changed.size(); ++r) {
                const PixelRect& clip = s.clips[r] = intersection(own, changed[r]);
                if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) continue;
                s.meeting.push_back(r);
                // Two pixels wider on each side: a triangle whose vertices' box misses it covers none
                // of the clip's pixels, anti-aliased edges included.
                s.reach[r] = in_points(clip, 2.0f);
                // Where the triangles must stay for the rectangle to be their scissor: inside the
                // command's own clip, where that edge lies inside the rectangle (the rectangle cuts
                // the rest), with a quarter pixel to spare, as a triangle whose vertices' box ends
                // there covers no pixel centre beyond.
                const PixelRect& rectangle = changed[r];
                const ImVec4 edges = in_points(clip, 0.25f);
                constexpr float far = std::numeric_limits<float>::max();
                s.hold[r] = {clip.x0 == rectangle.x0 ? -far : edges.x, clip.y0 == rectangle.y0 ? -far : edges.y,
                             clip.x1 == rectangle.x1 ? far : edges.z, clip.y1 == rectangle.y1 ? far : edges.w};
                Run run;
                run.command = &cmd;
                run.clip = clip;
                run.first = s.picked[r].size();
                run.within_clip = cmd.UserCallback == nullptr;
                s.runs[r].push_back(run);
            }
            if (s.meeting.empty() || cmd.UserCallback != nullptr) continue;
            const ImDrawIdx* command_indices = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* command_vertices = list.VtxBuffer.Data + cmd.VtxOffset;
            for (unsigned k = 0; k + 2 < cmd.ElemCount; k += 3) {
                const ImDrawIdx* triangle = command_indices + k;
                const ImVec2 a = command_vertices[triangle[0]].pos, b = command_vertices[triangle[1]].pos,
                             c = command_vertices[triangle[2]].pos;
                const float x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
                const float y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
                for (const std::size_t r : s.meeting) {
                    const ImVec4& reach = s.reach[r];
                    if (x1 < reach.x || x0 > reach.z || y1 < reach.y || y0 > reach.w) continue;
                    for (int v = 0; v < 3; ++v) s.picked[r].push_back(cmd.VtxOffset + triangle[v]);
                    const ImVec4& hold = s.hold[r];
                    Run& run = s.runs[r].back();
                    run.within_clip = run.within_clip && x0 >= hold.x && x1 <= hold.z && y0 >= hold.y && y1 <= hold.w;
                }
            }
            for (const std::size_t r : s.meeting) {
                Run& run = s.runs[r].back();
                run.count = s.picked[r].size() - run.first;
                if (run.count == 0) s.runs[r].pop_back();
            }
        }
        emit_parts(list, i, changed, offset, scale);
    }
    const auto swap_in = [&] {
        for (std::size_t i = 0; i < lists; ++i) {
            ImDrawList& list = *data->CmdLists[static_cast<int>(i)];
            list.CmdBuffer.swap(s.parts[i]);
            list.IdxBuffer.swap(s.part_indices[i]);
            list.VtxBuffer.swap(s.part_vertices[i]);
        }
    };
    swap_in();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    swap_in();  // the draw data is the frame's own again
}

// Turns the runs gathered from one draw list into its parts, rectangle by rectangle. A run joins the
// part before it when both have the same texture and scissor. Each part's vertices are a run of
// their own, in the order its triangles first use them.
void GlRenderer::emit_parts(const ImDrawList& list, std::size_t at, const std::vector<PixelRect>& changed,
                            ImVec2 offset, ImVec2 scale) {
    PartScratch& s = scratch_;
    ImVector<ImDrawCmd>& parts = s.parts[at];
    ImVector<ImDrawIdx>& indices = s.part_indices[at];
    ImVector<ImDrawVert>& vertices = s.part_vertices[at];
    parts.resize(0);
    indices.resize(0);
    vertices.resize(0);
    s.compact_of.assign(static_cast<std::size_t>(list.VtxBuffer.Size), 0);
    s.stamp_of.assign(static_cast<std::size_t>(list.VtxBuffer.Size), 0);
    s.stamp = 0;
    // The most vertices one part can index.
    constexpr std::size_t most_vertices = std::size_t{std::numeric_limits<ImDrawIdx>::max()} + 1;
    const auto part_for = [&](const ImDrawCmd& cmd, const PixelRect& clip) {
        ImDrawCmd part = cmd;
        part.ClipRect = {point_of(clip.x0, offset.x, scale.x), point_of(clip.y0, offset.y, scale.y),
                         point_of(clip.x1, offset.x, scale.x), point_of(clip.y1, offset.y, scale.y)};
        return part;
    };
    for (std::size_t r = 0; r < changed.size(); ++r) {
        bool open = false;  // whether the last part may take the next run
        bool first_in_rectangle = true;
        PixelRect open_scissor{};
        for (const Run& run : s.runs[r]) {
            const ImDrawCmd& cmd = *run.command;
            if (cmd.UserCallback != nullptr) {
                parts.push_back(part_for(cmd, run.clip));
                open = false;
                continue;
            }
            const PixelRect scissor = run.within_clip ? changed[r] : run.clip;
            const bool joins =
                open && parts.back().TextureId == cmd.TextureId && scissor == open_scissor &&
                static_cast<std::size_t>(vertices.Size) - parts.back().VtxOffset + run.count <= most_vertices;
            if (!joins) {
                // The GL is made to draw what it holds before a part that would take it past its
                // budget, at the start of a rectangle where it can: the next rectangle's pixels are
                // apart from the last one's.
                const bool full = s.queued_bytes + queued_bytes_per_draw > most_queued_bytes;
                if (full && (first_in_rectangle || s.queued_bytes > 2 * most_queued_bytes)) {
                    parts.push_back(draw_what_is_queued());
                    s.queued_bytes = 0;
                }
                ImDrawCmd part = part_for(cmd, scissor);
                part.VtxOffset = static_cast<unsigned>(vertices.Size);
                part.IdxOffset = static_cast<unsigned>(indices.Size);
                part.ElemCount = 0;
                parts.push_back(part);
                s.queued_bytes += queued_bytes_per_draw;
                ++s.stamp;
                open = true;
                first_in_rectangle = false;
                open_scissor = scissor;
            }
            ImDrawCmd& part = parts.back();
            for (std::size_t k = run.first; k < run.first + run.count; ++k) {
                const std::uint32_t original = s.picked[r][k];
                if (s.stamp_of[original] != s.stamp) {
                    s.stamp_of[original] = s.stamp;
                    s.compact_of[original] = static_cast<ImDrawIdx>(vertices.Size - part.VtxOffset);
                    vertices.push_back(list.VtxBuffer.Data[original]);
                }
                indices.push_back(s.compact_of[original]);
            }
            part.ElemCount += static_cast<unsigned>(run.count);
            s.queued_bytes += run.count / 3 * queued_bytes_per_triangle;
        }
    }
}

void GlRenderer::name_gl_textures(ImDrawData* data) const {
    if (data == nullptr) return;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
            auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            auto it = uploaded_.find(id);
            const GLuint name = it == uploaded_.end() ? 0 : it->second.name;
            cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
        }
    }
}

// The ids are ours again, so the same draw data can be drawn a second time (a read-back).
void GlRenderer::name_our_textures(ImDrawData* data) const {
    if (data == nullptr) return;
    std::map<GLuint, std::uint64_t> ours;
    for (const auto& [id, texture] : uploaded_) ours[texture.name] = id;
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
            auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            auto it = ours.find(name);
            cmd.TextureId =
                reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it == ours.end() ? 0 : it->second));
        }
    }
}

std::vector<PixelRect> GlRenderer::render(ui::Context& context, ImDrawData* data, int drawable_width,
                                          int drawable_height, const float clear[4]) {
    upload_live_textures(context);
    const std::vector<PixelRect> everything{{0, 0, drawable_width, drawable_height}};
    std::vector<PixelRect> changed = everything;
    const bool kept = frame_in_drawable_ || fit(kept_, drawable_width, drawable_height);
    const int kept_width = frame_in_drawable_ ? drawable_width : kept_.width;
    const int kept_height = frame_in_drawable_ ? drawable_height : kept_.height;
    // What shows between the shapes is the clear colour: a new one changes every pixel, as does a
    // new framebuffer, or a drawable that lost the frame it kept.
    if (!kept || kept_width != kept_size_[0] || kept_height != kept_size_[1] ||
        !std::equal(clear, clear + 4, kept_clear_) || (frame_in_drawable_ && !drawable_holds_kept_)) {
        std::copy(clear, clear + 4, kept_clear_);
        kept_size_[0] = kept_width;
        kept_size_[1] = kept_height;
        damage_.reset();
        drawable_holds_kept_ = false;
    }
    if (kept && data != nullptr) {
        // Glyphs added to the atlas change no pixel drawn before: only the shapes drawing them are new.
        changed = damage_.changed(*data, drawable_width, drawable_height, [&](std::uint64_t id) {
            auto it = uploaded_.find(id);
            return it == uploaded_.end() ? 0 : it->second.drawn_texels_since;
        });
    }
    name_gl_textures(data);
    std::vector<PixelRect> shown = everything;
    if (frame_in_drawable_) {
        glViewport(0, 0, drawable_width, drawable_height);
        draw_changed(data, changed, drawable_height, clear);
    } else if (kept) {
        if (drawable_holds_kept_) shown = changed;
        draw_into(kept_, data, changed, shown, clear);
    } else {
        glViewport(0, 0, drawable_width, drawable_height);
        draw_changed(data, changed, drawable_height, clear);
    }
    drawable_holds_kept_ = kept;
    name_our_textures(data);
    return changed;
}

ui::Image GlRenderer::render_whole(ui::Context& context, ImDrawData* data, int drawable_width, int drawable_height,
                                   const float clear[4]) {
    upload_live_textures(context);
    name_gl_textures(data);
    const FramebufferCalls& gl = framebuffer_calls();
    const std::vector<PixelRect> everything{{0, 0, drawable_width, drawable_height}};
    const auto copy = [&](unsigned from, unsigned to) {
        gl.bind(GL_READ_FRAMEBUFFER, from);
        gl.bind(GL_DRAW_FRAMEBUFFER, to);
        gl.blit(0, 0, drawable_width, drawable_height, 0, 0, drawable_width, drawable_height, GL_COLOR_BUFFER_BIT,
                GL_NEAREST);
        gl.bind(GL_FRAMEBUFFER, 0);
    };
    ui::Image image;
    const bool own = fit(whole_, drawable_width, drawable_height);
    if (own && frame_in_drawable_) {
        // A window's pixel format may blend otherwise than a framebuffer's, so the whole redraw goes
        // where the frame is kept, the drawable, which then gets the kept frame back.
        copy(0, whole_.framebuffer);
        glViewport(0, 0, drawable_width, drawable_height);
        draw_changed(data, everything, drawable_height, clear);
        image = read_back(drawable_width, drawable_height);
        copy(whole_.framebuffer, 0);
    } else if (own) {
        draw_into(whole_, data, everything, {}, clear);
        gl.bind(GL_FRAMEBUFFER, whole_.framebuffer);
        image = read_back(drawable_width, drawable_height);
        gl.bind(GL_FRAMEBUFFER, 0);
    } else {
        // Into the drawable, which then no longer holds the kept frame.
        glViewport(0, 0, drawable_width, drawable_height);
        draw_changed(data, everything, drawable_height, clear);
        drawable_holds_kept_ = false;
        image = read_back(drawable_width, drawable_height);
    }
    name_our_textures(data);
    return image;
}

ui::Image GlRenderer::read_back(int drawable_width, int drawable_height) const {
    glFinish();
    ui::Image image{drawable_width, drawable_height,
                    std::vector<ui::Color32>(static_cast<std::size_t>(drawable_width) * drawable_height)};
    std::vector<std::uint8_t> rows(image.pixels.size() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, drawable_width, drawable_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < drawable_height; ++y) {
        const std::uint8_t* src = rows.data() + static_cast<std::size_t>(drawable_height - 1 - y) * drawable_width * 4;
        for (int x = 0; x < drawable_width; ++x) {
            image.pixels[static_cast<std::size_t>(y) * drawable_width + x] = {src[x * 4], src[x * 4 + 1],
                                                                              src[x * 4 + 2], 255};
        }
    }
    return image;
}

}  // namespace tarvel::window
