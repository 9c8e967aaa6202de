/*
 * Sorts mapped bass notes into technique groups and judges the repaired line against the written
 * one. Grouping comes first: its groups feed the contour check and its switches feed the
 * explanation lines. Both hold indices into the same mapped list, which must keep its order
 * between the calls. The contour check and the ornament test go from a mapped note's source key
 * and note index back to the source table, so they judge the written note and its candidate there,
 * not the mapped event. No state is kept between calls.
 */
#include "arranger-core/sections/bass/detail/admission_model.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

#include <array>
#include <cstdlib>

#include <fmt/format.h>

#include "arranger-core/playability/playability_limits.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// Indexed by the numeric value of the role, so the order here must follow the enumeration.
constexpr std::array<std::string_view, 8> role_names = {
    "Root", "Fifth", "Octave", "Third", "PassingTone", "Approach", "GhostNote", "Sustain",
};

// Fixed spacing and shift times of the electric hand that the switch lines judge by.
constexpr std::uint64_t switch_attack_ms = 30;
constexpr std::uint64_t switch_crossing_ms = 8;
constexpr std::uint64_t switch_shift_ms_per_fret = 18;

// Returns int so that the difference of two pitches can be negative. An unpitched note has no
// usable pitch and stops the program instead of entering an interval.
int pitch_of(const BassEvent& event) {
    if (!is_pitched(event)) base::invariant_failure("contour notes are pitched");
    return event.pitch;
}

bool is_ornament_role(BassNoteRole role) {
    return role == BassNoteRole::PassingTone || role == BassNoteRole::Approach || role == BassNoteRole::GhostNote;
}

// The written interval rules between two consecutive retained notes of a group.
bool pair_keeps_contour(const BassEvent& previous, const BassEvent& current, int written, int proposed) {
    // The limit holds whatever was written: an approach must land within two semitones of the next
    // retained note. Only the earlier note's role counts, since the interval into an approach is
    // free.
    if (previous.role == BassNoteRole::Approach && std::abs(proposed) > 2) return false;
    const bool octave = previous.role == BassNoteRole::Octave || current.role == BassNoteRole::Octave;
    // The comparison is signed, so a written +12 may not become -12. An octave-role pair written
    // at another distance is not bound by this rule.
    if (octave && std::abs(written) == 12 && proposed != written) return false;
    const bool passing = previous.role == BassNoteRole::PassingTone || current.role == BassNoteRole::PassingTone;
    // Only passing motion written within a fifth is bounded: 5 may become 7 but not -8, while a
    // written 9 may become anything.
    if (passing && std::abs(written) <= 7 && std::abs(proposed) > 7) return false;
    return true;
}

}  // namespace

const SourceBassEntry& source_bass_entry(const SourceBassTable& table, std::string_view key) {
    const auto found = table.find(std::string(key));
    if (found == table.end()) base::invariant_failure("mapped bass note has a source entry");
    return found->second;
}

std::string_view bass_role_name(BassNoteRole role) {
    const auto value = static_cast<std::size_t>(role);
    return value < role_names.size() ? role_names[value] : std::string_view{};
}

// Walks the notes once and keeps one open electric run. Synth and acoustic notes pass by without
// closing it: finger at 0, acoustic at 1 and pick at 2 give three groups and the switch 0 to 2.
TechniqueGrouping group_bass_by_technique(const std::vector<MappedBassNote>& mapped, const SourceBassTable& table) {
    TechniqueGrouping result;
    std::optional<std::size_t> acoustic_group;
    std::optional<BassTechnique> run_technique;
    std::size_t run_group = 0;
    std::uint64_t last_electric = 0;
    for (std::uint64_t i = 0; i < mapped.size(); ++i) {
        const auto& note = mapped[i];
        if (!is_pitched(note.event) || note.event.velocity == 0) continue;
        const auto& entry = source_bass_entry(table, note.source_key);
        auto technique = entry.technique;
        if (technique == BassTechnique::Synth) continue;
        if (technique == BassTechnique::Acoustic) {
            // The group is remembered by index because later insertions can move the vector's
            // elements.
            if (!acoustic_group) {
                acoustic_group = result.groups.size();
                result.groups.push_back(TechniqueGroup{{}, BassTechnique::Acoustic});
            }
            result.groups[*acoustic_group].notes.push_back(i);
            continue;
        }
        // Only a sampled finger section lets each attack choose, so it can alternate between
        // finger and pick runs. Every other section keeps its own technique for all its notes.
        if (technique == BassTechnique::Finger && entry.sampled != 0) {
            technique = note.event.articulation == BassArticulation::Pick ? BassTechnique::Pick : BassTechnique::Finger;
        }
        if (run_technique && *run_technique == technique) {
            result.groups[run_group].notes.push_back(i);
        } else {
            // `last_electric` still names the final note of the old run here; it is updated only
            // at the end of the pass.
            if (run_technique) result.switches.push_back(TechniqueSwitch{last_electric, i});
            run_technique = technique;
            run_group = result.groups.size();
            result.groups.push_back(TechniqueGroup{{i}, technique});
        }
        last_electric = i;
    }
    return result;
}

