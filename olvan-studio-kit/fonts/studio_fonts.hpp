#pragma once
// The studio faces the painted hardware and the player panels label with, each a family of its
// own, and the choice of face for a label: a studio face for the text it can show, else a CJK subset
// face made for the same look, else the UI font (which holds the CJK fallback).

#include <string_view>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

// The characters of the four CJK subset faces (each includes the space).
std::string_view brush_set();
std::string_view stamp_set();
std::string_view engraved_set();
std::string_view block_set();

// Registers "barlow", "serif", "script", "digital", "brush", "stamp", "engraved" and "block".
void install_studio_fonts(ui::Context& context);

// The face and size a studio label draws `text` with, asked for in `family` at `size`.
ui::FontChoice font_for_text(const ui::Region& region, std::string_view family, std::string_view text, float size,
                             bool compact);

// What a fitted label asked for in a studio display face (barlow, serif, script, digital) draws
// `text` with: font_for_text's compact choice, falling back to the UI emphasis face. Any other font
// is kept as it is.
ui::FontChoice label_font_for_text(const ui::FontRegistry& fonts, const ui::FontChoice& font, std::string_view text);

}  // namespace tarvel::olvan
