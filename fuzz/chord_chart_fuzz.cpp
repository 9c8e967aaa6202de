// Feeds arbitrary bytes (invalid UTF-8 too) to the chord-chart grid at every edge tempo. It must
// give a text or a song, never crash; a song must validate and lay its chords end to end from
// tick 0 to its length, at most 32 bars of 3840 ticks.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "player-core/chart/chord_chart.hpp"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::uint16_t bpm : {39, 40, 106, 220, 221}) {
        const auto song = tarvel::player::parse_chord_chart(text, bpm);
        if (!song) {
            check(!song.error().empty());
            continue;
        }
        check(tarvel::sequencer::validate_song(*song).has_value());
        std::uint64_t tick = 0;
        for (const auto& chord : song->chords) {
            check(chord.start_tick == tick && chord.length_ticks > 0);
            tick += chord.length_ticks;
        }
        check(tick == song->length_ticks && tick % 3840 == 0 && tick <= 32 * 3840);
    }
    return 0;
}
