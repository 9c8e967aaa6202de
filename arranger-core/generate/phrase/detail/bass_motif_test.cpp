/*
 * Checks the bass motif from two sides. The first tests build a short line by hand, send it
 * through `run` with a recipe, a level and a take, and check starts, lengths, pitches and roles.
 * Where a draw decides the outcome they loop over takes, since a take reaches the motif only
 * through the base seed. The last test calls `add_answer_notes` directly on random lines and
 * compares it with a slow scan-and-sort reference, so a change to how answers are placed must be
 * made in both.
 */
#include "arranger-core/generate/phrase/detail/bass_motif.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "harmony-core/chord_symbol.hpp"

#include "arranger-core/generate/phrase/detail/phrase_recipe.hpp"
#include "arranger-core/generate/phrase/motif_selection.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "arranger-core/generate/shared/detail/velocity_byte.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::bar_4_4;
using test_songs::tpq;
using R = BassNoteRole;

EngineSettings recipe_style(std::optional<PhraseRecipe> recipe) {
    EngineSettings engine = test_songs::engine_for_program(1);
    engine.phraseRecipe = recipe;
    return engine;
}

// Velocity is fixed at 100, so an answer copied from one of these notes shows up as 100 * 0.82 =
// 82. An answer finds its template by chord id, so `chord` has to name the chord covering `start`
// for the note to serve as one.
BassEvent note(std::uint64_t start, std::uint8_t pitch, R role = R::Root, std::string chord = "c0",
               std::uint64_t duration = 100) {
    BassEvent event;
    event.chord_id = std::move(chord);
    event.section_id = "s0";
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.role = role;
    event.velocity = 100;
    return event;
}

GenerationOptions bass_options(std::uint8_t level, std::uint64_t take = 0) {
    GenerationOptions options = test_songs::drum_options(take);
    options.bass_pattern_level = static_cast<PatternLevel>(level);
    return options;
}

// Takes `line` by value, so a caller can send the same line through several recipes or takes and
// still compare the result with its own copy.
std::expected<std::vector<BassEvent>, GenerationError> run(const sequencer::Song& song, PhraseRecipe recipe,
                                                           std::vector<BassEvent> line, std::uint8_t level = 0,
                                                           std::uint64_t take = 0) {
    if (auto done = bass_phrase_motif(song, recipe_style(recipe), bass_options(level, take).base_seed,
                                      bass_options(level, take).bass_pattern_level, line);
        !done) {
        return std::unexpected(done.error());
    }
    return line;
}

// Runs at level 2, where an active recipe would try two answers per bar, so an unchanged line
// shows that the motif stopped early. The number 17 has to behave like an empty recipe, not like
// an error.
TEST(BassPhraseMotif, NoRecipeLeavesTheLineUnchanged) {
    const sequencer::Song song = test_songs::make_song(4);
    const std::vector<BassEvent> line{note(0, 36), note(480, 40, R::PassingTone), note(960, 43, R::Approach)};
    for (const auto none : {std::optional<PhraseRecipe>{}, std::optional<PhraseRecipe>{17}}) {
        std::vector<BassEvent> copy = line;
        ASSERT_TRUE(bass_phrase_motif(song, recipe_style(none), bass_options(2).base_seed,
                                      bass_options(2).bass_pattern_level, copy)
                        .has_value());
        EXPECT_EQ(copy, line);
    }
}

TEST(BassPhraseMotif, RecipeSevenLiftsLowOffBeatNotes) {
    // One bar at the sparse level: no answer notes, so only re-picking and the lift act.
    const sequencer::Song song = test_songs::make_song(1);
    // With 960 ticks to the quarter, 1440, 2400 and 3360 each leave a remainder of 480 and are off
    // the beat, while 960 leaves 0. The lift adds an octave, so 40 becomes 52 and 48 becomes 60.
    const auto line = run(song, 7,
                          {note(0, 36), note(960, 40, R::Fifth), note(1440, 40, R::Fifth), note(2400, 48, R::Fifth),
                           note(3360, 50, R::Fifth)});
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->size(), 5u);
    EXPECT_EQ((*line)[0], note(0, 36));                // the chord's first note
    EXPECT_EQ((*line)[1], note(960, 40, R::Fifth));    // on the quarter grid
    EXPECT_EQ((*line)[2], note(1440, 52, R::Octave));  // off the grid, at or below 48
    EXPECT_EQ((*line)[3], note(2400, 60, R::Octave));
    EXPECT_NE((*line)[4].role, R::Octave);  // above 48: re-picked at most
    EXPECT_TRUE((*line)[4].pitch == 50 || (*line)[4].role == R::PassingTone);
}

