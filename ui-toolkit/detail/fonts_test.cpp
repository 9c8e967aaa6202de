#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base-core/text.hpp"
#include "ui-toolkit/detail/glyph_demand.hpp"
#include "ui-toolkit/fonts.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::ui {
namespace {

// Scripts and symbols DejaVu Sans Mono lacks in part, so the fallback behind it draws some of them,
// plus code points neither face holds.
constexpr std::string_view first_texts = "Ǆ ₪ ℞ ⅓ ∰ ⌘ ☃ ✈ ⚙ ا ب ת א ᚠ ⠿ ⨀ Ω Ж € 漢";
constexpr std::string_view later_texts = "ꙮ ⛄ ☂ ⚡ ɮ ẞ ⁂ 字";

std::vector<ImWchar> codepoints_of(std::string_view text) {
    std::vector<ImWchar> out;
    while (!text.empty()) out.push_back(static_cast<ImWchar>(next_codepoint(text)));
    return out;
}

// The glyphs a test draws: ASCII, Latin-1, the ellipsis and the replacement character, and the texts.
ImVector<ImWchar> ranges_for(const std::vector<ImWchar>& extra) {
    ImVector<ImWchar> r;
    for (ImWchar pair : {0x20, 0x7E, 0xA0, 0xFF, 0x2026, 0x2026, 0xFFFD, 0xFFFD}) r.push_back(pair);
    for (ImWchar c : extra) {
        r.push_back(c);
        r.push_back(c);
    }
    r.push_back(0);
    return r;
}

std::string text_of_codepoint(char32_t c) {
    std::string out;
    base::append_utf8(out, c);
    return out;
}

std::vector<std::uint8_t> file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct FamilyFonts {
    FontFamily family;
    std::vector<const FontDefinition*> fonts;  // draw order
};

// The straightforward bake the registry must match: every font of a family merged into it at each size.
struct ReferenceBake {
    ImFontAtlas atlas;
    std::vector<std::vector<ImFont*>> fonts;  // [family][size]
    ImVector<ImWchar> ranges;

    ReferenceBake(const std::vector<FamilyFonts>& families, const std::vector<float>& sizes, float pixels_per_point,
                  ImVector<ImWchar> wanted)
        : ranges(std::move(wanted)) {
        atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
        atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
        atlas.TexDesiredWidth = 4096;
        for (const FamilyFonts& family : families) {
            auto& per_size = fonts.emplace_back();
            for (float size : sizes) {
                ImFont* first = nullptr;
                for (const FontDefinition* def : family.fonts) {
                    ImFontConfig config;
                    config.FontDataOwnedByAtlas = false;
                    config.MergeMode = first != nullptr;
                    config.PixelSnapH = true;
                    ImFont* added = atlas.AddFontFromMemoryTTF(
                        const_cast<std::uint8_t*>(def->bytes.data()), static_cast<int>(def->bytes.size()),
                        std::round(size * pixels_per_point), &config, ranges.Data);
                    if (!first) first = added;
                }
                per_size.push_back(first);
            }
        }
        EXPECT_TRUE(atlas.Build());
    }
};

// One byte a texel, as ImGui bakes it.
struct AlphaAtlas {
    const std::uint8_t* texels;
    int width;
    int height;
};

std::vector<std::uint8_t> glyph_ink(const ImFontGlyph& g, const AlphaAtlas& atlas) {
    const int x0 = static_cast<int>(std::lround(g.U0 * atlas.width));
    const int y0 = static_cast<int>(std::lround(g.V0 * atlas.height));
    const int w = static_cast<int>(std::lround(g.X1 - g.X0));
    const int h = static_cast<int>(std::lround(g.Y1 - g.Y0));
    std::vector<std::uint8_t> out;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) out.push_back(atlas.texels[static_cast<std::size_t>(y) * atlas.width + x]);
    }
    return out;
}

