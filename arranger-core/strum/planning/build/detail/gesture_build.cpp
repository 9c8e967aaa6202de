/*
 * Turns each harmonic span into strokes and notes, and adds rests where the hand must leave a
 * chord early. For each span it finds how long the voicing can ring before the next one needs the
 * hand, plans attacks inside that window, then sweeps each attack string by string. The
 * performance must arrive with its spans and first source filled, and silences already in its
 * rests shorten strokes or refuse them. Notes, gestures and spans refer to one another by index,
 * so entries are appended in order and never moved.
 */
#include "arranger-core/strum/planning/build/detail/gesture_build.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/planning/material/detail/material_planning.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint64_t touch_salt = 0x23AAAB22800000ull;
// This limits the highest index and not the count, so 65536 notes still fit.
constexpr std::uint64_t max_note_index = 65535;

struct SoundingString {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
};

GuitarError bounded(std::string_view text) { return GuitarError{GuitarError::BoundedPreparation{text}}; }

// Chord-change rests, pushed below with kind 1, are left out, so a hand move recorded as a rest
// neither cuts a gate nor refuses a stroke.
bool is_silence(const RestRange& rest) { return rest.kind == 0 || rest.kind == 3; }

// The result ascends by string, which the sweep lengths rely on when they subtract front from
// back. Open strings are stored with fret 0.
std::vector<SoundingString> sounding_strings_of(const HarmonicSpan& span) {
    std::vector<SoundingString> strings;
    for (std::uint8_t s = 0; s < fret::six_strings; ++s) {
        const fret::StringState& state = span.voicing.strings[s];
        if (state.kind == fret::StringKind::Muted) continue;
        strings.push_back({s, fret::is_fretted(state) ? state.fret : std::uint8_t{0}});
    }
    return strings;
}

// Funk, jazz and reggae let a stroke go early; everything else holds it.
std::uint64_t hold_percentage(std::uint8_t family) { return family == 3 || family == 4 || family == 6 ? 55 : 85; }

struct Boundary {
    std::uint64_t tick = 0;
    const HarmonicSpan* next = nullptr;
};

// An empty optional means the last span of a part that does not loop, so no hand change follows
// it. With looping on, the last span leads to the first one a song length later, and a lone span
// leads to itself. The returned pointer refers into the performance's spans, which must not be
// resized while it is in use.
std::expected<std::optional<Boundary>, GuitarError> next_boundary(const GuitarPerformance& p, std::size_t i) {
    if (i + 1 < p.spans.size()) return Boundary{p.spans[i + 1].start, &p.spans[i + 1]};
    if (p.sources.front().setup.loops == 0) return std::optional<Boundary>{};
    const auto wrapped = base::checked_add(p.spans.front().start, p.length_ticks);
    if (!wrapped) return std::unexpected(bounded("loop tick overflow"));
    return Boundary{*wrapped, &p.spans.front()};
}

}  // namespace

// The draw depends on seed and tick alone, so the notes of one stroke share it and differ only by
// k, each later string being 1.5 softer before scaling. With intensity 0.5, an accent, a draw of
// 0.5 and k 0, the result is 0.725 * 96 = 69.6, rounded to 70.
std::uint8_t planned_stroke_velocity(const GuitarSetup& setup, std::uint64_t tick, bool accent, std::uint64_t k) {
    const double u = planner_draw(setup.seed ^ ((tick * planner_golden_gamma) ^ touch_salt));
    const double base = accent ? 96.0 : 76.0;
    const double intensity = static_cast<double>(setup.intensity);
    const double velocity = (0.45 + 0.55 * intensity) * (base + 6.0 * (u - 0.5) - 1.5 * static_cast<double>(k));
    return static_cast<std::uint8_t>(std::clamp(std::round(velocity), 1.0, 127.0));
}

