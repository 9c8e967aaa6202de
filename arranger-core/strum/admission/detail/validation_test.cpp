/*
 * Starts from a small valid performance of two chords, breaks one thing at a time and compares the
 * exact error text, with empty text meaning success. The first table goes through full
 * verification, so it also fixes which rule answers first. The other tests call the span check
 * directly, which lets them change the policy or a voicing without keeping the picks in step.
 * Helper functions alter voicings and spans while keeping derived values consistent, so that the
 * intended rule is the one that fires.
 */
#include "arranger-core/strum/admission/detail/validation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "arranger-core/strum/admission/verify.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::HandRecord;

// Em over the first two bars, Am over the last two, each entered on its lowest string and then
// strummed across all its strings.
HandRecord two_chords() {
    // The cases below rely on this layout. The four picks hold 1, 6, 1 and 5 notes, 13 in all:
    // notes[0] is the lone low string of Em, and notes[1] to notes[6] are its downstroke.
    HandRecord r(120.0f);
    r.span("Em", 0, 3840);
    r.span("Am", 3840, 7680);
    r.pick(0, 0, {0}, 400);
    r.pick(0, 960, {0, 1, 2, 3, 4, 5}, 400);
    r.pick(1, 3840, {1}, 400);
    // The trailing 1 marks an upstroke, so the strings are given from high to low. String 0 is
    // absent because Am starts on string 1.
    r.pick(1, 4800, {5, 4, 3, 2, 1}, 400, 1);
    return r;
}

// Re-frets span `s` (-1 mutes) and keeps its pitches and fingering witness consistent.
void reshape(HandRecord& r, std::size_t s, std::array<int, 6> frets) {
    // Changes the voicing alone. Picks and notes still refer to the old strings, so a record
    // changed this way is meant for checks that fail before the notes or do not read them.
    HarmonicSpan& span = r.p.spans[s];
    const GuitarSetup& setup = r.p.sources[0].setup;
    for (std::size_t k = 0; k < 6; ++k) {
        span.voicing.strings[k] =
            frets[k] < 0    ? fret::StringState{}
            : frets[k] == 0 ? fret::StringState{fret::StringKind::Open, 0}
                            : fret::StringState{fret::StringKind::Fretted, static_cast<std::uint8_t>(frets[k])};
        // The pitch is the open string plus the fret, without the capo, so it matches admission
        // for a setup whose capo is 0.
        span.pitches[k] =
            frets[k] < 0 ? StringPitch{} : StringPitch{1, static_cast<std::uint8_t>(setup.open_strings[k] + frets[k])};
    }
    // Uses the same analysis as admission, with the barre allowed, so the stored fingering does
    // not cause a refusal of its own. A shape that cannot be fingered is left with an empty one.
    const auto facts = fret::analyze_voicing_fingering(span.voicing, fret::BarreUse::Allowed);
    span.fingering = facts ? facts->assignments : std::vector<fret::FingerAssignment>{};
    span.barre = facts ? facts->barre : std::nullopt;
}

// Cuts the last chord short and adds one after it that no pick enters.
void add_late_chord(HandRecord& r) {
    // The chord is shortened before it is copied, so the two spans meet at 7000 without
    // overlapping. The copy keeps the Am voicing and symbol and gets its own id.
    r.p.spans[1].end = 7000;
    r.p.spans.push_back(r.p.spans[1]);
    r.p.spans[2].start = 7000;
    r.p.spans[2].end = 7680;
    r.p.spans[2].chord_id = "late";
}