void expect_same_font(const ImFont& got, const AlphaAtlas& got_atlas, const ImFont& want,
                      const AlphaAtlas& want_atlas) {
    EXPECT_EQ(got.FontSize, want.FontSize);
    EXPECT_EQ(got.Ascent, want.Ascent);
    EXPECT_EQ(got.Descent, want.Descent);
    EXPECT_EQ(got.FallbackChar, want.FallbackChar);
    EXPECT_EQ(got.FallbackAdvanceX, want.FallbackAdvanceX);
    EXPECT_EQ(got.EllipsisChar, want.EllipsisChar);
    EXPECT_EQ(got.DotChar, want.DotChar);
    EXPECT_EQ(got.Glyphs.Size, want.Glyphs.Size);
    for (const ImFontGlyph& w : want.Glyphs) {
        const auto c = static_cast<ImWchar>(w.Codepoint);
        const ImFontGlyph* g = held_glyph(got, c);
        ASSERT_NE(g, nullptr) << "U+" << std::hex << c;
        EXPECT_EQ(std::tie(g->X0, g->Y0, g->X1, g->Y1, g->AdvanceX), std::tie(w.X0, w.Y0, w.X1, w.Y1, w.AdvanceX))
            << "U+" << std::hex << c;
        EXPECT_EQ(g->Visible, w.Visible) << "U+" << std::hex << c;
        EXPECT_EQ(glyph_ink(*g, got_atlas), glyph_ink(w, want_atlas)) << "U+" << std::hex << c;
    }
    // The lookup tables end before the fallback; past their end every code point, the fallback's
    // own included, draws and advances as with ImGui's full tables.
    for (const ImWchar c : {ImWchar{0xFFFD}, ImWchar{0xFFFC}, ImWchar{0xE000}, ImWchar{0x2FFF}, ImWchar{0x7F}}) {
        const ImFontGlyph* g = got.FindGlyph(c);
        const ImFontGlyph* w = want.FindGlyph(c);
        ASSERT_EQ(g == nullptr, w == nullptr) << "U+" << std::hex << c;
        if (w) {
            EXPECT_EQ(std::tie(g->Codepoint, g->X0, g->X1, g->AdvanceX),
                      std::tie(w->Codepoint, w->X0, w->X1, w->AdvanceX));
        }
        EXPECT_EQ(got.GetCharAdvance(c), want.GetCharAdvance(c)) << "U+" << std::hex << c;
    }
    if (want.FallbackGlyph && want.FallbackGlyph->Codepoint == 0xFFFD) {
        EXPECT_LT(got.IndexLookup.Size, 0xFFFD);
    }
}

// Every code point of the ranges, as one text.
std::string text_of(const ImVector<ImWchar>& ranges) {
    std::string out;
    for (int i = 0; i + 1 < ranges.Size; i += 2) {
        for (char32_t c = ranges[i]; c <= ranges[i + 1]; ++c) base::append_utf8(out, c);
    }
    return out;
}

// The atlas texture's alpha, read from the colours a renderer without white ink would upload.
AlphaAtlas alpha_of(const Texture& texture, std::vector<std::uint8_t>& alpha) {
    const Image image = texture.colours();
    alpha.clear();
    for (const Color32& texel : image.pixels) alpha.push_back(texel.a);
    return {alpha.data(), image.width, image.height};
}

// Asks every family at every size for the glyphs of a text, as drawing it would.
void draw_everywhere(FontRegistry& registry, const std::vector<FamilyFonts>& families, const std::vector<float>& sizes,
                     const std::string& text) {
    for (const FamilyFonts& family : families) {
        for (float size : sizes) registry.ensure_glyphs(*registry.resolve({size, family.family}), text);
    }
}

