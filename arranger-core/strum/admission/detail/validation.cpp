/*
 * Checks a finished guitar performance against itself and stops at the first contradiction,
 * returned as an error. Sources are checked first, then harmonic spans, then notes, gestures,
 * chord entries and rests, and this order matters because later steps index with values that
 * earlier ones have bounded. Pitches, fingerings and gesture boundaries are worked out again from
 * the record and compared with what it stores. The policy revision chooses between catalogue rules
 * (2) and the stricter legacy rules (1) at several points. The performance is read and never
 * changed.
 */
#include "arranger-core/strum/admission/detail/validation.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "arranger-core/strum/catalog/phrasing/detail/figures.hpp"
#include "arranger-core/strum/catalog/roles/authored/role_items.hpp"
#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {

namespace {

std::unexpected<GuitarError> failure(std::string_view text) { return std::unexpected(guitar_performance_error(text)); }

// Lengths are counted in bytes, not characters. A minimum of 0 admits empty text and a minimum of
// 1 refuses it.
bool text_within(const std::string& text, std::size_t min_bytes) {
    return text.size() >= min_bytes && text.size() <= max_guitar_text_bytes;
}

// An absent text passes, but one that is present must not be empty.
bool optional_text_within(const std::optional<std::string>& text) { return !text || text_within(*text, 1); }

// Compares the instrument and the limits of the hand. Seed, intensity and playing mode are left
// out, so sources of one performance may differ in those.
bool same_guitar(const GuitarSetup& a, const GuitarSetup& b) {
    return a.capo == b.capo && a.lowest_fret == b.lowest_fret && a.highest_fret == b.highest_fret &&
           a.max_fret_span == b.max_fret_span && a.min_voiced_strings == b.min_voiced_strings &&
           a.barre_allowed == b.barre_allowed && a.open_strings == b.open_strings && a.min_gate_ms == b.min_gate_ms &&
           a.sweep_ms_per_string == b.sweep_ms_per_string && a.recovery_ms == b.recovery_ms &&
           a.recovery_ms_per_string == b.recovery_ms_per_string && a.shift_ms_per_fret == b.shift_ms_per_fret &&
           a.finger_change_ms == b.finger_change_ms && a.preparation_ms == b.preparation_ms;
}

// The texture or family check of one source and the tempo ceiling it implies.
std::expected<float, GuitarError> admit_source_style(const GuitarSourceRecord& source, std::uint32_t policy) {
    // Under policy 2 the ceiling comes from the planner's own calculation for this source.
    // Otherwise it is the maximum tempo of the style manifest.
    if (policy == 2) {
        const auto texture = guitar_texture_for_style(source.manifest);
        if (!texture) return std::unexpected(texture.error());
        if (texture->texture != source.texture) return failure("captured family/pattern mismatch");
        return source_planning_ceiling(source, 2);
    }
    const auto admitted = admit_planner_style(source.manifest);
    if (!admitted) return std::unexpected(admitted.error());
    // Legacy sources must carry a meter_factor of 3; another value is refused even when the style
    // itself is admitted.
    if (source.meter_factor != 3) {
        return failure("legacy score cannot acquire a catalog metric interpretation");
    }
    if (admitted->family != source.texture) return failure("captured family/pattern mismatch");
    return source.manifest.tempo.maximumBpm;
}

// Works out each string's pitch from tuning, capo and fret and demands that the stored pitch
// agrees. The harmony and note checks later read the stored pitches, so they depend on this step.
std::expected<void, GuitarError> admit_span_pitches(const HarmonicSpan& span, const GuitarSetup& setup,
                                                    std::uint32_t policy) {
    std::optional<std::size_t> first_sounding;
    std::optional<std::size_t> last_sounding;
    std::size_t sounding = 0;
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        const fret::StringState& state = span.voicing.strings[s];
        // Frets are counted from the capo: an open pitch of 40 with capo 2 and fret 3 gives 45.
        const unsigned open_pitch = unsigned{setup.open_strings[s]} + setup.capo;
        std::optional<unsigned> pitch;
        if (state.kind == fret::StringKind::Open) {
            pitch = open_pitch;
        } else if (fret::is_fretted(state)) {
            // Both neck limits are inclusive. Fret 0 is refused on a fretted string even if
            // lowest_fret is 0, because an open string has its own kind.
            if (state.fret == 0 || state.fret < setup.lowest_fret || state.fret > setup.highest_fret) {
                return failure("fret outside captured neck");
            }
            pitch = open_pitch + state.fret;
        }
        const StringPitch& stored = span.pitches[s];
        // Agreement runs both ways: a sounding string needs its exact pitch stored, and a muted
        // string must have no pitch marked present.
        const bool agrees = pitch ? (stored.present != 0 && stored.pitch == *pitch) : stored.present == 0;
        if (!agrees) return failure("absolute string pitch/open/capo disagrees with fret");
        if (pitch) {
            if (!first_sounding) first_sounding = s;
            last_sounding = s;
            ++sounding;
        }
    }
    // Legacy sweeps need the sounding strings to be neighbours. Strings 0, 1 and 3 cover 3 - 0 + 1
    // = 4 places but only 3 sound, so they are refused; policy 2 accepts them. A voicing with no
    // sounding string skips this test.
    if (policy == 1 && first_sounding && *last_sounding - *first_sounding + 1 != sounding) {
        return failure("a sweep cannot invent missing internal strings");
    }
    return {};
}

