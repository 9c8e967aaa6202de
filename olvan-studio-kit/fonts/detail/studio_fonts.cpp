/*
 * Registers the embedded studio faces and picks the font that can show a given text. A decorative
 * face is kept for plain Latin text; otherwise substitute faces are tried in a fixed order, and
 * the UI font is the last resort. Faces are found by family name in the registry, so until they
 * are installed every named choice ends in the UI font. The character sets are views of embedded
 * bytes and are scanned on each call.
 */
#include "olvan-studio-kit/fonts/studio_fonts.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "ui-toolkit/fonts.hpp"

#include "base-core/embedded.hpp"

TARVEL_EMBEDDED(tarvel_studio_barlow)
TARVEL_EMBEDDED(tarvel_studio_serif)
TARVEL_EMBEDDED(tarvel_studio_script)
TARVEL_EMBEDDED(tarvel_studio_digital)
TARVEL_EMBEDDED(tarvel_studio_brush)
TARVEL_EMBEDDED(tarvel_studio_stamp)
TARVEL_EMBEDDED(tarvel_studio_engraved)
TARVEL_EMBEDDED(tarvel_studio_block)
TARVEL_EMBEDDED(tarvel_set_brush)
TARVEL_EMBEDDED(tarvel_set_stamp)
TARVEL_EMBEDDED(tarvel_set_engraved)
TARVEL_EMBEDDED(tarvel_set_block)

