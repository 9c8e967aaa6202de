/*
 * Captures the guitar score of each section the performed song plays, once per section however
 * often it recurs. A section is planned afresh with its own settings, taken over from the previous
 * plan when its guitar is locked, or recorded as disabled. The results go into two maps under the
 * same section keys: the captures, which keep the configuration, and the canonical sources, which
 * the part is composed from. When no controls are played and a catalog source is present, a last
 * pass admits the joins between sections and copies the admitted scores back, so that both maps
 * agree.
 */
#include "arranger-core/guitar/source_capture.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "arranger-core/plan/guitar_capture/captured_guitar_checks.hpp"
#include "arranger-core/plan/guitar_capture/harmonic_silence.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/sections/plan/section_plan.hpp"
#include "arranger-core/strum/admission/boundary_admission.hpp"
#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/guitar_resolution.hpp"
#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/strum/planning/guitar_part_planning.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

using Refusal = std::unexpected<std::string>;

Refusal refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// The configuration revision that played controls, ALT TIME and the chart pulse depend on;
// sections with another revision are refused when they ask for these.
constexpr std::uint32_t catalog_revision = 2;
constexpr std::string_view lock_incompatible_text =
    "The locked guitar source has incompatible harmony, clock, tuning, physical limits or renderer. "
    "Unlock guitar before changing those inputs.";

// The result refers into one of the two arguments; a section without its own entry plays with the
// global settings.
const BandSettings& section_settings(const std::string& key, const BandSettings& global,
                                     const BandSettingsMap& settings) {
    const auto found = settings.find(key);
    return found == settings.end() ? global : found->second;
}

// A section without chords, or written only as the exact "N.C.", is silent without planning; other
// spellings go to the planner, which reads them as rests.
bool written_silence(const sequencer::Song& song) {
    // all_of holds for an empty list, which is how a section without chords counts as silent. A
    // single chord with another spelling or another kind makes the answer false.
    return std::ranges::all_of(song.chords, [](const sequencer::ChordEvent& chord) {
        return chord.symbol == "N.C." && chord.kind == sequencer::ChordKind::FreeLabel;
    });
}

// The song the guitar is planned on: no played controls (the finish applies them), and under slow
// practice at least the style's minimum tempo, where its hand limits were authored.
sequencer::Song planning_copy(const sequencer::Song& section_song, const StyleManifest& manifest,
                              const GenerationOptions& options) {
    // The change is made on a copy because fresh_performance still needs the section song's own
    // tempo afterwards.
    sequencer::Song copy = section_song;
    copy.playback_instructions.clear();
    const float minimum = manifest.tempo.minimumBpm;
    // NaN compares false with everything, so without its own test an undefined tempo would slip
    // past the minimum. With a minimum of 80, a tempo of 60 becomes 80 and a tempo of 100 stays.
    if (options.slow_practice == slow_practice_revision && (std::isnan(copy.tempo) || copy.tempo < minimum)) {
        copy.tempo = minimum;
    }
    return copy;
}

// The first matching case plans the section: written silence, then a chart pulse, then the catalog
// revision, and otherwise the general planner. Silence is judged on the section song; the planners
// receive the planning copy, whose tempo may be raised.
std::expected<GuitarPerformance, GuitarError> plan_section_guitar(const sequencer::Song& section_song,
                                                                  const sequencer::Song& planning,
                                                                  const StyleManifest& manifest,
                                                                  const GuitarConfiguration& configuration,
                                                                  const GenerationOptions& options) {
    const GuitarSetup& setup = configuration.setup;
    if (written_silence(section_song)) {
        const std::uint32_t policy = configuration.revision == catalog_revision ? 2 : 1;
        return check_harmonic_silence(section_song, policy, setup.loops);
    }
    // The revision needs no test in this branch, because fresh_performance has already refused a
    // chart pulse on anything but a catalog configuration.
    const std::uint8_t pulse = pulse_policy_of(options);
    if (pulse != plain_pulse_policy) {
        return plan_catalog_guitar(planning, manifest, setup, chart_meter_revision_of(options), pulse);
    }
    if (configuration.revision == catalog_revision) {
        return build_catalog_guitar_score(planning, manifest, setup, static_cast<std::uint8_t>(options.alt_time),
                                          nullptr, chart_meter_revision_of(options), no_chart_pulse);
    }
    return plan_guitar_part(planning, manifest, setup);
}

