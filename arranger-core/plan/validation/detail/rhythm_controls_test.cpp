// Played rhythm controls on a small two-bar plan: how each instruction strikes, holds, cuts and
// refuses; the physical admission; and the verify twins that prove a stored controlled plan again.

#include "arranger-core/plan/validation/rhythm_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "arranger-core/plan/validation/plan_validation.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::InstructionKind;
using sequencer::PlaybackInstruction;
using sequencer::PlaybackTarget;
using sequencer::Song;

// A bar is 3840 ticks, four beats of 960, which is why a control at bar + 1920 is reported below
// at tick 5760.
constexpr std::uint64_t bar = test_plans::bar;

// The two chords meet at the bar line and together fill section A, so each tick has harmony until
// a test shortens a chord. The ids c0 and c1 must match the ones ordinary_plan writes into its
// bass notes, since strikes look up their source through the chord. The tempo is left at the
// song's default, which the 120 ceiling used by the tests has to cover.
Song two_bar_song() {
    Song song;
    song.name = "controls";
    song.schema = 3;
    song.length_ticks = 2 * bar;
    song.sections = {sequencer::Section{.id = "A", .label = "A", .start_tick = 0, .end_tick = 2 * bar}};
    for (std::uint64_t i = 0; i < 2; ++i) {
        sequencer::ChordEvent chord;
        chord.id = "c" + std::to_string(i);
        EXPECT_TRUE(sequencer::set_chord_symbol(chord, i == 0 ? "C" : "G"));
        chord.start_tick = i * bar;
        chord.length_ticks = bar;
        song.chords.push_back(chord);
    }
    return song;
}

// The role matters as much as the pitch: a bass strike copies only a root, octave or sustained
// note of the active chord, so a Fifth is no source for one.
BassEvent line_note(std::uint64_t start, std::uint64_t duration, const char* chord, BassNoteRole role,
                    std::uint8_t pitch) {
    BassEvent event = test_plans::bass_note(start, duration, pitch);
    event.chord_id = chord;
    event.section_id = "A";
    event.role = role;
    return event;
}

DrumHit groove_hit(std::uint64_t start, DrumKind kind) {
    DrumHit hit = test_plans::drum_hit(start, kind, 240);
    hit.section_id = "A";
    return hit;
}

// Quarter-note bass (a root, then a fifth, per beat) and a kick, snare and hi-hat groove.
AccompanimentPlan ordinary_plan(const Song& song) {
    // Everything but the length and the two rhythm parts comes from the plain plan, so its clock
    // has to agree with the song's default clock or attaching is refused.
    AccompanimentPlan plan = test_plans::plain_plan();
    plan.length_ticks = song.length_ticks;
    plan.bass.clear();
    plan.drums.clear();
    // Each note lasts 900 of its 960 ticks, which keeps the bass monophonic. Pitches run 36, 43,
    // 36, 43 under c0 and 43, 50, 43, 50 under c1. Each beat adds two drum hits, the kick or snare
    // before the hi-hat, so drums[3] is the hi-hat on the second beat.
    for (std::uint64_t beat = 0; beat < 8; ++beat) {
        const char* chord = beat < 4 ? "c0" : "c1";
        const bool root = beat % 2 == 0;
        plan.bass.push_back(line_note(beat * 960, 900, chord, root ? BassNoteRole::Root : BassNoteRole::Fifth,
                                      static_cast<std::uint8_t>((beat < 4 ? 36 : 43) + (root ? 0 : 7))));
        plan.drums.push_back(groove_hit(beat * 960, beat % 2 == 0 ? DrumKind::Kick : DrumKind::Snare));
        plan.drums.push_back(groove_hit(beat * 960, DrumKind::ClosedHiHat));
    }
    return plan;
}

// Only the ceiling varies here. The drummer and the bass policy stay empty and the preparation is
// 0 ms; controlled_plan fills them in where the physical solve matters.
RhythmControlSettings settings_at(float ceiling) {
    return RhythmControlSettings{std::nullopt, ceiling, 0, std::nullopt};
}

PlaybackInstruction instruction(std::uint64_t start, std::uint64_t end, InstructionKind kind, PlaybackTarget target) {
    return {start, end, kind, target};
}

// Success gives an empty string, so comparing with an expected message also fails when a broken
// input is accepted.
std::string error_text(const std::expected<AccompanimentPlan, RhythmControlError>& result) {
    return result ? std::string() : format_rhythm_control_error(result.error());
}

