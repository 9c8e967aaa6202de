/*
 * Checks compose_line_section and sort_line_notes against hand-worked values. The table cases
 * start from one 120 BPM profile, adjust a copy of it, compose a span, and compare either the
 * notes or the error text. The expected seconds are literals, so a change to the base tempo or to
 * a style's note lengths moves them. The other tests check broader rules: copied fields, a minimum
 * ghost length, agreement with the walking bass, and pitches that stay on the neck. Results are
 * tested with has_value first, because reading the absent side of a std::expected is undefined.
 */
#include "arranger-core/generate/bassline/lines/detail/line_section.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "arranger-core/generate/bassline/jazz/walking_bass.hpp"

namespace tarvel::arranger {
namespace {

using Role = BassNoteRole;
using Art = BassArticulation;

// Four-string bass at 120 BPM (one beat 0.5 s), drive 1 so that levels read as the pattern's.
BassProfile line_profile(std::uint8_t style, std::uint8_t notes_per_beat) {
    BassProfile profile;
    profile.style = style;
    // The spans here need at most 8 steps, so 64 leaves the step length to the tempo and note rate
    // unless a case lowers it.
    profile.candidate_budget = 64;
    profile.drive = 1.0f;
    profile.tempo = 120.0f;
    profile.notes_per_beat = notes_per_beat;
    return profile;
}

// A span as a table row writes it.
struct Span {
    const char* label;
    float start;
    float end;
};

// One expected note, filled by position in the tables, so reordering the fields silently changes
// what the rows mean. `end` is a point in time, not a length: a note from 0.25 lasting 0.18 is
// written as 0.43.
struct Played {
    float start;
    float end;
    int pitch;
    Role role;
    Art articulation;
    float level;
    std::uint8_t accent;
    // Compared as a whole vector, so the order of the values counts too: {0, 6} does not match {6,
    // 0}.
    std::vector<std::uint8_t> extra;
};

// Pairs notes with rows by index. The size check is fatal so that the loop cannot read past a
// shorter list, but it leaves only this function, so the caller goes on to its next case.
void expect_notes(const std::vector<LineNote>& notes, const std::vector<Played>& expected, const char* name) {
    ASSERT_EQ(notes.size(), expected.size()) << name;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const LineNote& note = notes[i];
        const Played& want = expected[i];
        // Times pass through float divisions and the feel mapping, so they get an absolute
        // tolerance of one microsecond.
        EXPECT_NEAR(note.start, want.start, 1e-6) << name << " step " << i;
        EXPECT_NEAR(note.end, want.end, 1e-6) << name << " step " << i;
        EXPECT_EQ(note.pitch, want.pitch) << name << " step " << i;
        // The neck position carries its own MIDI number, which must agree with the pitch the note
        // reports.
        EXPECT_EQ(note.position.note.midi, want.pitch) << name << " step " << i;
        EXPECT_EQ(note.role, want.role) << name << " step " << i;
        EXPECT_EQ(note.articulation, want.articulation) << name << " step " << i;
        EXPECT_FLOAT_EQ(note.velocity_level, want.level) << name << " step " << i;
        EXPECT_EQ(note.accent, want.accent) << name << " step " << i;
        EXPECT_EQ(note.extra, want.extra) << name << " step " << i;
    }
}

// A step lasts 0.5 s divided by the notes per beat, and a note fills a fraction of it. Rock at two
// per beat has 0.25 s steps: the first root lasts 0.78 × 0.25 = 0.195, the second 0.72 × 0.25 =
// 0.18, ending at 0.43. A funk ghost fills 0.35 of a 0.125 s step, or 0.04375.
TEST(ComposeLineSection, PlaysTheStylesStepPattern) {
    // Takes the profile by value, so a change made for one case cannot leak into another.
    const auto with = [](BassProfile profile, auto change) {
        change(profile);
        return profile;
    };
    // Swing and feel act differently. Swing 0.2 shifts the off step by 0.2 × 0.25 = 0.05 s and
    // keeps its length, so 0.25 to 0.43 becomes 0.3 to 0.48. The triplet feel moves the middle of
    // the beat to two thirds and maps both ends: 0.43 s is 0.86 of a beat, which becomes 2/3 +
    // 0.72/3 = 0.9067 of a beat, or 0.4533 s. The off note therefore shrinks while the first one
    // grows from 0.195 to 0.26.
    struct Case {
        const char* name;
        Span span;
        // A budget of 3 cannot hold the four beats of a 2 s span, so the span is divided into
        // three steps of 2/3 s and still covered to its end.
        BassProfile profile;
        // Over C7 the walk climbs 36, 40, 43 and then drops to 35, a semitone below the root. Funk
        // ghosts stay on the anchor at 36 even after the octave at 48.
        std::vector<Played> notes;
    };
    // clang-format off
    const Case cases[] = {
        {"one beat of rock eighths: two accented-then-plain roots", {"C", 0, 0.5f}, line_profile(1, 2),
         {{0.0f, 0.195f, 36, Role::Root, Art::Pick, 0.86f, 1, {0, 6}},
          {0.25f, 0.43f, 36, Role::Root, Art::Pick, 0.74f, 0, {0, 6}}}},
        {"swing delays the off step", {"C", 0, 0.5f},
         with(line_profile(1, 2), [](BassProfile& p) { p.swing = 0.2f; }),
         {{0.0f, 0.195f, 36, Role::Root, Art::Pick, 0.86f, 1, {0, 6}},
          {0.3f, 0.48f, 36, Role::Root, Art::Pick, 0.74f, 0, {0, 6}}}},
        {"a triplet feel maps both ends through the beat", {"C", 0, 0.5f},
         with(line_profile(1, 2),
              [](BassProfile& p) { p.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f}; }),
         {{0.0f, 0.26f, 36, Role::Root, Art::Pick, 0.86f, 1, {0, 6}},
          {1.0f / 3.0f, 0.68f / 1.5f, 36, Role::Root, Art::Pick, 0.74f, 0, {0, 6}}}},
        {"funk alternates notes and half-level ghosts on the anchor", {"C", 0, 0.5f}, line_profile(2, 4),
         {{0.0f, 0.06f, 36, Role::Root, Art::Slap, 0.88f, 1, {0, 7}},
          {0.125f, 0.16875f, 36, Role::GhostNote, Art::Ghost, 0.19f, 0, {3}},
          {0.25f, 0.30625f, 48, Role::Octave, Art::Pop, 0.82f, 1, {2, 8}},
          {0.375f, 0.41875f, 36, Role::GhostNote, Art::Ghost, 0.16f, 0, {3}}}},
        {"walking jazz: root, third, fifth, leading tone", {"C7", 0, 2}, line_profile(3, 1),
         {{0.0f, 0.44f, 36, Role::Root, Art::Legato, 0.76f, 1, {0}},
          {0.5f, 0.91f, 40, Role::Third, Art::Legato, 0.68f, 0, {}},
          {1.0f, 1.41f, 43, Role::Fifth, Art::Legato, 0.70f, 0, {1}},
          {1.5f, 1.91f, 35, Role::Approach, Art::Legato, 0.66f, 0, {4}}}},
        {"metal on a five-string marks the low B string", {"B", 0, 0.5f},
         with(line_profile(4, 4), [](BassProfile& p) { p.tuning_kind = 1; }),
         {{0.0f, 0.06875f, 23, Role::Root, Art::PalmMute, 0.94f, 1, {0, 5, 9}},
          {0.125f, 0.18125f, 23, Role::Root, Art::PalmMute, 0.78f, 0, {0, 5, 9}},
          {0.25f, 0.30625f, 23, Role::Root, Art::PalmMute, 0.82f, 0, {0, 5, 9}},
          {0.375f, 0.44375f, 35, Role::Octave, Art::Pick, 0.86f, 1, {2, 6}}}},
        {"a small candidate budget stretches the steps", {"C", 0, 2},
         with(line_profile(0, 1), [](BassProfile& p) { p.candidate_budget = 3; }),
         {{0.0f, 0.95f * 2 / 3, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}},
          {2.0f / 3, 2.0f / 3 + 0.95f * 2 / 3, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}},
          {4.0f / 3, 4.0f / 3 + 0.95f * 2 / 3, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}}}},
        {"a mapped clock takes a step per beat inside the span", {"C", 0, 2},
         with(line_profile(0, 1),
              [](BassProfile& p) {
                  // The beat at 2.0 falls exactly on the span's end and starts no note, so the
                  // onsets are 0, 0.5, 1.0 and 1.5.
                  p.tempo_kind = BassTempoKind::Mapped;
                  p.beat_times = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f};
              }),
         {{0.0f, 0.475f, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}},
          {0.5f, 0.975f, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}},
          {1.0f, 1.475f, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}},
          {1.5f, 1.975f, 36, Role::Root, Art::Sustain, 0.72f, 1, {0}}}},
        {"two-beat in 3/4: root then fifths on every beat", {"C", 0, 1.5f},
         with(line_profile(6, 1), [](BassProfile& p) { p.meter = {3, 4}; }),
         {{0.0f, 0.34f, 36, Role::Root, Art::Finger, 0.82f, 1, {0}},
          {0.5f, 0.81f, 43, Role::Fifth, Art::Finger, 0.68f, 0, {1}},
          {1.0f, 1.31f, 43, Role::Fifth, Art::Finger, 0.68f, 0, {1}}}},
        {"two-beat in 4/4: root on one, fifth on three", {"C", 0, 2}, line_profile(6, 1),
         {{0.0f, 0.68f, 36, Role::Root, Art::Finger, 0.82f, 1, {0}},
          {1.0f, 1.62f, 43, Role::Fifth, Art::Finger, 0.68f, 0, {1}}}},
        {"two-beat without a clock counts the span as one bar", {"G", 0, 4},
         with(line_profile(6, 1),
              [](BassProfile& p) {
                  // The tempo of 120 is still set but not used; it would make two bars of these 4
                  // s. Taken as one 4/4 bar, the span puts the fifth halfway at 2.0, and the
                  // lengths scale with the 2 s step: 0.68 × 2 = 1.36 and 0.62 × 2 = 1.24.
                  p.tempo_kind = BassTempoKind::Mapped;
                  p.beat_times = {};
              }),
         {{0.0f, 1.36f, 31, Role::Root, Art::Finger, 0.82f, 1, {0}},
          {2.0f, 3.24f, 38, Role::Fifth, Art::Finger, 0.68f, 0, {1}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const LineSpan span{c.span.label, c.span.start, c.span.end};
        // expect_notes does not compare label, text or level, so the last two arguments are
        // arbitrary here.
        const auto notes = compose_line_section(span, c.profile, std::nullopt, 10);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a result that holds notes.
        ASSERT_TRUE(notes.has_value()) << c.name << ": " << to_string(notes.error());
        expect_notes(*notes, c.notes, c.name);
    }
}

TEST(ComposeLineSection, CopiesLabelTextAndLevelIntoEveryNote) {
    const auto notes = compose_line_section({"Am7", 0, 2}, line_profile(5, 2), "chorus", 3);
    ASSERT_TRUE(notes.has_value());
    // Two seconds are four beats, at two notes each.
    ASSERT_EQ(notes->size(), 8u);
    for (const LineNote& note : *notes) {
        EXPECT_EQ(note.label, "Am7");
        EXPECT_EQ(note.text, std::optional<std::string>("chorus"));
        EXPECT_EQ(note.level, 3);
        EXPECT_EQ(note.pitch_class, note.pitch % 12);
    }
}

// A sixteenth of a beat is 0.03125 s, and the ghost's 0.35 share of it would be about 0.011 s, so
// the floor of 0.02 s decides the length.
TEST(ComposeLineSection, GhostsLastAtLeastTwentyMilliseconds) {
    const auto notes = compose_line_section({"C", 0, 0.25f}, line_profile(2, 16), std::nullopt, 10);
    ASSERT_TRUE(notes.has_value());
    ASSERT_EQ(notes->size(), 8u);
    // Style 2 alternates notes and ghosts from a sounding first step, so the ghosts have the odd
    // indices.
    for (std::size_t i = 1; i < notes->size(); i += 2) {
        const LineNote& ghost = (*notes)[i];
        EXPECT_EQ(ghost.role, Role::GhostNote) << i;
        EXPECT_NEAR(ghost.end - ghost.start, 0.02f, 1e-6) << i;
    }
}

TEST(ComposeLineSection, StyleSevenWalksTheSpanWithSeedZero) {
    BassProfile profile = line_profile(7, 1);
    const LineSpan span{"Dm7", 0.5f, 2.5f};
    const auto notes = compose_line_section(span, profile, "bridge", 4);
    // The same span as a chord segment, with the text and level that were passed separately above.
    const std::vector<ChordSegment> segment{{"Dm7", 0.5f, 2.5f, "bridge", 4}};
    const auto walked = walk_bass_line(segment, profile, 0);
    ASSERT_TRUE(notes.has_value());
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(*notes, *walked);
    // Four beats give four notes; this also rules out a match between two empty lines.
    EXPECT_EQ(notes->size(), 4u);
}

TEST(ComposeLineSection, KeepsEveryStyleOnTheNeck) {
    const char* labels[] = {"C", "F#m7b5", "Bb/D", "E7#9", "Gsus2", "A5", "Ebmaj9", "Db13"};
    for (const std::uint8_t tuning : {0, 1}) {
        for (std::uint8_t style = 0; style <= 7; ++style) {
            for (const char* label : labels) {
                // Style 3 runs at one note per beat, as in the walking jazz case above; the other
                // styles run at two.
                BassProfile profile = line_profile(style, style == 3 ? 1 : 2);
                profile.tuning_kind = tuning;
                const auto notes = compose_line_section({label, 1.0f, 3.0f}, profile, std::nullopt, 10);
                // The cast makes the style print as a number, since a uint8_t streams as a
                // character.
                ASSERT_TRUE(notes.has_value()) << label << " style " << int(style) << ": " << to_string(notes.error());
                // Without this, an empty result would pass the loop below unchecked.
                EXPECT_FALSE(notes->empty());
                // The lowest open string: E at 28 on four strings, B at 23 on five.
                const int lowest = tuning == 0 ? 28 : 23;
                for (const LineNote& note : *notes) {
                    EXPECT_GE(note.pitch, lowest) << label << " style " << int(style);
                    // 55 is the twelfth fret of the G string, 43 + 12.
                    EXPECT_LE(note.pitch, 55) << label << " style " << int(style);
                    EXPECT_LE(note.position.fret, profile.fret_limit);
                    EXPECT_EQ(note.position.note.midi, note.pitch);
                    EXPECT_GE(note.start, 1.0f);
                    EXPECT_LT(note.start, note.end);
                }
            }
        }
    }
}

TEST(ComposeLineSection, ReportsTimingChordAndPositionFailures) {
    // Being constexpr, this can be assigned inside the lambdas below without a capture.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const auto with = [](std::uint8_t style, auto change) {
        BassProfile profile = line_profile(style, 2);
        change(profile);
        return profile;
    };
    // `text` is the complete message, including the offending part of the symbol where the error
    // carries one.
    struct Case {
        const char* name;
        LineSpan span;
        BassProfile profile;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {"start not finite", {"C", nan, 1}, line_profile(1, 2), "invalid bass timing"},
        {"end not finite", {"C", 0, inf}, line_profile(1, 2), "invalid bass timing"},
        {"drive not finite", {"C", 0, 1}, with(1, [](BassProfile& p) { p.drive = nan; }), "invalid bass timing"},
        {"walking drive not finite", {"C", 0, 1}, with(7, [](BassProfile& p) { p.drive = nan; }),
         "invalid bass timing"},
        {"swing ratio above 3", {"C", 0, 1},
         with(1, [](BassProfile& p) { p.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 4.0f}; }),
         "invalid bass timing"},
        {"feel on a clock that does not build", {"C", 0, 1},
         with(1,
              [](BassProfile& p) {
                  // A feel is mapped through the beat, so it needs a working clock and fails at
                  // tempo 0. The two-beat style without a feel instead falls back to one bar when
                  // its beat map is empty.
                  p.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
                  p.tempo = 0.0f;
              }),
         "invalid bass timing"},
        {"two-beat in a meter of no beats", {"C", 0, 1}, with(6, [](BassProfile& p) { p.meter = {0, 4}; }),
         "invalid bass timing"},
        {"unknown root", {"H7", 0, 1}, line_profile(1, 2), "invalid root: H7"},
        {"blank symbol", {"", 0, 1}, line_profile(1, 2), "invalid chord name: "},
        {"unknown quality", {"Cxyz", 0, 1}, line_profile(1, 2), "unsupported chord quality: xyz"},
        {"walking span with an unknown quality", {"Cxyz", 0, 1}, line_profile(7, 2),
         "unsupported chord quality: xyz"},
        {"no position for the anchor", {"C", 0, 1},
         with(1,
              [](BassProfile& p) {
                  // With no frets and no open strings, even the first root has nowhere to go. The
                  // next case keeps the open strings: E is then playable but its fifth, B, is not
                  // an open string, so the failure comes at a later step and the notes already
                  // placed are not returned.
                  p.fret_limit = 0;
                  p.open_strings = 0;
              }),
         "no bass position found"},
        {"no position for the fifth", {"E", 0, 1}, with(1, [](BassProfile& p) { p.fret_limit = 0; }),
         "no bass position found"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto notes = compose_line_section(c.span, c.profile, std::nullopt, 10);
        ASSERT_FALSE(notes.has_value()) << c.name;
        EXPECT_EQ(to_string(notes.error()), c.text) << c.name;
    }
}

TEST(ComposeLineSection, ASpanBetweenGridStepsGivesNoNotesAndNoError) {
    // The two-beat grid has steps at 0 and 1.0, and both fall outside 0.25 to 0.75.
    const auto notes = compose_line_section({"C", 0.25f, 0.75f}, line_profile(6, 1), std::nullopt, 10);
    ASSERT_TRUE(notes.has_value());
    EXPECT_TRUE(notes->empty());
}

TEST(SortLineNotes, OrdersByStartThenEndKeepingTies) {
    const auto note = [](const char* label, float start, float end) {
        LineNote n;
        n.label = label;
        n.start = start;
        n.end = end;
        return n;
    };
    // b and d have identical times, so only their input order separates them; a and c start
    // together, and c goes first because it ends at 1.5 rather than 2.
    std::vector<LineNote> notes{note("a", 1, 2), note("b", 0, 1), note("c", 1, 1.5f), note("d", 0, 1)};
    sort_line_notes(notes);
    std::vector<std::string> order;
    for (const LineNote& n : notes) order.push_back(n.label);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "d", "c", "a"}));
}

}  // namespace
}  // namespace tarvel::arranger