// A face several families fall back on is baked once per size and lent to each of them, and every
// other glyph is baked when first drawn; every family must still draw exactly what ImGui's bake of
// all its fonts merged draws: the same glyphs, metrics and ink, the same fallback and ellipsis, also
// for glyphs first drawn in a later frame.
TEST(FontRegistry, SharedFallbacksAndLaterGlyphsDrawExactlyAsMergedFonts) {
    const FontDefinition& sans = *FontRegistry::default_font("DejaVuSans");
    const FontDefinition& mono = *FontRegistry::default_font("DejaVuSansMono");
    // A face with other vertical metrics and no replacement character in front of the shared fallback.
    static const std::vector<std::uint8_t> inter = file_bytes("/usr/share/fonts/opentype/inter/Inter-Regular.otf");
    if (inter.empty()) GTEST_SKIP() << "Inter is not installed";
    const FontFamily ui = FontFamily::named("ui");
    FontRegistry registry;
    registry.add_font({"sans-again", sans.bytes, 0, {{FontFamily::monospace()}, {ui}}});
    registry.add_font({"inter", inter, 0, {{ui, FontPriority::front}}});
    const std::vector<float> sizes{13.0f, 27.0f};
    registry.set_baked_sizes(sizes);
    const FontDefinition* sans_again = registry.font("sans-again");
    const std::vector<FamilyFonts> families{{FontFamily::proportional(), {registry.font("DejaVuSans")}},
                                            {FontFamily::monospace(), {registry.font("DejaVuSansMono"), sans_again}},
                                            {ui, {registry.font("inter"), sans_again}}};
    const float pixels_per_point = 1.5f;

    ImFontAtlas atlas;
    TextureStore textures;
    ASSERT_TRUE(registry.build(atlas, textures, pixels_per_point));
    std::vector<ImWchar> asked;
    for (std::string_view texts : {first_texts, later_texts}) {
        SCOPED_TRACE(std::string(texts));
        for (ImWchar c : codepoints_of(texts)) asked.push_back(c);
        registry.start_frame();
        draw_everywhere(registry, families, sizes, text_of(ranges_for(asked)));
        EXPECT_FALSE(registry.finish_frame());
        std::vector<std::uint8_t> alpha;
        const AlphaAtlas got_atlas = alpha_of(*registry.atlas_texture(), alpha);
        ReferenceBake reference(families, sizes, pixels_per_point, ranges_for(asked));
        unsigned char* reference_texels = nullptr;
        int reference_width = 0, reference_height = 0;
        reference.atlas.GetTexDataAsAlpha8(&reference_texels, &reference_width, &reference_height);
        const AlphaAtlas want_atlas{reference_texels, reference_width, reference_height};

        // Without the shared fallback, the monospace family would lack some of the texts.
        ReferenceBake mono_alone({{FontFamily::monospace(), {&mono}}}, {sizes.front()}, pixels_per_point,
                                 ranges_for(asked));
        int from_fallback = 0;
        for (ImWchar c : codepoints_of(texts)) {
            from_fallback +=
                !mono_alone.fonts[0][0]->FindGlyphNoFallback(c) && registry.has_glyph(FontFamily::monospace(), c);
        }
        EXPECT_GT(from_fallback, 0);

        // A renderer back end reading the atlas pixels must find them, not make ImGui bake the atlas
        // again by itself (which would drop the glyphs lent to the families).
        unsigned char* rgba = nullptr;
        int rgba_width = 0, rgba_height = 0;
        atlas.GetTexDataAsRGBA32(&rgba, &rgba_width, &rgba_height);
        EXPECT_EQ(rgba_height, registry.atlas_texture()->image.height);

        for (std::size_t f = 0; f < families.size(); ++f) {
            for (std::size_t s = 0; s < sizes.size(); ++s) {
                SCOPED_TRACE(testing::Message() << "family " << f << " size " << sizes[s]);
                const ImFont* got = registry.resolve({sizes[s], families[f].family});
                ASSERT_NE(got, nullptr);
                expect_same_font(*got, got_atlas, *reference.fonts[f][s], want_atlas);
            }
        }
    }
}