// Whole plans are compared, so an added capture or a raised schema would fail here as well as a
// changed note.
TEST(AttachRhythmControls, WithoutInstructionsThePlanIsUnchanged) {
    const Song song = two_bar_song();
    const AccompanimentPlan plan = ordinary_plan(song);
    auto attached = attach_rhythm_controls(plan, song, settings_at(120.0f));
    ASSERT_TRUE(attached) << error_text(attached);
    EXPECT_EQ(*attached, plan);
}

// The messages are compared in full, tick included, so rewording an error means updating this
// table. The first four cases set no instructions, which shows that the settings are checked even
// when the song has nothing to control.
TEST(AttachRhythmControls, RefusesEachBrokenInstruction) {
    struct Case {
        const char* name;
        // Gets a fresh song, plan and settings to break in place. The lambdas that need a target
        // copy it by value.
        std::function<void(Song&, AccompanimentPlan&, RhythmControlSettings&)> change;
        std::string expected;
    };
    const auto bass = PlaybackTarget::Bass;
    const auto drums = PlaybackTarget::Drums;
    const Case cases[] = {
        {"a ceiling below the song tempo",
         [](Song&, AccompanimentPlan&, RhythmControlSettings& s) { s.tempo_ceiling = 119.0f; },
         "rhythm control source: control admission needs the actual tempo ceiling and at most32ms preparation"},
        {"a ceiling above 320", [](Song&, AccompanimentPlan&, RhythmControlSettings& s) { s.tempo_ceiling = 321.0f; },
         "rhythm control source: control admission needs the actual tempo ceiling and at most32ms preparation"},
        {"a NaN ceiling", [](Song&, AccompanimentPlan&, RhythmControlSettings& s) { s.tempo_ceiling = std::nanf(""); },
         "rhythm control source: control admission needs the actual tempo ceiling and at most32ms preparation"},
        {"a preparation of 33 ms", [](Song&, AccompanimentPlan&, RhythmControlSettings& s) { s.preparation_ms = 33; },
         "rhythm control source: control admission needs the actual tempo ceiling and at most32ms preparation"},
        {"a bass shot where no chord sounds",
         [=](Song& song, AccompanimentPlan&, RhythmControlSettings&) {
             // The G chord now ends at tick 4800 while the shot starts at 5760. The c1 bass notes
             // are still in the plan, so it is the chord timeline at the strike, not the presence
             // of notes, that decides.
             song.chords[1].length_ticks = 960;
             song.playback_instructions = {instruction(bar + 1920, bar + 2400, InstructionKind::Shot, bass)};
         },
         "Bass control at tick 5760: an instruction strike needs concrete captured harmony"},
        {"a bass shot on a chord without a root, octave or sustained note",
         [=](Song& song, AccompanimentPlan& plan, RhythmControlSettings&) {
             // The roots on the first and third beat of the second bar become fifths. The chord
             // still sounds and still has notes, but none of them can serve as the source of a
             // strike.
             for (BassEvent& event : plan.bass) {
                 if (event.chord_id == "c1") event.role = BassNoteRole::Fifth;
             }
             song.playback_instructions = {instruction(bar, bar + 480, InstructionKind::Shot, bass)};
         },
         "Bass control at tick 3840: the active harmony has no captured root/slash-bass attack"},
        {"a hold continuation that starts after a gap",
         [=](Song& song, AccompanimentPlan&, RhythmControlSettings&) {
             // The hold ends at 480 and the continuation starts at 500. A gap of 20 ticks is
             // enough, because a continuation has to start exactly where the strike before it
             // ends.
             song.playback_instructions = {instruction(0, 480, InstructionKind::HoldAttack, bass),
                                           instruction(500, 960, InstructionKind::HoldContinuation, bass)};
         },
         "Bass control at tick 500: hold continuation is disconnected from its preceding strike"},
        {"a hold continuation first",
         [=](Song& song, AccompanimentPlan&, RhythmControlSettings&) {
             song.playback_instructions = {instruction(480, 960, InstructionKind::HoldContinuation, bass)};
         },
         "Bass control at tick 480: hold continuation has no performed preceding strike"},
        {"a shot between a hold and its continuation",
         [=](Song& song, AccompanimentPlan&, RhythmControlSettings&) {
             // The spans touch exactly, so a gap is not the reason. The shot has become the
             // preceding instruction, and a shot cannot be continued, hence the same message as
             // for a continuation that comes first.
             song.playback_instructions = {instruction(0, 480, InstructionKind::HoldAttack, bass),
                                           instruction(480, 600, InstructionKind::Shot, bass),
                                           instruction(600, 960, InstructionKind::HoldContinuation, bass)};
         },
         "Bass control at tick 600: hold continuation has no performed preceding strike"},
        {"overlapping kept ordinary bass notes",
         [=](Song& song, AccompanimentPlan& plan, RhythmControlSettings&) {
             // The first note now runs 0 to 1000, past the start of the second at 960. The silence
             // covers only the second bar, so both notes are kept and their overlap counts;
             // ASilenceCutsAKeptNote shows an overlap that is accepted because one of the notes is
             // dropped.
             plan.bass[0].duration_ticks = 1000;
             song.playback_instructions = {instruction(bar, 2 * bar, InstructionKind::Silence, bass)};
         },
         "rhythm control source: captured ordinary bass is not monophonic"},
        {"any drum hold",
         [=](Song& song, AccompanimentPlan&, RhythmControlSettings&) {
             // The groove has strokes at tick 0, so the refusal comes from the kind of instruction
             // and not from a lack of source strokes.
             song.playback_instructions = {instruction(0, 960, InstructionKind::HoldAttack, drums)};
         },
         "Drums control at tick 0: a drum hold needs an explicit sustained/roll articulation; it cannot "
         "invent repeated strokes"},
        {"a drum shot in a bar without ordinary strokes",
         [=](Song& song, AccompanimentPlan& plan, RhythmControlSettings&) {
             // The first bar keeps its strokes, which shows that a shot does not borrow from
             // another bar.
             std::erase_if(plan.drums, [](const DrumHit& hit) { return hit.start >= bar; });
             song.playback_instructions = {instruction(bar, bar + 960, InstructionKind::Shot, drums)};
         },
         "Drums control at tick 3840: the active source bar has no captured coherent drum entry"},
        {"a plan clock that is not the song's",
         [=](Song& song, AccompanimentPlan& plan, RhythmControlSettings&) {
             // Only the plan's tempo moves; the song and the ceiling stay, so the ceiling check
             // passes and the clock comparison is what refuses.
             plan.tempo = 121.0f;
             song.playback_instructions = {instruction(0, 960, InstructionKind::Silence, drums)};
         },
         "rhythm control source: source song and ordinary score clocks differ"},
        {"a captured drum hit of velocity 0",
         [=](Song& song, AccompanimentPlan& plan, RhythmControlSettings&) {
             // This hit lies at tick 960, just past the silence, whose end is exclusive. The
             // source is checked before anything is performed from it.
             plan.drums[3].velocity = 0;
             song.playback_instructions = {instruction(0, 960, InstructionKind::Silence, drums)};
         },
         "rhythm control source: invalid captured drum event"},
    };
    // Each case starts from newly built values, so no change leaks into the next one.
    for (const Case& c : cases) {
        Song song = two_bar_song();
        AccompanimentPlan plan = ordinary_plan(song);
        RhythmControlSettings settings = settings_at(120.0f);
        c.change(song, plan, settings);
        EXPECT_EQ(error_text(attach_rhythm_controls(plan, song, settings)), c.expected) << c.name;
    }
}