TEST(BassPhraseMotif, RepickedPassingNotesAreChordTonesNearTheLine) {
    const sequencer::Song song = test_songs::make_song(8, {}, 4, 4, {"C", "Am", "F", "G7"});
    for (std::uint64_t take = 0; take < 8; ++take) {
        std::vector<BassEvent> line;
        for (std::uint64_t bar = 0; bar < 8; ++bar) {
            const std::string chord = test_songs::numbered_id('c', bar);
            line.push_back(note(bar * bar_4_4, 36, R::Root, chord));
            line.push_back(note(bar * bar_4_4 + 1440, 37, R::Fifth, chord));  // off the grid, no chord tone
        }
        const auto result = run(song, 1, line, 0, take);
        ASSERT_TRUE(result.has_value());
        // The leap limit is measured from the note before in the finished line, so this moves on
        // only after a note's own checks.
        std::uint8_t reference = 36;
        for (const BassEvent& event : *result) {
            if (event.role == R::PassingTone && event.start_tick % bar_4_4 == 1440) {
                const auto& chord = song.chords[event.start_tick / bar_4_4];
                const auto parsed = harmony::parse_chord_symbol(chord.symbol);
                const int pitch_class = event.pitch % 12;
                EXPECT_TRUE(std::ranges::any_of(parsed->intervals, [&](std::uint8_t interval) {
                    // The sum is wrapped because root plus interval can pass the octave: G7 has
                    // root 7 and a seventh at 10, and 17 % 12 gives 5, an F.
                    return (parsed->root + interval) % 12 == pitch_class;
                })) << int{event.pitch};
                EXPECT_LE(std::abs(int{event.pitch} - int{reference}), 7);
            }
            if (event.start_tick % bar_4_4 == 1440 && event.role != R::PassingTone) {
                EXPECT_EQ(event.pitch, 37);
            }
            reference = event.pitch;
        }
    }
}

