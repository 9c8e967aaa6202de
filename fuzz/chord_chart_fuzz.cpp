// Feeds arbitrary bytes (invalid UTF-8 included) to the chord-chart grid: it must give a song or a
// text, never crash. A song it gives is valid, lies on the 4/4 grid and holds at most 32 bars.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "player-core/chart/grid/chord_chart.hpp"
#include "sequencer-core/model/song.hpp"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the tempo, so the range check is exercised too.
    const auto bpm = static_cast<std::uint16_t>(30 + data[0]);
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto song = tarvel::player::parse_chord_chart(text, bpm);
    if (!song) {
        check(!song.error().empty());
        return 0;
    }
    check(tarvel::sequencer::validate_song(*song).has_value());
    check(song->length_ticks > 0 && song->length_ticks % 960 == 0);
    check(song->length_ticks <= 32 * 3840);
    check(!song->chords.empty());
    return 0;
}