// The spans 0 to 480 and 480 to 960 give one event of 960 ticks. Two events here would mean that
// the continuation had been struck again.
TEST(AttachRhythmControls, AHoldWithItsContinuationIsOneStrike) {
    Song song = two_bar_song();
    song.playback_instructions = {instruction(0, 480, InstructionKind::HoldAttack, PlaybackTarget::Bass),
                                  instruction(480, 960, InstructionKind::HoldContinuation, PlaybackTarget::Bass)};
    const AccompanimentPlan plan = ordinary_plan(song);
    auto attached = attach_rhythm_controls(plan, song, settings_at(120.0f));
    ASSERT_TRUE(attached) << error_text(attached);
    const BassEvent& strike = attached->bass.front();
    EXPECT_EQ(strike.start_tick, 0u);
    EXPECT_EQ(strike.duration_ticks, 960u);
    EXPECT_EQ(strike.role, BassNoteRole::Sustain);
    EXPECT_EQ(strike.articulation, BassArticulation::Sustain);
    EXPECT_EQ(strike.accent, 1);
    EXPECT_EQ(attached->rhythm_capture->bass_binding.front(), 0u);  // copies the root at 0
    // The capture has to be declared by the schema, because the plan now carries more than its
    // ordinary parts.
    EXPECT_EQ(attached->schema_version, plan_schema::rhythm_capture);
    // The ordinary note at 0 lies inside the hold and is dropped; the next one is kept.
    EXPECT_EQ(attached->bass[1].start_tick, 960u);
}

