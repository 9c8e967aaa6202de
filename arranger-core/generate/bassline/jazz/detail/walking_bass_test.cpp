/*
 * Checks walk_bass_line from outside, by composing whole lines and comparing pitches, roles,
 * times, levels and errors. Small builders make a profile, chord segments and tick-based charts,
 * and the tests are mostly tables of cases run through one loop. Some tests pin exact lines,
 * others state rules that must hold over many seeds, tunings or long charts, and the last ones
 * cover failures, empty input and an uneven clock. The expected numbers rest on walking_profile,
 * so changing its tempo, drive or note rate shifts many of them at once.
 */
#include "arranger-core/generate/bassline/jazz/walking_bass.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "arranger-core/generate/bassline/jazz/detail/bass_position.hpp"
#include "arranger-core/generate/catalog_composition/engine_measures.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using Role = BassNoteRole;

// Four-string bass (lowest note E1 = 28, register up to 55) at 120 BPM: one beat is 0.5 s.
BassProfile walking_profile() {
    BassProfile profile;
    // The style number that compose_line_section hands over to walk_bass_line.
    profile.style = 7;
    profile.drive = 1.0f;
    profile.tempo = 120.0f;
    // One note on each beat; the cases that set 0 get one note per two beats instead.
    profile.notes_per_beat = 1;
    return profile;
}

// Times are in seconds. The segment carries no text, and its level matters to joining: touching
// chords with equal labels but different levels stay apart.
ChordSegment chord(const char* label, float start, float end, std::uint8_t level = 10) {
    return {label, start, end, std::nullopt, level};
}

// A note cut down to what the pitch tables compare, so that a whole line can be checked in one
// expectation and a mismatch shows the full sequence.
struct Walked {
    int pitch;
    Role role;

    // Comparing two vectors of Walked needs this equality.
    bool operator==(const Walked&) const = default;
};

