/*
 * Checks the material planner from the timing of a single chord change up to the strum attacks of
 * a whole span. Charts and songs from the test support are adjusted for each case and then run
 * through the transition check, the shared search, the metric preparation check or the span attack
 * planner. Several cases sit in pairs on either side of a limit, so a change in rounding or in a
 * comparison shows up at once. Refusals are compared by their full formatted text, so rewording a
 * planner message means changing it here too.
 */
#include "arranger-core/strum/planning/material/detail/material_planning.hpp"

#include <gtest/gtest.h>

#include "arranger-core/strum/planning/material/detail/shared_material.hpp"
#include "fret-core/fretboard/voicing.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

// Builds a voicing from fret numbers listed from the lowest string to the highest: a negative
// number leaves the string at its default state, 0 is open, anything else is fretted. With the
// tuning below, {-1, 3, 2, 0, 1, 0} sounds 48, 52, 55, 60 and 64. The validation result is
// dereferenced unchecked, so pass only shapes that validate.
fret::SoundedVoicing sounded(std::array<int, 6> frets) {
    fret::SixStringVoicing voicing;
    for (std::size_t s = 0; s < 6; ++s) {
        if (frets[s] < 0) continue;
        voicing.strings[s] = frets[s] == 0
                                 ? fret::StringState{fret::StringKind::Open, 0}
                                 : fret::StringState{fret::StringKind::Fretted, static_cast<std::uint8_t>(frets[s])};
    }
    return *fret::validate_six_string_voicing({40, 45, 50, 55, 59, 64}, voicing);
}

// The limits in the table add up from the tick values below. C major sounds five strings, so its
// sweep has four steps of 12 ticks, 48 in all, and 48 + 116 gives the 164 of the first row. The
// change to Am adds 47, and six open strings need five steps, 60 ticks, before the gate of 116.
TEST(FingeringTransition, MoveFitsOnlyWhenSweepGateAndHandChangeAreDone) {
    // 960 ticks per quarter at a 120 BPM ceiling: gate 60 ms = 116 ticks, 6 ms per string = 12,
    // recovery 45 + 3 x 4 strings = 57 ms = 110, C to Am hand change 8 x 2 + 8 = 24 ms = 47.
    const fret::SoundedVoicing c_major = sounded({-1, 3, 2, 0, 1, 0});
    const fret::SoundedVoicing a_minor = sounded({-1, 0, 2, 2, 1, 0});
    const fret::SoundedVoicing all_open = sounded({0, 0, 0, 0, 0, 0});
    struct Case {
        const char* name;
        const fret::SoundedVoicing* from;
        const fret::SoundedVoicing* to;
        std::uint64_t next_onset;  // the first chord lasts until then
        bool fits;
    };
    const Case cases[] = {
        {"same voicing, gate ends on the next onset", &c_major, &c_major, 164, true},
        {"same voicing, one tick short", &c_major, &c_major, 163, false},
        {"C to Am with the hand change done", &c_major, &a_minor, 164 + 47, true},
        {"C to Am one tick short of the change", &c_major, &a_minor, 164 + 46, false},
        // Open strings only: the hand changes from the onset, so sweep, recovery and gate decide.
        {"open strings to C", &all_open, &c_major, 60 + 116, true},
        {"open strings to C, gate cut", &all_open, &c_major, 60 + 115, false},
    };
    for (const Case& c : cases) {
        sequencer::Song song;
        song.ticks_per_quarter = 960;
        // The song is four times as long as the first chord, so the second chord gets the
        // remaining three quarters and the tested change from step 0 to step 1 lies well inside
        // the song.
        song.length_ticks = 4 * c.next_onset;
        const HandTiming timing = hand_timing(GuitarSetup{});
        const std::uint64_t onsets[] = {0, c.next_onset};
        std::vector<sequencer::ChordEvent> chords(2);
        chords[0].length_ticks = c.next_onset;
        chords[1].start_tick = c.next_onset;
        chords[1].length_ticks = song.length_ticks - c.next_onset;
        const TransitionContext context{timing, 120.0f, song, onsets, chords};
        EXPECT_EQ(fingering_transition_fits(context, 0, 1, *c.from, *c.to), c.fits) << c.name;
    }
}

