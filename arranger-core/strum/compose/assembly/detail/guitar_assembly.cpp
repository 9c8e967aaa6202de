/*
 * Builds one guitar part for a whole song by copying windows out of already captured source
 * performances. Preparation first checks the song and every source and settles the policy
 * revision; then the occurrences are walked in order, each moved to its place in the song or
 * turned into a rest. Copying renumbers spans, gestures, notes and source records, and relabels
 * harmony from the performed chart. Anything that cannot be moved whole, such as a cut note or a
 * shifted bar phase, is refused rather than repaired. The occurrences must cover the song from
 * tick 0 to its end, and the finished part is verified again when the caller asks.
 */
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/planning/material/detail/material_planning.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "base-core/checked_math.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::size_t max_map_entries = 256;
constexpr std::size_t max_occurrences = 4096;
constexpr std::size_t max_key_bytes = 1024;
// Applied to two separate counts: items validated once per source, and items scanned once per
// occurrence, so repeating a large source uses it up faster.
constexpr std::uint64_t item_budget = 4'000'000;
constexpr std::size_t max_events = 65536;
constexpr std::size_t max_source_records = 256;

GuitarError bounded(std::string_view text) { return GuitarError{GuitarError::BoundedPreparation{text}}; }
GuitarError composition(std::string_view text) { return guitar_source_composition_error(text); }

bool valid_key(const std::string& key) { return !key.empty() && key.size() <= max_key_bytes; }

// Kind 3 is let through because the assembly can express it as a rest; other comping kinds make
// the preparation refuse the song.
bool is_comping_control(const sequencer::PlaybackInstruction& i) {
    return i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) != 3;
}

// Schema 2 counts even with an empty instruction list, while schema 3 counts only when the list
// has entries.
bool carries_instructions(const GuitarPerformance& p) {
    return p.schema == 2 || (p.schema == 3 && !p.instructions.empty());
}

// The performed chord whose [start, start + length) holds `tick`, in chart order.
const sequencer::ChordEvent* owner_at(const sequencer::Song& song, std::uint64_t tick) {
    // The first match in list order wins. The saturating sum keeps a chord near the top of the
    // tick range from wrapping to an early end.
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (chord.start_tick <= tick && tick < base::saturating_add(chord.start_tick, chord.length_ticks)) {
            return &chord;
        }
    }
    return nullptr;
}

std::optional<std::string> section_at(const sequencer::Song& song, std::uint64_t tick) {
    for (const sequencer::Section& section : song.sections) {
        if (section.start_tick <= tick && tick < section.end_tick) return section.id;
    }
    return std::nullopt;
}

std::uint64_t chord_end(const sequencer::ChordEvent& chord) {
    return base::saturating_add(chord.start_tick, chord.length_ticks);
}

// The call's working state: the output record and the source-record map.
class Assembly {
public:
    // Keeps a reference, so the song must outlive the assembly.
    explicit Assembly(const sequencer::Song& song) : song_(song) {}

    GuitarPerformance out;