// Checks that one hand can hold the voicing: enough sounding strings, a stretch within the limit,
// and the same fingering that the shared analysis finds.
std::expected<void, GuitarError> admit_span_shape(const HarmonicSpan& span, const GuitarSetup& setup) {
    std::size_t sounding = 0;
    std::optional<std::uint8_t> low;
    std::optional<std::uint8_t> high;
    for (const fret::StringState& state : span.voicing.strings) {
        if (state.kind == fret::StringKind::Muted) continue;
        ++sounding;
        // Open strings count as sounding but not towards the stretch, since no finger holds them.
        if (!fret::is_fretted(state)) continue;
        low = std::min(low.value_or(state.fret), state.fret);
        high = std::max(high.value_or(state.fret), state.fret);
    }
    // Without a fretted string there is no stretch to measure. low and high are set together, so
    // testing low is enough before high is read. Frets 2 and 5 make a stretch of 3.
    const bool span_fits = !low || *high - *low <= setup.max_fret_span;
    if (sounding < setup.min_voiced_strings || !span_fits) return failure("voicing string count/span");

    const auto facts = fret::analyze_voicing_fingering(
        span.voicing, setup.barre_allowed != 0 ? fret::BarreUse::Allowed : fret::BarreUse::Forbidden);
    if (!facts) return failure("no shared four-finger/barre assignment");
    // The stored fingering must equal the recomputed one exactly. A different assignment is
    // refused even if a hand could play it.
    if (facts->assignments != span.fingering || facts->barre != span.barre) {
        return failure("stored fingering is not the shared witness");
    }
    return {};
}

