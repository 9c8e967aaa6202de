/*
 * Keeps the seeds and the variation memory a part needs while its notes are scored in time order.
 * new_take_cursor copies the section bounds and sets the plan-wide seeds. The scorer then calls
 * seek before each choice and reads the seeds and memory from the cursor. The cursor keeps a
 * pointer to the plan, so the plan must outlive it.
 */
#include "player-core/parts/drum_takes/detail/take_cursor.hpp"

#include <algorithm>

namespace tarvel::player {
namespace {

template <typename Occurrences>
std::vector<CursorSection> cursor_sections(const Occurrences& occurrences) {
    std::vector<CursorSection> sections;
    sections.reserve(occurrences.size());
    for (const auto& occurrence : occurrences) {
        sections.push_back({occurrence.source_key, occurrence.performance_start, occurrence.performance_end});
    }
    return sections;
}

// The first source that is present wins. With none the list is empty, and seek then leaves the
// cursor as it was made.
std::vector<CursorSection> walked_sections(const arranger::AccompanimentPlan& plan) {
    if (!plan.occurrences.empty()) return cursor_sections(plan.occurrences);
    if (plan.keyboard) return cursor_sections(plan.keyboard->occurrences);
    if (plan.guitar_source) return cursor_sections(plan.guitar_source->occurrences);
    return {};
}

// The markers lie outside the real choices. Zeros would not do for drums and bass, since 0 is a
// valid choice and would be barred from the first note.
void reset_memory(TakeState& state, PartRole part) {
    switch (part) {
        case PartRole::Drums:
            state.drums.last_slot_key.fill(no_layer_key);
            state.drums.last_note_key.fill(no_layer_key);
            state.drums.last_note_variant.fill(no_choice);
            return;
        case PartRole::Bass:
            state.bass.fill(no_choice);
            return;
        case PartRole::Guitar:
            state.guitar.fill({});
            return;
        case PartRole::Keys:
            return;
    }
}

}  // namespace

TakeCursor new_take_cursor(const arranger::AccompanimentPlan& plan, PartRole part) {
    TakeCursor cursor;
    cursor.plan = &plan;
    cursor.sections = walked_sections(plan);
    cursor.part = part;
    if (plan.sampled_seeds) {
        cursor.seed_a = plan.sampled_seeds->plan.seed;
        cursor.seed_b = plan.sampled_seeds->plan.second;
    } else {
        const arranger::SeedPair fresh = arranger::fresh_seed_pair(plan.options);
        cursor.seed_a = fresh.seed;
        cursor.seed_b = fresh.second;
    }
    reset_memory(cursor.state, part);
    return cursor;
}

void seek(TakeCursor& cursor, std::uint64_t tick) {
    // A new cursor has start and end both 0, so no tick counts as inside and the first call always
    // looks up a section.
    if (cursor.sections.empty() || (tick >= cursor.start && tick < cursor.end)) return;
    const auto section =
        std::partition_point(cursor.sections.begin(), cursor.sections.end(),
                             [&](const CursorSection& candidate) { return candidate.performance_end <= tick; });
    if (section == cursor.sections.end()) return;
    cursor.start = section->performance_start;
    cursor.end = section->performance_end;
    reset_memory(cursor.state, cursor.part);
    // Only the plan's own occurrences bring section seeds; sections taken from the keyboard or
    // guitar keep the seeds set at creation.
    if (!cursor.plan->occurrences.empty()) {
        const arranger::SeedPair seeds = arranger::section_part_seeds(*cursor.plan, section->source_key);
        cursor.seed_a = seeds.seed;
        cursor.seed_b = seeds.second;
    }
}

}  // namespace tarvel::player