    // Appends one occurrence to the output. The caller must already have checked its range, since
    // the subtractions below rely on it. On an error the output may hold part of the occurrence
    // and has to be dropped.
    std::expected<void, GuitarError> carry(const SectionOccurrence& o, const CanonicalGuitarSource& canonical,
                                           std::uint64_t& scanned) {
        const GuitarPerformance& src = *canonical.performance;
        // The whole source is counted however small the window, because the loops below visit
        // every item.
        scanned = base::saturating_add<std::uint64_t>(
            scanned, src.gestures.size() + src.notes.size() + src.spans.size() + src.rests.size());
        if (scanned > item_budget) return std::unexpected(bounded("compiled source scan budget"));

        // Ticks in a performance count from its own start. With canonical.start 3840 and an
        // occurrence from 5760 to 7680, the window is 1920 to 3840.
        const std::uint64_t ws = o.source_start - canonical.start;
        const std::uint64_t we = o.source_end - canonical.start;
        if (auto phase = same_phase(o, src, ws, we); !phase) return phase;
        // For a performance start of 0 and ws 1920 the shift is 2^64 - 1920, and adding it to tick
        // 2000 gives 80.
        const std::uint64_t shift = o.performance_start - ws;  // wraps back on adding to ticks >= ws
        // Records with a chart pulse are carried even if no span in the window uses them, so the
        // final schema choice still sees them.
        for (std::size_t r = 0; r < src.sources.size(); ++r) {
            if (src.sources[r].chart_pulse != no_chart_pulse) map_record(o.source_key, src, r);
        }
        for (const GuitarNote& n : src.notes) {
            // Touching an edge is allowed: a note from 480 to 960 passes with ws 960 but is
            // refused with ws 959. Both edges are tested, so no note can ring in from before or
            // out past the window.
            if ((n.onset < ws && ws < n.gate_end) || (n.onset < we && we < n.gate_end)) {
                return std::unexpected(
                    composition("partial source cuts a held note; no manufactured attack/envelope is emitted"));
            }
        }
        for (const GuitarGesture& g : src.gestures) {
            // Unlike a gate end, the sweep end is inclusive: a sweep from 950 to 960 is refused
            // with ws 960.
            if ((g.attack < ws && ws <= g.sweep_end) || (g.attack < we && we <= g.sweep_end)) {
                return std::unexpected(composition("partial source cuts an in-flight physical sweep"));
            }
        }
        // Half-open, so an event on the seam between two adjacent windows belongs to the later one
        // only.
        const auto inside = [&](std::uint64_t tick) { return tick >= ws && tick < we; };

        // Maps source span numbers to output span numbers; the notes and gestures below are
        // relinked through it, so spans must be copied first.
        std::map<std::uint64_t, std::uint64_t> span_map;
        for (std::uint64_t s = 0; s < src.spans.size(); ++s) {
            const HarmonicSpan& span = src.spans[s];
            // Spans are clipped to the window instead of refused, since shortening harmony cuts no
            // sound.
            const std::uint64_t start = std::max(span.start, ws);
            const std::uint64_t end = std::min(span.end, we);
            if (start >= end) continue;
            HarmonicSpan copy = span;
            copy.start = start + shift;
            copy.end = end + shift;
            copy.source = map_record(o.source_key, src, span.source);
            const sequencer::ChordEvent* owner = owner_at(song_, copy.start);
            if (!owner) return std::unexpected(composition("performed source span has no harmonic owner"));
            // One performed chord must cover the whole copied span, so a span crossing into a
            // second chord is refused even if both have the same symbol.
            if (owner->symbol != span.symbol || chord_end(*owner) < copy.end) {
                return std::unexpected(composition("canonical source harmony differs from performed chart"));
            }
            copy.chord_id = owner->id;
            copy.section = section_at(song_, copy.start);
            span_map[s] = out.spans.size();
            out.spans.push_back(std::move(copy));
        }
        // Notes point to gestures and gestures list notes, so gesture numbers are assigned before
        // either is copied.
        std::map<std::uint64_t, std::uint64_t> gesture_map;
        for (std::uint64_t g = 0; g < src.gestures.size(); ++g) {
            // The right side of an assignment is evaluated first, so the size excludes the new
            // entry: with 10 gestures already in the output, the first two selected become 10 and
            // 11.
            if (inside(src.gestures[g].attack)) gesture_map[g] = out.gestures.size() + gesture_map.size();
        }
        std::map<std::uint64_t, std::uint64_t> note_map;
        for (const GuitarNote& n : src.notes) {
            if (!inside(n.onset)) continue;
            GuitarNote copy = n;
            // The new id equals the note's position in the output, which keeps ids unique across
            // occurrences and lets an id index find notes directly.
            copy.id = out.notes.size();
            copy.onset = n.onset + shift;
            copy.gate_end = n.gate_end + shift;
            const auto span = span_map.find(n.span);
            if (span == span_map.end())
                return std::unexpected(composition("selected note has no selected harmonic witness"));
            copy.span = span->second;
            // Labels come from the linked output span, so a note and its span cannot name
            // different chords.
            copy.chord_id = out.spans[copy.span].chord_id;
            copy.section = out.spans[copy.span].section;
            const auto gesture = gesture_map.find(n.gesture);
            if (gesture == gesture_map.end())
                return std::unexpected(composition("selected note has no whole selected gesture"));
            copy.gesture = gesture->second;
            // Keyed by the source id, not the position, because gestures refer to their notes by
            // id.
            note_map[n.id] = copy.id;
            out.notes.push_back(std::move(copy));
        }
        // Uses the same order and the same window test as the numbering pass, so each copy lands
        // at the index reserved for it.
        for (std::uint64_t g = 0; g < src.gestures.size(); ++g) {
            const GuitarGesture& gesture = src.gestures[g];
            if (!inside(gesture.attack)) continue;
            GuitarGesture copy = gesture;
            copy.index = gesture_map.at(g);
            const auto span = span_map.find(gesture.span);
            if (span == span_map.end())
                return std::unexpected(composition("selected note has no selected harmonic witness"));
            copy.span = span->second;
            copy.attack = gesture.attack + shift;
            copy.sweep_end = gesture.sweep_end + shift;
            // The ids are rewritten in place. A gesture that lists a note starting outside the
            // window fails here, so no chord is carried with strings missing.
            for (std::uint64_t& id : copy.notes) {
                const auto note = note_map.find(id);
                if (note == note_map.end()) return std::unexpected(composition("partial gesture membership"));
                id = note->second;
            }
            out.gestures.push_back(std::move(copy));
        }
        for (const RestRange& rest : src.rests) {
            const std::uint64_t start = std::max(rest.start, ws);
            const std::uint64_t end = std::min(rest.end, we);
            if (start >= end) continue;
            const RestRange copy{start + shift, end + shift, rest.kind};
            // Only kind 0 claims that the chart has no chord, so only it must agree with the
            // performed harmony over its full length.
            if (rest.kind == 0) {
                const sequencer::ChordEvent* owner = owner_at(song_, copy.start);
                if (!owner) return std::unexpected(composition("performed N.C. rest has no harmonic owner"));
                if (!is_explicit_no_chord(*owner) || chord_end(*owner) < copy.end) {
                    return std::unexpected(composition("canonical N.C. rest differs from performed harmony"));
                }
            }
            out.rests.push_back(copy);
        }
        for (const OmissionRecord& omission : src.admission.omissions) {
            if (!inside(omission.tick)) continue;
            OmissionRecord copy = omission;
            copy.tick = omission.tick + shift;
            // The chord is looked up again because the source's chord id belongs to its own chart.
            const sequencer::ChordEvent* owner = owner_at(song_, copy.tick);
            if (!owner) return std::unexpected(composition("fill omission has no performed harmonic owner"));
            copy.chord_id = owner->id;
            out.admission.omissions.push_back(std::move(copy));
        }
        // Totals are checked after each occurrence, and a total equal to its limit passes.
        if (out.notes.size() > max_events || out.gestures.size() > max_events || out.spans.size() > max_events ||
            out.rests.size() > max_events || out.sources.size() > max_source_records) {
            return std::unexpected(bounded("compiled guitar event capacity"));
        }
        return {};
    }

private:
    // Compares the bar position and meters of the source window with those of its target in the
    // song, so a strum recorded on one beat is not moved to another.
    std::expected<void, GuitarError> same_phase(const SectionOccurrence& o, const GuitarPerformance& src,
                                                std::uint64_t ws, std::uint64_t we) {
        const auto source_clock = sequencer::build_clock(src.numerator, src.denominator, src.ticks_per_quarter,
                                                         src.length_ticks, src.meter_points, 0);
        if (!source_clock) return std::unexpected(composition(sequencer::to_string(source_clock.error())));
        // The song's clock is the same for every occurrence, so it is built on first use and kept.
        if (!song_clock_) {
            auto built = sequencer::song_clock(song_);
            if (!built) return std::unexpected(composition(built.error().message));
            song_clock_ = std::move(*built);
        }
        const auto source_window = sequencer::clock_window(*source_clock, ws, we);
        if (!source_window) return std::unexpected(composition(sequencer::to_string(source_window.error())));
        const auto song_window = sequencer::clock_window(*song_clock_, o.performance_start, o.performance_end);
        if (!song_window) return std::unexpected(composition(sequencer::to_string(song_window.error())));
        // The first meter is compared on its own as well as the maps, so both the opening meter
        // and later changes must agree.
        if (source_window->initial_meter != song_window->initial_meter ||
            !sequencer::meter_maps_equivalent(*source_window, *song_window)) {
            return std::unexpected(composition(
                "source/output meter phase differs; canonical guitar attacks cannot be relabeled to a new bar phase"));
        }
        return {};
    }

