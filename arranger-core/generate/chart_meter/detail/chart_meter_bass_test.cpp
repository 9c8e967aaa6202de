/*
 * Composes bass lines for an eight-measure chart and checks the finished notes against the limits
 * a player needs, not against fixed pitches, so styles may change their patterns freely. A second
 * test covers the error path.
 */
#include "arranger-core/generate/chart_meter/chart_meter_bass.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

sequencer::Song chart_song() {
    sequencer::Song song = test_songs::make_song(8, {4, 4}, 4, 4, {"C", "Am", "F", "G7"});
    for (sequencer::ChordEvent& chord : song.chords) {
        // Setting the symbol rewrites the chord, so its text is copied first and not passed as a
        // reference into the object being changed.
        const std::string symbol = chord.symbol;
        EXPECT_TRUE(sequencer::set_chord_symbol(chord, symbol).has_value()) << symbol;
    }
    EXPECT_TRUE(sequencer::validate_song(song).has_value());
    return song;
}

MeasureGrid bass_grid(const sequencer::Song& song) {
    auto grid = chart_measure_grid(song, 1, sequencer::SwingFeel::EvenEighths, EighthBeats::Doubled);
    EXPECT_TRUE(grid.has_value());
    return *grid;
}

TEST(ComposeChartMeterBass, PlayableLineForTheBassRole) {
    const sequencer::Song song = chart_song();
    const MeasureGrid grid = bass_grid(song);
    // The same bounds have to hold for each style, and the trace names the one that failed.
    for (const BuiltinStyle style : {BuiltinStyle::ModernPop, BuiltinStyle::Funk, BuiltinStyle::Swing}) {
        SCOPED_TRACE(builtin_style_id(style));
        const EngineSettings engine = builtin_style_manifest(style).engine;
        GenerationOptions options = default_generation_options();
        options.take_offsets.bass = 3;
        const auto line = compose_chart_meter_bass(song, engine, options, grid, 160.0f);
        ASSERT_TRUE(line.has_value()) << to_string(line.error());
        ASSERT_FALSE(line->empty());
        // Recovery of 30 ms at 160 BPM and 960 ticks per quarter: ceil(76.8) = 77 ticks.
        for (std::size_t i = 0; i < line->size(); ++i) {
            const BassEvent& note = (*line)[i];
            EXPECT_LE(note.start_tick + note.duration_ticks, song.length_ticks);
            EXPECT_GE(note.velocity, 1);
            EXPECT_LE(note.velocity, 127);
            if (is_pitched(note)) {
                EXPECT_GE(note.pitch, 28);
                EXPECT_LE(note.pitch, 55);
            }
            if (i == 0) continue;
            const BassEvent& previous = (*line)[i - 1];
            // Compared as a sum because ticks are unsigned: subtracting would wrap to a huge value
            // if the notes were out of order.
            EXPECT_GE(note.start_tick, previous.start_tick + 77) << i;
            // A leap only exists between two pitched neighbours. Their pitches promote to int, so
            // a falling interval is negative before abs.
            if (is_pitched(note) && is_pitched(previous)) {
                EXPECT_LE(std::abs(note.pitch - previous.pitch), 12) << i;
            }
        }

        // Only the bass role's controls count: the drum take changes nothing.
        GenerationOptions other_drums = options;
        other_drums.take_offsets.drums = 9;
        // Compares complete results, so this also requires that composing twice from equal bass
        // settings gives identical events.
        EXPECT_EQ(compose_chart_meter_bass(song, engine, other_drums, grid, 160.0f), line);
    }
}

TEST(ComposeChartMeterBass, FailingStepsPassTheirErrorsOn) {
    const sequencer::Song song = chart_song();
    const MeasureGrid grid = bass_grid(song);
    const EngineSettings engine = builtin_style_manifest(BuiltinStyle::ModernPop).engine;
    // 100 BPM lies below the song's tempo. Composing does not look at the ceiling, so the refusal
    // comes from the playability step and has to arrive with its text unchanged.
    const auto slow = compose_chart_meter_bass(song, engine, default_generation_options(), grid, 100.0f);
    ASSERT_FALSE(slow.has_value());
    EXPECT_EQ(to_string(slow.error()),
              "invalid generation options: playability tempo ceiling must cover the song tempo and be at most 320 BPM");
}

}  // namespace
}  // namespace tarvel::arranger