// The inserted note is cut where the silence begins: 960 - 900 leaves 60 ticks. It overlaps the
// ordinary note at 960, yet it is not refused as polyphonic, since that note falls inside the
// silence and only kept notes are compared.
TEST(AttachRhythmControls, ASilenceCutsAKeptNote) {
    Song song = two_bar_song();
    song.playback_instructions = {instruction(960, 1920, InstructionKind::Silence, PlaybackTarget::Bass)};
    AccompanimentPlan plan = ordinary_plan(song);
    // 900..1100 crosses the silence at 960 (the note at 960 lies in the silence and leaves).
    plan.bass.insert(plan.bass.begin() + 1, line_note(900, 200, "c0", BassNoteRole::Fifth, 43));
    auto attached = attach_rhythm_controls(plan, song, settings_at(120.0f));
    ASSERT_TRUE(attached) << error_text(attached);
    EXPECT_EQ(attached->bass[1].start_tick, 900u);
    EXPECT_EQ(attached->bass[1].duration_ticks, 60u);
}

// The shot runs from tick 4320 to 4440, between two beats. The strokes it copies lie earlier, at
// 3840, where its bar begins.
TEST(AttachRhythmControls, ADrumShotCopiesTheFirstStrokesOfItsBar) {
    Song song = two_bar_song();
    song.playback_instructions = {instruction(bar + 480, bar + 600, InstructionKind::Shot, PlaybackTarget::Drums)};
    const AccompanimentPlan plan = ordinary_plan(song);
    auto attached = attach_rhythm_controls(plan, song, settings_at(120.0f));
    ASSERT_TRUE(attached) << error_text(attached);
    // Ordinary hits fall on multiples of 960 only, so whatever starts at 4320 was made by the
    // control.
    std::vector<DrumHit> strikes;
    for (const DrumHit& hit : attached->drums) {
        if (hit.start == bar + 480) strikes.push_back(hit);
    }
    ASSERT_EQ(strikes.size(), 2u);  // the kick and the hi-hat on the bar's downbeat
    EXPECT_EQ(strikes[0].kind, DrumKind::Kick);
    EXPECT_EQ(strikes[1].kind, DrumKind::ClosedHiHat);
    for (const DrumHit& strike : strikes) {
        EXPECT_EQ(strike.accent, 1);
        EXPECT_EQ(strike.duration, 120u);  // never longer than the span
    }
}

// A controlled plan with a bass shot and a drum silence, solved on the fretboard and the kit.
struct Controlled {
    Song song;
    // Kept beside the controlled plan so that regeneration can be compared with the exact parts
    // the capture was made from.
    AccompanimentPlan ordinary;
    // Stays default-built when attaching fails, so a test should check its rhythm_capture before
    // reading through it.
    AccompanimentPlan plan;
};

// The controls sit on different parts and apart in time: the bass shot covers ticks 3840 to 4320,
// the drum silence 5760 to 7680. Each part therefore mixes kept and controlled stretches.
Controlled controlled_plan() {
    Controlled c{two_bar_song(), {}, {}};
    c.song.playback_instructions = {instruction(bar, bar + 480, InstructionKind::Shot, PlaybackTarget::Bass),
                                    instruction(bar + 1920, 2 * bar, InstructionKind::Silence, PlaybackTarget::Drums)};
    c.ordinary = ordinary_plan(c.song);
    RhythmControlSettings settings = settings_at(120.0f);
    DrummerSetup drummer = default_drummer_setup();
    settings.drummer = drummer;
    settings.bass_policy = FretboardPolicy{30, 60, 8, 18, 4, 12, PluckingMode::Fingerstyle, 1};
    // The largest preparation that is accepted; the table above shows 33 being refused.
    settings.preparation_ms = 32;
    const Song song_before = c.song;
    auto attached = attach_rhythm_controls(c.ordinary, c.song, settings);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is recorded
    // here and the move below is guarded.
    EXPECT_TRUE(attached) << error_text(attached);
    EXPECT_EQ(c.ordinary, ordinary_plan(c.song));  // the input plan and song are not touched
    EXPECT_EQ(c.song, song_before);
    if (attached) c.plan = std::move(*attached);
    return c;
}

