// Feeds arbitrary bytes to the chord-symbol and note-name parsers. Whatever parses must be a
// chord the rest of the composer can index with (root and bass in range, some intervals) and must
// display as a name that parses back to the same chord, since songs store and re-read that name.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "harmony-core/chord_symbol.hpp"

namespace {

using namespace tarvel::harmony;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

void check_chord(std::string_view text) {
    const auto chord = parse_chord_symbol(text);
    if (!chord) return;
    check(chord->root < 12);
    check(chord->bass <= no_bass);
    check(!chord->intervals.empty());
    const auto reparsed = parse_chord_symbol(chord->name);
    check(reparsed.has_value() && *reparsed == *chord);
    for (const PitchClass pitch_class : chord_pitch_classes(*chord)) check(pitch_class < 12);
}

void check_note(std::string_view text) {
    const auto pitch_class = parse_note_name(text);
    if (pitch_class) check(*pitch_class < 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_chord(text);
    check_note(text);
    return 0;
}