std::expected<void, GuitarError> build_guitar_gestures(GuitarPerformance& p, const GuitarBuildParameters& params) {
    const sequencer::Song& song = params.song;
    const std::uint16_t tpq = song.ticks_per_quarter;
    const HandTiming timing = hand_timing(params.setup);
    const std::uint64_t string_step = guitar_ms_to_ticks(params.setup.sweep_ms_per_string, params.ceiling_bpm, tpq);
    for (std::size_t i = 0; i < p.spans.size(); ++i) {
        const HarmonicSpan span = p.spans[i];
        const auto boundary = next_boundary(p, i);
        if (!boundary) return std::unexpected(boundary.error());
        std::uint64_t usable_end = span.end;
        if (*boundary) {
            const HandChange change = hand_change_cost(span.voicing, span.pitches, (*boundary)->next->voicing,
                                                       (*boundary)->next->pitches, timing);
            const std::uint64_t change_ticks =
                guitar_ms_to_ticks(static_cast<double>(change.ms), params.ceiling_bpm, tpq);
            // The hand leaves early enough to finish the change by the boundary. With the boundary
            // and span end both at 3840 and a change of 200 ticks, the voicing is usable until
            // 3640 and the rest covers 3640 to 3840. A gap between spans that is long enough for
            // the change leaves the span whole.
            usable_end = std::min(base::saturating_sub((*boundary)->tick, change_ticks), span.end);
            if (usable_end < span.end) p.rests.push_back({usable_end, span.end, 1});
        }
        const std::vector<SoundingString> sounding = sounding_strings_of(span);
        if (sounding.empty()) return std::unexpected(bounded("harmonic span voicing sounds no string"));
        const std::uint64_t span_sweep = string_step * (sounding.back().string - sounding.front().string);

        auto attacks = plan_span_attacks(song, span, p.sources.front(), usable_end, span_sweep, p.admission.omissions);
        if (!attacks) return std::unexpected(attacks.error());
        for (std::size_t j = 0; j < attacks->size(); ++j) {
            const StrumAttack& attack = (*attacks)[j];
            const std::uint64_t t = attack.tick;
            const std::uint64_t next_tick = j + 1 < attacks->size() ? (*attacks)[j + 1].tick : span.end;
            std::vector<SoundingString> selection = sounding;
            if (attack.partial != 0) {
                // A partial stroke plays the top strings; one sounding string leaves it nothing.
                if (sounding.size() < 2) {
                    return std::unexpected(bounded("partial stroke needs at least two sounding strings"));
                }
                // Three or more sounding strings keep the last two, and two sounding strings keep
                // the last one.
                const std::size_t keep = std::min<std::size_t>(sounding.size(), 3) - 1;
                selection.erase(selection.begin(), selection.end() - static_cast<std::ptrdiff_t>(keep));
            }
            // Measured again because a partial stroke spans fewer strings. It must come before the
            // upstroke reversal, which would make the difference negative.
            const std::uint64_t stroke_sweep = string_step * (selection.back().string - selection.front().string);
            const std::uint64_t held = hold_percentage(params.family) * (next_tick - t) / 100;
            // The note end is the earliest of three limits: the release gap before the next
            // stroke, the family's share of the distance to it, and the moment the hand leaves.
            // The share is raised to the minimum gate plus sweep if shorter. At 85 percent, a
            // distance of 960 ticks holds for 816.
            std::uint64_t gate_end =
                std::min({base::saturating_sub(next_tick, params.release_ticks),
                          base::saturating_add(t, std::max(held, params.gate_ticks + stroke_sweep)), usable_end});
            // Only silences starting after the attack shorten the stroke here. One already running
            // at the attack is caught by the onset check below.
            for (const RestRange& rest : p.rests) {
                if (is_silence(rest) && rest.start > t && rest.start < gate_end) gate_end = rest.start;
            }
            // All strings of a stroke end together, so the last one struck needs the sweep time
            // plus a full minimum gate.
            const std::uint64_t needed = base::saturating_add(base::saturating_add(t, stroke_sweep), params.gate_ticks);
            if (gate_end < needed) {
                if (attack.kind != turnaround_attack) {
                    return std::unexpected(GuitarError{GuitarError::PhysicalWitness{
                        fmt::format("required/style gesture has no{}ms gate plus sweep before hand/control boundary",
                                    params.setup.min_gate_ms),
                        t}});
                }
                // A turnaround is optional and is dropped with a record of the omission, while
                // other kinds of attack fail the whole build.
                p.admission.omissions.push_back(
                    {span.chord_id, "optional turnaround has no minimum gate before next gesture/preparation", t});
                continue;
            }
            if (attack.upstroke != 0) std::ranges::reverse(selection);
            const std::uint8_t first = selection.front().string;
            GuitarGesture gesture;
            gesture.index = p.gestures.size();
            gesture.span = i;
            gesture.attack = t;
            gesture.upstroke = attack.upstroke;
            gesture.flag = attack.kind == turnaround_attack ? 1 : 0;
            for (std::size_t k = 0; k < selection.size(); ++k) {
                const SoundingString& s = selection[k];
                // The delay follows string distance and not the count of notes, so a muted string
                // in between still takes its time. Strings 5, 4 and 2 with a step of 10 start at
                // 0, 10 and 30.
                const std::uint64_t onset =
                    t + string_step * static_cast<std::uint64_t>(std::abs(int{s.string} - int{first}));
                if (std::ranges::any_of(p.rests, [onset](const RestRange& r) {
                        return is_silence(r) && r.start <= onset && onset < r.end;
                    })) {
                    return std::unexpected(GuitarError{GuitarError::Control{
                        "a silence boundary cuts through an in-flight strum; no partial substitute emitted"}});
                }
                GuitarNote note;
                note.chord_id = span.chord_id;
                note.section = span.section;
                note.id = note.origin = p.notes.size();
                note.onset = onset;
                note.gate_end = gate_end;
                note.gesture = gesture.index;
                note.span = i;
                note.upstroke = attack.upstroke;
                note.string = s.string;
                note.fret = s.fret;
                note.pitch = span.pitches[s.string].pitch;
                note.velocity = planned_stroke_velocity(params.setup, t, attack.accent != 0, k);
                gesture.notes.push_back(note.id);
                // Overwritten for each note, so it ends as the onset of the last string struck.
                gesture.sweep_end = onset;
                p.notes.push_back(std::move(note));
                if (p.notes.size() - 1 > max_note_index) return std::unexpected(bounded("guitar note count"));
            }
            p.gestures.push_back(std::move(gesture));
        }
    }
    return {};
}

}  // namespace tarvel::arranger
