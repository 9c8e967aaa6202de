#pragma once
// The kinds of recorded sound bank a part instrument can ask for.

#include <cstdint>
#include <string_view>

namespace tarvel::player {

// Which part a recorded bank serves; indexes the expected-bank table and the bank cells.
enum class SoundBankKind : std::uint8_t { Bass = 0, Drums = 1, Guitar = 2 };

inline constexpr std::size_t sound_bank_kind_count = 3;

// "Bass", "Drums" or "Guitar", as the bank texts name the kind.
[[nodiscard]] constexpr std::string_view display(SoundBankKind kind) {
    switch (kind) {
        case SoundBankKind::Bass:
            return "Bass";
        case SoundBankKind::Drums:
            return "Drums";
        case SoundBankKind::Guitar:
            return "Guitar";
    }
    return "Drums";
}

}  // namespace tarvel::player
