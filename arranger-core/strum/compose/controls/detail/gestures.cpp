/*
 * Builds the notes and gestures of a controlled part in two phases: each controlled span first
 * proposes candidate strokes, then three admission passes thin or shorten them before the
 * survivors are written out. The candidates sit in one list ordered by span and, within a span, by
 * attack, and the passes rely on that order because they compare neighbours. Boundaries come
 * first, then the loop wrap, then gates, so each pass works on what the one before it left. When
 * the template stroke of a span does not play its whole chord, a strike can be built from the
 * canonical source score, found through the section occurrence that covers the tick.
 */
#include "arranger-core/strum/compose/controls/detail/gestures.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

// Checked after each span against the running total, so exactly 65536 notes still pass.
constexpr std::uint64_t max_controlled_notes = 65536;
// Each pass of admit_gates adds the current note count, so this bounds passes times notes: 1000
// notes allow 4000 passes.
constexpr std::uint64_t gate_scan_budget = 4'000'000;
// Compared with a running total to which each lookup adds its score's spans, notes and meter
// points, so many small lookups can exhaust it as well as one large score.
constexpr std::uint64_t entry_scan_budget = 4'000'000;

GuitarError bounded(std::string_view text) { return GuitarError{GuitarError::BoundedPreparation{text}}; }
GuitarError composition(std::string_view text) { return guitar_source_composition_error(text); }
GuitarError witness(std::string text, std::uint64_t tick) {
    return GuitarError{GuitarError::PhysicalWitness{std::move(text), tick}};
}

// Hold percentages of an instruction strike by texture code.
constexpr std::array<std::uint8_t, 27> strike_hold_percent = {85, 85, 85, 55, 55, 85, 55, 85, 95, 85, 55, 55, 85, 95,
                                                              40, 40, 40, 40, 85, 55, 85, 85, 85, 85, 85, 95, 85};

std::uint64_t hold_percent(std::uint8_t texture) {
    // A texture past the last index, 26, takes 85 percent instead of reading beyond the array.
    return texture < strike_hold_percent.size() ? strike_hold_percent[texture] : 85;
}

// Holds the planning tempo and resolution read when the composer is built, so its gate, release
// and hand-change limits all convert on the same scale.
struct Timing {
    float tempo = 0.0f;
    std::uint16_t q = 0;
    std::uint64_t ticks(double ms) const { return guitar_ms_to_ticks(ms, tempo, q); }
};

const GuitarSetup& hand_of(const GuitarPerformance& part, const HarmonicSpan& span) {
    return part.sources.at(span.source).setup;
}

// A stroke moved to `tick` and relabelled to controlled span `span_index`.
ControlledRole moved_role(const GuitarGesture& gesture, std::span<const GuitarNote> notes,
                          const GuitarPerformance& controlled, std::uint64_t span_index, std::uint64_t tick) {
    const HarmonicSpan& span = controlled.spans[span_index];
    ControlledRole role;
    role.gesture = gesture;
    role.gesture.span = span_index;
    role.gesture.attack = tick;
    // Subtracting the old attack and adding the new one keeps the sweep length: attack 480 with
    // sweep end 500, moved to 960, ends at 980.
    role.gesture.sweep_end = gesture.sweep_end - gesture.attack + tick;
    for (const GuitarNote& source : notes) {
        GuitarNote note = source;
        // Onset and gate end shift by the same distance, so both the delay between strings and the
        // length of each note survive the move.
        note.onset = source.onset - gesture.attack + tick;
        note.gate_end = source.gate_end - gesture.attack + tick;
        note.chord_id = span.chord_id;
        note.section = span.section;
        note.span = span_index;
        role.notes.push_back(std::move(note));
    }
    return role;
}

// Keeps the order of the gesture's id list. That order matters, because role_fits_after reads the
// front and back notes as the first and last strings of the pick movement.
std::vector<GuitarNote> gesture_notes(const GuitarPerformance& part, const NoteIdIndex& index, const GuitarGesture& g) {
    std::vector<GuitarNote> notes;
    for (const std::uint64_t id : g.notes) notes.push_back(part.notes[index.at(id)]);
    return notes;
}