// Compares the sounding pitches with the written symbol in two directions: required tones must be
// there, and other tones must be allowed. It reads the stored pitches, which admit_span_pitches
// has already matched to the frets.
std::expected<void, GuitarError> admit_span_harmony(const HarmonicSpan& span) {
    const auto parsed = harmony::parse_chord_quality(span.symbol);
    if (!parsed) return failure(harmony::to_string(parsed.error()));
    // Pitch classes wrap at 12: root 9 with interval 7 gives 16 % 12 = 4.
    const auto pc = [&](unsigned interval) { return static_cast<std::uint8_t>((parsed->root + interval) % 12); };
    std::vector<std::uint8_t> sounding;
    std::optional<std::uint8_t> lowest;
    for (const StringPitch& p : span.pitches) {
        if (p.present == 0) continue;
        sounding.push_back(p.pitch % 12);
        // The bass is the lowest pitch, not the lowest-numbered string, so the result does not
        // depend on how the strings are tuned.
        if (!lowest || p.pitch < *lowest) lowest = p.pitch;
    }
    // The quality carries two lists. Every interval in voicing must sound, while tones, used
    // further down, is the wider test of what may sound.
    for (std::uint8_t interval : parsed->quality->voicing) {
        if (std::ranges::find(sounding, pc(interval)) == sounding.end()) {
            return failure("authored characteristic chord tone missing");
        }
    }
    const bool slash = parsed->bass != harmony::no_bass;
    // With no sounding string there is no bass, so a slash chord is refused here before lowest is
    // read.
    if (slash && (!lowest || *lowest % 12 != parsed->bass)) {
        return failure("authored slash bass is not the actual lowest pitch");
    }
    for (const StringPitch& p : span.pitches) {
        if (p.present == 0) continue;
        const std::uint8_t cls = p.pitch % 12;
        const bool in_quality =
            std::ranges::any_of(parsed->quality->tones, [&](std::uint8_t interval) { return pc(interval) == cls; });
        // A slash bass outside the chord is excused at the lowest pitch alone. The same pitch
        // class higher up is refused unless the chord contains it.
        const bool slash_bass = slash && p.pitch == *lowest && cls == parsed->bass;
        if (!in_quality && !slash_bass) {
            return failure("unauthorized harmonic material in realized strings");
        }
    }
    return {};
}

// Ties each note to its span and string, in onset order. The gesture, entry and rest checks index
// by note.span and note.string without testing them again, so this has to run first.
std::expected<void, GuitarError> admit_notes(const GuitarPerformance& p) {
    DistinctIds ids(p.notes.size());
    // One end per string is enough because notes arrive in onset order and each is compared with
    // the one before it on its string.
    std::array<std::optional<std::uint64_t>, 6> last_gate_end{};
    for (std::size_t i = 0; i < p.notes.size(); ++i) {
        const GuitarNote& note = p.notes[i];
        // Equal onsets pass here, so notes on different strings may start together.
        if (i > 0 && note.onset < p.notes[i - 1].onset) {
            return failure("notes must be in performed onset order");
        }
        if (note.span >= p.spans.size()) return failure("note voicing index");
        const HarmonicSpan& span = p.spans[note.span];
        // The string number is tested before it is used as an index below. A gate may end exactly
        // at the end of its span but not after it.
        bool valid = note.string <= 5 && note.velocity >= 1 && note.velocity <= 127 && note.onset < note.gate_end &&
                     span.start <= note.onset && note.gate_end <= span.end && note.gate_end <= p.length_ticks &&
                     note.chord_id == span.chord_id && note.section == span.section;
        if (valid) {
            const fret::StringState& state = span.voicing.strings[note.string];
            const StringPitch& pitch = span.pitches[note.string];
            const bool open = state.kind == fret::StringKind::Open && note.fret == 0;
            const bool fretted = fret::is_fretted(state) && state.fret == note.fret;
            // The note must match the voicing's string state, fret and stored pitch, and a
            // repeated id makes it invalid.
            valid = (open || fretted) && pitch.present != 0 && pitch.pitch == note.pitch && ids.insert(note.id);
        }
        if (!valid) return failure("note identity/span/string/voicing mismatch");
        auto& previous_end = last_gate_end[note.string];
        // A new note may start at the very tick the previous gate ends: an end of 960 admits an
        // onset at 960, and an end of 961 does not.
        if (previous_end && note.onset < *previous_end) {
            return failure("one physical string holds overlapping note gates");
        }
        previous_end = note.gate_end;
    }
    return {};
}

