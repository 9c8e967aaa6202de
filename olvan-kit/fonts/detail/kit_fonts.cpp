/*
 * Registers the kit's embedded Inter faces, the fallbacks behind them and a CJK face with a
 * toolkit context, and points the button and heading text styles at the kit's own families. Set-up
 * goes through install_kit_fonts, which adds the Inter faces, then copies of the default faces,
 * then restyles the dark and light themes and adds the CJK face last. Faces added at the back line
 * up in call order, so this order is also the fallback order. Later, style_font_with_size reads
 * the families that the restyling put into the region's style.
 */
#include "olvan-kit/fonts/kit_fonts.hpp"

#include <memory>
#include <string>

#include "cjk-font/cjk_font.hpp"

#include "base-core/embedded.hpp"

TARVEL_EMBEDDED(tarvel_font_inter_regular)
TARVEL_EMBEDDED(tarvel_font_inter_medium)
TARVEL_EMBEDDED(tarvel_font_inter_semibold)

namespace tarvel::olvan {
namespace {

using ui::FontFamily;
using ui::FontPriority;

void restyle(ui::Context& context, ui::Theme theme) {
    // The style is copied, edited and set as a new shared const object, which keeps whatever else
    // the theme's style held.
    ui::KitStyle style = *context.style_for(theme);
    apply_kit_text_styles(style);
    context.set_style_for(theme, std::make_shared<const ui::KitStyle>(std::move(style)));
}

}  // namespace

std::span<const std::uint8_t> ui_font_bytes(UiWeight weight) {
    switch (weight) {
        case UiWeight::medium:
            return base::embedded_bytes(tarvel_font_inter_medium, tarvel_font_inter_medium_size);
        case UiWeight::semibold:
            return base::embedded_bytes(tarvel_font_inter_semibold, tarvel_font_inter_semibold_size);
        default:
            return base::embedded_bytes(tarvel_font_inter_regular, tarvel_font_inter_regular_size);
    }
}

void install_kit_fonts(ui::Context& context) {
    ui::FontRegistry& fonts = context.fonts();
    FontFamily button = FontFamily::named(std::string(button_family));
    FontFamily emphasis = FontFamily::named(std::string(emphasis_family));
    // A bake reads the embedded faces and keeps nothing of them: their pages may leave until the next.
    const auto released_after_bake = [](std::span<const std::uint8_t> bytes) {
        // The span is captured by value, so the callback still works after install_kit_fonts has
        // returned; the bytes it points to are embedded in the program.
        return [bytes] { base::release_embedded_pages(bytes); };
    };
    const auto regular = ui_font_bytes(UiWeight::regular), semibold = ui_font_bytes(UiWeight::semibold),
               medium = ui_font_bytes(UiWeight::medium);
    fonts.add_font({"olvan-inter-regular",
                    regular,
                    0,
                    {{FontFamily::proportional(), FontPriority::front}},
                    released_after_bake(regular)});
    fonts.add_font(
        {"olvan-inter-emphasis", semibold, 0, {{emphasis, FontPriority::front}}, released_after_bake(semibold)});
    fonts.add_font({"olvan-inter-button", medium, 0, {{button, FontPriority::front}}, released_after_bake(medium)});
    // The named families have one Inter face each so far, so a character missing from Inter needs
    // the toolkit's default faces behind it. Each is registered again under a new name, DejaVuSans
    // as olvan-ui-fallback-DejaVuSans, with the bytes and after-bake hook of the original.
    for (const std::string& name : ui::FontRegistry::default_proportional_names()) {
        const ui::FontDefinition* original = ui::FontRegistry::default_font(name);
        if (!original) continue;
        fonts.add_font({"olvan-ui-fallback-" + name,
                        original->bytes,
                        original->face_index,
                        {{button, FontPriority::back}, {emphasis, FontPriority::back}},
                        original->after_bake});
    }
    restyle(context, ui::Theme::dark);
    restyle(context, ui::Theme::light);
    fonts.set_baked_sizes({13.0f, 18.0f, 27.0f});
    install_cjk_font(context);
}

void install_cjk_font(ui::Context& context) {
    // The after-bake callback below keeps this reference, so the font object must live as long as
    // the registry may bake.
    const cjk::CjkFont& cjk = cjk::cjk_font_bytes();
    if (cjk.bytes.empty()) return;
    context.fonts().add_font({"olvan-cjk",
                              cjk.bytes,
                              cjk.face_index,
                              {{FontFamily::proportional(), FontPriority::back},
                               {FontFamily::monospace(), FontPriority::back},
                               {FontFamily::named(std::string(button_family)), FontPriority::back},
                               {FontFamily::named(std::string(emphasis_family)), FontPriority::back}},
                              [&cjk] { cjk::drop_resident_pages(cjk); },
                              // An ideograph is one em wide at the size asked for, as tall as the
                              // Latin letters beside it; sized by its tall line it would draw a third smaller.
                              ui::FontSizing::em});
}

void apply_kit_text_styles(ui::KitStyle& style) {
    // Binding by reference edits the style's own entry. A text style that is absent stays absent,
    // and sizes are untouched.
    if (auto& b = style.text_style(ui::TextStyle::button)) b->family = FontFamily::named(std::string(button_family));
    if (auto& h = style.text_style(ui::TextStyle::heading)) h->family = FontFamily::named(std::string(emphasis_family));
}

ui::FontChoice style_font_with_size(const ui::Region& region, float size) {
    const ui::KitStyle& style = *region.style();
    // Only the override's family counts: an override of size 9 asked for at 21 gives 21 in the
    // override's family.
    if (style.override_font) return {size, style.override_font->family};
    if (const auto& h = style.text_style(ui::TextStyle::heading)) return {size, h->family};
    if (const auto& b = style.text_style(ui::TextStyle::body)) return {size, b->family};
    return {size, FontFamily::proportional()};
}

}  // namespace tarvel::olvan
