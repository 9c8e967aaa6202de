/*
 * Fits a caption into a rectangle by shrinking it on one line and, when that gets too small, by
 * wrapping it at a size taken from the height. Painting first settles the face, then fits, then
 * centres the lines inside a clip, because the face and its size decide every measurement that
 * follows.
 */
#include "olvan-studio-kit/fonts/fitted_label.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-studio-kit/fonts/studio_fonts.hpp"

namespace tarvel::olvan {
namespace {

bool finite(ui::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool finite(ui::Rect r) { return finite(r.min) && finite(r.max); }

}  // namespace

FittedLabel fit_label(const ui::Painter& p, ui::Rect rect, std::string_view text, const ui::FontChoice& font) {
    FittedLabel out{font.size, {std::string(text)}};
    ui::Vec2 size = p.measure_text(font, text);
    if (!(size.x > 0.0f) || !(size.y > 0.0f)) return out;
    // The tighter of the two directions decides. Text that fits keeps its size, as it is never
    // enlarged.
    float q = std::min(rect.width() / size.x, rect.height() / size.y);
    if (!(q < 1.0f)) return out;
    // Rounds to half points and stops at 6: a font of 13 with q = 0.6 gives 15.6, then 16, then 8.
    // Rounding up or the floor can leave the text slightly too large, which the painter's clip
    // contains.
    float smaller = std::max(std::round(2.0f * q * font.size), 12.0f) / 2.0f;
    out.size = smaller;
    std::size_t characters = 0;
    // UTF-8 continuation bytes are skipped, so this counts code points and not bytes.
    for (char ch : text) characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    if (rect.height() >= 21.0f && smaller < 9.5f && characters >= 7) {
        ui::FontChoice two = font;
        two.size = std::clamp(rect.height() / 2.42f, 8.0f, 10.5f);
        // Greedy wrap at the rectangle's width, word by word.
        std::vector<std::string> lines;
        std::string current;
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find(' ', start);
            std::string word(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            std::string candidate = current.empty() ? word : current + " " + word;
            // The first word on a line is taken whatever its width; a word too long for the
            // rectangle is caught by the width test after the loop.
            if (!current.empty() && p.measure_text(two, candidate).x > rect.width()) {
                lines.push_back(current);
                current = word;
            } else {
                current = candidate;
            }
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        lines.push_back(current);
        float widest = 0.0f;
        for (const std::string& l : lines) widest = std::max(widest, p.measure_text(two, l).x);
        float height = p.measure_text(two, "Ag").y * static_cast<float>(lines.size());
        // The number of lines is limited only by the height. If the wrapped text does not fit, the
        // shrunken single line is used.
        if (height <= rect.height() && widest <= rect.width() + 0.5f) return {two.size, lines};
    }
    return out;
}

void paint_fitted_label(ui::Painter& painter, ui::Rect rect, std::string_view text, const ui::FontChoice& asked,
                        ui::Color32 color) {
    if (text.empty() || !finite(rect) || !(rect.width() >= 2.0f) || !(rect.height() >= 3.0f)) return;
    // A display face cannot show every language: such a text draws in the face made for it.
    const ui::FontChoice font = painter.fonts() ? label_font_for_text(*painter.fonts(), asked, text) : asked;
    FittedLabel fit = fit_label(painter, rect, text, font);
    ui::FontChoice f = font;
    f.size = fit.size;
    ui::Painter p = painter.with_clip(rect.shrink(-0.75f));
    // The same "Ag" height that fit_label tested, so the block that fitted there is the block
    // centred here.
    float line_h = p.measure_text(f, "Ag").y;
    float y = rect.center().y - line_h * static_cast<float>(fit.lines.size()) / 2.0f;
    for (const std::string& l : fit.lines) {
        float w = p.measure_text(f, l).x;
        p.text({rect.center().x - w / 2.0f, y}, f, l, color);
        y += line_h;
    }
}

}  // namespace tarvel::olvan