// For sources with a chart pulse, asks whether the meter in force at the attack can carry that
// pulse. Looking it up by tick takes in meter changes within the song. The span and its source
// index must already have been checked.
std::expected<void, GuitarError> admit_gesture_bar(const GuitarPerformance& p, const GuitarGesture& gesture,
                                                   const sequencer::Clock& clock) {
    const GuitarSourceRecord& source = p.sources[p.spans[gesture.span].source];
    // Sources without a chart pulse have nothing to test here.
    if (source.chart_pulse == no_chart_pulse) return {};
    const auto position = sequencer::clock_position_at(clock, gesture.attack);
    if (!position) return failure(sequencer::to_string(position.error()));
    const auto admitted = sequencer::admit_chart_meter(position->meter.numerator, position->meter.denominator,
                                                       p.ticks_per_quarter, position->beat_groups, source.revision,
                                                       static_cast<sequencer::SwingFeel>(source.chart_pulse));
    if (!admitted) return failure(sequencer::to_string(admitted.error()));
    return {};
}

// Follows each gesture through its listed notes and returns how many notes were claimed. The
// caller compares that count with all notes to find any left without a gesture.
std::expected<std::uint64_t, GuitarError> admit_gestures(const GuitarPerformance& p, const sequencer::Clock& clock,
                                                         const NoteIdIndex& note_by_id) {
    DistinctIds indices(p.gestures.size());
    std::vector<bool> listed(p.notes.size(), false);
    std::uint64_t listed_count = 0;
    for (std::size_t g = 0; g < p.gestures.size(); ++g) {
        const GuitarGesture& gesture = p.gestures[g];
        // Stricter than the rule for notes: two gestures may not share an attack tick.
        if (g > 0 && gesture.attack <= p.gestures[g - 1].attack) {
            return failure("gestures must be in strict performed onset order");
        }
        // A gesture plays one to six notes, at most one for each string. The lower limit also
        // guarantees that first and previous are set after the loop.
        if (!indices.insert(gesture.index) || gesture.notes.empty() || gesture.notes.size() > 6) {
            return failure("gesture identity/membership");
        }
        const GuitarNote* previous = nullptr;
        const GuitarNote* first = nullptr;
        for (std::uint64_t id : gesture.notes) {
            const auto found = note_by_id.find(id);
            if (!found) return failure("gesture references absent note");
            const GuitarNote& note = p.notes[*found];
            // The listed flag stops a note from being claimed twice, whether by two gestures or
            // twice by one. The note's own gesture, span and direction must agree with the gesture
            // that lists it.
            if (listed[*found] || note.gesture != gesture.index || note.span != gesture.span ||
                note.upstroke != gesture.upstroke) {
                return failure("note does not belong to its declared gesture");
            }
            listed[*found] = true;
            ++listed_count;
            if (previous != nullptr) {
                // Each note must start later than the one before and move in the stroke's
                // direction: rising string numbers on a downstroke, falling on an upstroke.
                // Skipped strings are allowed, so 0, 2, 4 passes as a downstroke and 0, 2, 1 does
                // not.
                const bool later = note.onset > previous->onset;
                const bool ordered =
                    gesture.upstroke != 0 ? note.string < previous->string : note.string > previous->string;
                if (!later || !ordered) return failure("sweep has nonphysical string/onset order");
            } else {
                first = &note;
            }
            previous = &note;
        }
        if (first->onset != gesture.attack || previous->onset != gesture.sweep_end) {
            return failure("gesture boundary does not match actual notes");
        }
        // Has to come before the bar check, which uses this value as an index.
        if (gesture.span >= p.spans.size()) return failure("gesture voicing index");
        if (auto bar = admit_gesture_bar(p, gesture, clock); !bar) return std::unexpected(bar.error());
    }
    return listed_count;
}

// A single kind 3 rest must cover the whole span. Two shorter rests that together cover it do not
// count.
bool silenced_by_kind3(const GuitarPerformance& p, const HarmonicSpan& span) {
    return std::ranges::any_of(
        p.rests, [&](const RestRange& r) { return r.kind == 3 && r.start <= span.start && r.end >= span.end; });
}

