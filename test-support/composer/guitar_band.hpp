#pragma once
// Charts and options for the band guitar's tests and benchmarks: the generation options the compose
// entry builds for the guitar part (the standard guitar of configuration revision 2 with the take's
// hand, and the playing mode 4..=7 from the style's guitar texture and the take's parity), and
// section layouts played through a performance sequence. The drum product's own options carry no
// guitar, so the composer's tests reach the band guitar through these.

#include <cstdint>
#include <expected>
#include <string>

#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger::test_guitar {

// Options for the guitar role of one take, resolved; the error is the style's texture check.
inline std::expected<GenerationOptions, GuitarError> guitar_role_options(const StyleManifest& manifest,
                                                                         std::uint32_t take = 0,
                                                                         std::uint8_t hand = 0) {
    const auto support = guitar_support_for_style(manifest);
    if (!support) return std::unexpected(support.error());
    GenerationOptions options = default_generation_options();
    options.take_offsets.guitar = take;
    GuitarConfiguration guitar;
    guitar.setup.hand_position = hand;
    guitar.setup.playing_mode = static_cast<std::uint8_t>(4 + (*support ? 1 : 0) + (take % 2 == 0 ? 2 : 0));
    options.guitar = guitar;
    return resolve_generation_options(options);
}

// How the chart's sections are written and played.
enum class Layout : std::uint8_t {
    Single,        // one section played once
    AABA,          // sections A and B played A A B A
    AABANoChordB,  // the same with B written all "N.C."
    AABA2,         // A A B A again; the tests disable B's guitar in its band settings
};

inline constexpr std::string_view section_a = "section-1";
inline constexpr std::string_view section_b = "section-2";

// A chart and the sequence that plays it.
struct LayoutChart {
    sequencer::Song song;
    sequencer::PerformanceSequence sequence;
};

// `bars` bars per section of `shape`'s meter and tempo, one chord a bar, in `layout`.
inline LayoutChart layout_chart(test_charts::ChartShape shape, Layout layout) {
    LayoutChart chart;
    const bool single = layout == Layout::Single;
    shape.sections = single ? 1 : 2;
    shape.bars *= shape.sections;
    chart.song = test_charts::chart_song(shape);
    if (layout == Layout::AABANoChordB) {
        const auto& b = chart.song.sections[1];
        for (auto& chord : chart.song.chords) {
            if (chord.start_tick < b.start_tick) continue;
            chord.symbol = "N.C.";
            chord.kind = sequencer::ChordKind::FreeLabel;
            chord.root = 0;
            chord.bass = 12;
        }
    }
    if (!single) {
        const std::string a(section_a);
        const std::string b(section_b);
        chart.sequence.steps = {{"a1", a, 1}, {"a2", a, 1}, {"b1", b, 1}, {"a3", a, 1}};
    }
    return chart;
}

}  // namespace tarvel::arranger::test_guitar