// Reads the role's span and attack, so it has to run before the role is popped or moved from. The
// span index must already be the controlled one, as it is looked up in the output part.
void omit(GuitarPerformance& part, const ControlledRole& role, std::string_view text) {
    part.admission.omissions.push_back(
        {part.spans[role.gesture.span].chord_id, std::string(text), role.gesture.attack});
}

// Meant for a single run: the role list and note count are not reset, and results are appended to
// the output. It holds references to the assembled part, the output and the entry context, which
// must outlive it.
class GestureComposer {
public:
    GestureComposer(const GuitarPerformance& assembled, std::span<const std::uint64_t> origins,
                    GuitarPerformance& controlled, ControlEntryContext& entries, TemplateFallback fallback)
        : assembled_(assembled),
          origins_(origins),
          out_(controlled),
          entries_(entries),
          fallback_(fallback),
          index_(assembled.notes),
          timing_{guitar_planning_tempo(controlled), controlled.ticks_per_quarter},
          by_span_(assembled.spans.size()) {
        // Buckets keep the gestures' stored order, so the front of a bucket is the first listed
        // stroke of its span. The checked access throws if a gesture names a span that does not
        // exist.
        for (const GuitarGesture& g : assembled.gestures) by_span_.at(g.span).push_back(&g);
    }

    // Candidates of all spans are gathered before any admission, because recovery, loop and gate
    // checks reach across span borders. After an error the output may already hold new omissions,
    // but no notes or gestures from this run.
    std::expected<void, GuitarError> run() {
        for (std::uint64_t i = 0; i < out_.spans.size(); ++i) {
            if (auto roles = span_roles(i); !roles) return std::unexpected(roles.error());
        }
        if (auto kept = admit_boundaries(); !kept) return kept;
        if (auto looped = admit_loop(); !looped) return looped;
        if (auto gated = admit_gates(); !gated) return gated;
        emit();
        return {};
    }

private:
    // Collects the candidates of one controlled span: captured strokes that begin inside it and
    // under no instruction, plus a strike if a strike instruction begins on its first tick. The
    // earliest becomes the required role that carries the chord.
    std::expected<void, GuitarError> span_roles(std::uint64_t i) {
        const HarmonicSpan& span = out_.spans[i];
        // Captured material is looked up by h, the assembled span, while every role produced is
        // labelled with i, the controlled span. Mixing the two would attach strokes to the wrong
        // chord.
        const std::uint64_t h = origins_[i];
        const std::uint64_t w = span.start;
        const auto& captured = by_span_.at(h);
        std::optional<ControlledRole> template_role;
        bool complete = false;
        if (!captured.empty()) {
            // The first captured stroke serves as the template even if it attacks outside the
            // controlled span. It counts as complete only if it sounds exactly the strings of the
            // assembled chord.
            const std::vector<GuitarNote> notes = gesture_notes(assembled_, index_, *captured.front());
            complete = role_plays_chord(notes, assembled_.spans[h]);
            template_role = moved_role(*captured.front(), notes, out_, i, w);
        }
        // Under Refuse an incomplete template ends the composition here, even when the span has no
        // strike instruction.
        if (!complete && fallback_ == TemplateFallback::Refuse) {
            return std::unexpected(GuitarError{GuitarError::ChordTemplate{}});
        }
        const bool needs_entry = !complete;
        // Dereferences the optional template, so each use sits behind complete being true.
        const auto template_at = [&](std::uint64_t tick) {
            return moved_role(template_role->gesture, template_role->notes, out_, i, tick);
        };

        std::vector<ControlledRole> roles;
        for (const GuitarGesture* g : captured) {
            // The end is exclusive: in a span from 960 to 1920, a stroke at 960 stays and one at
            // 1920 is skipped.
            if (g->attack < w || g->attack >= span.end) continue;
            // Skipping strokes that attack under an instruction keeps them from sounding through
            // it or doubling the strike added below.
            if (find_span_at_tick(out_.instructions, g->attack) != nullptr) continue;
            roles.push_back(moved_role(*g, gesture_notes(assembled_, index_, *g), out_, i, g->attack));
        }
        const sequencer::PlaybackInstruction* at_start = find_span_at_tick(out_.instructions, w);
        // An instruction that began before the span and still covers its first tick does not
        // strike again.
        if (at_start != nullptr && at_start->start_tick == w && is_strike_kind(instruction_kind(*at_start))) {
            ControlledRole strike;
            if (needs_entry) {
                // The lookup uses the assembled index h; moved_role then shifts the result from
                // its own attack to w and relabels it for span i.
                auto entry = resolve_control_entry(entries_, assembled_, h, w);
                if (!entry) return std::unexpected(entry.error());
                strike = moved_role(entry->gesture, entry->notes, out_, i, w);
            } else {
                strike = template_at(w);
            }
            // Gates are set after the move, because they build on the role's new attack and
            // onsets.
            set_strike_gates(strike, span);
            roles.push_back(std::move(strike));
        }
        // The strike was appended last although it attacks on the span's first tick, so the sort
        // brings it to the front, where the opening role is picked next.
        std::ranges::stable_sort(roles, {}, [](const ControlledRole& r) { return r.gesture.attack; });
        if (!roles.empty()) {
            // An opening stroke that misses or adds strings is replaced by the complete template
            // at the same attack, so the chord is stated in full when the span opens.
            if (complete && !role_plays_chord(roles.front().notes, span)) {
                roles.front() = template_at(roles.front().gesture.attack);
            }
            roles.front().required = true;
        } else if (at_start != nullptr) {
            // Reached when an instruction covers the first tick without striking there and no
            // captured stroke follows it within the span.
            return std::unexpected(composition("a suppressed source has no captured preceding guitar strike"));
        } else if (needs_entry) {
            // Only possible under TemplateFallback::Strike, since Refuse has already returned for
            // an incomplete template.
            return std::unexpected(composition("uncontrolled picked span has no captured attack"));
        } else {
            // Nothing was captured inside the span and no instruction covers its start, so the
            // template states the chord on the first tick.
            roles.push_back(template_at(w));
            roles.back().required = true;
        }
        for (ControlledRole& role : roles) {
            notes_ += role.notes.size();
            roles_.push_back(std::move(role));
        }
        // The total counts roles before admission, so strokes dropped later still use up capacity.
        if (notes_ > max_controlled_notes) return std::unexpected(bounded("controlled guitar event capacity"));
        return {};
    }

