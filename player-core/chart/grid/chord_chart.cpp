/*
 * Turns chart text into a song by splitting it into bars and laying each bar's chords on a tick
 * grid. The chart parser checks the limits, strips the outer bar lines, then feeds the bars in
 * order to the measure parser, which advances a running state of ticks and chords. The first error
 * ends the parse with its text; only a complete chart is moved into the song and validated.
 */
#include "player-core/chart/grid/chord_chart.hpp"

#include <array>

#include <fmt/format.h>

#include "base-core/text.hpp"

namespace tarvel::player {
namespace {

// Quarters of each chord, by the number of chords in the bar.
constexpr std::array<std::array<std::uint64_t, 4>, 4> chord_quarters = {{
    {4, 0, 0, 0},
    {2, 2, 0, 0},
    {2, 1, 1, 0},
    {1, 1, 1, 1},
}};

}  // namespace

std::expected<void, std::string> parse_chart_measure(std::string_view bar, ChartState& state) {
    if (state.ticks_used >= max_chart_bars * state.bar_ticks) return std::unexpected("Too many measures");
    const auto words = base::split_unicode_whitespace(bar);
    if (words.empty() || words.size() > 4) return std::unexpected("Enter one to four chords per bar");

    // Chords wait here until the whole bar has passed, so an error at a later word leaves the
    // state untouched.
    std::vector<sequencer::ChordEvent> bar_chords;
    std::uint64_t tick = state.ticks_used;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].size() > max_chord_symbol_bytes) return std::unexpected("Chord symbol is too long");
        sequencer::ChordEvent chord = state.template_chord;
        if (auto set = sequencer::set_chord_symbol(chord, words[i]); !set) {
            return std::unexpected(sequencer::to_string(set.error()));
        }
        // Counts the stored chords and those of this bar: "Em C" after two stored chords gets
        // chord-3 and chord-4.
        chord.id = fmt::format("chord-{}", state.chords.size() + bar_chords.size() + 1);
        chord.start_tick = tick;
        // The row is chosen by chord count: "C D E" takes {2, 1, 1}, so 1920, 960 and 960 ticks at
        // 960 per quarter.
        chord.length_ticks = chord_quarters[words.size() - 1][i] * state.ticks_per_quarter;
        tick += chord.length_ticks;
        bar_chords.push_back(std::move(chord));
    }
    for (auto& chord : bar_chords) state.chords.push_back(std::move(chord));
    state.ticks_used = tick;
    return {};
}

std::expected<sequencer::Song, std::string> parse_chord_chart(std::string_view text, std::uint16_t bpm) {
    if (bpm < min_chart_bpm || bpm > max_chart_bpm || text.size() > max_chart_bytes) {
        return std::unexpected("Outside the supported tempo or chart length");
    }
    // Looked up before the outer bar lines go: "|C D E F|" has none left afterwards, but must
    // still be read as one bar.
    const bool has_bars = text.find('|') != std::string_view::npos;
    std::string_view body = base::trim_unicode_whitespace(text);
    if (body.starts_with('|')) body.remove_prefix(1);
    if (body.ends_with('|')) body.remove_suffix(1);

    auto song = sequencer::default_song("C", "C", "C", "C", static_cast<float>(bpm));
    if (!song) return std::unexpected(sequencer::to_string(song.error()));
    // The template is the default song's first chord, so this must come before that song's chords
    // are cleared.
    ChartState state{
        .ticks_used = 0,
        .bar_ticks = 4 * std::uint64_t{song->ticks_per_quarter},
        .template_chord = song->chords.front(),
        .ticks_per_quarter = song->ticks_per_quarter,
        .chords = {},
    };
    song->name = "Accompaniment";
    song->chords.clear();

    if (has_bars) {
        std::size_t start = 0;
        while (true) {
            const std::size_t bar_end = body.find('|', start);
            const std::size_t length = bar_end == std::string_view::npos ? body.size() - start : bar_end - start;
            const auto bar = body.substr(start, length);
            if (auto parsed = parse_chart_measure(bar, state); !parsed) return std::unexpected(parsed.error());
            if (bar_end == std::string_view::npos) break;
            start = bar_end + 1;
        }
    } else {
        for (const auto word : base::split_unicode_whitespace(body)) {
            if (auto parsed = parse_chart_measure(word, state); !parsed) return std::unexpected(parsed.error());
        }
    }
    // Zero ticks are left here only when there was no bar line and no word; an empty bar has
    // already failed above.
    if (state.ticks_used == 0) return std::unexpected("Enter a chord progression");

    song->chords = std::move(state.chords);
    song->length_ticks = state.ticks_used;
    song->sections.front().end_tick = state.ticks_used;
    if (auto valid = sequencer::validate_song(*song); !valid) {
        return std::unexpected(sequencer::to_string(valid.error()));
    }
    return *std::move(song);
}

}  // namespace tarvel::player
