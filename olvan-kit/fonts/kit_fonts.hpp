#pragma once
// The kit's UI faces in the toolkit's font registry: Inter at three weights (the proportional face
// and the "olvan-button" and "olvan-emphasis" families), copies of the toolkit's default faces as
// the fallbacks of the two named families, and the CJK face as the last fallback of every UI family.

#include <cstdint>
#include <span>
#include <string_view>

#include "olvan-kit/i18n/language.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

inline constexpr std::string_view button_family = "olvan-button";
inline constexpr std::string_view emphasis_family = "olvan-emphasis";

// The weights the UI font is registered at: 400 regular, 500 button, 600 emphasis.
enum class UiWeight : std::uint8_t { regular, medium, semibold };

// The embedded UI font bytes of a weight.
std::span<const std::uint8_t> ui_font_bytes(UiWeight weight = UiWeight::regular);

// Once at set-up, before the first frame: the UI faces, fallbacks, text styles and the CJK face.
void install_kit_fonts(ui::Context& context);
// "olvan-cjk" at the back of every UI family; nothing when no CJK face was found.
void install_cjk_font(ui::Context& context);
// The Button and Heading text styles of one style draw with the kit's button and emphasis families.
void apply_kit_text_styles(ui::KitStyle& style);
// The region style's font family at a size: its override font, else Heading, else Body, else proportional.
ui::FontChoice style_font_with_size(const ui::Region& region, float size);

}  // namespace tarvel::olvan