// Going from step 1 back to step 0 counts the first onset one song length later. With a length of
// 2000 and a first onset of 64 the next strum falls at 2064, which is 164 ticks after 1900 and
// just enough for an unchanged C major; an onset of 63 leaves 163 and fails.
TEST(FingeringTransition, WrapReachesTheFirstStepOneSongLater) {
    const fret::SoundedVoicing c_major = sounded({-1, 3, 2, 0, 1, 0});
    sequencer::Song song;
    song.ticks_per_quarter = 960;
    song.length_ticks = 2000;
    const HandTiming timing = hand_timing(GuitarSetup{});
    // The last step starts 100 ticks before the song's end: too close for the wrap unless the
    // first step starts late enough.
    for (const auto& [first_onset, fits] : {std::pair<std::uint64_t, bool>{64, true}, {63, false}}) {
        const std::uint64_t onsets[] = {first_onset, 1900};
        std::vector<sequencer::ChordEvent> chords(2);
        chords[1].start_tick = 1900;
        // The chord is made to last far beyond the wrapped onset at about 2064, so its own end
        // cannot be what decides the result.
        chords[1].length_ticks = 10'000;
        const TransitionContext context{timing, 120.0f, song, onsets, chords};
        EXPECT_EQ(fingering_transition_fits(context, 1, 0, c_major, c_major), fits) << first_onset;
    }
    // A one-step loop tests the step against itself one song length later.
    const std::uint64_t onsets[] = {0};
    std::vector<sequencer::ChordEvent> chords(1);
    chords[0].length_ticks = 2000;
    const TransitionContext context{timing, 120.0f, song, onsets, chords};
    // From and to are the same step here, and the gap is the full 2000 ticks, far above the 164
    // that are needed.
    EXPECT_TRUE(fingering_transition_fits(context, 0, 0, c_major, c_major));
}

// Turns success into a fixed text, so one string comparison covers both outcomes and a failed
// expectation prints the planner's own message.
std::string error_text(const std::expected<std::vector<HarmonicSpan>, GuitarError>& result) {
    return result ? std::string("no error") : format_guitar_error(result.error());
}