// Glyphs drawn frame after frame fill the atlas's free rows; between frames it grows taller, and
// every glyph placed before keeps its ink and its place on the baseline, as ImGui's bake has them.
TEST(FontRegistry, TheAtlasGrowsBetweenFramesAndKeepsEveryGlyph) {
    static const std::vector<std::uint8_t> cjk = file_bytes("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    if (cjk.empty()) GTEST_SKIP() << "no CJK face installed";
    FontRegistry registry;
    registry.add_font({"cjk", cjk, 0, {{FontFamily::proportional()}}});
    const std::vector<float> sizes{27.0f};
    registry.set_baked_sizes(sizes);
    const std::vector<FamilyFonts> families{
        {FontFamily::proportional(), {registry.font("DejaVuSans"), registry.font("cjk")}}};
    ImFontAtlas atlas;
    TextureStore textures;
    ASSERT_TRUE(registry.build(atlas, textures, 1.0f));
    const int first_height = registry.atlas_texture()->image.height;
    ImVector<ImWchar> asked;
    for (ImWchar pair : {0x20, 0x7E, 0x2026, 0x2026, 0xFFFD, 0xFFFD}) asked.push_back(pair);
    asked.push_back(0);
    registry.ensure_glyphs(*registry.resolve({sizes[0], FontFamily::proportional()}), text_of(asked));
    asked.pop_back();
    int frames = 0;
    for (ImWchar block = 0x4E00; registry.atlas_texture()->image.height < 3 * first_height; block += 0x200, ++frames) {
        ASSERT_LT(frames, 40) << "the atlas never grew";
        registry.start_frame();
        ImVector<ImWchar> range;
        for (ImWchar pair : {block, static_cast<ImWchar>(block + 0x1FF), ImWchar{0}}) range.push_back(pair);
        registry.ensure_glyphs(*registry.resolve({sizes[0], FontFamily::proportional()}), text_of(range));
        registry.finish_frame();
        asked.push_back(block);
        asked.push_back(static_cast<ImWchar>(block + 0x1FF));
    }
    asked.push_back(0);
    std::vector<std::uint8_t> alpha;
    const AlphaAtlas got_atlas = alpha_of(*registry.atlas_texture(), alpha);
    ReferenceBake reference(families, sizes, 1.0f, asked);
    unsigned char* reference_texels = nullptr;
    int reference_width = 0, reference_height = 0;
    reference.atlas.GetTexDataAsAlpha8(&reference_texels, &reference_width, &reference_height);
    expect_same_font(*registry.resolve({sizes[0], FontFamily::proportional()}), got_atlas, *reference.fonts[0][0],
                     {reference_texels, reference_width, reference_height});
    // The white texel that shapes are filled with moved with the rows.
    const ImVec2 white = atlas.TexUvWhitePixel;
    const Image image = registry.atlas_texture()->colours();
    const auto x = static_cast<int>(white.x * static_cast<float>(image.width));
    const auto y = static_cast<int>(white.y * static_cast<float>(image.height));
    EXPECT_EQ(image.pixels[static_cast<std::size_t>(y) * image.width + x], (Color32{255, 255, 255, 255}));
    // Grown or not, the atlas is kept as white ink, one byte a texel.
    EXPECT_TRUE(registry.atlas_texture()->is_white_ink());
    EXPECT_EQ(registry.atlas_texture()->ink.coverage.size(), static_cast<std::size_t>(image.width) * image.height);
}

// A frame that brings more new glyphs than the atlas has rows for draws the rest with the replacement
// glyph and asks for the next frame, which grows the atlas first and draws every one of them.
TEST(FontRegistry, GlyphsWithoutRoomInTheirFrameDrawInTheNext) {
    static const std::vector<std::uint8_t> cjk = file_bytes("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    if (cjk.empty()) GTEST_SKIP() << "no CJK face installed";
    Context context;
    context.fonts().add_font({"cjk", cjk, 0, {{FontFamily::proportional()}}});
    context.fonts().set_baked_sizes({60.0f});
    ImVector<ImWchar> range;
    for (ImWchar c : {0x4E00, 0x50FF, 0}) range.push_back(c);
    const std::string text = text_of(range);
    FrameDriver driver(context);
    const auto body = [&](Region& root) {
        root.painter().text({0, 0}, {60.0f, FontFamily::proportional()}, text, rgb(0xFFFFFF));
    };
    driver.run({.time = 0.0}, body);
    EXPECT_FALSE(context.fonts().drawn_without_glyph().empty()) << "the frame found room for all";
    EXPECT_EQ(context.repaint_delay(), 0.0);
    driver.run({.time = 0.016}, body);
    EXPECT_TRUE(context.fonts().drawn_without_glyph().empty());
    for (ImWchar c = range[0]; c <= range[1]; ++c) {
        EXPECT_TRUE(context.fonts().has_glyph(FontFamily::proportional(), c)) << "U+" << std::hex << c;
    }
}

// A fallback sized by its em draws each glyph as FreeType draws the face at that size in pixels
// (an ideograph one em wide), where sized by Noto Sans CJK's tall line it came out a third smaller;
// a face sized by its line keeps the builder's size.
TEST(FontRegistry, AnEmSizedFallbackDrawsAtTheSizeAskedFor) {
    static const std::vector<std::uint8_t> cjk = file_bytes("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
    if (cjk.empty()) GTEST_SKIP() << "no CJK face installed";
    constexpr int pixels = 18;
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, cjk.data(), static_cast<FT_Long>(cjk.size()), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, pixels), 0);
    struct Want {
        float advance;
        unsigned rows;
    };
    auto freetype = [&](char32_t c) {
        EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT | FT_LOAD_RENDER), 0);
        return Want{static_cast<float>((face->glyph->advance.x + 63) / 64), face->glyph->bitmap.rows};
    };
    struct Case {
        const char* what;
        FontSizing sizing;
        bool at_nominal_size;
    };
    for (const Case& c : {Case{"em-sized", FontSizing::em, true}, Case{"line-sized", FontSizing::line, false}}) {
        Context context;
        FontDefinition font{"cjk", cjk, 0, {{FontFamily::proportional()}}};
        font.sizing = c.sizing;
        context.fonts().add_font(std::move(font));
        context.fonts().set_baked_sizes({static_cast<float>(pixels)});
        FrameDriver driver(context);
        driver.run({}, [](Region&) {});
        ImFont& drawn = *context.fonts().resolve({static_cast<float>(pixels), FontFamily::proportional()});
        for (char32_t ideograph : {U'鼓', U'音', U'한'}) {
            context.fonts().ensure_glyphs(drawn, text_of_codepoint(ideograph));
            const ImFontGlyph* glyph = held_glyph(drawn, ideograph);
            ASSERT_NE(glyph, nullptr);
            const Want want = freetype(ideograph);
            EXPECT_EQ(glyph->AdvanceX == want.advance, c.at_nominal_size) << c.what << " advance " << glyph->AdvanceX;
            EXPECT_EQ(glyph->Y1 - glyph->Y0 == static_cast<float>(want.rows), c.at_nominal_size)
                << c.what << " ink " << glyph->Y1 - glyph->Y0 << " against " << want.rows;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

}  // namespace
}  // namespace tarvel::ui
