#pragma once
// The printed lead sheet's palette.

#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit::lead_sheet {

inline constexpr ui::Color32 paper = ui::rgb(0xEEE3C7);
inline constexpr ui::Color32 ink = ui::rgb(0x252B29);
inline constexpr ui::Color32 red = ui::rgb(0x9E321D);
inline constexpr ui::Color32 rule = ui::rgb(0xA29474);
inline constexpr ui::Color32 separator = ui::rgb(0x7D7972);
inline constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
// #F4CC8B at 0.65 and #FFA330 at 0.37, premultiplied.
inline constexpr ui::Color32 current_chord{159, 133, 90, 166};
inline constexpr ui::Color32 selection{94, 60, 18, 94};

}  // namespace tarvel::player_kit::lead_sheet