// Requires the first gesture in each span to enter the chord in an accepted way: a figure
// recognised by figure_matches, the lowest string alone in some modes, or all sounding strings.
std::expected<void, GuitarError> admit_catalog_entries(const GuitarPerformance& p, const NoteIdIndex& note_by_id) {
    std::vector<std::optional<std::size_t>> first_gesture(p.spans.size());
    for (std::size_t g = 0; g < p.gestures.size(); ++g) {
        // Gestures are already in attack order, so the first one met for a span is also the
        // earliest.
        auto& slot = first_gesture[p.gestures[g].span];
        if (!slot) slot = g;
    }
    for (std::size_t s = 0; s < p.spans.size(); ++s) {
        const HarmonicSpan& span = p.spans[s];
        if (silenced_by_kind3(p, span)) continue;
        if (!first_gesture[s]) return failure("catalog harmony has no actual complete guitar entry");
        std::vector<std::uint8_t> a;
        for (std::uint64_t id : p.gestures[*first_gesture[s]].notes) {
            a.push_back(p.notes[note_by_id.at(id)].string);
        }
        // An upstroke lists its strings from high to low, so they are sorted before the
        // comparison. Both that comparison and the use of b.front() as the lowest string rely on
        // sounding_strings giving ascending order.
        std::ranges::sort(a);
        std::vector<std::uint8_t> b;
        for (const StringFret& sf : sounding_strings(span.voicing)) b.push_back(sf.string);
        const GuitarSourceRecord& source = p.sources[span.source];
        const bool figure = figure_matches(source, span, a);
        const bool lowest_entry =
            (source.setup.playing_mode & 1) != 0 && a.size() == 1 && !b.empty() && a.front() == b.front();
        if (!figure && !lowest_entry && a != b) {
            return failure("catalog harmonic entry omits an authorized physical chord string");
        }
    }
    return {};
}

// Whether a sounding gate crosses [start, end): on some string, the last note with an onset before
// the end still sounds after the start. Each string's onsets are ordered, so one search per string.
bool gate_crosses(const std::array<std::vector<const GuitarNote*>, 6>& strings, const RestRange& rest) {
    for (const auto& notes : strings) {
        // Finds the first note starting at or after the rest's end; the one before it is the last
        // that could cross. Checking that note is enough because gates on a string never overlap,
        // so an earlier gate reaching into the rest implies that this one does too. A gate ending
        // exactly at the rest's start does not cross.
        const auto after = std::ranges::lower_bound(notes, rest.end, {}, [](const GuitarNote* n) { return n->onset; });
        if (after != notes.begin() && (*(after - 1))->gate_end > rest.start) return true;
    }
    return false;
}

std::expected<void, GuitarError> admit_rests(const GuitarPerformance& p) {
    // Holds pointers into the performance's notes, grouped by string. They keep the onset order
    // that the search needs.
    std::array<std::vector<const GuitarNote*>, 6> strings;
    for (const GuitarNote& note : p.notes) strings[note.string].push_back(&note);
    for (const RestRange& rest : p.rests) {
        if (rest.start >= rest.end || rest.end > p.length_ticks) return failure("rest/control range");
        // Kind 1 may be crossed by a sounding note; the range test above still applies to it.
        if (rest.kind != 1 && gate_crosses(strings, rest)) {
            return failure("sounding note gate crosses explicit silence");
        }
    }
    return {};
}

}  // namespace

