/*
 * Aligns the notes of two voicings by dynamic programming, so that the cheapest mix of moving,
 * dropping and adding voices ends in the final cell. held_strings finds the strings that keep
 * sounding unchanged; align_voices takes that result, counts held notes along both lists and fills
 * the table row by row from cell (0, 0). Each cell carries its running totals and last step, so
 * the chosen path can be read backwards.
 */
#include "fret-core/phrase/alignment/voice_alignment.hpp"

#include <cstdlib>

#include "base-core/checked_math.hpp"

namespace tarvel::fret {

namespace {

// held_before[i]: how many of the first i notes sit on held strings.
std::array<std::size_t, six_strings + 1> held_prefix(const std::vector<SoundingNote>& notes, const HeldStrings& held) {
    // Needs at most six notes; entries past the last note stay 0 and are not read.
    std::array<std::size_t, six_strings + 1> prefix{};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        prefix[i + 1] = prefix[i] + (held[notes[i].position] ? 1 : 0);
    }
    return prefix;
}

// Replaces `cell` by `candidate` only when strictly cheaper, so earlier moves win ties.
void offer(AlignmentCell& cell, const AlignmentCell& candidate) {
    if (candidate.cost < cell.cost) cell = candidate;
}

}  // namespace

HeldStrings held_strings(const SoundedVoicing& a, const SoundedVoicing& b) {
    HeldStrings held{};
    for (std::size_t p = 0; p < six_strings; ++p) {
        const StringState& sa = a.voicing.strings[p];
        const StringState& sb = b.voicing.strings[p];
        // The fret is compared only for fretted strings. A string muted in both voicings has no
        // pitch and so is not held.
        const bool same_way = sa.kind == sb.kind && (!is_fretted(sa) || sa.fret == sb.fret);
        held[p] = a.pitches[p] && b.pitches[p] && *a.pitches[p] == *b.pitches[p] && same_way;
    }
    return held;
}

VoiceAlignment align_voices(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                            const HeldStrings& held, const TransitionWeights& weights) {
    VoiceAlignment table;
    table.rows = a.size();
    table.columns = b.size();
    const auto held_a = held_prefix(a, held);
    const auto held_b = held_prefix(b, held);
    table.cells[0][0].cost = 0;
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            // Unequal held counts leave a cell unreachable. Stepping over a held note in one list
            // alone would unbalance them, so held notes can only be matched in pairs, the k-th of
            // A with the k-th of B.
            if ((i == 0 && j == 0) || held_a[i] != held_b[j]) continue;
            AlignmentCell& cell = table.cells[i][j];
            // Match is offered first, so it wins ties: with motion weight 1 and unmatched weight
            // 2, moving 60 to 64 costs 4, and so does a drop plus an add.
            if (i > 0 && j > 0) {
                const AlignmentCell& from = table.cells[i - 1][j - 1];
                if (from.cost != unreachable_cost) {
                    const auto semitones =
                        static_cast<std::uint16_t>(std::abs(int{a[i - 1].pitch} - int{b[j - 1].pitch}));
                    AlignmentCell next = from;
                    next.cost = base::saturating_add(from.cost, std::uint64_t{weights.voice_motion} * semitones);
                    next.voice_semitones = static_cast<std::uint16_t>(from.voice_semitones + semitones);
                    next.predecessor = AlignmentStep::Match;
                    offer(cell, next);
                }
            }
            // A voice dropped from A or added in B costs the unmatched weight once.
            const auto unmatched = [&](const AlignmentCell& from, AlignmentStep step) {
                if (from.cost == unreachable_cost) return;
                AlignmentCell next = from;
                next.cost = base::saturating_add(from.cost, std::uint64_t{weights.unmatched_voice});
                if (step == AlignmentStep::Dropped) {
                    next.dropped_voices = static_cast<std::uint8_t>(from.dropped_voices + 1);
                } else {
                    next.added_voices = static_cast<std::uint8_t>(from.added_voices + 1);
                }
                next.predecessor = step;
                offer(cell, next);
            };
            if (i > 0) unmatched(table.cells[i - 1][j], AlignmentStep::Dropped);
            if (j > 0) unmatched(table.cells[i][j - 1], AlignmentStep::Added);
        }
    }
    return table;
}

}  // namespace tarvel::fret