    // Picks the strike's length in order of precedence: the end of a held run if there is one,
    // then the moved gates of a chart-pulse source, and otherwise the longer of the texture hold
    // and the minimum gate.
    void set_strike_gates(ControlledRole& strike, const HarmonicSpan& span) const {
        const std::uint64_t w = strike.gesture.attack;
        if (const auto run_end = held_run_end(out_.instructions, w)) {
            for (GuitarNote& note : strike.notes) note.gate_end = *run_end;
            return;
        }
        const GuitarSourceRecord& source = out_.sources.at(span.source);
        // A chart-pulse source keeps the strike's own gates, moved with it.
        if (source.chart_pulse != no_chart_pulse) return;
        // Multiplying before dividing keeps the fraction: 55 percent of a 480-tick quarter is
        // 26400 / 100 = 264, while 55 / 100 on its own would be zero in integers.
        const std::uint64_t held = hold_percent(source.texture) * timing_.q / 100;
        const std::uint64_t gate = timing_.ticks(source.setup.min_gate_ms);
        // Measured from each note's own onset, so strings struck later in the sweep also end
        // later, unlike a held run, where they all release together.
        for (GuitarNote& note : strike.notes) note.gate_end = base::saturating_add(note.onset, std::max(held, gate));
    }

    // Walks the roles in order and compares each with the last one kept, so dropping a role lets
    // the next be tested against an earlier neighbour.
    std::expected<void, GuitarError> admit_boundaries() {
        std::vector<ControlledRole> kept;
        for (ControlledRole& role : roles_) {
            if (!attack_fits_instructions(out_.instructions, role.gesture.attack, role.gesture.sweep_end)) {
                if (role.required) {
                    return std::unexpected(witness(
                        "complete captured guitar sweep does not fit the instruction boundary", role.gesture.attack));
                }
                omit(out_, role, "captured role yields to the explicit attack boundary");
                continue;
            }
            // A required role pushes out optional ones before it until it fits or meets a required
            // one. With single notes at 900 and 940, a strike at 960 and a recovery of 50 ticks,
            // 940 goes because 990 is past 960, and 900 stays because it is ready at 950.
            while (role.required && !kept.empty() && !kept.back().required &&
                   !role_fits_after(kept.back(), role, out_, false)) {
                omit(out_, kept.back(),
                     "captured optional role yields to the exact instruction strike and pick recovery");
                kept.pop_back();
            }
            if (!kept.empty() && !role_fits_after(kept.back(), role, out_, false)) {
                // The loop above has already removed optional blockers, so a required role that
                // still does not fit is blocked by another required one and neither can yield.
                if (role.required) {
                    return std::unexpected(
                        witness("captured harmonic entries cannot satisfy one-pick recovery at the instruction",
                                role.gesture.attack));
                }
                omit(out_, role, "captured role cannot fit after the instruction strike");
                continue;
            }
            kept.push_back(std::move(role));
        }
        roles_ = std::move(kept);
        return {};
    }