std::expected<void, GuitarError> admit_guitar_sources(const GuitarPerformance& p) {
    for (const GuitarSourceRecord& source : p.sources) {
        if (auto setup = validate_guitar_setup(source.setup); !setup) {
            return std::unexpected(setup.error());
        }
        // A legacy performance must leave the playing mode unset, because the entry rules that
        // read it belong to policy 2.
        if (p.policy_revision == 1 && source.setup.playing_mode != no_playing_mode) {
            return failure("legacy guitar cannot acquire an explicit catalog playing mode");
        }
        // A chart pulse needs revision 1 and a meter_factor other than 1 or 2.
        if (source.chart_pulse != no_chart_pulse &&
            (source.revision != 1 || source.meter_factor == 1 || source.meter_factor == 2)) {
            return failure("unsupported chart-pulse revision or scaled chart clock");
        }
        if (!optional_text_within(source.section_key)) return failure("source identity bounds");
        if (auto manifest = validate_style_manifest(source.manifest); !manifest) {
            return failure(to_string(manifest.error()));
        }
        const auto ceiling = admit_source_style(source, p.policy_revision);
        if (!ceiling) return std::unexpected(ceiling.error());
        if (p.tempo_bpm > *ceiling) return failure("tempo exceeds captured physical planning ceiling");
        // The first source is the reference for the rest. It is compared with itself once, which
        // always passes.
        if (!same_guitar(source.setup, p.sources.front().setup)) {
            return failure("one guitar cannot silently change captured setup/hand limits across sources");
        }
    }
    return {};
}

std::expected<void, GuitarError> admit_harmonic_spans(const GuitarPerformance& p) {
    // Catalogue planning may weigh up to 64 candidates for a span and legacy planning 24, so a
    // count of 25 passes under one and fails under the other.
    const std::uint64_t max_candidates = p.policy_revision == 2 ? 64 : 24;
    for (std::size_t i = 0; i < p.spans.size(); ++i) {
        const HarmonicSpan& span = p.spans[i];
        // Comes first because the span's source index selects the setup below and is used
        // unchecked by the gesture and entry checks.
        if (span.source >= p.sources.size()) return failure("voicing context index");
        // The candidate is a zero-based choice, so a count of 1 admits only candidate 0. An empty
        // symbol passes this bound and is left to the chord parser.
        const bool bounded = span.start < span.end && span.end <= p.length_ticks && text_within(span.chord_id, 1) &&
                             text_within(span.symbol, 0) && optional_text_within(span.section) &&
                             span.candidate_count >= 1 && span.candidate_count <= max_candidates &&
                             span.candidate < span.candidate_count;
        if (!bounded) return failure("voicing provenance/bounds");
        // Spans may touch or leave gaps, but they may not overlap or run backwards.
        if (i > 0 && p.spans[i - 1].end > span.start) {
            return failure("overlapping or unordered harmonic realizations");
        }
        const GuitarSetup& setup = p.sources[span.source].setup;
        // Pitches go first because the harmony check reads the stored pitches and needs them to
        // agree with the frets.
        if (auto pitches = admit_span_pitches(span, setup, p.policy_revision); !pitches) {
            return pitches;
        }
        if (auto shape = admit_span_shape(span, setup); !shape) return shape;
        if (auto harmony = admit_span_harmony(span); !harmony) return harmony;
    }
    return {};
}

std::expected<void, GuitarError> admit_notes_and_gestures(const GuitarPerformance& p, const sequencer::Clock& clock) {
    return admit_notes_and_gestures(p, clock, index_notes_by_id(p));
}

std::expected<void, GuitarError> admit_notes_and_gestures(const GuitarPerformance& p, const sequencer::Clock& clock,
                                                          const NoteIdIndex& note_by_id) {
    // Notes come before gestures because the later steps use each note's span and string as
    // indices.
    if (auto notes = admit_notes(p); !notes) return notes;
    const auto listed = admit_gestures(p, clock, note_by_id);
    if (!listed) return std::unexpected(listed.error());
    // The entry rule looks up gesture notes without testing whether they exist, which
    // admit_gestures has just established.
    if (p.policy_revision == 2) {
        if (auto entries = admit_catalog_entries(p, note_by_id); !entries) return entries;
    }
    // Each note can be claimed once at most, so equal totals mean that none is left over.
    if (*listed != p.notes.size()) return failure("unowned guitar note");
    return admit_rests(p);
}

}  // namespace tarvel::arranger