// Two separate proofs are covered. Validation replays the capture and compares the result with the
// plan's stored parts; the check against the song compares the captured song with the current one.
// Either can fail while the other holds.
TEST(RhythmCapture, AStoredControlledPlanIsProvedAgain) {
    const Controlled c = controlled_plan();
    ASSERT_TRUE(c.plan.rhythm_capture);
    EXPECT_TRUE(validate_accompaniment_plan(c.plan));
    EXPECT_TRUE(verify_rhythm_capture_against_song(*c.plan.rhythm_capture, c.song));

    AccompanimentPlan altered = clone_accompaniment_plan(c.plan);
    // The capture still describes the old hit, so replaying it gives a velocity one higher than
    // the stored one. Any edit of a performed part without its capture ends this way.
    altered.drums.front().velocity -= 1;
    auto refused = validate_accompaniment_plan(altered);
    ASSERT_FALSE(refused);
    EXPECT_EQ(format_generation_error(refused.error()),
              "invalid song model: rhythm control source: performed rhythm events differ from captured "
              "instructions");

    // The chord keeps its id and its span and only the harmony changes. That is enough to make the
    // capture stale, although the plan itself still agrees with its capture.
    Song changed = c.song;
    ASSERT_TRUE(sequencer::set_chord_symbol(changed.chords[1], "Em"));
    auto against = verify_rhythm_capture_against_song(*c.plan.rhythm_capture, changed);
    ASSERT_FALSE(against);
    EXPECT_EQ(format_rhythm_control_error(against.error()),
              "rhythm control source: captured rhythm harmony/sections/controls differ from current "
              "performed song");
}

// The stored settings are passed back unchanged, so the refusal can only come from the capture the
// plan already has. Controls applied twice would treat strikes as ordinary notes.
TEST(RhythmCapture, RefusesASecondCaptureAndAnUnknownSchema) {
    const Controlled c = controlled_plan();
    EXPECT_EQ(error_text(attach_rhythm_controls(c.plan, c.song, c.plan.rhythm_capture->settings)),
              "rhythm control source: prepare controls from the captured ordinary source, not an already "
              "performed score");
    RhythmCapture capture = *c.plan.rhythm_capture;
    capture.schema = 2;
    auto rebuilt = rebuild_rhythm_capture(capture);
    ASSERT_FALSE(rebuilt);
    EXPECT_EQ(format_rhythm_control_error(rebuilt.error()),
              "rhythm control source: unsupported rhythm playback capture schema");
}

// The ordinary parts come out of the capture, not out of the performed ones: dropped or cut events
// could not be recovered from the latter. With the capture gone, nothing in this plan needs more
// than the plain schema.
TEST(RhythmCapture, RegenerationTakesThePlanBackToItsOrdinaryParts) {
    const Controlled c = controlled_plan();
    const AccompanimentPlan before = clone_accompaniment_plan(c.plan);
    auto base = prepare_plan_for_regeneration(c.plan);
    ASSERT_TRUE(base) << format_generation_error(base.error());
    EXPECT_EQ(c.plan, before);  // the controlled plan is not touched
    EXPECT_FALSE(base->rhythm_capture);
    EXPECT_EQ(base->bass, c.ordinary.bass);
    EXPECT_EQ(base->drums, c.ordinary.drums);
    EXPECT_EQ(base->schema_version, plan_schema::plain);
}

// Spans include their start and exclude their end. Tick 99 is in the first span, 100 is in none,
// and 250 is in the span with index 1.
TEST(FindSpanAtTickByEnd, FindsTheHoldingSpanByBisection) {
    // Ordered by start and disjoint, as bisection on the ends requires; the gap from 100 to 200
    // gives a tick with no answer between two spans.
    const std::vector<PlaybackInstruction> spans = {instruction(0, 100, InstructionKind::Silence, PlaybackTarget::Bass),
                                                    instruction(200, 300, InstructionKind::Shot, PlaybackTarget::Bass)};
    struct Case {
        std::uint64_t tick;
        std::optional<std::size_t> span;
    };
    const Case cases[] = {{0, 0}, {99, 0}, {100, std::nullopt}, {250, 1}, {300, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(find_span_at_tick_by_end(spans, c.tick), c.span) << c.tick;
}

}  // namespace
}  // namespace tarvel::arranger