    // Tests the last role against the first one played again after the wrap. Strokes are trimmed
    // from the back because the front role is the required opening of the first span.
    std::expected<void, GuitarError> admit_loop() {
        if (out_.admission.loops != 1) return {};
        while (roles_.size() >= 2 && !role_fits_after(roles_.back(), roles_.front(), out_, true)) {
            if (roles_.back().required) {
                return std::unexpected(
                    witness("controlled cyclic harmonic entries cannot satisfy one-pick recovery", 0));
            }
            omit(out_, roles_.back(), "captured final role yields to the actual controlled loop boundary");
            roles_.pop_back();
            if (roles_.size() <= 2) break;
        }
        return {};
    }

    // Per span with a role, the tick by which its notes must release for the next chord.
    std::vector<std::uint64_t> chord_change_deadlines() const {
        // The maximum value leaves spans without a role unlimited.
        std::vector<std::uint64_t> deadline(out_.spans.size(), UINT64_MAX);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> firsts;  // span, first onset
        for (const ControlledRole& role : roles_) {
            // Roles are grouped by span, so comparing with the last entry is enough to find the
            // first role of each.
            if (firsts.empty() || firsts.back().first != role.gesture.span) {
                firsts.emplace_back(role.gesture.span, role.notes.front().onset);
            }
        }
        for (std::size_t k = 0; k < firsts.size(); ++k) {
            const HarmonicSpan& span = out_.spans[firsts[k].first];
            deadline[firsts[k].first] = span.end;
            std::optional<std::pair<std::uint64_t, std::uint64_t>> next;
            if (k + 1 < firsts.size()) {
                next = firsts[k + 1];
            } else if (out_.admission.loops == 1) {
                // In a loop the last chord hands over to the first one a part length later: an
                // onset of 0 in a part of 7680 ticks counts as 7680.
                next = {firsts.front().first, base::saturating_add(firsts.front().second, out_.length_ticks)};
            }
            if (!next) continue;
            const HarmonicSpan& to = out_.spans[next->first];
            const HandChange change =
                hand_change_cost(span.voicing, span.pitches, to.voicing, to.pitches, hand_timing(hand_of(out_, span)));
            // Saturation turns a hand change longer than the available time into a deadline of 0
            // instead of a huge wrapped tick.
            const std::uint64_t ready =
                base::saturating_sub(next->second, timing_.ticks(static_cast<double>(change.ms)));
            // If the next onset is 1920 and the change takes 60 ticks, the hand must leave by
            // 1860, but a span ending at 1800 still sets the earlier limit.
            deadline[firsts[k].first] = std::min(ready, span.end);
        }
        return deadline;
    }