    // Repeats of one key reuse its record, while two keys get separate copies even when the
    // records are equal, because each copy stores its key.
    std::uint64_t map_record(const std::string& key, const GuitarPerformance& src, std::uint64_t index) {
        const auto pair = std::make_pair(key, index);
        if (const auto mapped = records_.find(pair); mapped != records_.end()) return mapped->second;
        GuitarSourceRecord copy = src.sources.at(index);
        copy.section_key = key;
        // The size is read before the push, so it is the index the new record will have.
        records_[pair] = out.sources.size();
        out.sources.push_back(std::move(copy));
        return out.sources.size() - 1;
    }

    const sequencer::Song& song_;
    std::optional<sequencer::Clock> song_clock_;
    std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> records_;
};

// Runs every check that does not depend on a single occurrence and returns the policy revision for
// the output. Capacity comes first, so later checks work on bounded lists.
std::expected<std::uint32_t, GuitarError> prepare(const sequencer::Song& song, const CanonicalGuitarSourceMap& sources,
                                                  std::span<const SectionOccurrence> occurrences, AssemblyCheck check) {
    if (auto capacity = check_guitar_input_capacity(song); !capacity) return std::unexpected(capacity.error());
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(GuitarError{GuitarError::SongInput{to_string(valid.error())}});
    }
    constexpr std::string_view instruction_bearing =
        "instruction-bearing guitar needs an explicit source/held-envelope composition adapter; legacy source "
        "assembly cannot turn Hold/Shot/SuppressAttacks into silence";
    // Looks at the whole map, so one instruction-bearing source refuses the assembly even if no
    // occurrence uses it.
    const bool controlled_source = std::ranges::any_of(sources, [](const auto& entry) {
        return entry.second.performance && carries_instructions(*entry.second.performance);
    });
    if (std::ranges::any_of(song.playback_instructions, is_comping_control) || controlled_source) {
        return std::unexpected(GuitarError{GuitarError::Control{instruction_bearing}});
    }
    std::optional<std::uint32_t> policy;
    for (const auto& [key, source] : sources) {
        // The newest revision among the captured performances wins. With none, the check mode
        // decides: 1 when verified, otherwise 2.
        if (source.performance) policy = std::max(policy.value_or(0), source.performance->policy_revision);
    }
    const std::uint32_t output_policy = policy.value_or(check == AssemblyCheck::Verified ? 1 : 2);
    // Only success matters here; a returned fragment list is not used.
    if (output_policy == 2) {
        if (auto metric = physical_meter_fragments(song); !metric) return std::unexpected(metric.error());
    } else if (auto metric = check_metric_preparation(song); !metric) {
        return std::unexpected(metric.error());
    }
    if (sources.size() > max_map_entries || occurrences.size() > max_occurrences) {
        return std::unexpected(bounded("source/occurrence capacity"));
    }
    std::uint64_t validated = 0;
    for (const auto& [key, source] : sources) {
        // Checked for sources without a performance too, since occurrences still compare their
        // range against it.
        if (!valid_key(key) || source.start >= source.end) {
            return std::unexpected(composition("canonical source identity/span"));
        }
        if (!source.performance) continue;
        const GuitarPerformance& p = *source.performance;
        validated = base::saturating_add<std::uint64_t>(validated, p.notes.size() + p.spans.size() + p.gestures.size());
        if (validated > item_budget) return std::unexpected(bounded("canonical source validation budget"));
        // Each source is verified once here, so repeated occurrences do not pay for it again.
        if (auto proven = reverify_guitar_admission(p); !proven) return std::unexpected(proven.error());
        // Nothing is rescaled later, so length, tick resolution and tempo must match exactly.
        // Writing the tempo test as a negated equality also refuses NaN.
        if (p.length_ticks != source.end - source.start || p.ticks_per_quarter != song.ticks_per_quarter ||
            !(p.tempo_bpm == song.tempo)) {
            return std::unexpected(composition("canonical source clock differs from performed song"));
        }
    }
    return output_policy;
}

}  // namespace

