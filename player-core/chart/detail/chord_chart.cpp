#include "player-core/chart/chord_chart.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "base-core/text.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::player {
namespace {

// Quarters of each chord, by the number of chords in the bar.
constexpr std::array<std::array<std::uint64_t, 4>, 4> chord_quarters = {{
    {4, 0, 0, 0},
    {2, 2, 0, 0},
    {2, 1, 1, 0},
    {1, 1, 1, 1},
}};

constexpr std::size_t max_bar_chords = 4;

bool is_ascii_whitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text without white space at its ends. Charts are often padded with spaces, which are
// dropped here at once; the shared rule then only looks at what remains.
std::string_view trim_chart(std::string_view text) {
    while (!text.empty() && is_ascii_whitespace(text.back())) text.remove_suffix(1);
    return base::trim_unicode_whitespace(text);
}

// Length of the white-space scalar at a position of the text, 0 when none starts there.
// ASCII, which nearly every chart is, is answered here; anything else by the shared text rule.
std::size_t whitespace_length_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return is_ascii_whitespace(text[at]) ? 1 : 0;
    const std::string_view rest = text.substr(at);
    const auto scalar = base::decode_utf8_front(rest);
    if (!scalar || !base::is_blank(rest.substr(0, scalar->length))) return 0;
    return scalar->length;
}

// Walks the words between runs of white space, handing each to `visit` until it returns false.
template <typename Visit>
void for_each_word(std::string_view text, Visit&& visit) {
    std::size_t at = 0;
    std::size_t word_start = 0;
    while (at < text.size()) {
        const std::size_t space = whitespace_length_at(text, at);
        if (space == 0) {
            ++at;
            continue;
        }
        if (at > word_start && !visit(text.substr(word_start, at - word_start))) return;
        at += space;
        word_start = at;
    }
    if (text.size() > word_start) visit(text.substr(word_start));
}

// A bar's words, the first four of them; `count` goes to five when there are more.
struct BarWords {
    std::array<std::string_view, max_bar_chords> words{};
    std::size_t count = 0;
};

BarWords bar_words(std::string_view bar) {
    BarWords found;
    for_each_word(bar, [&](std::string_view word) {
        if (found.count < max_bar_chords) found.words[found.count] = word;
        return ++found.count <= max_bar_chords;
    });
    return found;
}

// Where the bars are laid: the ticks used so far and the grid.
struct ChartGrid {
    std::uint64_t ticks_used = 0;
    std::uint64_t bar_ticks = 3840;
    std::uint16_t ticks_per_quarter = 960;
};

// Checks one bar and hands each chord's symbol, start tick and length to `lay`, which may refuse it
// with a text; on success returns the tick after the bar.
template <typename Lay>
std::expected<std::uint64_t, std::string> lay_bar(std::string_view bar, const ChartGrid& grid, Lay&& lay) {
    if (grid.ticks_used >= max_chart_bars * grid.bar_ticks) return std::unexpected("Too many measures");
    const BarWords bar_chords = bar_words(bar);
    if (bar_chords.count == 0 || bar_chords.count > max_bar_chords) {
        return std::unexpected("Enter one to four chords per bar");
    }
    std::uint64_t tick = grid.ticks_used;
    for (std::size_t i = 0; i < bar_chords.count; ++i) {
        const std::string_view symbol = bar_chords.words[i];
        if (symbol.size() > max_chord_symbol_bytes) return std::unexpected("Chord symbol is too long");
        const std::uint64_t length = chord_quarters[bar_chords.count - 1][i] * grid.ticks_per_quarter;
        if (auto laid = lay(symbol, tick, length); !laid) return std::unexpected(std::move(laid.error()));
        tick += length;
    }
    return tick;
}

bool within_chart_limits(std::string_view text, std::uint16_t bpm) {
    return bpm >= min_chart_bpm && bpm <= max_chart_bpm && text.size() <= max_chart_bytes;
}

// Walks a chart's bars ("|"-separated, or one bar per word without any "|") onto the grid, handing
// every chord to `lay`, and returns the ticks they fill.
template <typename Lay>
std::expected<std::uint64_t, std::string> walk_chart(std::string_view text, ChartGrid grid, Lay&& lay) {
    const bool has_bars = text.find('|') != std::string_view::npos;
    std::string_view body = trim_chart(text);
    if (body.starts_with('|')) body.remove_prefix(1);
    if (body.ends_with('|')) body.remove_suffix(1);

    std::optional<std::string> failure;
    const auto walk_bar = [&](std::string_view bar) {
        auto end = lay_bar(bar, grid, lay);
        if (!end) {
            failure = std::move(end.error());
            return false;
        }
        grid.ticks_used = *end;
        return true;
    };
    if (has_bars) {
        std::size_t start = 0;
        while (true) {
            const std::size_t bar_end = body.find('|', start);
            const std::size_t length = bar_end == std::string_view::npos ? body.size() - start : bar_end - start;
            if (!walk_bar(body.substr(start, length)) || bar_end == std::string_view::npos) break;
            start = bar_end + 1;
        }
    } else {
        for_each_word(body, walk_bar);
    }
    if (failure) return std::unexpected(std::move(*failure));
    if (grid.ticks_used == 0) return std::unexpected("Enter a chord progression");
    return grid.ticks_used;
}