// A fresh capture of one enabled section, planned with its own settings.
std::expected<GuitarPerformance, std::string> fresh_performance(const sequencer::Song& song, const std::string& key,
                                                                const BandSettings& settings,
                                                                const GuitarConfiguration& configuration) {
    const GenerationOptions& options = settings.options;
    // Refused before the section is even extracted, so a silent section with ALT TIME is turned
    // down as well.
    if (configuration.revision != catalog_revision && options.alt_time != AltTime::Off) {
        return refuse(
            "Guitar does not yet support ALT TIME; choose normal time or disable guitar for this "
            "source. The existing song and tracks are retained.");
    }
    auto section_song = extract_section_source_song(song, key);
    if (!section_song) return std::unexpected(format_generation_error(section_song.error()));
    auto manifest = resolve_section_style_manifest(settings);
    if (!manifest) return std::unexpected(format_generation_error(manifest.error()));
    const bool chart_pulse = pulse_policy_of(options) != plain_pulse_policy;
    // Written silence is exempt, since it is checked as silence and never reaches a planner that
    // would need the pulse.
    if (!written_silence(*section_song) && chart_pulse && configuration.revision != catalog_revision) {
        return refuse(
            "The chart pulse clock requires a captured catalog guitar source. The existing source is "
            "retained.");
    }
    const sequencer::Song planning = planning_copy(*section_song, *manifest, options);
    auto performance = plan_section_guitar(*section_song, planning, *manifest, configuration, options);
    if (!performance) return std::unexpected(to_string(performance.error()));
    // Slow practice plans at the style's minimum tempo, but the part is laid into the section
    // song's own clock. The witness is taken at the source's planning ceiling, not at this tempo,
    // so the proof below holds unchanged at the slower tempo.
    performance->tempo_bpm = section_song->tempo;
    // Runs after the tempo is replaced, so the score is proved in the form in which it is
    // captured.
    if (auto proven = reverify_guitar_admission(*performance); !proven) {
        return std::unexpected(to_string(proven.error()));
    }
    return std::move(*performance);
}

// Each span must match a chord of the section in id, symbol, start and end; a score without spans
// passes. A chord at tick 960 lasting 480 ticks matches only a span from 960 to 1440.
bool spans_follow_chords(const GuitarPerformance& performance, const sequencer::Song& section_song) {
    return std::ranges::all_of(performance.spans, [&](const HarmonicSpan& span) {
        return std::ranges::any_of(section_song.chords, [&](const sequencer::ChordEvent& chord) {
            // The end saturates, so a chord reaching past the tick range cannot wrap round to a
            // small end tick.
            return chord.id == span.chord_id && chord.symbol == span.symbol && chord.start_tick == span.start &&
                   base::saturating_add(chord.start_tick, chord.length_ticks) == span.end;
        });
    });
}

bool records_follow_pulse(const GuitarPerformance& performance, const GenerationOptions& options) {
    const std::uint8_t pulse = pulse_policy_of(options);
    return std::ranges::all_of(performance.sources, [&](const GuitarSourceRecord& record) {
        // When either side has no chart pulse, the record matches only if both have none: a plain
        // section rejects a pulsed record, and a pulsed section rejects a plain one.
        if (pulse == plain_pulse_policy || record.chart_pulse == no_chart_pulse) {
            return pulse == plain_pulse_policy && record.chart_pulse == no_chart_pulse;
        }
        return record.chart_pulse == pulse && record.revision == chart_meter_revision_of(options);
    });
}