namespace tarvel::olvan {
namespace {

std::string_view text_of(const unsigned char* data, unsigned long long size) {
    return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

struct StudioFace {
    std::string_view name;
    const unsigned char* data;
    // An address, so the size is read when the fonts are installed and not while this table is
    // being initialised.
    const unsigned long long* size;
};

const std::array<StudioFace, 8> studio_faces{{
    {"barlow", tarvel_studio_barlow, &tarvel_studio_barlow_size},
    {"serif", tarvel_studio_serif, &tarvel_studio_serif_size},
    {"script", tarvel_studio_script, &tarvel_studio_script_size},
    {"digital", tarvel_studio_digital, &tarvel_studio_digital_size},
    {"brush", tarvel_studio_brush, &tarvel_studio_brush_size},
    {"stamp", tarvel_studio_stamp, &tarvel_studio_stamp_size},
    {"engraved", tarvel_studio_engraved, &tarvel_studio_engraved_size},
    {"block", tarvel_studio_block, &tarvel_studio_block_size},
}};

// A CJK subset face and the sizes it takes over a label with (compact, normal).
struct Substitute {
    std::string_view family;
    // A function and not a view, which lets the constants below be constexpr although the set's
    // size is known only at run time.
    std::string_view (*set)();
    float compact_size;
    float normal_size;
};

constexpr Substitute brush{"brush", brush_set, 17.5f, 27.0f};
constexpr Substitute stamp{"stamp", stamp_set, 17.0f, 26.0f};
constexpr Substitute engraved{"engraved", engraved_set, 15.0f, 21.0f};
constexpr Substitute block{"block", block_set, 14.0f, 19.0f};

template <class Pred>
bool every_char(std::string_view text, Pred pred) {
    // next_codepoint moves the view forward, which ends the loop. Empty text passes every test and
    // so counts as plain.
    while (!text.empty()) {
        if (!pred(ui::next_codepoint(text))) return false;
    }
    return true;
}

bool in_set(std::string_view set, char32_t c) {
    // A linear search: checking a text costs its length times the set's, which suits short labels.
    for (std::string_view rest = set; !rest.empty();) {
        if (ui::next_codepoint(rest) == c) return true;
    }
    return false;
}

// Latin up to the end of Extended-B, plus the non-breaking hyphen, the en dash and the right
// single quotation mark.
bool is_plain(char32_t c) { return c < 0x250 || c == 0x2011 || c == 0x2013 || c == 0x2019; }

// The UI font at a size: the region's style font for font_for_text, the emphasis face for a label.
using UiFont = std::function<ui::FontChoice(float size)>;

ui::FontChoice capped_ui_font(const UiFont& ui_font, float size, bool compact) {
    return ui_font(compact ? std::min(size, 14.0f) : std::min(size, 18.0f));
}

ui::FontChoice named_or_ui(const ui::FontRegistry& fonts, const UiFont& ui_font, std::string_view family, float size,
                           float requested, bool compact) {
    ui::FontFamily named = ui::FontFamily::named(std::string(family));
    if (fonts.has_family(named)) return {size, named};
    // Falls back with the requested size, not the substitute's: if 20 was asked for and brush is
    // absent, the normal UI font gets 18 and not 27.
    return capped_ui_font(ui_font, requested, compact);
}

ui::FontChoice choose_font(const ui::FontRegistry& fonts, const UiFont& ui_font, std::string_view family,
                           std::string_view text, float size, bool compact) {
    if (every_char(text, is_plain)) {
        if (family == "mono") return {size, ui::FontFamily::monospace()};
        return named_or_ui(fonts, ui_font, family, size, size, compact);
    }
    // Unused places stay null and end the search below, so a shorter chain needs no count.
    std::array<const Substitute*, 3> chain{};
    if (family == "script") {
        // Script also keeps Greek and Cyrillic, which lie below 0x530. The same text in serif goes
        // on to the substitutes.
        if (every_char(text, [](char32_t c) { return c < 0x530; }))
            return named_or_ui(fonts, ui_font, family, size, size, compact);
        chain = {&brush, &engraved, &block};
    } else if (family == "serif") {
        chain = {&engraved, &block};
    } else if (family == "barlow") {
        chain = {&stamp, &block};
    } else {
        chain = {&block};
    }
    for (const Substitute* candidate : chain) {
        if (!candidate) break;
        std::string_view set = candidate->set();
        // One character outside the set rules the face out for the whole text, so a label is never
        // split between faces. Spaces and punctuation have to be in the set too.
        if (every_char(text, [set](char32_t c) { return in_set(set, c); }))
            return named_or_ui(fonts, ui_font, candidate->family,
                               compact ? candidate->compact_size : candidate->normal_size, size, compact);
    }
    // The cap matters here: a request for 30 comes back as 18, or as 14 when compact.
    return capped_ui_font(ui_font, size, compact);
}

}  // namespace

std::string_view brush_set() { return text_of(tarvel_set_brush, tarvel_set_brush_size); }
std::string_view stamp_set() { return text_of(tarvel_set_stamp, tarvel_set_stamp_size); }
std::string_view engraved_set() { return text_of(tarvel_set_engraved, tarvel_set_engraved_size); }
std::string_view block_set() { return text_of(tarvel_set_block, tarvel_set_block_size); }

void install_studio_fonts(ui::Context& context) {
    for (const StudioFace& face : studio_faces) {
        const auto bytes = base::embedded_bytes(face.data, *face.size);
        // A bake reads the face and keeps nothing of it: its pages may leave until the next one.
        context.fonts().add_font({std::string(face.name),
                                  bytes,
                                  0,
                                  {{ui::FontFamily::named(std::string(face.name)), ui::FontPriority::front}},
                                  [bytes] { base::release_embedded_pages(bytes); }});
    }
}

ui::FontChoice font_for_text(const ui::Region& region, std::string_view family, std::string_view text, float size,
                             bool compact) {
    return choose_font(
        region.context().fonts(), [&](float s) { return style_font_with_size(region, s); }, family, text, size,
        compact);
}

ui::FontChoice label_font_for_text(const ui::FontRegistry& fonts, const ui::FontChoice& font, std::string_view text) {
    const bool display_face =
        font.family.kind == ui::FamilyKind::named && (font.family.name == "barlow" || font.family.name == "serif" ||
                                                      font.family.name == "script" || font.family.name == "digital");
    // Other fonts pass through unchanged, including the four substitute faces, so a label already
    // moved to one of them is not moved again.
    if (!display_face) return font;
    const ui::FontFamily emphasis = ui::FontFamily::named(std::string(emphasis_family));
    const ui::FontFamily ui_family = fonts.has_family(emphasis) ? emphasis : ui::FontFamily::proportional();
    return choose_font(
        fonts,
        [&](float s) {
            return ui::FontChoice{s, ui_family};
        },
        font.family.name, text, font.size, true);
}

}  // namespace tarvel::olvan
