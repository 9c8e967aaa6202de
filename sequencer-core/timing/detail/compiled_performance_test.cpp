/*
 * Checks compile_performance on small hand-built songs whose tick positions can be worked out by
 * hand. The helpers build sections, chords, steps and expected parts, and reduce a performed song
 * to lists of id, start and end that compare in one assertion. The tests cover the unchanged song,
 * reordering and repetition, cut chords, the choice of schema, the meter, error texts and
 * repeatable results. Most start from two_section_song and change just the fields that matter to
 * them.
 */
#include "sequencer-core/timing/compiled_performance.hpp"

#include <gtest/gtest.h>

namespace tarvel::sequencer {
namespace {

// The label, weight and velocity level are set to recognizable values so that a test can see them
// arrive in the performed section.
Section section(std::string id, std::uint64_t start, std::uint64_t end) {
    return {
        .id = id, .label = "label " + id, .start_tick = start, .end_tick = end, .weight = 0.5f, .velocity_level = 3};
}

ChordEvent chord(std::string id, std::string symbol, std::uint64_t start, std::uint64_t length) {
    return {.id = std::move(id),
            .symbol = std::move(symbol),
            .source = "user",
            .start_tick = start,
            .length_ticks = length,
            .root = 7};
}

// Sections A 0..3840 and B 3840..7680 of a 4/4 song at 960 ticks per quarter, one chord each and
// one chord across the section line.
Song two_section_song() {
    Song song;
    song.name = "compile test";
    song.schema = 1;
    song.tempo = 96.0f;
    song.length_ticks = 7680;
    song.sections = {section("A", 0, 3840), section("B", 3840, 7680)};
    song.chords = {chord("c1", "G", 0, 3000), chord("c2", "D/F#", 3000, 1800), chord("c3", "Em7", 4800, 2880)};
    // Filled with values so that the comparison of `extra` after compiling has something to lose.
    song.extra = SongExtra{.text = "kept", .value = 9, .first = 1, .second = 2};
    return song;
}

PerformanceStep step(std::string id, std::string section_reference, std::uint16_t repeat = 1) {
    return {.id = std::move(id), .section_reference = std::move(section_reference), .repeat_count = repeat};
}

PerformanceSequence sequence_of(std::vector<PerformanceStep> steps) { return {.steps = std::move(steps), .schema = 1}; }

PerformedPart part(std::string step_id, std::string section_id, std::uint64_t source_start, std::uint64_t source_end,
                   std::uint64_t performance_start, std::uint16_t repetition) {
    return {.step_id = std::move(step_id),
            .section_id = std::move(section_id),
            .source_start = source_start,
            .source_end = source_end,
            .performance_start = performance_start,
            .performance_end = performance_start + (source_end - source_start),
            .repetition = repetition};
}

// Holds an absolute end, not a length, so that neighboring spans can be seen to meet.
struct Span {
    std::string id;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const Span&) const = default;
};

std::vector<Span> section_spans(const Song& song) {
    std::vector<Span> spans;
    for (const Section& s : song.sections) spans.push_back({s.id, s.start_tick, s.end_tick});
    return spans;
}

std::vector<Span> chord_spans(const Song& song) {
    std::vector<Span> spans;
    for (const ChordEvent& c : song.chords) {
        // Chords store a length, so the end is computed: c2 at 3000 with length 1800 ends at 4800.
        spans.push_back({c.id, c.start_tick, c.start_tick + c.length_ticks});
    }
    return spans;
}

// Gives a success its own text, so a case that was expected to fail shows a readable mismatch
// instead of reading an error that is not there.
std::string error_text(const std::expected<PerformedSong, SequenceError>& result) {
    return result ? "<success>" : to_string(result.error());
}

TEST(CompilePerformanceTest, AnIdentitySequenceCopiesTheSongAndKeepsItsGaps) {
    Song song = two_section_song();
    song.length_ticks = 11520;
    // B is stored before A and the ticks 3840..7680 belong to no section. The expected parts are
    // still in time order, and B stays at 7680 instead of closing up to A.
    song.sections = {section("B", 7680, 11520), section("A", 0, 3840)};

    // With no steps, the parts carry the generated step ids, `linear:` followed by the section id.
    const auto empty = compile_performance(song, {});
    ASSERT_TRUE(empty) << error_text(empty);
    EXPECT_TRUE(empty->identity);
    EXPECT_EQ(empty->song, song);
    EXPECT_EQ(empty->parts,
              (std::vector{part("linear:A", "A", 0, 3840, 0, 0), part("linear:B", "B", 7680, 11520, 7680, 0)}));

    // Naming the sections once each in time order is also an identity, whatever the step ids are;
    // these ids then appear in the parts.
    const auto named = compile_performance(song, sequence_of({step("in", "A"), step("out", "B")}));
    ASSERT_TRUE(named) << error_text(named);
    EXPECT_TRUE(named->identity);
    EXPECT_EQ(named->song, song);
    EXPECT_EQ(named->parts, (std::vector{part("in", "A", 0, 3840, 0, 0), part("out", "B", 7680, 11520, 7680, 0)}));
}

TEST(CompilePerformanceTest, LaysSectionsEndToEndInPlayingOrder) {
    const Song song = two_section_song();
    // The first two steps follow the song's own order, but the third makes more steps than there
    // are sections, so the timeline is rebuilt.
    const auto result = compile_performance(song, sequence_of({step("s1", "A"), step("s2", "B"), step("s3", "A")}));
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_FALSE(result->identity);
    const Song& performed = result->song;
    EXPECT_EQ(performed.length_ticks, 11520u);
    EXPECT_EQ(performed.name, song.name);
    EXPECT_EQ(performed.tempo, song.tempo);
    EXPECT_EQ(performed.ticks_per_quarter, song.ticks_per_quarter);
    EXPECT_EQ(performed.time_signature, song.time_signature);
    EXPECT_EQ(performed.extra, song.extra);
    EXPECT_EQ(section_spans(performed), (std::vector<Span>{
                                            {"performance-section:s1:1", 0, 3840},
                                            {"performance-section:s2:1", 3840, 7680},
                                            {"performance-section:s3:1", 7680, 11520},
                                        }));
    EXPECT_EQ(performed.sections[1].label, "label B");
    EXPECT_EQ(performed.sections[1].weight, 0.5f);
    EXPECT_EQ(performed.sections[1].velocity_level, 3);
    EXPECT_EQ(result->parts, (std::vector{part("s1", "A", 0, 3840, 0, 0), part("s2", "B", 3840, 7680, 3840, 0),
                                          part("s3", "A", 0, 3840, 7680, 0)}));
    // c2 sounds 3000..4800 and is cut at 3840, so A and B each get a piece. The second A starts at
    // 7680, which moves c1 to 7680..10680 and the first piece of c2 to 10680..11520.
    EXPECT_EQ(chord_spans(performed), (std::vector<Span>{
                                          {"performance-chord:s1:1:c1", 0, 3000},
                                          {"performance-chord:s1:1:c2", 3000, 3840},
                                          {"performance-chord:s2:1:c2", 3840, 4800},
                                          {"performance-chord:s2:1:c3", 4800, 7680},
                                          {"performance-chord:s3:1:c1", 7680, 10680},
                                          {"performance-chord:s3:1:c2", 10680, 11520},
                                      }));
    // This is the piece of c2 inside B. Cutting changes the id, start and length, and the other
    // chord fields must survive the copy.
    const ChordEvent& copied = performed.chords[2];
    EXPECT_EQ(copied.symbol, "D/F#");
    EXPECT_EQ(copied.source, "user");
    EXPECT_EQ(copied.root, 7);
    EXPECT_EQ(copied.kind, ChordKind::Major);
    EXPECT_TRUE(validate_song(performed));
}

TEST(CompilePerformanceTest, NumbersTheRepetitionsOfAStep) {
    const auto result = compile_performance(two_section_song(), sequence_of({step("x", "A", 2)}));
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(section_spans(result->song), (std::vector<Span>{
                                               {"performance-section:x:1", 0, 3840},
                                               {"performance-section:x:2", 3840, 7680},
                                           }));
    // Both parts share the step id and the source range; they differ in position and in the
    // repetition, 0 and 1, where the section ids above end in 1 and 2.
    EXPECT_EQ(result->parts, (std::vector{part("x", "A", 0, 3840, 0, 0), part("x", "A", 0, 3840, 3840, 1)}));
    EXPECT_EQ(chord_spans(result->song), (std::vector<Span>{
                                             {"performance-chord:x:1:c1", 0, 3000},
                                             {"performance-chord:x:1:c2", 3000, 3840},
                                             {"performance-chord:x:2:c1", 3840, 6840},
                                             {"performance-chord:x:2:c2", 6840, 7680},
                                         }));
}

TEST(CompilePerformanceTest, CutsAChordAcrossSectionsToEachSection) {
    Song song = two_section_song();
    song.chords = {chord("c", "Cmaj7", 3000, 1800)};
    const auto result = compile_performance(song, sequence_of({step("b", "B"), step("a", "A")}));
    ASSERT_TRUE(result) << error_text(result);
    // B is played first, so the piece 3840..4800 lands on 0..960. A follows at 3840, so the piece
    // 3000..3840 lands on 6840..7680. The pieces no longer touch, and the later half of the chord
    // is heard first.
    EXPECT_EQ(chord_spans(result->song), (std::vector<Span>{
                                             {"performance-chord:b:1:c", 0, 960},
                                             {"performance-chord:a:1:c", 6840, 7680},
                                         }));
}

TEST(CompilePerformanceTest, PromotesTheSchemaOnlyForCarriedInstructionsOrMeters) {
    const PlaybackInstruction silence_over_a{
        .start_tick = 0, .end_tick = 3840, .kind = InstructionKind::Silence, .target = PlaybackTarget::Drums};
    Song with_silence = two_section_song();
    with_silence.schema = 3;
    with_silence.playback_instructions = {silence_over_a};
    // Builds the expected silences, which differ from the source instruction only in their ticks.
    auto silence = [](std::uint64_t start, std::uint64_t end) {
        return PlaybackInstruction{
            .start_tick = start, .end_tick = end, .kind = InstructionKind::Silence, .target = PlaybackTarget::Drums};
    };

    struct Case {
        const char* name;
        Song song;
        PerformanceSequence sequence;
        std::uint32_t schema;
        std::vector<PlaybackInstruction> instructions;
    };
    // The silence lies over A, ticks 0..3840. Playing A twice gives 0..3840 and 3840..7680, which
    // meet and are expected as one. With B between the two, the second silence starts at 7680 and
    // both remain. Playing B alone carries none of it, so schema 3 is not needed.
    const Case cases[] = {
        {"schema 1 without instructions becomes 2",
         two_section_song(),
         sequence_of({step("b", "B"), step("a", "A")}),
         2,
         {}},
        {"instructions outside the played sections leave schema 2", with_silence, sequence_of({step("b", "B")}), 2, {}},
        {"silence repeated back to back is merged",
         with_silence,
         sequence_of({step("a", "A", 2), step("b", "B")}),
         3,
         {silence(0, 7680)}},
        {"silence follows its section",
         with_silence,
         sequence_of({step("a1", "A"), step("b", "B"), step("a2", "A")}),
         3,
         {silence(0, 3840), silence(7680, 11520)}},
    };
    for (const Case& c : cases) {
        const auto result = compile_performance(c.song, c.sequence);
        ASSERT_TRUE(result) << c.name << ": " << error_text(result);
        EXPECT_EQ(result->song.schema, c.schema) << c.name;
        EXPECT_EQ(result->song.playback_instructions, c.instructions) << c.name;
        // These songs keep one meter throughout, so schema 3 in the last two cases comes from the
        // instructions alone.
        EXPECT_TRUE(result->song.meter_map.empty()) << c.name;
    }
}

TEST(CompilePerformanceTest, CarriesTheMeterMapAndTheOpeningMeter) {
    // One 4/4 bar (A) and one 3/4 bar (B); played B then A, the performance opens in 3/4.
    Song song = two_section_song();
    song.schema = 3;
    // At 960 ticks per quarter, the 4/4 bar takes 3840 ticks and the 3/4 bar 2880, together 6720.
    song.length_ticks = 6720;
    song.sections = {section("A", 0, 3840), section("B", 3840, 6720)};
    // The usual chords are removed because c3 would run to 7680, past the end of this shorter
    // song.
    song.chords = {};
    song.meter_map = {
        MeterPoint{.beat_groups = {}, .start_tick = 3840, .phase_ticks = 0, .numerator = 3, .denominator = 4}};
    const auto result = compile_performance(song, sequence_of({step("b", "B"), step("a", "A")}));
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(result->song.schema, 3u);
    EXPECT_EQ(result->song.time_signature, (TimeSignature{3, 4}));
    // The opening 3/4 is held by the time signature and needs no point. The map has just the
    // change back to 4/4, at 2880 where B ends and A begins.
    EXPECT_EQ(result->song.meter_map,
              (std::vector{MeterPoint{
                  .beat_groups = {}, .start_tick = 2880, .phase_ticks = 0, .numerator = 4, .denominator = 4}}));
}

TEST(CompilePerformanceTest, ReportsFailuresWithoutAPartialResult) {
    Song colliding = two_section_song();
    // "a" + "1:x" and "a:1" + "x" spell the same chord id in the performance.
    colliding.chords = {chord("1:x", "G", 0, 960), chord("x", "G", 960, 960)};
    struct Case {
        const char* name;
        Song song;
        PerformanceSequence sequence;
        std::string message;
    };
    // The first two cases fail while the sequence is validated: the valid step `a` does not hide
    // the unknown `Z`, and the schema is checked even with no steps. In the third, both steps play
    // A, so it is no identity; it is expanded in full and fails on the finished song.
    const Case cases[] = {
        {"unknown section before any copying", two_section_song(), sequence_of({step("a", "A"), step("z", "Z")}),
         "sequence references unknown section id `Z`"},
        {"sequence errors pass unchanged",
         two_section_song(),
         {.steps = {}, .schema = 2},
         "performance sequence schema 2 is unsupported; this build supports 1"},
        {"the performed song is validated", colliding, sequence_of({step("a", "A"), step("a:1", "A")}),
         "compiled performance is invalid: invalid song model: duplicate chord id "
         "performance-chord:a:1:1:x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(compile_performance(c.song, c.sequence)), c.message) << c.name;
    }
}

TEST(CompilePerformanceTest, IsDeterministic) {
    const Song song = two_section_song();
    const PerformanceSequence sequence = sequence_of({step("b", "B", 3), step("a", "A", 2)});
    const auto first = compile_performance(song, sequence);
    ASSERT_TRUE(first) << error_text(first);
    // Compares the whole result, including parts, ids and the identity flag, with that of a second
    // run on the same input.
    EXPECT_EQ(compile_performance(song, sequence), first);
}

}  // namespace
}  // namespace tarvel::sequencer