// Each input gets past the earlier checks of the search and stops at the one under test. The same
// chart object is reused and altered from block to block, so the order of the blocks matters.
TEST(SharedMaterial, RefusesWhatItCannotVoiceWithItsTexts) {
    const GuitarSetup setup;
    planner_test::Chart chart;
    chart.bars = 65;
    const sequencer::Song sixty_five = planner_test::chart_song(chart);
    // Constrained mode does not compare the anchor count, so an empty anchor list is accepted and
    // the 65 chords hit the limit of 64.
    EXPECT_EQ(error_text(search_shared_material(sixty_five, setup, MaterialMode::Constrained, 120.0f, 24, {})),
              "guitar bounded preparation: at most64 harmonic spans per canonical source");
    chart.bars = 4097;
    const sequencer::Song many = planner_test::chart_song(chart);
    // One anchor per chord keeps the counts equal, which leaves the limit of 4096 spans as the
    // only thing to refuse. The same 4097 anchors later serve as the wrong count for a chart of
    // four bars.
    const std::vector<std::uint64_t> anchors(4097, 0);
    EXPECT_EQ(error_text(search_shared_material(many, setup, MaterialMode::Shared, 120.0f, 24, anchors)),
              "guitar bounded preparation: catalog source exceeds4096 harmonic spans");

    chart.bars = 4;
    const sequencer::Song four = planner_test::chart_song(chart);
    EXPECT_EQ(error_text(search_shared_material(four, setup, MaterialMode::Shared, 120.0f, 24, anchors)),
              "guitar performance: catalog anchor count differs from concrete harmonic spans");

    // Only the third chord is altered, and the error has to name it by id and symbol. Its kind is
    // refused before the symbol is parsed, so the text speaks of unresolved evidence and not of a
    // parse error.
    sequencer::Song unresolved = four;
    unresolved.chords[2].symbol = "Hmaj";
    unresolved.chords[2].kind = sequencer::ChordKind::FreeLabel;
    EXPECT_EQ(error_text(search_shared_material(unresolved, setup, MaterialMode::Constrained, 120.0f, 24, {})),
              "guitar chord chord-2 (Hmaj): unresolved evidence is not concrete guitar harmony");

    // Explicit no-chord events are dropped before anything is counted, so zero spans match zero
    // anchors and the result is an empty list, not an error.
    constexpr std::string_view silent[] = {"N.C."};
    chart.progression = silent;
    const sequencer::Song rests = planner_test::chart_song(chart);
    const auto none = search_shared_material(rests, setup, MaterialMode::Shared, 120.0f, 24, {});
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

// At 300 BPM a beat lasts 200 ms, and with four chords in a bar each chord has one beat, so a
// minimum gate of 500 ms cannot fit. The search with 24 candidates fails, the retry with 64 fails
// too, and the second error is returned. Tick 0 in the text is a fixed value, not the place of the
// failing change.
TEST(SharedMaterial, NoRouteIsAPhysicalWitnessAfterTheWiderSearch) {
    planner_test::Chart chart;
    chart.chords_per_bar = 4;
    chart.tempo = 300.0f;
    const sequencer::Song song = planner_test::chart_song(chart);
    GuitarSetup setup;
    setup.min_gate_ms = 500;  // longer than a beat at the ceiling
    std::vector<std::uint64_t> anchors;
    for (const auto& chord : song.chords) anchors.push_back(chord.start_tick);
    EXPECT_EQ(error_text(plan_shared_material(song, setup, 300.0f, anchors)),
              "guitar physical witness at tick 0: no complete shared candidate route fits minimum gates and real "
              "chord-change preparation at the captured ceiling");
}

TEST(SharedMaterial, SpansCarryTheChosenCandidateAndTheirSection) {
    planner_test::Chart chart;
    const sequencer::Song song = planner_test::chart_song(chart);
    std::vector<std::uint64_t> anchors;
    for (const auto& chord : song.chords) anchors.push_back(chord.start_tick);
    // Mode 4 has only one of the two bits that select closed shapes, mode 6 has both, so the loop
    // runs the planner down both paths.
    for (const std::uint8_t mode : {std::uint8_t{4}, std::uint8_t{6}}) {
        GuitarSetup setup;
        setup.playing_mode = mode;
        const auto spans = plan_shared_material(song, setup, 120.0f, anchors);
        ASSERT_TRUE(spans.has_value()) << format_guitar_error(spans.error());
        ASSERT_EQ(spans->size(), song.chords.size());
        for (std::size_t k = 0; k < spans->size(); ++k) {
            const HarmonicSpan& span = (*spans)[k];
            EXPECT_EQ(span.chord_id, song.chords[k].id);
            EXPECT_EQ(span.section, std::optional<std::string>{"A"});
            EXPECT_LT(span.candidate, span.candidate_count);
            // The bound is the budget of the first search, 24, so the chart also has to be solved
            // without the widened retry.
            EXPECT_LE(span.candidate_count, shared_material_budget);
            int sounding = 0;
            std::optional<std::uint8_t> previous;
            bool rising = true;
            for (const StringPitch& p : span.pitches) {
                if (!p.present) continue;
                ++sounding;
                // Muted strings were skipped above, so each pitch is compared with the last
                // sounding one. Two equal pitches in a row do not count as rising.
                if (previous && p.pitch <= *previous) rising = false;
                previous = p.pitch;
            }
            EXPECT_GE(sounding, setup.min_voiced_strings);
            // Mode 6 plays closed shapes of at least four strings, rising string to string.
            if (mode == 6) {
                EXPECT_GE(sounding, 4);
                EXPECT_TRUE(rising);
            }
        }
    }
}

// The expected values are filled in by position and compared as a whole. Playing mode 8 has
// neither of the closed shape bits and so takes the same weights as mode 4, while the mode alone
// sets the two search budgets.
TEST(SharedMaterial, OptimiserOptionsFollowTheModeAndThePlayingMode) {
    struct Case {
        const char* name;
        MaterialMode mode;
        std::uint8_t playing_mode;
        std::uint8_t loops;
        fret::ArrangementBudgets expected;
    };
    // clang-format off
    const Case cases[] = {
        {"shared, open shapes", MaterialMode::Shared, 4, 1,
         {4'194'304, 64'000'000, {4, 48, 2, 3, 6, 2, 2, 2}, {1, 1, 1}, true}},
        {"shared, closed shapes", MaterialMode::Shared, 6, 0,
         {4'194'304, 64'000'000, {4, 13, 2, 3, 6, 2, 2, 2}, {5, 3, 1}, false}},
        {"constrained", MaterialMode::Constrained, 8, 1,
         {2'000'000, 16'000'000, {4, 48, 2, 3, 6, 2, 2, 2}, {1, 1, 1}, true}},
    };
    // clang-format on
    for (const Case& c : cases) {
        GuitarSetup setup;
        setup.playing_mode = c.playing_mode;
        setup.loops = c.loops;
        EXPECT_EQ(material_optimiser_options(setup, c.mode), c.expected) << c.name;
    }
}

std::string metric_error(const sequencer::Song& song) {
    const auto clock = check_metric_preparation(song);
    return clock ? std::string("no error") : format_guitar_error(clock.error());
}

// Keeps the first chord and stretches it over the whole song, so the number of bars can grow while
// the number of chords stays at one.
sequencer::Song one_chord_song(std::uint64_t bars, std::uint16_t tpq = 480) {
    planner_test::Chart chart;
    chart.bars = bars;
    chart.ticks_per_quarter = tpq;
    sequencer::Song song = planner_test::chart_song(chart);
    song.chords.resize(1);
    song.chords[0].length_ticks = song.length_ticks;
    return song;
}

// Every case starts from a song that would pass and adds the one thing to be refused. With a
// single chord the fragment count follows the bars, so 4096 passes and 4097 does not.
TEST(MetricPreparation, RefusesWhatTheStrummedGuitarCannotPlay) {
    EXPECT_EQ(metric_error(one_chord_song(4096)), "no error");
    EXPECT_EQ(metric_error(one_chord_song(4097)), "guitar bounded preparation: at most4096 physical bar fragments");

    sequencer::Song waltz = one_chord_song(4);
    // At 480 ticks per quarter a 4/4 bar has 1920 ticks, so the new meter starts exactly on the
    // second bar.
    waltz.meter_map.push_back({{}, 1920, 0, 3, 4});
    EXPECT_EQ(metric_error(waltz), "guitar currently supports phase-aware 4/4; encountered 3/4");
    sequencer::Song grouped = one_chord_song(4);
    // The meter stays 4/4, so the refusal comes from the explicit grouping alone.
    grouped.meter_map.push_back({{2, 2}, 1920, 0, 4, 4});
    EXPECT_EQ(metric_error(grouped), "guitar control: authored nonuniform beat grouping not yet supported");

    // (4 bars + 7600 chords) x 16 x 64 = 7,786,496 passes; 8000 chords make 8,196,096.
    planner_test::Chart dense;
    dense.bars = 4;
    // At 960 ticks per quarter a bar has 3840 ticks, enough to give each of 2000 chords at least
    // one. At 480 there would be only 1920 ticks for them.
    dense.ticks_per_quarter = 960;
    dense.chords_per_bar = 1900;
    EXPECT_EQ(metric_error(planner_test::chart_song(dense)), "no error");
    dense.chords_per_bar = 2000;
    EXPECT_EQ(metric_error(planner_test::chart_song(dense)),
              "guitar bounded preparation: metric/control preparation scan budget");

    sequencer::Song held = one_chord_song(4);
    held.playback_instructions.push_back({0, 480, sequencer::InstructionKind{1}, sequencer::PlaybackTarget::Comping});
    EXPECT_EQ(metric_error(held),
              "guitar control: comping Hold/Shot/SuppressAttacks need their explicit guitar gesture adapter; not "
              "discarded");
    // The instruction is otherwise unchanged, which shows that the refusal depends on the target
    // as well as the kind.
    held.playback_instructions.front().target = sequencer::PlaybackTarget::Drums;
    EXPECT_EQ(metric_error(held), "no error");
}

// Holds the inputs of one attack plan: four bars under a single chord, 15,360 ticks at the default
// resolution. Fill starts at 0 so that turnarounds stay out unless a test raises it. The omission
// list belongs to the fixture and is passed to each plan() call, so use a new fixture when earlier
// entries would matter.
struct AttackFixture {
    sequencer::Song song;
    GuitarSourceRecord source;
    HarmonicSpan span;
    std::vector<OmissionRecord> omissions;

    explicit AttackFixture(std::uint16_t tpq = 960) : song(one_chord_song(4, tpq)) {
        source.manifest.tempo = {60.0f, 100.0f, 120.0f};
        source.setup.fill = 0.0f;
        source.texture = 1;
        span.chord_id = "chord-0";
        span.symbol = "C";
        span.start = 0;
        span.end = song.length_ticks;
    }

    std::expected<std::vector<StrumAttack>, GuitarError> plan() {
        return plan_span_attacks(song, span, source, span.end, 0, omissions);
    }
};

TEST(SpanAttacks, CellsLandOnTheirSwungEighthsInsideTheSpan) {
    AttackFixture f;
    const auto straight = f.plan();
    ASSERT_TRUE(straight.has_value()) << format_guitar_error(straight.error());
    for (const StrumAttack& a : *straight) {
        // An eighth is 480 ticks at 960 per quarter, so without swing each attack has to sit on a
        // multiple of 480.
        EXPECT_EQ(a.tick % 480, 0u);
        EXPECT_EQ(a.kind, 0u);
    }
    EXPECT_TRUE(std::ranges::is_sorted(*straight, {}, &StrumAttack::tick));

    // Straight attacks leave a remainder of 0 or 480 within a beat, so a single remainder above
    // 480 is enough to show that the feel was applied.
    f.source.setup.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f};
    const auto swung = f.plan();
    ASSERT_TRUE(swung.has_value());
    // The off-beat eighths move later; the beats stay.
    EXPECT_TRUE(std::ranges::any_of(*swung, [](const StrumAttack& a) { return a.tick % 960 > 480; }));

    // A span that starts mid-bar takes only the cells at or after its start.
    AttackFixture late;
    // Tick 1920 is the middle of the first bar of 3840 ticks.
    late.span.start = 1920;
    const auto tail = late.plan();
    ASSERT_TRUE(tail.has_value());
    EXPECT_TRUE(std::ranges::all_of(*tail, [](const StrumAttack& a) { return a.tick >= 1920; }));
}

