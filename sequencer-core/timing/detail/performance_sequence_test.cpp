/*
 * Pins down how a performance sequence is checked against a song, worded in errors, defaulted,
 * resolved and recognised as the identity. Small builders make songs, sections and steps, and the
 * tests feed them through tables of named cases. Validation results become text first, so one
 * comparison covers both success and the exact message. No state is shared between tests: each
 * builds its own songs and sequences.
 */
#include "sequencer-core/timing/performance_sequence.hpp"

#include <gtest/gtest.h>

namespace tarvel::sequencer {
namespace {

// The id doubles as the label, so it is copied into both fields rather than moved.
Section section(std::string id, std::uint64_t start, std::uint64_t end) {
    return {.id = id, .label = id, .start_tick = start, .end_tick = end};
}

// Sections A 0..3840 and B 3840..7680 of a 4/4 song at 960 ticks per quarter.
Song two_section_song() {
    Song song;
    song.name = "sequence test";
    song.length_ticks = 7680;
    // Each section is one bar, 4 × 960 = 3840 ticks, and B starts on the tick where A ends.
    song.sections = {section("A", 0, 3840), section("B", 3840, 7680)};
    return song;
}

// One section over the whole of a 16777216-tick song, so that 16 repetitions reach 2^28.
Song long_song() {
    Song song;
    song.length_ticks = 16777216;
    song.sections = {section("A", 0, 16777216)};
    return song;
}

PerformanceStep step(std::string id, std::string section_reference, std::uint16_t repeat = 1) {
    return {.id = std::move(id), .section_reference = std::move(section_reference), .repeat_count = repeat};
}

PerformanceSequence sequence_of(std::vector<PerformanceStep> steps) { return {.steps = std::move(steps), .schema = 1}; }

// Ids run from "step-0" upwards, so they never collide and a large count cannot trip the duplicate
// check. Each step names section "A", which the song under test must contain. The sequence expands
// to count × repeat parts.
PerformanceSequence numbered_steps(std::size_t count, std::uint16_t repeat) {
    PerformanceSequence sequence;
    for (std::size_t i = 0; i < count; ++i) {
        sequence.steps.push_back(step("step-" + std::to_string(i), "A", repeat));
    }
    return sequence;
}

// The count is in pieces, not bytes: a two-byte piece repeated 256 times gives 512 bytes.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// The success marker matches none of the error texts expected below, so a wrongly accepted
// sequence shows up as a plain text mismatch.
std::string outcome(const std::expected<void, SequenceError>& result) {
    return result ? "<success>" : to_string(result.error());
}

TEST(ValidatePerformanceSequenceTest, ChecksInOrderAndAtTheLimits) {
    Song invalid_song = two_section_song();
    invalid_song.schema = 0;
    // It has no steps on purpose: an empty sequence otherwise passes, so the error can come from
    // the schema alone.
    PerformanceSequence schema_2;
    schema_2.schema = 2;
    // 16 steps × 32 repeats make 512 parts, the maximum. The extra step repeats once and brings
    // the sum to 513, while 17 steps stay far below the step limit and each repeat count stays
    // valid.
    PerformanceSequence parts_513 = numbered_steps(16, 32);
    parts_513.steps.push_back(step("one-more", "A"));
    const std::string e256 = repeated("\xC3\xA9", 256);  // 256 characters, 512 bytes
    const std::string e257 = repeated("\xC3\xA9", 257);

    struct Case {
        const char* name;
        Song song;
        PerformanceSequence sequence;
        std::string message;
    };
    // Several rows carry two faults, and the expected message shows which check wins. The order is
    // song, schema, step count, step id, section reference, duplicate id, unknown section, repeat
    // count. For instance, 129 steps with repeat count 0 must report the number of steps, and step
    // "s" on section "Z" with repeat count 0 must report the section. The length rows use a
    // section of 2^24 ticks: 15 repeats give 251658240 and pass, while 16 give 268435456, one
    // above the maximum. Splitting them as 15 + 1 over two steps must fail alike.
    const Case cases[] = {
        {"empty sequence", two_section_song(), {}, "<success>"},
        {"the song is checked first", invalid_song, schema_2,
         "song cannot be sequenced: invalid song model: unsupported song schema version 0"},
        {"schema counts even without steps", two_section_song(), schema_2,
         "performance sequence schema 2 is unsupported; this build supports 1"},
        {"128 steps", two_section_song(), numbered_steps(128, 1), "<success>"},
        {"129 steps before any step check", two_section_song(), numbered_steps(129, 0),
         "performance sequence has 129 steps; the maximum is 128"},
        {"step id with a leading blank", two_section_song(), sequence_of({step(" s", "A")}),
         "sequence step id ` s` must be trimmed, non-empty, and at most 256 characters"},
        {"step id before section reference", two_section_song(), sequence_of({step("", "")}),
         "sequence step id `` must be trimmed, non-empty, and at most 256 characters"},
        {"empty section reference", two_section_song(), sequence_of({step("s", "")}),
         "section reference id `` must be trimmed, non-empty, and at most 256 characters"},
        {"256 characters of two bytes each", two_section_song(), sequence_of({step(e256, "A")}), "<success>"},
        {"257 characters", two_section_song(), sequence_of({step(e257, "A")}),
         "sequence step id `" + e257 + "` must be trimmed, non-empty, and at most 256 characters"},
        {"duplicate id before unknown section", two_section_song(), sequence_of({step("s", "A"), step("s", "Z")}),
         "duplicate sequence step id `s`"},
        {"unknown section", two_section_song(), sequence_of({step("s", "A"), step("t", "Z")}),
         "sequence references unknown section id `Z`"},
        {"unknown section before repeat count", two_section_song(), sequence_of({step("s", "Z", 0)}),
         "sequence references unknown section id `Z`"},
        {"repeat count 0", two_section_song(), sequence_of({step("s", "A", 0)}),
         "sequence step `s` repeat count 0 must be in 1..=32"},
        {"repeat count 33", two_section_song(), sequence_of({step("s", "B", 33)}),
         "sequence step `s` repeat count 33 must be in 1..=32"},
        {"repeat count 32", two_section_song(), sequence_of({step("s", "B", 32)}), "<success>"},
        {"512 parts", two_section_song(), numbered_steps(16, 32), "<success>"},
        {"513 parts", two_section_song(), parts_513, "performance sequence expands to 513 parts; the maximum is 512"},
        {"251658240 ticks", long_song(), sequence_of({step("s", "A", 15)}), "<success>"},
        {"268435456 ticks", long_song(), sequence_of({step("s", "A", 16)}),
         "compiled performance length 268435456 ticks exceeds the maximum 268435455"},
        {"the running length counts across steps", long_song(), sequence_of({step("s", "A", 15), step("t", "A", 1)}),
         "compiled performance length 268435456 ticks exceeds the maximum 268435455"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outcome(validate_performance_sequence(c.song, c.sequence)), c.message) << c.name;
    }
}

TEST(CheckSequenceIdentifierTest, CarriesWhatAndTheValue) {
    // The trailing newline is white space, so the value counts as untrimmed. The error must carry
    // it unchanged, newline included, and not a trimmed copy.
    const auto result = check_sequence_identifier(section_reference_what, "verse\n");
    // Stops the test on an unexpected success, because reading error() from a result that holds a
    // value is undefined.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              (SequenceError{
                  .kind = SequenceError::Kind::InvalidIdentifier, .text = "verse\n", .what = "section reference"}));
    // A blank inside the identifier is allowed; only the ends have to be trimmed.
    EXPECT_TRUE(check_sequence_identifier(sequence_step_what, "verse 1"));
    // A no-break space is Unicode white space and must be trimmed as well.
    EXPECT_FALSE(check_sequence_identifier(sequence_step_what, "verse\xC2\xA0"));
}

