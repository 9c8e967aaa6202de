#pragma once
// Guitar voicings written the way players write chord shapes, string 6 first: "x32010" is open C
// major. 'x' mutes a string, '0' plays it open, '1'..'9' and 'a'..'o' (10..24) fret it.

#include <string_view>

#include "base-core/invariant.hpp"
#include "fret-core/fretboard/voicing.hpp"

namespace tarvel::test_support {

inline constexpr fret::OpenStringPitches standard_tuning{40, 45, 50, 55, 59, 64};

[[nodiscard]] inline fret::SixStringVoicing shape(std::string_view text) {
    if (text.size() != fret::six_strings) base::invariant_failure("a shape names six strings");
    fret::SixStringVoicing voicing;
    for (std::size_t p = 0; p < fret::six_strings; ++p) {
        const char c = text[p];
        if (c == 'x') {
            voicing.strings[p] = {fret::StringKind::Muted, 0};
        } else if (c == '0') {
            voicing.strings[p] = {fret::StringKind::Open, 0};
        } else {
            const int fret = c <= '9' ? c - '0' : c - 'a' + 10;
            voicing.strings[p] = {fret::StringKind::Fretted, static_cast<std::uint8_t>(fret)};
        }
    }
    return voicing;
}

// The shape sounded on standard tuning.
[[nodiscard]] inline fret::SoundedVoicing sounded(std::string_view text) {
    auto voicing = fret::validate_six_string_voicing(standard_tuning, shape(text));
    if (!voicing) base::invariant_failure("a test shape sounds on standard tuning");
    return *voicing;
}

}  // namespace tarvel::test_support