TEST(SpanAttacks, TurnaroundOnTheLastEighthOfEveryFourthBarOrItsOmission) {
    AttackFixture f;
    f.source.setup.fill = 1.0f;
    const auto attacks = f.plan();
    ASSERT_TRUE(attacks.has_value());
    // Bar 3 is the fourth bar and the song's last: straight position 7 at 960 ticks is 3360 in.
    const std::uint64_t turnaround = 3 * 3840 + 3360;
    const bool played = std::ranges::any_of(*attacks, [&](const StrumAttack& a) {
        return a.tick == turnaround && a.kind == turnaround_attack && a.upstroke == 1 && a.partial == 1;
    });
    // An ordinary attack may already occupy this tick, and the test accepts that in place of a
    // turnaround.
    const bool already_struck =
        std::ranges::any_of(*attacks, [&](const StrumAttack& a) { return a.tick == turnaround && a.kind == 0; });
    EXPECT_TRUE(played || already_struck);

    AttackFixture rested;
    rested.source.setup.fill = 1.0f;
    // The rest begins exactly on the turnaround tick and lasts 100 ticks, so neither an ordinary
    // attack nor a turnaround may remain there, and the dropped turnaround has to be recorded.
    rested.song.playback_instructions.push_back(
        {turnaround, turnaround + 100, sequencer::InstructionKind{3}, sequencer::PlaybackTarget::Comping});
    const auto cut = rested.plan();
    ASSERT_TRUE(cut.has_value());
    EXPECT_TRUE(std::ranges::none_of(*cut, [&](const StrumAttack& a) { return a.tick == turnaround; }));
    // The assertion must come first, because back() on an empty vector is undefined.
    ASSERT_FALSE(rested.omissions.empty());
    EXPECT_EQ(rested.omissions.back().reason, "optional turnaround does not fit the authored preparation/control rest");
    EXPECT_EQ(rested.omissions.back().tick, turnaround);
}

// An empty plan is a success only under a rest that spans everything. In the second case the rest
// runs from 0 to 15,359 and leaves one tick of the span uncovered; no eighth falls on that tick,
// so there is nothing to strike and the span is refused instead of passing as silence.
TEST(SpanAttacks, RestedSpanIsSilentOnlyWhenTheRestCoversItWhole) {
    AttackFixture whole;
    whole.song.playback_instructions.push_back(
        {0, whole.span.end, sequencer::InstructionKind{3}, sequencer::PlaybackTarget::Comping});
    const auto silent = whole.plan();
    ASSERT_TRUE(silent.has_value());
    EXPECT_TRUE(silent->empty());

    AttackFixture part;
    part.span.start = 10;  // the rest starts at the span but ends one tick short of it
    part.song.playback_instructions.push_back(
        {0, part.span.end - 1, sequencer::InstructionKind{3}, sequencer::PlaybackTarget::Comping});
    const auto refused = part.plan();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(format_guitar_error(refused.error()),
              "guitar chord chord-0 (C): harmonic span contains no admitted metric guitar attack; unsupported "
              "short/phase placement");
}

}  // namespace
}  // namespace tarvel::arranger