// Each case changes one aspect of a fresh record. Where a change breaks several rules, the
// expected text is that of the first one reached.
TEST(AdmissionValidation, StructuralChecksRefuseInconsistentRecords) {
    struct Case {
        std::string_view name;
        std::function<void(HandRecord&)> change;
        std::string_view text;  // empty = verifies
    };
    const Case cases[] = {
        {"as built", [](auto&) {}, ""},
        {"spans that touch", [](auto& r) { r.p.spans[0].end = 3840; }, ""},
        {"spans that overlap by a tick", [](auto& r) { r.p.spans[1].start = 3839; },
         "guitar performance: overlapping or unordered harmonic realizations"},
        {"25 candidates under catalogue planning", [](auto& r) { r.p.spans[0].candidate_count = 25; }, ""},
        {"candidate beyond the count", [](auto& r) { r.p.spans[0].candidate = 1; },
         "guitar performance: voicing provenance/bounds"},
        {"a span naming an absent source", [](auto& r) { r.p.spans[1].source = 1; },
         "guitar performance: voicing context index"},
        {"a fret outside the neck", [](auto& r) { r.p.sources[0].setup.highest_fret = 1; },
         "guitar performance: fret outside captured neck"},
        {"a missing chord tone", [](auto& r) { r.p.spans[0].symbol = "Am"; },
         "guitar performance: authored characteristic chord tone missing"},
        {"material outside the chord", [](auto& r) { r.p.spans[0].symbol = "E5"; },
         "guitar performance: unauthorized harmonic material in realized strings"},
        {"a slash bass above the lowest string", [](auto& r) { r.p.spans[0].symbol = "Em/G"; },
         "guitar performance: authored slash bass is not the actual lowest pitch"},
        {"an unparsable symbol", [](auto& r) { r.p.spans[0].symbol = "Hm"; }, "guitar performance: invalid root: Hm"},
        {"two strings",
         [](auto& r) {
             // Two strings cannot hold all three tones of Em either, but the string count is
             // tested before the harmony and so gives the error.
             reshape(r, 0, {0, 2, -1, -1, -1, -1});
         },
         "guitar performance: voicing string count/span"},
        {"a note one tick before its string's gate ends", [](auto& r) { r.p.notes[0].gate_end = 961; },
         "guitar performance: one physical string holds overlapping note gates"},
        {"a note at its string's gate end", [](auto& r) { r.p.notes[0].gate_end = 960; }, ""},
        {"a downstroke sweeping strings 0, 2, 1",
         [](auto& r) { std::swap(r.p.gestures[1].notes[1], r.p.gestures[1].notes[2]); },
         "guitar performance: sweep has nonphysical string/onset order"},
        {"two notes of one pick at one onset", [](auto& r) { r.p.notes[2].onset = r.p.notes[1].onset; },
         "guitar performance: sweep has nonphysical string/onset order"},
        {"a pick at the same tick as the previous one", [](auto& r) { r.p.gestures[1].attack = 0; },
         "guitar performance: gestures must be in strict performed onset order"},
        {"a note no pick plays",
         [](auto& r) {
             // The copy has a new id, a later onset and a gate inside the Am span, so it passes
             // every test on single notes. No gesture lists it, which leaves 13 claimed notes
             // against 14.
             GuitarNote extra = r.p.notes.back();
             extra.id = 99;
             extra.onset = 7000;
             extra.gate_end = 7100;
             r.p.notes.push_back(extra);
         },
         "guitar performance: unowned guitar note"},
        {"a pick listing an absent note", [](auto& r) { r.p.gestures[0].notes[0] = 77; },
         "guitar performance: gesture references absent note"},
        {"a pick whose boundary is not its notes", [](auto& r) { ++r.p.gestures[1].sweep_end; },
         "guitar performance: gesture boundary does not match actual notes"},
        {"a chord entered on its top strings only",
         [](auto& r) {
             // The borrowed notes still name the fourth pick as their gesture. Membership is
             // tested before the entry rule, so that is the error expected here.
             r.p.gestures[2].notes = {r.p.gestures[3].notes[0], r.p.gestures[3].notes[1]};
             r.p.gestures.erase(r.p.gestures.begin() + 3);
         },
         "guitar performance: note does not belong to its declared gesture"},
        {"a chord that is never entered", add_late_chord,
         "guitar performance: catalog harmony has no actual complete guitar entry"},
        {"a never-entered chord inside a silence",
         [](auto& r) {
             // The kind 3 rest covers exactly the late span, 7000 to 7680, which is what excuses
             // it from needing an entry.
             add_late_chord(r);
             r.p.rests.push_back({7000, 7680, 3});
         },
         ""},
        {"a preparation window may be crossed",
         [](auto& r) {
             // The first note sounds from tick 0 past tick 200, so it crosses the window. Kind 1
             // permits that.
             r.p.rests.push_back({100, 200, 1});
         },
         ""},
        {"a no-chord rest may not",
         [](auto& r) {
             // The same window with kind 0 counts as silence, and the same note now breaks the
             // rule.
             r.p.rests.push_back({100, 200, 0});
         },
         "guitar performance: sounding note gate crosses explicit silence"},
        {"a rest beyond the length",
         [](auto& r) {
             // The end lies one tick past the length of 7680. Kind 1 is exempt from the crossing
             // rule but not from the range rule.
             r.p.rests.push_back({7000, 7681, 1});
         },
         "guitar performance: rest/control range"},
        {"a second source with other hand limits",
         [](auto& r) {
             // No span uses the added source, yet its hand limits are still compared with those of
             // the first.
             r.p.sources.push_back(r.p.sources[0]);
             r.p.sources[1].setup.recovery_ms = 30;
         },
         "guitar performance: one guitar cannot silently change captured setup/hand limits across "
         "sources"},
        {"a second source with its own seed and touch",
         [](auto& r) {
             // Seed and intensity are not part of the comparison between sources, so these may
             // differ.
             r.p.sources.push_back(r.p.sources[0]);
             r.p.sources[1].setup.seed = 99;
             r.p.sources[1].setup.intensity = 0.1f;
         },
         ""},
        {"a captured texture that is not the style's", [](auto& r) { r.p.sources[0].texture = 4; },
         "guitar performance: captured family/pattern mismatch"},
        {"a tempo above the ceiling", [](auto& r) { r.p.tempo_bpm = 121.0f; },
         "guitar performance: tempo exceeds captured physical planning ceiling"},
        {"a scaled chart-pulse clock",
         [](auto& r) {
             // The schema is raised together with the pulse, as records with a chart pulse carry
             // schema 3. That leaves the meter_factor of 1 as the value to be refused.
             r.p.schema = 3;
             r.p.sources[0].chart_pulse = 0;
             r.p.sources[0].meter_factor = 1;
         },
         "guitar performance: unsupported chart-pulse revision or scaled chart clock"},
        {"an empty section key", [](auto& r) { r.p.sources[0].section_key = ""; },
         "guitar performance: source identity bounds"},
        {"an invalid setup", [](auto& r) { r.p.sources[0].setup.capo = 13; },
         "guitar options: invalid six-string pitch/capo/neck/span bounds"},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps one change from leaking into the next.
        HandRecord r = two_chords();
        c.change(r);
        const auto result = verify_guitar_admission(r.p);
        // This expected text can come from any stage: the invalid capo, for example, is reported
        // with the setup validator's own prefix.
        const std::string text = result ? "" : format_guitar_error(result.error());
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// Runs the same change under both policies, so each pair shows a rule that depends on the policy
// alone.
TEST(AdmissionValidation, LegacyPlanningBoundsCandidatesAndContiguousSweeps) {
    struct Case {
        std::string_view name;
        std::uint32_t policy;
        std::function<void(HandRecord&)> change;
        std::string_view text;
    };
    const Case cases[] = {
        {"25 candidates, catalogue", 2, [](auto& r) { r.p.spans[0].candidate_count = 25; }, ""},
        {"25 candidates, legacy", 1, [](auto& r) { r.p.spans[0].candidate_count = 25; },
         "guitar performance: voicing provenance/bounds"},
        {"strings 0, 1 and 3, catalogue", 2,
         [](auto& r) {
             // Strings 0, 1 and 3 still sound all three tones of Em, so the gap at string 2 is the
             // one thing the legacy policy can object to.
             reshape(r, 0, {0, 2, -1, 0, -1, -1});
         },
         ""},
        {"strings 0, 1 and 3, legacy", 1,
         [](auto& r) {
             reshape(r, 0, {0, 2, -1, 0, -1, -1});
         },
         "guitar performance: a sweep cannot invent missing internal strings"},
    };
    for (const Case& c : cases) {
        HandRecord r = two_chords();
        r.p.policy_revision = c.policy;
        c.change(r);
        // Only the spans are checked here, so the picks that still play the muted strings do not
        // matter.
        const auto result = admit_harmonic_spans(r.p);
        EXPECT_EQ(result ? "" : format_guitar_error(result.error()), c.text) << c.name;
    }
}

// Shows that the slash rule follows the pitch that really sounds lowest, not the symbol or the
// presence of the bass note somewhere in the chord.
TEST(AdmissionValidation, SlashBassSoundsLowest) {
    HandRecord r(120.0f);
    r.span("C/G", 0, 7680);
    EXPECT_TRUE(admit_harmonic_spans(r.p).has_value());
    // The lowest note becomes string 1 at fret 3, pitch 45 + 3 = 48, whose class is 0 and not the
    // 7 of the written G. The open G string still sounds, but higher up.
    reshape(r, 0, {-1, 3, 2, 0, 1, 0});  // the plain C shape: its bass is C
    const auto result = admit_harmonic_spans(r.p);
    // Stops the test on success, because there would be no error to read below.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(format_guitar_error(result.error()),
              "guitar performance: authored slash bass is not the actual lowest pitch");
}

}  // namespace
}  // namespace tarvel::arranger