    // Repeats until a pass marks no role. Every further pass follows the removal of at least one
    // role, so the loop must end.
    std::expected<void, GuitarError> admit_gates() {
        std::uint64_t scanned = 0;
        // Time kept free between the end of a note and the next onset on the same string.
        const std::uint64_t release = timing_.ticks(10.0);
        // Each pass admits the gates afresh from the roles' own gates: a removed role may give an
        // earlier note on its string its full length back.
        std::vector<std::vector<std::uint64_t>> own_gates;
        // Runs parallel to roles_ by role and by note, so both lists must be filtered together
        // whenever roles are removed.
        for (const ControlledRole& role : roles_) {
            own_gates.emplace_back();
            for (const GuitarNote& note : role.notes) own_gates.back().push_back(note.gate_end);
        }
        for (;;) {
            for (std::size_t r = 0; r < roles_.size(); ++r) {
                for (std::size_t n = 0; n < roles_[r].notes.size(); ++n) roles_[r].notes[n].gate_end = own_gates[r][n];
            }
            for (const ControlledRole& role : roles_)
                scanned = base::saturating_add<std::uint64_t>(scanned, role.notes.size());
            if (scanned > gate_scan_budget) return std::unexpected(bounded("controlled gate admission scan budget"));
            const std::vector<std::uint64_t> deadline = chord_change_deadlines();
            std::vector<bool> marked(roles_.size(), false);
            std::array<std::optional<std::pair<std::uint64_t, std::size_t>>, 6> next_on_string{};  // onset, role
            // Going backwards means the table already holds the next onset on each string when an
            // earlier note is examined. Testing r before the decrement lets the unsigned index
            // reach 0 and stop.
            for (std::size_t r = roles_.size(); r-- > 0;) {
                ControlledRole& role = roles_[r];
                const std::uint64_t gate = timing_.ticks(hand_of(out_, out_.spans[role.gesture.span]).min_gate_ms);
                for (GuitarNote& note : role.notes) {
                    const std::uint64_t held = std::min(note.gate_end, deadline[role.gesture.span]);
                    std::uint64_t end = held;
                    const auto& later = next_on_string.at(note.string);
                    if (later) end = std::min(end, base::saturating_sub(later->first, release));
                    const std::uint64_t needed = base::saturating_add(note.onset, gate);
                    // With an onset at 900, a gate of 60, a later onset at 960 and a release of
                    // 10, end is 950 but 960 is needed, so the note fails.
                    if (end >= needed) {
                        note.gate_end = end;
                        continue;
                    }
                    // held leaves out the later stroke, so reaching needed shows that this stroke
                    // alone is in the way. If it is optional it yields, even when the current role
                    // is optional too.
                    if (later && held >= needed && !roles_[later->second].required) {
                        marked[later->second] = true;
                    } else if (role.required) {
                        return std::unexpected(witness(
                            "captured complete instruction entry cannot keep its minimum gate and real hand-change "
                            "preparation",
                            note.onset));
                    } else {
                        // The note's own gate or the chord deadline is too tight, or the blocking
                        // stroke is required, so this optional role gives way.
                        marked[r] = true;
                    }
                }
                // A marked role stays out of the table, so that earlier notes are not cut short
                // for a stroke about to be removed.
                if (marked[r]) continue;
                for (const GuitarNote& note : role.notes) next_on_string.at(note.string) = {note.onset, r};
            }
            // Without marks the ends written in this pass are final. After any mark they are
            // discarded, as the next pass restores the original gates first.
            if (std::ranges::none_of(marked, [](bool m) { return m; })) return {};
            std::vector<ControlledRole> kept;
            std::vector<std::vector<std::uint64_t>> kept_gates;
            for (std::size_t r = 0; r < roles_.size(); ++r) {
                if (marked[r]) {
                    omit(out_, roles_[r],
                         "captured role yields to instruction gates, same-string recovery and actual hand preparation");
                } else {
                    kept.push_back(std::move(roles_[r]));
                    kept_gates.push_back(std::move(own_gates[r]));
                }
            }
            roles_ = std::move(kept);
            own_gates = std::move(kept_gates);
        }
    }

