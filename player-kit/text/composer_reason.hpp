#pragma once
// The composer's reason for a refused chart, in the catalogue's language: the chart's own texts have
// catalogue rows (a rejected chord symbol is kept as the user typed it); any other reason is shown as
// the composer wrote it, since a plain reason beats a vague one.

#include <string>
#include <string_view>

#include "olvan-kit/text/catalog.hpp"

namespace tarvel::player_kit {

[[nodiscard]] std::string composer_reason_text(const olvan::TextCatalog& catalog, std::string_view reason);

}  // namespace tarvel::player_kit
