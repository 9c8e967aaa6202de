#include "test-support/text/read_alike.hpp"

#include <algorithm>
#include <string>

#include "base-core/text.hpp"

namespace tarvel::testing {
namespace {

std::u32string letters(std::string_view text) {
    std::u32string out;
    while (!text.empty()) {
        const auto front = base::decode_utf8_front(text);
        out.push_back(front ? front->scalar : U'\uFFFD');
        text.remove_prefix(front ? front->length : 1);
    }
    return out;
}

// What one more short word or ending may add, and how long a shared stem must be to be read as one
// word. Past those, a label only begins like another (Metal / Metal progressif, Son / Son de la
// piste), as a heading and what it heads do.
constexpr std::size_t longest_addition = 2, longest_ending = 3, shortest_stem = 4;

bool alphabetic(const std::u32string& text) {
    return std::all_of(text.begin(), text.end(), [](char32_t c) { return c < 0x530; });  // Latin to Cyrillic
}

std::size_t letters_in(std::u32string::const_iterator from, std::u32string::const_iterator to) {
    return static_cast<std::size_t>(std::count_if(from, to, [](char32_t c) { return c != U' '; }));
}

}  // namespace

bool read_alike(std::string_view a, std::string_view b) {
    const std::u32string x = letters(a), y = letters(b);
    if (x == y) return true;
    const auto [ex, ey] = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    const bool x_shorter = ex == x.end(), y_shorter = ey == y.end();
    if (x_shorter || y_shorter) {
        const std::u32string& shorter = x_shorter ? x : y;
        const std::size_t added = x_shorter ? letters_in(ey, y.end()) : letters_in(ex, x.end());
        return shorter.size() >= 2 && added <= longest_addition;
    }
    const auto one_word = [](auto from, auto to) { return std::find(from, to, U' ') == to; };
    return alphabetic(x) && alphabetic(y) && ex - x.begin() >= static_cast<std::ptrdiff_t>(shortest_stem) &&
           one_word(x.begin(), ex) && x.end() - ex <= static_cast<std::ptrdiff_t>(longest_ending) &&
           y.end() - ey <= static_cast<std::ptrdiff_t>(longest_ending) && one_word(ex, x.end()) &&
           one_word(ey, y.end());
}

}  // namespace tarvel::testing