TEST(BassPhraseMotif, ThinningKeepsChordStartsAndTheRecipeGrid) {
    // Eighth notes through one bar (even, so no answers at the sparse level); the second chord
    // starts off every grid, at 2400.
    sequencer::Song song = test_songs::make_song(1, {}, 4, 4, {"C"});
    song.chords[0].length_ticks = 2400;
    sequencer::ChordEvent f = song.chords[0];
    f.id = "c1";
    f.symbol = "F";
    f.start_tick = 2400;
    f.length_ticks = bar_4_4 - 2400;
    song.chords.push_back(f);
    std::vector<BassEvent> line;
    // Eight notes, from 0 to 3360. All are 100 ticks long, so any other length in the result was
    // worked out by the thinning.
    for (std::uint64_t tick = 0; tick < bar_4_4; tick += tpq / 2) {
        line.push_back(note(tick, 36, R::Root, tick < 2400 ? "c0" : "c1"));
    }
    struct Kept {
        std::uint64_t start;
        std::uint64_t duration;  // 9/10 of the gap to the next kept note, cut at the chord end
        bool operator==(const Kept&) const = default;
    };
    struct Case {
        PhraseRecipe recipe;
        std::vector<Kept> kept;
    };
    // Recipes 6 and 9 keep the two half bars, and 2400 survives only as a chord's first note. From
    // 0 the next kept note is at 1920, giving 1920 * 9 / 10 = 1728; from 1920 the second chord
    // cuts in after 480, giving 432; the last note has 1440 ticks to the chord end, giving 1296.
    // Recipe 3 keeps the four beats and the last eighth at 3360, but drops 480 and 1440.
    const Case cases[] = {
        {6, {{0, 1728}, {1920, 432}, {2400, 1296}}},
        {9, {{0, 1728}, {1920, 432}, {2400, 1296}}},
        {3, {{0, 864}, {960, 864}, {1920, 432}, {2400, 432}, {2880, 432}, {3360, 432}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.recipe});
        const auto result = run(song, c.recipe, line);
        ASSERT_TRUE(result.has_value());
        std::vector<Kept> kept;
        for (const BassEvent& event : *result) kept.push_back({event.start_tick, event.duration_ticks});
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(BassPhraseMotif, AnswersNeverCrowdOnBeatNotes) {
    // In 3/4 a bar is 2880 ticks: motif steps 5 and 11 land 60 ticks before beats 2 and 3.
    const sequencer::Song song = test_songs::make_song(8, {}, 3, 4);
    std::vector<BassEvent> line;
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += tpq) {
        line.push_back(
            note(tick, 36, tick % 2880 == 0 ? R::Root : R::Fifth, test_songs::numbered_id('c', tick / 2880)));
    }
    for (std::uint64_t take = 0; take < 16; ++take) {
        // Each motif step is 2880 / 16 = 180 ticks. Step 5 falls at 900, 60 ticks from the beat at
        // 960, and step 11 at 1980, 60 ticks from the one at 1920. Both are inside the tolerance
        // of 960 / 16 = 60, and the note they meet is on a beat, so the answer is dropped.
        const auto result = run(song, 7, line, 1, take);
        ASSERT_TRUE(result.has_value());
        std::vector<BassEvent> originals;
        for (const BassEvent& event : *result) {
            if (event.start_tick % tpq == 0) {
                originals.push_back(event);
                continue;
            }
            EXPECT_EQ(event.role, R::PassingTone);
            // A template at 100 gives 82 and an answer copied from that answer about 67, so only
            // an upper bound can be checked.
            EXPECT_LE(event.velocity, 82);  // 82 % of its template, which may be an earlier answer
            EXPECT_GE(event.velocity, 1);
            EXPECT_EQ(event.accent, 0);
            const std::uint64_t to_beat = std::min(event.start_tick % tpq, tpq - event.start_tick % tpq);
            EXPECT_GT(to_beat, tpq / 16) << event.start_tick;
            EXPECT_GE(event.duration_ticks, 1u);
        }
        EXPECT_EQ(originals, line);
        EXPECT_TRUE(std::ranges::is_sorted(*result, {}, &BassEvent::start_tick));
    }
}

TEST(BassPhraseMotif, AnswersReplaceNearbyOffBeatNotes) {
    // Off-beat notes on every sixteenth that is not a beat: every answer lands on one of them.
    const sequencer::Song song = test_songs::make_song(4);
    std::vector<BassEvent> line;
    // A motif step is 3840 / 16 = 240 ticks here, the same as the spacing of these notes, so each
    // answer meets a note at distance 0 and the line cannot grow.
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += tpq / 4) {
        const bool on_beat = tick % tpq == 0;
        line.push_back(note(tick, 36, on_beat ? R::Root : R::Fifth, test_songs::numbered_id('c', tick / bar_4_4), 200));
    }
    const auto result = run(song, 7, line, 1, 3);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), line.size());
    std::set<std::uint64_t> answer_ticks;
    const std::uint64_t seed = bass_options(1, 3).base_seed;
    for (std::uint64_t bar = 0; bar < 4; ++bar) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            // Repeats the placement rule: bars share a hash in groups of four, and the flag is
            // true in the third and fourth bar of a group. Step 6 in bar 1, for example, is 3840 +
            // 6 * 240 = 5280. The seed must come from the same level and take as the `run` call.
            answer_ticks.insert(bar * bar_4_4 + select_motif_step(seed, bar / 4, i, (bar / 2) % 2 == 1) * tpq / 4);
        }
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        const BassEvent& event = (*result)[i];
        EXPECT_EQ(event.start_tick, line[i].start_tick);
        EXPECT_EQ(event.duration_ticks, 200u);
        if (answer_ticks.contains(event.start_tick)) {
            EXPECT_EQ(event.role, R::PassingTone) << event.start_tick;
            // The latest note of the chord is the one on the answer's own tick, so the template
            // has velocity 100 and not that of an earlier answer.
            EXPECT_EQ(event.velocity, 82);
        } else if (event.start_tick % tpq != 0) {
            EXPECT_EQ(event.role, R::Octave) << event.start_tick;  // recipe 7's lift of a low off-beat
        }
    }
}