std::vector<Walked> walked(const std::vector<LineNote>& notes) {
    std::vector<Walked> result;
    for (const LineNote& note : notes) result.push_back({note.pitch, note.role});
    return result;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Walked;
// without it a failed comparison prints raw bytes instead of pitch/role.
void PrintTo(const Walked& w, std::ostream* out) { *out << w.pitch << "/" << static_cast<int>(w.role); }

// At 120 BPM a chord from 0 to 2 s has four beats, so C gives 36, 40, 43, 48. With F touching at 2
// s the fourth note becomes 43, two semitones above F's 41. A gap of 0.000004 s still counts as
// touching, while 0.5 s does not. Equal chords whose levels differ, 10 and 5, are walked
// separately, so the second starts on its own root. Role::Root marks the chord's bass note, which
// is E (40) for C/E.
TEST(WalkBassLine, WalksChordTonesAndApproachesTheNextChord) {
    struct Case {
        const char* name;
        std::vector<ChordSegment> segments;
        std::uint64_t seed;
        std::uint8_t notes_per_beat;
        std::vector<Walked> line;
    };
    // clang-format off
    const Case cases[] = {
        {"even seed walks up from C2", {chord("C", 0, 2)}, 0, 1,
         {{36, Role::Root}, {40, Role::Third}, {43, Role::Fifth}, {48, Role::PassingTone}}},
        {"odd seed starts down, turns up at the low limit", {chord("C", 0, 2)}, 3, 1,
         {{36, Role::Root}, {31, Role::Fifth}, {36, Role::PassingTone}, {40, Role::Third}}},
        {"one note per two beats", {chord("C", 0, 2)}, 0, 0, {{36, Role::Root}, {40, Role::Third}}},
        {"last beat approaches the touching chord, which starts on its target",
         {chord("C", 0, 2), chord("F", 2, 4)}, 0, 1,
         {{36, Role::Root}, {40, Role::Third}, {43, Role::Fifth}, {43, Role::Approach},
          {41, Role::Root}, {45, Role::Third}, {48, Role::Fifth}, {53, Role::PassingTone}}},
        {"a gap before the next chord leaves no approach; high notes turn the walk down",
         {chord("C", 0, 2), chord("F", 2.5f, 4.5f)}, 0, 1,
         {{36, Role::Root}, {40, Role::Third}, {43, Role::Fifth}, {48, Role::PassingTone},
          {53, Role::Root}, {48, Role::Fifth}, {45, Role::Third}, {48, Role::Fifth}}},
        {"touching equal chords walk as one", {chord("C", 0, 1), chord("C", 1.000004f, 2)}, 0, 1,
         {{36, Role::Root}, {40, Role::Third}, {43, Role::Fifth}, {48, Role::PassingTone}}},
        {"walking up, the approach from below wins a tie", {chord("C", 0, 1, 10), chord("C", 1, 2, 5)}, 0, 1,
         {{36, Role::Root}, {35, Role::Approach}, {36, Role::Root}, {40, Role::Third}}},
        {"a slash chord starts on its bass", {chord("C/E", 0, 1)}, 0, 1,
         {{40, Role::Root}, {43, Role::Fifth}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Built anew for each case so that one case's note rate can't leak into the next.
        BassProfile profile = walking_profile();
        profile.notes_per_beat = c.notes_per_beat;
        const auto line = walk_bass_line(c.segments, profile, c.seed);
        // The assertion has to end the test here, because the next line dereferences the result.
        ASSERT_TRUE(line.has_value()) << c.name << ": " << to_string(line.error());
        EXPECT_EQ(walked(*line), c.line) << c.name;
    }
}

// With drive 1 the first beat of each chord has level 0.91 and an accent, and the other beats have
// 0.83 and none. Only the second note carries mark 4, since it is the approach into F; the last
// note has no chord after it to approach.
TEST(WalkBassLine, TimesLevelsAndMarksEachNote) {
    BassProfile profile = walking_profile();
    // F ends at 1.7 s, between two beats, so its second note has only 0.2 s to fill and ends at
    // 1.5 + 0.91 * 0.2 = 1.682 s.
    const std::vector<ChordSegment> segments{{"C", 0, 1, "verse", 7}, {"F", 1, 1.7f, "verse", 7}};
    const auto line = walk_bass_line(segments, profile, 0);
    ASSERT_TRUE(line.has_value());
    struct Expected {
        float start;
        float end;
        float level;
        std::uint8_t accent;
        std::vector<std::uint8_t> extra;
    };
    // Each note sounds 0.91 of the way to the next note, the last 0.91 of the way to its chord's end.
    const Expected expected[] = {
        {0.0f, 0.455f, 0.91f, 1, {}},
        {0.5f, 0.955f, 0.83f, 0, {4}},
        {1.0f, 1.455f, 0.91f, 1, {}},
        {1.5f, 1.5f + 0.91f * 0.2f, 0.83f, 0, {}},
    };
    // Checked first, since the loop indexes both lists by the same i.
    ASSERT_EQ(line->size(), std::size(expected));
    for (std::size_t i = 0; i < line->size(); ++i) {
        const LineNote& note = (*line)[i];
        EXPECT_FLOAT_EQ(note.start, expected[i].start) << i;
        EXPECT_FLOAT_EQ(note.end, expected[i].end) << i;
        EXPECT_FLOAT_EQ(note.velocity_level, expected[i].level) << i;
        EXPECT_EQ(note.accent, expected[i].accent) << i;
        EXPECT_EQ(note.extra, expected[i].extra) << i;
        // Each chord lasts two beats or part of them, so notes 0 and 1 belong to C and notes 2 and
        // 3 to F.
        EXPECT_EQ(note.label, i < 2 ? "C" : "F") << i;
        EXPECT_EQ(note.text, std::optional<std::string>("verse")) << i;
        EXPECT_EQ(note.level, 7) << i;
        EXPECT_EQ(note.pitch_class, note.pitch % 12) << i;
        // The expected side is compared as an optional, so a pitch that has no place on the
        // instrument fails here as well.
        EXPECT_EQ(std::optional(note.position), bass_position_of_pitch(note.pitch, profile)) << i;
    }
}

TEST(WalkBassLine, DriveScalesAndClampsLevels) {
    struct Case {
        float drive;
        float first;
        float other;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.455f, 0.415f}, {1.25f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        BassProfile profile = walking_profile();
        profile.drive = c.drive;
        // One second is two beats, which yields one note of each level: the chord's first beat and
        // one other.
        const std::vector<ChordSegment> segments{chord("C", 0, 1)};
        const auto line = walk_bass_line(segments, profile, 0);
        ASSERT_TRUE(line.has_value());
        ASSERT_EQ(line->size(), 2u);
        EXPECT_FLOAT_EQ((*line)[0].velocity_level, c.first) << c.drive;
        EXPECT_FLOAT_EQ((*line)[1].velocity_level, c.other) << c.drive;
    }
}

// A jazz progression of touching chords, some slashed, several per bar.
std::vector<ChordSegment> progression() {
    const char* labels[] = {"Dm7", "G7", "Cmaj7",  "A7b9", "Dm7/C", "G7sus4", "C6",   "F#m7b5",
                            "B7",  "Em", "Ebdim7", "Dm9",  "Db7",   "Cmaj9",  "Am/G", "D7"};
    std::vector<ChordSegment> segments;
    float start = 0.0f;
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        // Chords last two or four beats at 120 BPM, so each has room for a root and at least one
        // more note.
        const float length = i % 3 == 0 ? 1.0f : 2.0f;
        segments.push_back(chord(labels[i], start, start + length));
        // The sum is the same one that gave the segment's end, so the next chord starts on exactly
        // that float and the two touch.
        start += length;
    }
    return segments;
}

// Checks rules rather than fixed notes: the register, the link between pitch and position, and
// what each role may play, for 16 seeds on both tunings.
TEST(WalkBassLine, StaysInTheRegisterOnChordTonesForEverySeed) {
    for (const std::uint8_t tuning : {0, 1}) {
        for (std::uint64_t seed = 0; seed < 16; ++seed) {
            BassProfile profile = walking_profile();
            profile.tuning_kind = tuning;
            // The register spans 27 semitones above the lowest string: 28 to 55 for tuning 0 and
            // 23 to 50 for tuning 1. Neither reaches the ceiling of 60.
            const int lowest = tuning == 0 ? 28 : 23;
            const int highest = std::min(lowest + 27, 60);
            const auto segments = progression();
            const auto line = walk_bass_line(segments, profile, seed);
            ASSERT_TRUE(line.has_value()) << to_string(line.error());
            // A second run with the same input must agree in every field of every note, so the
            // seed is the only source of variation.
            const auto again = walk_bass_line(segments, profile, seed);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(*line, *again) << "same seed, same line";
            for (std::size_t i = 0; i < line->size(); ++i) {
                const LineNote& note = (*line)[i];
                EXPECT_GE(note.pitch, lowest) << seed << " note " << i;
                EXPECT_LE(note.pitch, highest) << seed << " note " << i;
                EXPECT_EQ(note.position.note.midi, note.pitch) << seed << " note " << i;
                if (note.role == Role::Approach) {
                    // An approach needs a note to lead into, so it can't be the last one; this
                    // also keeps the read of i + 1 in range.
                    ASSERT_LT(i + 1, line->size());
                    const int into = std::abs((*line)[i + 1].pitch - note.pitch);
                    // Reading i - 1 relies on an approach never opening the line. That holds
                    // because the first note is the root of a chord of two beats.
                    const bool repeated = note.pitch == (*line)[i - 1].pitch;
                    // The usual approach lies one or two semitones from its target, on either
                    // side. Repeating the note before it is the one other form accepted.
                    EXPECT_TRUE(into == 1 || into == 2 || repeated) << seed << " note " << i;
                    continue;
                }
                // A slash bass can lie outside the chord, as G does in Am/G, so bass notes are
                // exempt from the chord-tone check.
                if (note.role == Role::Root) continue;
                const auto parsed = harmony::parse_chord_symbol(note.label);
                ASSERT_TRUE(parsed.has_value());
                const auto tones = harmony::chord_tones_to_pitch_classes(*parsed);
                // Passing tones are held to this too: in the walk they are still members of the
                // chord.
                EXPECT_NE(std::ranges::find(tones, note.pitch_class), tones.end()) << seed << " note " << i;
            }
        }
    }
    // Guards against a seed that is accepted but has no effect, which the repeatability check
    // above would not notice.
    const auto segments = progression();
    EXPECT_NE(walk_bass_line(segments, walking_profile(), 0), walk_bass_line(segments, walking_profile(), 1));
}

// Places are in ticks, 3840 to a bar of four beats, so one beat is 960.
struct TickChord {
    const char* label;
    std::uint64_t start;
    std::uint64_t end;
};

// Chords placed on ticks and turned into seconds the way the engine does, float rounding included.
std::vector<ChordSegment> tick_chords(const sequencer::Song& song, std::span<const TickChord> chords) {
    std::vector<ChordSegment> segments;
    for (const TickChord& c : chords) {
        // A chord's end and the next one's start come from the same tick and so convert to the
        // same float, which keeps the chords touching.
        segments.push_back(chord(c.label, ticks_to_seconds(song, c.start), ticks_to_seconds(song, c.end)));
    }
    return segments;
}

// The 15360 ticks are 16 beats, hence 16 pinned notes. A7b9 lasts a single beat, so its root fills
// it and no approach follows. The two Ebdim7 chords of one beat each join: 39 is the root and 42
// already approaches G, where separate chords would give two roots.
TEST(WalkBassLine, KeepsTheLineOfAShortChartNoteForNote) {
    // A 132 BPM chart with changes inside the bar and two equal chords that join; the whole line,
    // times to the float, as the walk has always written it.
    const auto song = test_songs::chord_song(15360, {}, 132.0f);
    const TickChord chords[] = {{"Dm7", 0, 1920},         {"G7", 1920, 3840},      {"Cmaj7", 3840, 7680},
                                {"A7b9", 7680, 8640},     {"Dm7/C", 8640, 11520},  {"Ebdim7", 11520, 12480},
                                {"Ebdim7", 12480, 13440}, {"G7sus4", 13440, 15360}};
    struct Pinned {
        int pitch;
        Role role;
        float start;
        float end;
    };
    // clang-format off
    const Pinned pinned[] = {
        {38, Role::Root, 0.0f, 0.413636357f},         {42, Role::Approach, 0.454545468f, 0.868181825f},
        {43, Role::Root, 0.909090936f, 1.32272732f},  {47, Role::Approach, 1.36363637f, 1.77727282f},
        {48, Role::Root, 1.81818187f, 2.2318182f},    {47, Role::PassingTone, 2.27272725f, 2.6863637f},
        {48, Role::PassingTone, 2.72727275f, 3.14090919f}, {46, Role::Approach, 3.18181825f, 3.59545469f},
        {45, Role::Root, 3.63636374f, 4.04999971f},   {48, Role::Root, 4.090909f, 4.50454521f},
        {41, Role::Third, 4.5454545f, 4.95909071f},   {40, Role::Approach, 5.0f, 5.41363621f},
        {39, Role::Root, 5.4545455f, 5.86818171f},    {42, Role::Approach, 5.909091f, 6.3227272f},
        {43, Role::Root, 6.36363649f, 6.7772727f},    {41, Role::PassingTone, 6.81818199f, 7.2318182f},
    };
    // clang-format on
    BassProfile profile = walking_profile();
    // Must equal the song's tempo, or the beats would no longer fall on the chord changes.
    profile.tempo = 132.0f;
    const auto line = walk_bass_line(tick_chords(song, chords), profile, 5);
    ASSERT_TRUE(line.has_value()) << to_string(line.error());
    ASSERT_EQ(line->size(), std::size(pinned));
    for (std::size_t i = 0; i < line->size(); ++i) {
        const LineNote& note = (*line)[i];
        EXPECT_EQ(note.pitch, pinned[i].pitch) << i;
        EXPECT_EQ(note.role, pinned[i].role) << i;
        // Exact equality on purpose: EXPECT_FLOAT_EQ would let a change in rounding of a few units
        // in the last place pass.
        EXPECT_EQ(note.start, pinned[i].start) << i;
        EXPECT_EQ(note.end, pinned[i].end) << i;
    }
}

TEST(WalkBassLine, LongChartsKeepOneNotePerStepOfEveryChord) {
    // Past about two minutes a float second rounds by more than the grid's tolerance in beats; a
    // chord ending on a beat must still end there, not a sliver after it.
    struct Case {
        const char* name;
        float tempo;
        std::uint64_t bars;
        std::uint8_t notes_per_beat;
    };
    const Case cases[] = {
        {"73 bars at 132 BPM", 132.0f, 73, 1},
        {"73 bars at 132 BPM in two-feel", 132.0f, 73, 0},
        {"half an hour at 97 BPM", 97.0f, 720, 1},
        {"400 bars at 300 BPM", 300.0f, 400, 1},
    };
    const char* labels[] = {"Dm7", "G7", "Cmaj7", "A7b9"};
    // Ticks in one bar of 4/4. Each chord of this chart fills one bar.
    constexpr std::uint64_t bar = 3840;
    for (const Case& c : cases) {
        const auto song = test_songs::chord_song(bar * c.bars, {}, c.tempo);
        std::vector<TickChord> chords;
        // Neighbouring labels differ, so no two chords join and each bar starts with a fresh root.
        for (std::uint64_t n = 0; n < c.bars; ++n) chords.push_back({labels[n % 4], n * bar, (n + 1) * bar});
        const auto segments = tick_chords(song, chords);
        BassProfile profile = walking_profile();
        profile.tempo = c.tempo;
        profile.notes_per_beat = c.notes_per_beat;
        // Four notes per bar when walking on each beat, two in the two-feel.
        const std::size_t per_bar = c.notes_per_beat == 1 ? 4 : 2;
        for (const std::uint64_t seed : {0, 1}) {
            const auto line = walk_bass_line(segments, profile, seed);
            ASSERT_TRUE(line.has_value()) << c.name << ": " << to_string(line.error());
            // A sliver after a beat would show up as an extra note. For 73 bars the counts must be
            // exactly 292 and 146.
            ASSERT_EQ(line->size(), per_bar * c.bars) << c.name;
            for (std::size_t i = 0; i < line->size(); ++i) {
                const LineNote& note = (*line)[i];
                // With one chord per bar, dividing the note index by the notes per bar gives the
                // index of its chord.
                const ChordSegment& holder = segments[i / per_bar];
                EXPECT_LT(note.start, note.end) << c.name << " note " << i;
                EXPECT_EQ(note.label, holder.label) << c.name << " note " << i;
                if (i % per_bar == 0) {
                    EXPECT_EQ(note.role, Role::Root) << c.name << " note " << i;
                    // Compared exactly, because the first note must take the chord's own start and
                    // not a time recomputed from the beat.
                    EXPECT_EQ(note.start, holder.start) << c.name << " note " << i;
                }
                // The last step of each bar leads into the next chord; the chart's final note is
                // left out because nothing follows it.
                if (i % per_bar == per_bar - 1 && i + 1 < line->size()) {
                    EXPECT_EQ(note.role, Role::Approach) << c.name << " note " << i;
                }
            }
        }
    }
}

// Each failure is checked by its message, including the symbol or quality it quotes. One bad chord
// fails the whole line, as in the case of C followed by H7. At 120 BPM 40,000 s hold 80,000 beats,
// which passes the limit of 65,536.
TEST(WalkBassLine, ReportsTimingChordAndPositionFailures) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<ChordSegment> segments;
        BassProfile profile;
        const char* text;
    };
    // Returns a changed copy of the standard profile, so that each case differs from a working one
    // in a single respect.
    const auto with = [](auto change) {
        BassProfile profile = walking_profile();
        change(profile);
        return profile;
    };
    const Case cases[] = {
        {"negative start", {chord("C", -0.5f, 1)}, walking_profile(), "invalid bass timing"},
        {"end not after start", {chord("C", 1, 1)}, walking_profile(), "invalid bass timing"},
        {"end not finite", {chord("C", 0, nan)}, walking_profile(), "invalid bass timing"},
        {"overlaps the previous chord",
         {chord("C", 0, 2), chord("F", 1.5f, 3)},
         walking_profile(),
         "invalid bass timing"},
        {"drive above 1.25", {chord("C", 0, 2)}, with([](BassProfile& p) { p.drive = 1.3f; }), "invalid bass timing"},
        {"drive not finite", {chord("C", 0, 2)}, with([](BassProfile& p) { p.drive = nan; }), "invalid bass timing"},
        {"swing ratio below 1",
         {chord("C", 0, 2)},
         with([](BassProfile& p) {
             p.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 0.5f};
         }),
         "invalid bass timing"},
        {"tempo zero", {chord("C", 0, 2)}, with([](BassProfile& p) { p.tempo = 0.0f; }), "invalid bass timing"},
        {"mapped clock of one beat",
         {chord("C", 0, 2)},
         with([](BassProfile& p) {
             p.tempo_kind = BassTempoKind::Mapped;
             // Two beat times are the least that define a beat's length, so a mapped clock with
             // one is refused.
             p.beat_times = {0.0f};
         }),
         "invalid bass timing"},
        {"more than 65,536 beats in one chord", {chord("C", 0, 40000)}, walking_profile(), "invalid bass timing"},
        {"unknown root", {chord("C", 0, 1), chord("H7", 1, 2)}, walking_profile(), "invalid root: H7"},
        {"blank symbol", {chord(" ", 0, 1)}, walking_profile(), "invalid chord name: "},
        {"unknown quality", {chord("Cxyz", 0, 1)}, walking_profile(), "unsupported chord quality: xyz"},
        {"no usable string",
         {chord("E", 0, 1)},
         with([](BassProfile& p) {
             p.fret_limit = 0;
             p.open_strings = 0;
         }),
         "no bass position found"},
        {"bass note not on an open string",
         {chord("C#", 0, 1)},
         with([](BassProfile& p) { p.fret_limit = 0; }),
         "no bass position found"},
        {"no chord tone within reach of the bass",
         {chord("C#/A", 0, 1)},
         with([](BassProfile& p) { p.fret_limit = 0; }),
         "no bass position found"},
    };
    for (const Case& c : cases) {
        const auto line = walk_bass_line(c.segments, c.profile, 0);
        ASSERT_FALSE(line.has_value()) << c.name;
        EXPECT_EQ(to_string(line.error()), c.text) << c.name;
    }
}

