#pragma once
// When two labels of one screen read alike to someone scanning it: the same text; one text the
// other with a short word or ending added (ミュート / ミュート気味, 闷音 / 闷音弹法, 가볍게 / 가볍게
// 치기); or, in an alphabet, one word's stem with two endings (Étouffé / Étouffer). A single letter
// is too short to be read as the start of another label.

#include <string_view>

namespace tarvel::testing {

bool read_alike(std::string_view a, std::string_view b);

}  // namespace tarvel::testing