TEST(SequenceErrorTest, RendersTheTextsNoValidationProduces) {
    using Kind = SequenceError::Kind;
    struct Case {
        SequenceError error;
        std::string text;
    };
    // The errors are built by hand, setting just the fields their text uses. For the destination
    // error, value is the rejected index and limit the upper end of the printed range, so 7 and 3
    // render as "7 is outside 0..3".
    const Case cases[] = {
        {{.kind = Kind::EmptyPerformance}, "the expanded performance is empty"},
        {{.kind = Kind::TimelineOverflow}, "the expanded performance timeline overflowed"},
        {{.kind = Kind::InvalidPerformance, .text = "invalid song model: x"},
         "compiled performance is invalid: invalid song model: x"},
        {{.kind = Kind::UnknownStepId, .text = "v1"}, "unknown sequence step id `v1`"},
        {{.kind = Kind::StepIdExists, .text = "v1"}, "sequence step id `v1` already exists"},
        {{.kind = Kind::NoPerformedParts}, "sequence edit would leave no performed parts"},
        {{.kind = Kind::DestinationOutOfRange, .value = 7, .limit = 3}, "sequence destination index 7 is outside 0..3"},
        {{.kind = Kind::InverseMismatch}, "sequence inverse no longer matches the current sequence"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

TEST(DefaultPerformanceSequenceTest, PlaysEverySectionOnceInTimeOrder) {
    struct Case {
        const char* name;
        std::vector<Section> sections;
        std::vector<std::string> references;
    };
    // The rows isolate the sort keys one at a time: start tick, then end tick, then id. "short"
    // ends at 3840 and so precedes "long", which ends at 7680, although it is listed second. Ids
    // compare as unsigned bytes: "Z" (0x5A) comes before "a" (0x61), a prefix before the longer
    // "ab", and the byte 0xC3 last. Signed or case-insensitive comparison would break this row.
    const Case cases[] = {
        {"no sections", {}, {}},
        {"by start", {section("B", 3840, 7680), section("A", 0, 3840)}, {"A", "B"}},
        {"by end on equal starts", {section("long", 0, 7680), section("short", 0, 3840)}, {"short", "long"}},
        {"by id bytes on equal spans",
         {section("b", 0, 3840), section("\xC3\xA9", 0, 3840), section("ab", 0, 3840), section("a", 0, 3840),
          section("Z", 0, 3840)},
         {"Z", "a", "ab", "b", "\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        Song song = two_section_song();
        song.sections = c.sections;
        const PerformanceSequence sequence = default_performance_sequence(song);
        EXPECT_EQ(sequence.schema, 1u) << c.name;
        // Must abort rather than continue, since the loop below indexes the steps by the expected
        // count.
        ASSERT_EQ(sequence.steps.size(), c.references.size()) << c.name;
        for (std::size_t i = 0; i < c.references.size(); ++i) {
            // Compares the whole step, so a repeat count other than 1 fails as well as a wrong id
            // or reference.
            EXPECT_EQ(sequence.steps[i], step("linear:" + c.references[i], c.references[i])) << c.name;
        }
    }
}

TEST(ResolvePerformanceSequenceTest, KeepsStepsOrFallsBackToTheDefault) {
    const Song song = two_section_song();
    PerformanceSequence custom = sequence_of({step("v", "B", 2)});
    // Schema 7 is unsupported, yet the sequence must come back unchanged: resolving does not
    // validate, so callers who need a checked sequence validate it separately.
    custom.schema = 7;
    EXPECT_EQ(resolve_performance_sequence(custom, song), custom);
    EXPECT_EQ(resolve_performance_sequence({}, song), sequence_of({step("linear:A", "A"), step("linear:B", "B")}));
}

TEST(IsIdentitySequenceTest, OnlyEverySectionOnceInTimeOrder) {
    struct Case {
        const char* name;
        PerformanceSequence sequence;
        bool identity;
    };
    // Step ids play no part in the answer; only the sections, their order and the repeat counts
    // do. The empty sequence counts as identity because it stands for the default order.
    const Case cases[] = {
        {"empty", {}, true},
        {"time order with any ids", sequence_of({step("intro", "A"), step("verse", "B")}), true},
        {"a repeat", sequence_of({step("intro", "A", 2), step("verse", "B")}), false},
        {"swapped", sequence_of({step("verse", "B"), step("intro", "A")}), false},
        {"a section left out", sequence_of({step("intro", "A")}), false},
        {"a section played again", sequence_of({step("1", "A"), step("2", "B"), step("3", "A")}), false},
    };
    // The sections are stored as B, A while time order is A, B. The "swapped" row therefore
    // matches the list order and must still be rejected, which an implementation that skips
    // sorting would get wrong.
    Song song = two_section_song();
    std::swap(song.sections[0], song.sections[1]);  // list order is not time order
    for (const Case& c : cases) {
        EXPECT_EQ(is_identity_sequence(c.sequence, song), c.identity) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::sequencer