// Appends to `chords` each chord, copied from the template, numbered after `chords_before` others.
auto chord_layer(const sequencer::ChordEvent& template_chord, std::size_t chords_before,
                 std::vector<sequencer::ChordEvent>& chords) {
    return [&template_chord, chords_before, &chords](std::string_view symbol, std::uint64_t start,
                                                     std::uint64_t length) -> std::expected<void, std::string> {
        sequencer::ChordEvent chord = template_chord;
        if (auto set = sequencer::set_chord_symbol(chord, symbol); !set) {
            return std::unexpected(sequencer::to_string(set.error()));
        }
        chord.id = fmt::format("chord-{}", chords_before + chords.size() + 1);
        chord.start_tick = start;
        chord.length_ticks = length;
        chords.push_back(std::move(chord));
        return {};
    };
}

// Reads chord symbols as the song model would store them, keeping nothing but an error. A chart
// repeats a few chords, so the symbols read lately are remembered and not read again.
class ChordChecker {
public:
    std::expected<void, std::string> operator()(std::string_view symbol, std::uint64_t, std::uint64_t) {
        if (std::ranges::any_of(recent_, [&](std::string_view read) { return same_word(read, symbol); })) return {};
        if (auto read = harmony::read_chord_symbol(symbol); !read) {
            return std::unexpected(sequencer::to_string(
                sequencer::SongError{sequencer::SongError::Kind::InvalidChord, harmony::to_string(read.error())}));
        }
        recent_[next_] = symbol;  // chart words are never empty, so an unused slot matches nothing
        next_ = (next_ + 1) % recent_.size();
        return {};
    }

private:
    // Most candidates differ in length or first byte, which is seen before any library call.
    static bool same_word(std::string_view a, std::string_view b) {
        return a.size() == b.size() && !a.empty() && a.front() == b.front() && a == b;
    }

    std::array<std::string_view, 8> recent_{};
    std::size_t next_ = 0;
};

const std::string_view limits_error = "Outside the supported tempo or chart length";

}  // namespace

std::expected<void, std::string> parse_chart_measure(std::string_view bar, ChartState& state) {
    std::vector<sequencer::ChordEvent> bar_chords;
    const ChartGrid grid{state.ticks_used, state.bar_ticks, state.ticks_per_quarter};
    auto end = lay_bar(bar, grid, chord_layer(state.template_chord, state.chords.size(), bar_chords));
    if (!end) return std::unexpected(std::move(end.error()));
    for (auto& chord : bar_chords) state.chords.push_back(std::move(chord));
    state.ticks_used = *end;
    return {};
}

std::expected<sequencer::Song, std::string> parse_chord_chart(std::string_view text, std::uint16_t bpm) {
    if (!within_chart_limits(text, bpm)) return std::unexpected(std::string(limits_error));
    auto song = sequencer::default_song("C", "C", "C", "C", static_cast<float>(bpm));
    if (!song) return std::unexpected(sequencer::to_string(song.error()));
    const sequencer::ChordEvent template_chord = song->chords.front();
    const ChartGrid grid{0, 4 * std::uint64_t{song->ticks_per_quarter}, song->ticks_per_quarter};
    std::vector<sequencer::ChordEvent> chords;
    const auto length = walk_chart(text, grid, chord_layer(template_chord, 0, chords));
    if (!length) return std::unexpected(length.error());
    song->name = "Accompaniment";
    song->chords = std::move(chords);
    song->length_ticks = *length;
    song->sections.front().end_tick = *length;
    if (auto valid = sequencer::validate_song(*song); !valid) {
        return std::unexpected(sequencer::to_string(valid.error()));
    }
    return *std::move(song);
}

std::expected<ChartMeasure, std::string> measure_chord_chart(std::string_view text, std::uint16_t bpm) {
    if (!within_chart_limits(text, bpm)) return std::unexpected(std::string(limits_error));
    const ChartGrid grid{0, 4 * std::uint64_t{chart_ticks_per_quarter}, chart_ticks_per_quarter};
    const auto length = walk_chart(text, grid, ChordChecker{});
    if (!length) return std::unexpected(length.error());
    return ChartMeasure{*length, chart_ticks_per_quarter};
}

}  // namespace tarvel::player