// The previous plan's capture of a locked section, kept only while everything it was planned on
// is unchanged.
std::expected<GuitarSourceCapture, std::string> locked_capture(const sequencer::Song& song,
                                                               const sequencer::Section& section,
                                                               const BandSettings& settings,
                                                               const std::optional<GuitarConfiguration>& effective,
                                                               const std::optional<AccompanimentPlan>& previous) {
    // Points into the previous plan, so the capture is copied on return and the earlier plan stays
    // untouched.
    const GuitarSourceCapture* earlier = nullptr;
    if (previous && previous->guitar_source) {
        const auto found = previous->guitar_source->captures.find(section.id);
        if (found != previous->guitar_source->captures.end()) earlier = &found->second;
    }
    // These refusals come before the comparison because it dereferences all of these values; each
    // also tells the user which one was absent.
    if (!earlier) return refuse("The locked guitar source has no captured previous performance.");
    if (!effective) return refuse("A disabled guitar source cannot preserve an enabled guitar lock.");
    if (!earlier->configuration) return refuse("The previous guitar source was disabled.");
    if (!earlier->performance) return refuse("The locked guitar source has no score.");
    auto section_song = extract_section_source_song(song, section.id);
    if (!section_song) return std::unexpected(format_generation_error(section_song.error()));

    const GuitarConfiguration& before = *earlier->configuration;
    const GuitarPerformance& performance = *earlier->performance;
    // The section's bounds count too: a section moved to another tick is refused even if its
    // chords are otherwise the same. The comparisons stop at the first mismatch, with the scans
    // over records and spans placed last.
    const bool compatible =
        earlier->start_tick == section.start_tick && earlier->end_tick == section.end_tick &&
        before.renderer == effective->renderer && before.revision == effective->revision &&
        same_physical_guitar(before.setup, effective->setup) && same_tempo_bits(performance.tempo_bpm, song.tempo) &&
        performance.ticks_per_quarter == song.ticks_per_quarter &&
        performance.numerator == section_song->time_signature.numerator &&
        performance.denominator == section_song->time_signature.denominator &&
        performance.meter_points == section_song->meter_map && records_follow_pulse(performance, settings.options) &&
        spans_follow_chords(performance, *section_song);
    if (!compatible) return refuse(lock_incompatible_text);
    return *earlier;
}

// The order of the tests matters. Played controls are checked first, so a locked section must meet
// their demand too. The lock comes before the disabled case, so a section that is locked but has
// its guitar switched off is refused by locked_capture instead of being recorded as disabled.
std::expected<GuitarSourceCapture, std::string> capture_section(const sequencer::Song& song,
                                                                const sequencer::Section& section,
                                                                const BandSettings& settings,
                                                                PlayedGuitarControls played,
                                                                const std::optional<AccompanimentPlan>& previous) {
    // Stays empty when the section's options carry no guitar, which is what marks the section as
    // disabled further down.
    std::optional<GuitarConfiguration> effective;
    if (settings.options.guitar) effective = resolve_guitar_configuration(*settings.options.guitar, settings.options);
    if (played == PlayedGuitarControls::Present && effective && effective->revision != catalog_revision) {
        return refuse("Played guitar controls require the catalog guitar capture and its matching physical admission.");
    }
    if (settings.options.locks.guitar != 0) return locked_capture(song, section, settings, effective, previous);
    // A disabled section still gets a capture with its tick bounds, so its key exists in both maps
    // and the boundary pass finds it.
    if (!effective) return GuitarSourceCapture{std::nullopt, std::nullopt, section.start_tick, section.end_tick};
    auto performance = fresh_performance(song, section.id, settings, *effective);
    if (!performance) return std::unexpected(std::move(performance.error()));
    return GuitarSourceCapture{std::move(*performance), *effective, section.start_tick, section.end_tick};
}