std::expected<GuitarPerformance, GuitarError> assemble_guitar_part(const sequencer::Song& song,
                                                                   const CanonicalGuitarSourceMap& sources,
                                                                   std::span<const SectionOccurrence> occurrences,
                                                                   AssemblyCheck check) {
    const auto policy = prepare(song, sources, occurrences, check);
    if (!policy) return std::unexpected(policy.error());

    Assembly assembly(song);
    GuitarPerformance& out = assembly.out;
    // Each occurrence must start where the previous one ended, which rules out gaps, overlaps and
    // wrong order in one comparison.
    std::uint64_t expected_start = 0;
    std::uint64_t scanned = 0;
    for (const SectionOccurrence& o : occurrences) {
        if (!valid_key(o.source_key)) return std::unexpected(composition("segment source identity bounds"));
        const auto found = sources.find(o.source_key);
        if (found == sources.end()) {
            return std::unexpected(composition("source " + o.source_key + " has no captured guitar decision"));
        }
        const CanonicalGuitarSource& canonical = found->second;
        // The order of the tests matters: both ranges are known to run forward before their
        // lengths are subtracted, so neither difference can wrap.
        const bool shaped = o.performance_start == expected_start && o.performance_start < o.performance_end &&
                            o.performance_end <= song.length_ticks && o.source_start < o.source_end &&
                            o.source_start >= canonical.start && o.source_end <= canonical.end &&
                            o.performance_end - o.performance_start == o.source_end - o.source_start;
        if (!shaped) {
            return std::unexpected(composition("segments must be contiguous equal-length bounded source/output spans"));
        }
        expected_start = o.performance_end;
        // A source without a performance is an explicit silence: it fills its range with a kind-2
        // rest and still counts toward coverage.
        if (!canonical.performance) {
            out.rests.push_back({o.performance_start, o.performance_end, 2});
            continue;
        }
        if (auto carried = assembly.carry(o, canonical, scanned); !carried) return std::unexpected(carried.error());
    }
    // Catches a list that stops early, including an empty one for a song with any length.
    if (expected_start != song.length_ticks) {
        return std::unexpected(
            composition("segments do not cover the performed song; disabled sources must be explicit"));
    }
    // Preparation has refused the other comping kinds, so the instructions turned into rests here
    // are all of kind 3. They follow the carried rests in the list and are not merged with them.
    for (const sequencer::PlaybackInstruction& i : song.playback_instructions) {
        if (i.target == sequencer::PlaybackTarget::Comping) out.rests.push_back({i.start_tick, i.end_tick, 3});
    }
    // The header fields come from the song, not from a source, and must be set before the final
    // verification reads the part.
    out.admission.policy_revision = *policy;
    out.admission.planning_tempo = song.tempo;
    out.admission.loops = 0;
    out.meter_points = song.meter_map;
    out.length_ticks = song.length_ticks;
    // One record with a chart pulse is enough for schema 3. Schema 2 cannot occur, since such
    // sources were refused.
    out.schema =
        std::ranges::any_of(out.sources, [](const auto& r) { return r.chart_pulse != no_chart_pulse; }) ? 3 : 1;
    out.policy_revision = *policy;
    out.tempo_bpm = song.tempo;
    out.numerator = song.time_signature.numerator;
    out.denominator = song.time_signature.denominator;
    out.ticks_per_quarter = song.ticks_per_quarter;
    if (check == AssemblyCheck::Verified) {
        if (auto proven = admit_and_reverify(out); !proven) return std::unexpected(proven.error());
    }
    // The name is a reference to a member, so without the move the whole part would be copied.
    return std::move(out);
}

}  // namespace tarvel::arranger
