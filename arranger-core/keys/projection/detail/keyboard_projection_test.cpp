/*
 * Tests for laying section keyboards along a song and applying comping instructions to them. The
 * helpers arrange a two-chord section and place it twice over four bars, so performed notes can be
 * compared with the section's own notes moved by two bars. Refusals are checked by their exact
 * text where one is given. The instruction merging is also tested alone, on plain lists of
 * instructions without any part.
 */
#include "arranger-core/keys/projection/keyboard_projection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "arranger-core/keys/section_keyboard.hpp"
#include "test-support/composer/songs.hpp"
#include "test-support/keyboard_parts/capacity_keyboard_part.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::InstructionKind;
using sequencer::PlaybackInstruction;
using sequencer::PlaybackTarget;

constexpr std::uint64_t bar = 1920;  // 4/4 at 480 ticks per quarter

// C fills bar 1 and F fills bar 2, so chords[0] and chords[1] of the result are the grips the
// instruction tests look for.
SectionKeyboard two_bar_section() {
    const auto song = test_songs::chord_song(2 * bar, {{"C", 0, bar}, {"F", bar, bar}}, 120.0f, 480);
    const KeyboardCompingSettings settings{.seed = 9,
                                           .intensity = 0.5f,
                                           .fill_level = 0.3f,
                                           .humanize = 0.2f,
                                           .hand_position = 1,
                                           .technique = 4,
                                           .keyboard_mode = 0};
    auto section = arrange_section_keyboard(song, settings);
    // The streamed text is evaluated only when the check fails, so error() is read only when there
    // is one. The check does not leave the helper, hence the empty section as fallback.
    EXPECT_TRUE(section.has_value()) << section.error();
    return section.value_or(SectionKeyboard{});
}

// The ordinal counts from zero and the id from one: occurrence_at(3840, 1) is "A-2", performed
// over 3840..7680. The source span stays 0..3840 whatever the start, as both passes play the same
// bars.
SectionOccurrence occurrence_at(std::uint64_t start, int ordinal) {
    return SectionOccurrence{"A-" + std::to_string(ordinal + 1), "A", 0, 2 * bar, start, start + 2 * bar,
                             static_cast<std::uint16_t>(ordinal)};
}

// The section "A" played twice back to back over four bars.
KeyboardPart twice_played(std::vector<PlaybackInstruction> instructions = {}) {
    KeyboardPart part;
    part.occurrences = {occurrence_at(0, 0), occurrence_at(2 * bar, 1)};
    part.sections.emplace("A", two_bar_section());
    part.instructions = std::move(instructions);
    part.length = 4 * bar;
    part.resolution = 480;
    return part;
}

PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, InstructionKind kind) {
    return PlaybackInstruction{start, end, kind, PlaybackTarget::Comping};
}

// Selects by start tick in a half-open window. A note struck earlier that still sounds inside the
// window is not returned, and a window one tick wide gives exactly the keys struck at that tick.
std::vector<KeyboardNote> notes_from(const KeyboardPerformance& performance, std::uint64_t start, std::uint64_t end) {
    std::vector<KeyboardNote> found;
    for (const KeyboardNote& note : performance.notes) {
        if (note.start_tick >= start && note.start_tick < end) found.push_back(note);
    }
    return found;
}

TEST(ProjectKeyboardPart, LaysTheSectionsEndToEnd) {
    const KeyboardPart part = twice_played();
    const auto performance = project_keyboard_part(part);
    ASSERT_TRUE(performance.has_value()) << performance.error();
    const auto& section = part.sections.at("A").performance;
    EXPECT_EQ(performance->notes.size(), 2 * section.notes.size());
    // Notes are sorted by start, so the first one in the second pass is the section's first note
    // moved by 3840 ticks.
    EXPECT_EQ(notes_from(*performance, 2 * bar, 4 * bar).front().start_tick,
              section.notes.front().start_tick + 2 * bar);

    KeyboardPart overlapping = part;
    // Starting at 3839 puts the second pass one tick inside the first, which ends at 3840.
    overlapping.occurrences[1] = occurrence_at(2 * bar - 1, 1);
    EXPECT_EQ(project_keyboard_part(overlapping).error(), "Keyboard placement outside its score.");
    KeyboardPart other_clock = part;
    // The section was arranged at 480 ticks per quarter; a part with another resolution is
    // refused, not rescaled.
    other_clock.resolution = 960;
    EXPECT_EQ(project_keyboard_part(other_clock).error(), "Keyboard placement outside its score.");
    // An occurrence of a section without a keyboard is passed over.
    KeyboardPart partial = part;
    // The sections map holds only "A", so just the first pass contributes notes.
    partial.occurrences[1].source_key = "B";
    EXPECT_EQ(project_keyboard_part(partial)->notes.size(), section.notes.size());
}

