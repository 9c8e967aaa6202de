#pragma once
// Storage for the interval rows of the harmony tables: a row is written as a literal ({0, 4, 7}) and
// hands out a span into static storage, so the public tables can expose spans without allocating.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace tarvel::harmony::detail {

// Up to seven semitone offsets (the longest chord row, a thirteenth, has seven tones).
struct ToneList {
    std::array<std::uint8_t, 7> values{};
    std::size_t count = 0;

    // More than seven tones fails to compile in a constexpr table (out-of-range write).
    constexpr ToneList(std::initializer_list<std::uint8_t> tones) {
        for (const std::uint8_t tone : tones) values[count++] = tone;
    }

    [[nodiscard]] constexpr std::span<const std::uint8_t> span() const { return {values.data(), count}; }
};

}  // namespace tarvel::harmony::detail