// Sections played one after another must join physically; the boundary admission may shorten or
// thin the unlocked ones, and every capture takes over its proved source.
std::expected<void, std::string> admit_boundaries(GuitarSourceCaptures& captured,
                                                  const sequencer::PerformedSong& performed,
                                                  const std::vector<SectionOccurrence>& occurrences,
                                                  const BandSettings& global, const BandSettingsMap& settings) {
    std::set<std::string, std::less<>> locked;
    // The lock is read from the current settings, by the same look-up that chose each section's
    // settings during capture.
    for (const auto& [key, capture] : captured.captures) {
        if (section_settings(key, global, settings).options.locks.guitar != 0) locked.insert(key);
    }
    if (auto admitted =
            admit_source_boundaries(captured.sources, occurrences, performed.song.length_ticks, true, locked);
        !admitted) {
        return std::unexpected(to_string(admitted.error()));
    }
    // The admission works on the sources alone. Without this copy the captures would keep the
    // scores from before it, and the plan would store captures that differ from the sources its
    // part was composed from.
    for (auto& [key, capture] : captured.captures) {
        const auto source = captured.sources.find(key);
        // capture_guitar_source adds every key to both maps together, so a missing source means a
        // broken program, not bad input, and is not reported as a refusal.
        if (source == captured.sources.end()) base::invariant_failure("captured guitar key has its canonical source");
        capture.performance = source->second.performance;
    }
    return {};
}

}  // namespace

// The performed song gives the order and choice of sections, while their content is read from the
// written song. The first refusal ends the capture and nothing partial is returned.
std::expected<GuitarSourceCaptures, std::string> capture_guitar_source(
    const sequencer::Song& song, const sequencer::PerformedSong& performed, const BandSettings& global,
    const BandSettingsMap& settings, PlayedGuitarControls played, const std::optional<AccompanimentPlan>& previous) {
    GuitarSourceCaptures captured;
    const std::vector<SectionOccurrence> occurrences = performed_occurrences(performed);
    // Counts the notes of all sources together, each source once, not once per time it is played.
    std::uint64_t notes = 0;
    for (const SectionOccurrence& occurrence : occurrences) {
        const std::string& key = occurrence.source_key;
        // A song played as A, B, A captures A and B, and the second A reuses the first capture.
        if (captured.captures.contains(key)) continue;
        const auto section = std::ranges::find(song.sections, key, &sequencer::Section::id);
        if (section == song.sections.end()) return refuse("Guitar refers to a missing canonical source section.");
        auto capture = capture_section(song, *section, section_settings(key, global, settings), played, previous);
        if (!capture) return std::unexpected(std::move(capture.error()));
        notes += capture->performance ? capture->performance->notes.size() : 0;
        // The budget itself is still allowed; only a total above it is refused. Testing inside the
        // loop stops before further sections are planned.
        if (notes > max_captured_guitar_notes) return refuse("Canonical guitar sources exceed the shared note budget.");
        // The source copies the performance first, because the next statement moves the capture
        // away; in the other order it would copy from a moved-from value.
        captured.sources.emplace(key,
                                 CanonicalGuitarSource{capture->performance, capture->start_tick, capture->end_tick});
        captured.captures.emplace(key, std::move(*capture));
    }
    // One catalog section is enough to send all captures through the boundary pass, including
    // those of other revisions. Disabled sections have no configuration and do not count.
    const bool catalog = std::ranges::any_of(captured.captures, [](const auto& entry) {
        return entry.second.configuration && entry.second.configuration->revision == catalog_revision;
    });
    // With played controls this pass is skipped, and the sources go on as they were captured.
    if (played == PlayedGuitarControls::Absent && catalog) {
        if (auto admitted = admit_boundaries(captured, performed, occurrences, global, settings); !admitted) {
            return std::unexpected(std::move(admitted.error()));
        }
    }
    return captured;
}

}  // namespace tarvel::arranger