TEST(ProjectKeyboardPart, AppliesStrikesStabsSilencesAndQuietSpans) {
    // Bar 1 keeps its own notes; the quiet span leaves bar 2's out; bar 3 holds a strike; bar 4 a
    // stab and then a silence.
    const KeyboardPart part = twice_played({
        comping(bar, 2 * bar, InstructionKind::SuppressAttacks),
        comping(2 * bar + 240, 3 * bar, InstructionKind::HoldAttack),
        comping(3 * bar, 3 * bar + 960, InstructionKind::Shot),
        comping(3 * bar + 960, 4 * bar, InstructionKind::Silence),
    });
    const auto performance = project_keyboard_part(part);
    ASSERT_TRUE(performance.has_value()) << performance.error();
    const auto& section = part.sections.at("A");
    // Bar 2 is ticks 1920..3840, the F bar of the first pass.
    EXPECT_TRUE(notes_from(*performance, bar, 2 * bar).empty());
    // The section's notes of bar 3 that start before the strike ring only up to it.
    for (const KeyboardNote& note : notes_from(*performance, 2 * bar, 2 * bar + 240)) {
        EXPECT_LE(note.end_tick, 2 * bar + 240);
    }
    // The strike starts at 2 * 1920 + 240 = 4080, and this window covers that tick alone.
    const auto struck = notes_from(*performance, 2 * bar + 240, 2 * bar + 241);
    // Bar 3 is the first bar of the second pass, so the strike takes the grip of C.
    const auto& grip = section.chords[0].grip;
    ASSERT_EQ(struck.size(), grip.size());
    for (std::size_t j = 0; j < grip.size(); ++j) {
        // Notes with one start are ordered by key, so the j-th struck note lines up with the j-th
        // grip key.
        EXPECT_EQ(struck[j].key, grip[j]);
        EXPECT_EQ(struck[j].end_tick, 3 * bar);
        // The last key of the grip is struck harder than the rest: a three-key grip expects 87,
        // 87, 99.
        EXPECT_EQ(struck[j].velocity, j + 1 == grip.size() ? 99 : 87);
    }
    const auto stab = notes_from(*performance, 3 * bar, 3 * bar + 1);
    ASSERT_EQ(stab.size(), section.chords[1].grip.size());
    // A stab is short whatever the length of its span: the instruction runs 5760..6720, but the
    // notes end at 5880.
    for (const KeyboardNote& note : stab) EXPECT_EQ(note.end_tick, 3 * bar + 120);
    // Nothing more starts in bar 4, neither in the rest of the stab's span nor in the silence
    // after it.
    EXPECT_TRUE(notes_from(*performance, 3 * bar + 1, 4 * bar).empty());
    EXPECT_EQ(performance->hard_silences, (std::vector<KeyboardSpan>{{3 * bar + 960, 4 * bar}}));
    // The pedal of a chord inside a quiet span is left out with its notes.
    for (const KeyboardSpan& damper : performance->damper_spans) {
        EXPECT_FALSE(damper.start_tick >= bar && damper.start_tick < 2 * bar);
    }
}

TEST(ProjectKeyboardPart, AQuietSpanDoesNotCutNotes) {
    const KeyboardPart plain = twice_played();
    // The span covers 960..1920, the second half of the first bar. The notes struck at tick 0 must
    // come out equal with and without it.
    const KeyboardPart quiet = twice_played({comping(bar / 2, bar, InstructionKind::SuppressAttacks)});
    const auto first = project_keyboard_part(plain);
    const auto second = project_keyboard_part(quiet);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(notes_from(*first, 0, 1), notes_from(*second, 0, 1));
}

TEST(ProjectKeyboardPart, BoundsThePerformedEvents) {
    KeyboardPart part = test_keyboard::capacity_keyboard_part(480);
    // The doubled length makes room for a second pass, so the later refusal comes from the number
    // of events and not from the placement.
    part.length *= 2;
    EXPECT_TRUE(project_keyboard_part(part).has_value());
    part.occurrences.push_back(part.occurrences[0]);
    part.occurrences[1].performance_start = part.length / 2;
    part.occurrences[1].performance_end = part.length;
    EXPECT_EQ(project_keyboard_part(part).error(), "Too many performed keyboard events.");
}

TEST(ProjectKeyboardPart, StrikesNeedAChord) {
    KeyboardPart part = twice_played({comping(2 * bar, 3 * bar, InstructionKind::HoldAttack)});
    // Bars 3 and 4 stay inside the part's length but no longer hold a section. The strike in bar 3
    // then has no grip to take and gives no notes, without being an error.
    part.occurrences.pop_back();
    const auto performance = project_keyboard_part(part);
    ASSERT_TRUE(performance.has_value());
    EXPECT_TRUE(notes_from(*performance, 2 * bar, 4 * bar).empty());
}

TEST(KeyboardInstructionSpans, MergesHoldContinuationsIntoTheirStrike) {
    // The drum silence covers the same ticks and must not show up among the comping spans.
    const auto merged = keyboard_instruction_spans(
        std::vector{comping(0, 480, InstructionKind::HoldAttack), comping(480, 960, InstructionKind::HoldContinuation),
                    PlaybackInstruction{0, 960, InstructionKind::Silence, PlaybackTarget::Drums}},
        3840);
    ASSERT_TRUE(merged.has_value());
    EXPECT_EQ(*merged, (std::vector<KeyboardInstructionSpan>{{0, 960, InstructionKind::HoldAttack}}));
    // A continuation is refused after a stab, after a gap (the hold ends at 400, the continuation
    // starts at 480) and with nothing before it.
    const std::vector<std::vector<PlaybackInstruction>> refused = {
        {comping(0, 480, InstructionKind::Shot), comping(480, 960, InstructionKind::HoldContinuation)},
        {comping(0, 400, InstructionKind::HoldAttack), comping(480, 960, InstructionKind::HoldContinuation)},
        {comping(480, 960, InstructionKind::HoldContinuation)},
    };
    for (const auto& instructions : refused) {
        EXPECT_EQ(keyboard_instruction_spans(instructions, 3840).error(),
                  "A keyboard hold continuation needs its preceding chord.");
    }
    // The span ends at 4000, past the length of 3840.
    EXPECT_FALSE(keyboard_instruction_spans(std::vector{comping(0, 4000, InstructionKind::Shot)}, 3840));
}

}  // namespace
}  // namespace tarvel::arranger