TEST(BassPhraseMotif, ApproachNotesStepIntoTheNextRoot) {
    // C for two beats, then G: the approach on beat 2 leads into G (43) from C (36).
    sequencer::Song song = test_songs::make_song(1, {}, 4, 4, {"C"});
    // Shortened before the copy is made, so the G inherits a length of 1920 and fills the bar from
    // 1920 to 3840.
    song.chords[0].length_ticks = 2 * tpq;
    sequencer::ChordEvent g = song.chords[0];
    g.id = "c1";
    g.symbol = "G";
    g.root = 7;
    g.start_tick = 2 * tpq;
    song.chords.push_back(g);
    std::set<std::uint8_t> chosen;
    // The input pitch 30 is none of the candidates, so a passing check means it was replaced. The
    // number of takes gives the draw room to show both remaining pitches.
    for (std::uint64_t take = 0; take < 24; ++take) {
        const auto result =
            run(song, 7, {note(0, 36), note(tpq, 30, R::Approach), note(2 * tpq, 43, R::Root, "c1")}, 0, take);
        ASSERT_TRUE(result.has_value());
        ASSERT_EQ(result->size(), 3u);
        const BassEvent& approach = (*result)[1];
        EXPECT_EQ(approach.role, R::Approach);
        // Of 41, 42, 44 and 45 only those less than 8 semitones from 36 remain.
        EXPECT_TRUE(approach.pitch == 41 || approach.pitch == 42) << int{approach.pitch};
        chosen.insert(approach.pitch);
    }
    EXPECT_EQ(chosen.size(), 2u);
    // From a nearer reference all four qualify and the draw takes one of the nearest three.
    chosen.clear();
    // Now 42 and 44 lie 1 semitone from the reference, and 41 and 45 lie 2. The expected set holds
    // 41, so the lower pitch wins the tie for third place and 45 is left out.
    for (std::uint64_t take = 0; take < 24; ++take) {
        const auto result =
            run(song, 7, {note(0, 43), note(tpq, 30, R::Approach), note(2 * tpq, 43, R::Root, "c1")}, 0, take);
        ASSERT_TRUE(result.has_value());
        chosen.insert((*result)[1].pitch);
    }
    EXPECT_EQ(chosen, (std::set<std::uint8_t>{42, 44, 41}));
}

TEST(BassPhraseMotif, WalkingRecipesRevoiceTheLine) {
    const sequencer::Song song = test_songs::make_song(1, {}, 4, 4, {"C7"});
    std::vector<BassEvent> line{note(0, 36), note(960, 43, R::PassingTone), note(1920, 46, R::PassingTone),
                                note(2880, 40, R::PassingTone)};
    const auto result = run(song, 12, line);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->size(), 4u);
    EXPECT_EQ((*result)[0].pitch % 12, 0);  // a root keeps its class
    for (const BassEvent& event : *result) {
        EXPECT_GE(event.pitch, 28);
        EXPECT_LE(event.pitch, 55);
        EXPECT_TRUE(std::set<int>({0, 4, 7, 10}).contains(event.pitch % 12)) << int{event.pitch};
    }
    // The solver's failure is the motif's failure, as a bass error.
    const auto failed = run(song, 11, {note(0, 200)});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(to_string(failed.error()), "no bass position found");
}

}  // namespace
}  // namespace tarvel::arranger

