/*
 * Checks guitar error texts and the three builder functions. A named table compares both
 * formatting functions with literal texts. The builder test then overwrites its source strings
 * after each build, which shows that the errors kept copies of them.
 */
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvel::arranger {
namespace {

// One table row; name only labels a failure and takes no part in the comparison.
struct DisplayCase {
    std::string_view name;
    GuitarError error;
    std::string_view text;
};

// The texts are compared in full, so spacing and punctuation count too. Two rows cover the meter,
// the second with the two-digit numerator 12, and the last row shows that an empty payload still
// prints its prefix with the trailing space.
TEST(GuitarError, DisplaysEveryVariantExactly) {
    const DisplayCase cases[] = {
        {"options", {GuitarError::Options{"invalid shared groove feel"}}, "guitar options: invalid shared groove feel"},
        {"song input", {GuitarError::SongInput{"instruction overlaps"}}, "guitar song: instruction overlaps"},
        {"style", {GuitarError::Style{"trance", "no role"}}, "guitar style trance: no role"},
        {"meter", {GuitarError::Meter{3, 4}}, "guitar currently supports phase-aware 4/4; encountered 3/4"},
        {"meter bytes print as numbers",
         {GuitarError::Meter{12, 8}},
         "guitar currently supports phase-aware 4/4; encountered 12/8"},
        {"control", {GuitarError::Control{"lane gap"}}, "guitar control: lane gap"},
        {"chord template",
         {GuitarError::ChordTemplate{}},
         "guitar source composition: controlled source span lacks its complete captured "
         "chord-entry template"},
        {"chord voicing",
         {GuitarError::ChordVoicing{"c3", "F#m7b5", "no voicing fits"}},
         "guitar chord c3 (F#m7b5): no voicing fits"},
        {"bounded preparation",
         {GuitarError::BoundedPreparation{"budget exhausted"}},
         "guitar bounded preparation: budget exhausted"},
        {"physical witness: tick first",
         {GuitarError::PhysicalWitness{"held note is shorter than declared minimum gate", 1920}},
         "guitar physical witness at tick 1920: held note is shorter than declared minimum gate"},
        {"performance", {GuitarError::Performance{"empty"}}, "guitar performance: empty"},
        {"composition", {GuitarError::Composition{"empty"}}, "guitar source composition: empty"},
        {"empty payload keeps the prefix", {GuitarError::SongInput{""}}, "guitar song: "},
    };
    for (const DisplayCase& c : cases) {
        // Adds the row's name to any failure below, since the loop body is the same source line
        // for every row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(to_string(c.error), c.text);
        EXPECT_EQ(format_guitar_error(c.error), c.text);
    }
}

// Builds errors from local strings, changes those strings, and only then looks at the errors.
TEST(GuitarError, ConstructorsBuildTheirVariantWithOwnedCopies) {
    std::string text = "a part without notes";
    const GuitarError performance = guitar_performance_error(text);
    const GuitarError composition = guitar_source_composition_error(text);
    // Had an error kept a view of this string, the checks below would no longer find the first
    // text.
    text.assign("overwritten");
    EXPECT_EQ(performance, (GuitarError{GuitarError::Performance{"a part without notes"}}));
    EXPECT_EQ(format_guitar_error(composition), "guitar source composition: a part without notes");

    // The id is a local string that changes below, while the reason is a literal that lives for
    // the whole program, so only the id's copy is tested here.
    std::string id = "punk";
    const GuitarError style = style_admission_error(id, "fixed reason");
    // The new id has the same length as the old one, so a kept view would read "rock" where "punk"
    // is expected.
    id.assign("rock");
    // The parentheses around the expected value are needed: the macro would otherwise split its
    // arguments at the comma inside the braces.
    EXPECT_EQ(style, (GuitarError{GuitarError::Style{"punk", "fixed reason"}}));
    EXPECT_EQ(format_guitar_error(style), "guitar style punk: fixed reason");
}

}  // namespace
}  // namespace tarvel::arranger