// No chords is a valid request and gives success with no notes, not a timing error.
TEST(WalkBassLine, NoChordsGiveAnEmptyLine) {
    const auto line = walk_bass_line({}, walking_profile(), 0);
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(line->empty());
}

// The beats are uneven and the profile still says 120 BPM, so notes at 0.4 and 1.2 s can only come
// from the beat times. Length follows the clock as well: the second note fills 0.91 of the 0.6 s
// to the next beat.
TEST(WalkBassLine, FollowsAMappedClock) {
    BassProfile profile = walking_profile();
    profile.tempo_kind = BassTempoKind::Mapped;
    profile.beat_times = {0.0f, 0.4f, 1.0f, 1.2f, 2.0f};
    const std::vector<ChordSegment> segments{chord("C", 0, 2)};
    const auto line = walk_bass_line(segments, profile, 0);
    ASSERT_TRUE(line.has_value());
    const float starts[] = {0.0f, 0.4f, 1.0f, 1.2f};
    ASSERT_EQ(line->size(), std::size(starts));
    for (std::size_t i = 0; i < line->size(); ++i) EXPECT_FLOAT_EQ((*line)[i].start, starts[i]) << i;
    EXPECT_FLOAT_EQ((*line)[1].end, 0.4f + 0.91f * 0.6f);
}

}  // namespace
}  // namespace tarvel::arranger
