#include "player-kit/text/composer_reason.hpp"

#include <array>

namespace tarvel::player_kit {
namespace {

// A composer text and the catalogue row that says it. A row whose text ends in a chord symbol
// matches by its start; the catalogue row's "{}" takes the rest as written. Longer starts first.
struct ReasonRow {
    std::string_view composer_text;
    std::string_view key;
    bool ends_in_symbol;
};

constexpr std::array<ReasonRow, 8> reason_rows{{
    {"Outside the supported tempo or chart length", "chartLimits", false},
    {"Enter a chord progression", "chartEmpty", false},
    {"Too many measures", "chartBars", false},
    {"Enter one to four chords per bar", "chartBarChords", false},
    {"Chord symbol is too long", "chartSymbolLength", false},
    {"invalid chord: invalid root: ", "chartRoot", true},
    {"invalid chord: unsupported chord quality: ", "chartQuality", true},
    {"invalid chord: ", "chartChord", true},
}};

// The row's text with its "{}" replaced by `rest`, which is never read as a pattern.
std::string fill(std::string_view text, std::string_view rest) {
    const std::size_t slot = text.find("{}");
    if (slot == std::string_view::npos) return std::string(text);
    std::string filled(text.substr(0, slot));
    filled += rest;
    filled += text.substr(slot + 2);
    return filled;
}

}  // namespace

std::string composer_reason_text(const olvan::TextCatalog& catalog, std::string_view reason) {
    for (const ReasonRow& row : reason_rows) {
        if (!row.ends_in_symbol && reason == row.composer_text)
            return std::string(olvan::catalog_text(catalog, row.key));
        if (row.ends_in_symbol && reason.starts_with(row.composer_text)) {
            return fill(olvan::catalog_text(catalog, row.key), reason.substr(row.composer_text.size()));
        }
    }
    return std::string(reason);
}

}  // namespace tarvel::player_kit