    // Numbers everything by final position, which is why it follows all admission. A note's id is
    // the list size before it is appended, and gesture numbers start at 0, so the output must
    // arrive without gestures.
    void emit() {
        for (std::size_t r = 0; r < roles_.size(); ++r) {
            ControlledRole& role = roles_[r];
            role.gesture.index = r;
            role.gesture.notes.clear();
            for (GuitarNote& note : role.notes) {
                note.id = out_.notes.size();
                note.gesture = r;
                role.gesture.notes.push_back(note.id);
                out_.notes.push_back(std::move(note));
            }
            out_.gestures.push_back(std::move(role.gesture));
        }
    }

    const GuitarPerformance& assembled_;
    // Indexed without a check by controlled span, so it needs an entry for each one.
    std::span<const std::uint64_t> origins_;
    GuitarPerformance& out_;
    ControlEntryContext& entries_;
    TemplateFallback fallback_;
    NoteIdIndex index_;
    Timing timing_;
    // Points into the assembled gesture list, which must not change while the composer is in use.
    std::vector<std::vector<const GuitarGesture*>> by_span_;
    std::vector<ControlledRole> roles_;
    std::uint64_t notes_ = 0;
};

// Compares how the chord is held and played but neither ticks nor chord id, so a span that was cut
// or moved can still match its canonical one.
bool spans_match(const HarmonicSpan& a, const GuitarSetup& setup_a, const HarmonicSpan& b, const GuitarSetup& setup_b) {
    return voicings_equal(a.voicing, b.voicing) && sounding_pitches_equal(a.pitches, b.pitches) &&
           a.fingering == b.fingering && a.barre == b.barre && guitar_records_equal(setup_a, setup_b);
}

}  // namespace

// Sets ignore order and repeats, so a string struck twice counts once. With strings 0 and 1 muted
// the role must play exactly 2 to 5, and an extra string fails just as a missing one does.
bool role_plays_chord(std::span<const GuitarNote> role_notes, const HarmonicSpan& span) {
    std::set<std::uint8_t> played;
    for (const GuitarNote& note : role_notes) played.insert(note.string);
    std::set<std::uint8_t> sounding;
    for (std::uint8_t s = 0; s < fret::six_strings; ++s) {
        if (span.voicing.strings[s].kind != fret::StringKind::Muted) sounding.insert(s);
    }
    return played == sounding;
}

// Recovery grows with the distance the pick travels, using the setup of b's source: with 30 ms
// plus 5 ms per string, going from string 5 to string 1 takes 50 ms. Both roles need at least one
// note, since the ends of their lists are read unchecked.
bool role_fits_after(const ControlledRole& a, const ControlledRole& b, const GuitarPerformance& part, bool wrap) {
    const GuitarSetup& hand = hand_of(part, part.spans[b.gesture.span]);
    const GuitarNote& last = a.notes.back();
    const GuitarNote& first = b.notes.front();
    const double ms = static_cast<double>(hand.recovery_ms) +
                      static_cast<double>(hand.recovery_ms_per_string) * std::abs(int{first.string} - int{last.string});
    const std::uint64_t recovery = guitar_ms_to_ticks(ms, guitar_planning_tempo(part), part.ticks_per_quarter);
    const std::uint64_t target = wrap ? base::saturating_add(first.onset, part.length_ticks) : first.onset;
    return base::saturating_add(last.onset, recovery) <= target;
}