namespace tarvel::arranger {
namespace {

// The answers as first written: every look-up scans the whole line and every new answer is
// appended and the line stably re-sorted by start. The quick version must match it exactly.
void reference_answer_notes(const sequencer::Song& song, const EngineSettings& engine, std::uint64_t seed,
                            std::uint8_t pattern_level, std::vector<BassEvent>& line) {
    const std::uint64_t bar = bar_walk_ticks(song);
    const std::uint64_t tolerance = song.ticks_per_quarter / 16;
    for (std::uint64_t bar_start = 0, n = 0; bar_start < song.length_ticks; bar_start += bar, ++n) {
        if (pattern_level == 0 && n % 2 == 0) continue;
        const std::uint64_t bar_end = std::min(song.length_ticks, bar_start + bar);
        for (std::uint32_t i = 0; i < (pattern_level == 0 ? 1u : 2u); ++i) {
            const std::uint64_t step = select_motif_step(seed, n / 4, i, (n / 2) % 2 == 1);
            const std::uint64_t tick = swing_song_tick(song, engine, bar_start + step * bar / 16);
            // Swing can move a late step past the bar line, and the song may end inside its last
            // bar; such an answer is dropped, not clamped.
            if (tick >= bar_end) continue;
            const sequencer::ChordEvent* chord = covering_chord(song, tick);
            if (!chord) continue;
            const BassEvent* found = nullptr;
            for (const BassEvent& e : line) {
                if (e.start_tick > tick || !is_pitched(e) || e.role == R::GhostNote || e.chord_id != chord->id)
                    continue;
                // `>=` lets a later entry win on equal starts, so of two notes on one tick the
                // last in line order becomes the template.
                if (!found || e.start_tick >= found->start_tick) found = &e;
            }
            if (!found) continue;
            const BassEvent templ = *found;
            BassEvent* replaced = nullptr;
            for (BassEvent& e : line) {
                const std::uint64_t distance = e.start_tick > tick ? e.start_tick - tick : tick - e.start_tick;
                // Takes the first note in line order within reach, not the nearest: with notes 50
                // ticks before and 5 ticks after `tick`, the earlier one is chosen. The quick
                // version has to make the same choice.
                if (distance <= tolerance) {
                    replaced = &e;
                    break;
                }
            }
            // A beat note or a ghost blocks the answer even if another note within reach could
            // have been replaced.
            if (replaced && (replaced->start_tick % song.ticks_per_quarter == 0 || replaced->role == R::GhostNote)) {
                continue;
            }
            // The draw depends on the group and on `i` but not on the bar, so an answer keeps its
            // draw through four bars while chord and template may change. Without a fitting pitch
            // from 28 to 55 there is no answer.
            const auto pitch = chord_tone_near(chord->symbol, templ.pitch,
                                               unit_hash_index(seed, n / 4, draw_tag("HARM") + i, 4), 28, 55);
            if (!pitch) continue;
            BassEvent answer = templ;
            answer.pitch = *pitch;
            answer.accent = 0;
            answer.role = R::PassingTone;
            answer.articulation = BassArticulation::Finger;
            answer.velocity = velocity_byte(static_cast<float>(templ.velocity) * 0.82f);
            if (replaced) {
                // Keeping the old start and length leaves the line in order and the notes around
                // it untouched, so this path needs no re-sort.
                answer.start_tick = replaced->start_tick;
                answer.duration_ticks = replaced->duration_ticks;
                *replaced = answer;
                continue;
            }
            // The new note may last until its chord ends or the next note starts, whichever comes
            // first. With 480 ticks free it gets 3 * 480 / 4 = 360. A gap under 2 ticks is
            // skipped, and a gap of 2 still gives 1 tick.
            std::uint64_t limit = chord_end(*chord);
            for (const BassEvent& e : line) {
                if (e.start_tick > tick) limit = std::min(limit, e.start_tick);
            }
            if (tick + 1 >= limit) continue;
            answer.start_tick = tick;
            answer.duration_ticks = std::max<std::uint64_t>(1, 3 * (limit - tick) / 4);
            line.push_back(answer);
            // Sorted at once and not at the end, because the next answer searches this line and
            // may copy or replace the one just added.
            std::ranges::stable_sort(line, {}, &BassEvent::start_tick);
        }
    }
}

// A busy, untidy line in start order: notes on beats, sixteenths and odd ticks, some sharing a
// start, ghosts, unpitched notes and notes stamped with another chord's id.
std::vector<BassEvent> seeded_line(const sequencer::Song& song, std::uint64_t seed) {
    std::mt19937_64 draw(seed);
    const auto below = [&](std::uint64_t n) { return draw() % n; };
    const std::uint64_t bar = bar_walk_ticks(song);
    std::vector<BassEvent> line;
    for (std::uint64_t bar_start = 0; bar_start < song.length_ticks; bar_start += bar) {
        const std::uint64_t count = below(9);
        for (std::uint64_t j = 0; j < count; ++j) {
            std::uint64_t tick = bar_start;
            switch (below(4)) {
                case 0:
                    tick += below(bar / tpq) * tpq;
                    break;
                case 1:
                    tick += below(16) * bar / 16;
                    break;
                case 2:
                    tick += below(bar);
                    break;
                default:
                    // Repeats the start drawn last, which may lie in an earlier bar, so that
                    // several notes share one tick.
                    tick = line.empty() ? bar_start : line.back().start_tick;
            }
            const sequencer::ChordEvent* chord = covering_chord(song, tick);
            const R roles[] = {R::Root, R::Fifth, R::PassingTone, R::Approach, R::GhostNote, R::Octave};
            // About one note in eight carries an id that no chord has. Such a note cannot be a
            // template, yet it can still be replaced or block an answer.
            BassEvent event = note(tick, static_cast<std::uint8_t>(28 + below(28)), roles[below(std::size(roles))],
                                   chord && below(8) != 0 ? chord->id : "elsewhere", 1 + below(2 * tpq));
            if (below(10) == 0) event.kind = 0;
            event.velocity = static_cast<std::uint8_t>(1 + below(127));
            line.push_back(event);
        }
    }
    // The stable sort keeps notes on one tick in the order they were drawn, and that order decides
    // which of them becomes the template or is replaced.
    std::ranges::stable_sort(line, {}, &BassEvent::start_tick);
    return line;
}

// Chords that overlap and a chord list out of start order: the first chord in list order holds a
// tick, so bars 4-11 belong to one long chord while the bar chords still start inside it.
sequencer::Song tangled_song() {
    sequencer::Song song = test_songs::make_song(24, {8, 16}, 4, 4, {"C", "Am7", "F", "G7"});
    sequencer::ChordEvent held = song.chords[1];
    held.id = "held";
    held.symbol = "D7";
    // The held chord runs from 4 * 3840 + 960 = 16320 to 47040, overlapping the bar chords that
    // start in between.
    held.start_tick = 4 * bar_4_4 + tpq;
    held.length_ticks = 8 * bar_4_4;
    song.chords.insert(song.chords.begin() + 3, held);
    std::ranges::reverse(song.chords);
    return song;
}

TEST(AddAnswerNotes, MatchesAnswersInsertedOneByOneWithAFullResort) {
    struct Case {
        const char* name;
        sequencer::Song song;
        std::optional<rhythm::GrooveFeel> feel;
    };
    sequencer::Song gapped = test_songs::make_song(24, {}, 4, 4, {"C", "Am7", "F", "G7", "Bdim", "E7"});
    // Bars 5 and 6 lose their chord, so a tick there has no covering chord and gets no answer.
    std::erase_if(gapped.chords,
                  [](const sequencer::ChordEvent& chord) { return chord.id == "c5" || chord.id == "c6"; });
    const Case cases[] = {
        {"overlapping chords out of start order", tangled_song(), std::nullopt},
        {"4/4 changing chords", test_songs::make_song(24, {}, 4, 4, {"C", "Am7", "F", "G7"}), std::nullopt},
        {"4/4 swung", test_songs::make_song(24, {}, 4, 4, {"Dm7", "G7", "Cmaj7"}),
         rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.8f}},
        {"3/4", test_songs::make_song(24, {}, 3, 4, {"C", "G"}), std::nullopt},
        {"7/8", test_songs::make_song(24, {}, 7, 8, {"Em", "D"}), std::nullopt},
        {"bars without a chord", gapped, std::nullopt},
    };
    for (const Case& c : cases) {
        EngineSettings engine = recipe_style(7);
        engine.grooveFeel = c.feel;
        // A replacement keeps the size, so only an inserted answer sets this. Without the check,
        // lines that leave no room for insertion would pass without testing it.
        bool grew = false;
        for (std::uint64_t seed = 1; seed <= 12; ++seed) {
            for (const std::uint8_t level : {0, 1, 2}) {
                // The line depends only on the song and `seed`, so all three levels start from the
                // same notes.
                const std::vector<BassEvent> line = seeded_line(c.song, seed * 7919);
                std::vector<BassEvent> expected = line;
                reference_answer_notes(c.song, engine, seed, level, expected);
                std::vector<BassEvent> answered = line;
                add_answer_notes(c.song, engine, seed, static_cast<PatternLevel>(level), answered);
                EXPECT_EQ(answered, expected) << c.name << " seed " << seed << " level " << int{level};
                grew = grew || expected.size() > line.size();
            }
        }
        EXPECT_TRUE(grew) << c.name << ": the lines leave room for new answers";
    }
}

}  // namespace
}  // namespace tarvel::arranger