bool check_contour_preserved(const SourceBassTable& table, const std::vector<MappedBassNote>& mapped,
                             const std::vector<TechniqueGroup>& groups) {
    for (const auto& group : groups) {
        // Starting afresh for each group means no interval is judged across a technique change.
        const BassEvent* previous_reference = nullptr;
        const BassEvent* previous_candidate = nullptr;
        for (const auto index : group.notes) {
            const auto& note = mapped[index];
            const auto& entry = source_bass_entry(table, note.source_key);
            if (note.note_index >= entry.reference.size()) {
                base::invariant_failure("mapped bass note index lies in its entry");
            }
            const auto& candidate = entry.candidates[note.note_index];
            // An omitted note leaves the previous pair in place, so its neighbours are compared
            // directly. Written 40, 42, 45 without the middle note is judged as an interval of 5.
            if (!candidate) continue;
            const auto& reference = entry.reference[note.note_index];
            if (previous_reference != nullptr) {
                const int written = pitch_of(reference) - pitch_of(*previous_reference);
                const int proposed = pitch_of(*candidate) - pitch_of(*previous_candidate);
                if (!pair_keeps_contour(*previous_reference, reference, written, proposed)) {
                    return false;
                }
            }
            // Both pointers refer into the table, which stays constant during the check.
            previous_reference = &reference;
            previous_candidate = &*candidate;
        }
    }
    return true;
}

std::vector<std::string> explain_technique_switches(const std::vector<TechniqueSwitch>& switches,
                                                    const std::vector<MappedBassNote>& mapped,
                                                    const MappedFingerings& fingerings, const sequencer::Song& song) {
    std::vector<std::string> lines;
    lines.reserve(switches.size());
    for (const auto& change : switches) {
        const auto& a = mapped[change.before];
        const auto& b = mapped[change.after];
        const auto fa = fingerings.find(change.before);
        const auto fb = fingerings.find(change.after);
        // One missing fingering leaves both verdicts at their unverified wording, the same wording
        // a failed timing test gives.
        const bool both = fa != fingerings.end() && fb != fingerings.end();
        const auto start_a = a.event.start_tick;
        const auto start_b = b.event.start_tick;
        const auto spacing = base::saturating_sub(start_b, start_a);

        std::string_view spacing_verdict = "attack spacing remains unverified";
        std::string_view transition_verdict = "the fretting transition remains unverified";
        if (both) {
            const auto strings = static_cast<std::uint64_t>(std::abs(int{fa->second.string} - int{fb->second.string}));
            // Two strings apart needs 2 * 8 + 30 = 46 ms between attacks; the same string needs
            // 30. Rounding up to ticks keeps the test from passing on a fraction.
            const auto spacing_ms = strings * switch_crossing_ms + switch_attack_ms;
            if (sequencer::ms_to_ticks_ceil(static_cast<double>(spacing_ms), song.tempo, song.ticks_per_quarter) <=
                spacing) {
                spacing_verdict = "attack spacing fits the base policy";
            }
            const auto frets =
                static_cast<std::uint64_t>(std::abs(int{fa->second.hand_position} - int{fb->second.hand_position}));
            const auto shift_ticks = sequencer::ms_to_ticks_ceil(static_cast<double>(frets * switch_shift_ms_per_fret),
                                                                 song.tempo, song.ticks_per_quarter);
            // An open string frees the fretting hand at its attack, while a fretted note holds it
            // to the end. With starts 480 and 720 and a duration of 200, the hand has 240 ticks
            // after an open string but 40 after a fretted one.
            const auto gap = fa->second.fret == 0
                                 ? spacing
                                 : base::saturating_sub(start_b, base::saturating_add(start_a, a.event.duration_ticks));
            if (shift_ticks <= gap) transition_verdict = "the selected fretting transition fits";
        }
        lines.push_back(
            fmt::format("Electric bass technique change {} → {} at tick {}: {}; {}. Switching between finger "
                        "and pick is not yet modeled.",
                        a.source_key, b.source_key, start_b, spacing_verdict, transition_verdict));
    }
    return lines;
}

// Reads only the key and index of `note`, so callers may pass one with an empty event. Role and
// accent come from the written note, so a repaired candidate cannot change the answer. An index
// beyond the entry gives false, but an unknown key is an invariant failure.
bool is_weak_source_ornament(const SourceBassTable& table, const SourceNoteSet& protected_notes,
                             const MappedBassNote& note) {
    const auto& entry = source_bass_entry(table, note.source_key);
    if (entry.eligible == 0) return false;
    if (protected_notes.contains(SourceNote{note.source_key, note.note_index})) return false;
    if (note.note_index >= entry.reference.size()) return false;
    const auto& reference = entry.reference[note.note_index];
    return reference.accent == 0 && is_ornament_role(reference.role);
}

}  // namespace tarvel::arranger