// Narrows the search step by step, from section key to source score, to the occurrence at the
// tick, to the one span with the same fingering. A step without a clear answer returns an error
// rather than a near match.
std::expected<StrikeTemplate, GuitarError> resolve_control_entry(ControlEntryContext& context,
                                                                 const GuitarPerformance& assembled,
                                                                 std::uint64_t span_index, std::uint64_t tick) {
    const HarmonicSpan& h = assembled.spans.at(span_index);
    const GuitarSourceRecord& record = assembled.sources.at(h.source);
    // The source record's key wins over the section named on the span.
    const std::optional<std::string>& key = record.section_key ? record.section_key : h.section;
    if (!key) return std::unexpected(composition("control entry has no canonical source"));
    const auto found = context.sources.find(*key);
    if (found == context.sources.end() || !found->second.performance) {
        return std::unexpected(composition("control entry has no captured source score"));
    }
    const CanonicalGuitarSource& canonical = found->second;
    const GuitarPerformance& score = *canonical.performance;
    // The first occurrence ending after the tick is the sole candidate. The test below rejects it
    // if it belongs to another source or starts later, as happens in a gap between occurrences.
    const auto occurrence = std::ranges::find_if(
        context.occurrences, [tick](const SectionOccurrence& o) { return o.performance_end > tick; });
    if (occurrence == context.occurrences.end() || occurrence->source_key != *key ||
        occurrence->performance_start > tick) {
        return std::unexpected(composition("control entry has no exact canonical occurrence"));
    }
    // Translates the tick into the score's own time: tick 5000 in an occurrence played from 3840
    // with source start 1920 is 3080, and a canonical start of 1920 leaves 1160.
    const std::uint64_t canonical_tick =
        tick + occurrence->source_start - occurrence->performance_start - canonical.start;
    // Charged before the score is walked, so an oversized scan is refused without being done.
    context.scanned = base::saturating_add<std::uint64_t>(
        context.scanned, score.spans.size() + score.notes.size() + score.meter_points.size());
    if (context.scanned > entry_scan_budget) return std::unexpected(bounded("control entry source scan"));
    std::optional<std::uint64_t> match;
    for (std::uint64_t s = 0; s < score.spans.size(); ++s) {
        const HarmonicSpan& c = score.spans[s];
        if (canonical_tick < c.start || canonical_tick >= c.end) continue;
        // The index test must stay first, because the setup lookup after it is unchecked.
        if (c.source >= score.sources.size() || !spans_match(c, score.sources[c.source].setup, h, record.setup))
            continue;
        // The scan goes on after a hit to catch a second match, since choosing the first would be
        // arbitrary.
        if (match) return std::unexpected(composition("ambiguous captured control fingering"));
        match = s;
    }
    if (!match) return std::unexpected(composition("control entry differs from its captured fingering"));
    // A captured origin in the reserved range could equal one assigned below, and the two notes
    // could no longer be told apart by origin.
    if (std::ranges::any_of(score.notes, [](const GuitarNote& n) { return n.origin >= control_entry_origin_base; })) {
        return std::unexpected(composition("captured note consumes the reserved control-entry identity namespace"));
    }
    auto strike = strike_control_entry(score, *match, canonical_tick);
    if (!strike) return strike;
    // Eight slots per span keep strings 0 to 5 distinct: span 3 with string 2 gets the base plus
    // 26. Another strike from the same span of this score repeats the same origins.
    for (GuitarNote& note : strike->notes) note.origin = control_entry_origin_base + 8 * *match + note.string;
    return strike;
}

std::expected<void, GuitarError> compose_controlled_gestures(const GuitarPerformance& assembled,
                                                             std::span<const std::uint64_t> span_origins,
                                                             GuitarPerformance& controlled,
                                                             const CanonicalGuitarSourceMap& sources,
                                                             std::span<const SectionOccurrence> occurrences,
                                                             TemplateFallback fallback) {
    ControlEntryContext entries{sources, {occurrences.begin(), occurrences.end()}, 0};
    // Taking the first occurrence that ends after a tick works only in start order. Sorting the
    // copy leaves the caller's list as it was.
    std::ranges::stable_sort(entries.occurrences, {}, &SectionOccurrence::performance_start);
    return GestureComposer(assembled, span_origins, controlled, entries, fallback).run();
}

}  // namespace tarvel::arranger
