/*
 * Lays the comping of every section that has a keyboard entry onto one performance timeline and
 * lets playback instructions override it. Instructions are first reduced to ordered spans, whose
 * starts, apart from attack suppressions, become cut points. Section notes and pedal spans are
 * then shifted, dropped if they start inside a span, and shortened at the next cut point. Strikes
 * are added afterwards from the shifted chords, so placement has to finish before instructions are
 * applied. The combined notes are validated last, against the part's length.
 */
#include "arranger-core/keys/projection/keyboard_projection.hpp"

#include <algorithm>
#include <iterator>
#include <set>

#include "arranger-core/keys/validation/detail/keyboard_validation.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::InstructionKind;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

constexpr std::uint8_t strike_top_velocity = 99;
constexpr std::uint8_t strike_velocity = 87;

// Ends are exclusive: a span of 960 to 1920 holds tick 960 but not 1920, so a note starting
// exactly where a span ends survives.
bool inside_any(std::span<const KeyboardInstructionSpan> spans, std::uint64_t tick) {
    // Spans are sorted and apart: only the last one starting at or before the tick can hold it.
    const auto after = std::ranges::upper_bound(spans, tick, {}, &KeyboardInstructionSpan::start_tick);
    return after != spans.begin() && std::prev(after)->end_tick > tick;
}

std::uint64_t cut_at_next(std::span<const std::uint64_t> cut_points, std::uint64_t start, std::uint64_t end) {
    // The search is strict, so a cut point equal to the start is passed over and cannot reduce the
    // note to zero length. With cuts at 0 and 3840, a note from 0 to 5000 ends at 3840.
    const auto next = std::ranges::upper_bound(cut_points, start);
    return next == cut_points.end() ? end : std::min(end, *next);
}

// The first silence ending after `tick` in a sorted list of silences apart from each other.
std::uint64_t silence_start_after(std::span<const KeyboardSpan> silences, std::uint64_t tick, std::uint64_t limit) {
    const auto found = std::ranges::upper_bound(silences, tick, {}, &KeyboardSpan::end_tick);
    return found == silences.end() ? limit : std::min(limit, found->start_tick);
}

// Working state shared by both passes. Section silences stay outside the performance until the
// instruction pass has used them to shorten strikes and merged them with its own.
struct Layout {
    std::vector<KeyboardChord> chords;           // moved onto the performance, in order
    std::vector<KeyboardSpan> section_silences;  // in order
    KeyboardPerformance performance;
};

std::expected<void, std::string> place_sections(const KeyboardPart& part,
                                                std::span<const KeyboardInstructionSpan> spans,
                                                std::span<const std::uint64_t> cut_points, Layout& layout) {
    std::uint64_t previous_end = 0;
    std::uint64_t events = 0;
    std::set<std::string, std::less<>> validated;
    for (const SectionOccurrence& occurrence : part.occurrences) {
        const auto found = part.sections.find(occurrence.source_key);
        if (found == part.sections.end()) continue;
        const SectionKeyboard& section = found->second;
        const std::uint64_t offset = occurrence.performance_start;
        // Occurrences must ascend without overlapping, which keeps the shifted chords in order for
        // the binary search in chord_at. Testing the offset against the part length first keeps
        // the subtraction from wrapping below zero.
        if (offset < previous_end || offset >= part.length || section.length > part.length - offset ||
            section.resolution != part.resolution) {
            return fail("Keyboard placement outside its score.");
        }
        // Counted before any note is dropped, so notes that an instruction later replaces still
        // use up the limit.
        events += section.performance.notes.size() + section.performance.hard_silences.size();
        if (events > max_keyboard_events) return fail("Too many performed keyboard events.");
        previous_end = offset + section.length;
        // A section played twice is the same record: checking it once is checking it everywhere.
        if (!validated.contains(occurrence.source_key)) {
            if (auto valid = validate_keyboard_chords(section); !valid) return valid;
            validated.insert(occurrence.source_key);
        }
        for (const KeyboardChord& chord : section.chords) {
            layout.chords.push_back({chord.symbol, chord.grip, chord.start_tick + offset, chord.end_tick + offset});
        }
        for (const KeyboardNote& note : section.performance.notes) {
            const std::uint64_t start = note.start_tick + offset;
            // Only the start decides. A note that began before a suppression span rings on through
            // it, since suppressions are not cut points, while one that began before a strike or
            // silence is cut at that span's start.
            if (inside_any(spans, start)) continue;
            KeyboardNote moved = note;
            moved.start_tick = start;
            moved.end_tick = cut_at_next(cut_points, start, note.end_tick + offset);
            layout.performance.notes.push_back(moved);
        }
        for (const KeyboardSpan& damper : section.performance.damper_spans) {
            const std::uint64_t start = damper.start_tick + offset;
            if (inside_any(spans, start)) continue;
            layout.performance.damper_spans.push_back(
                {start, cut_at_next(cut_points, start, damper.end_tick + offset)});
        }
        for (const KeyboardSpan& silence : section.performance.hard_silences) {
            layout.section_silences.push_back({silence.start_tick + offset, silence.end_tick + offset});
        }
    }
    return {};
}

// Finds the first chord ending after the tick, then rejects it if it has not begun yet. With
// chords 0 to 3840 and 3840 to 7680, tick 3840 yields the second; a tick in a gap yields null.
const KeyboardChord* chord_at(std::span<const KeyboardChord> chords, std::uint64_t tick) {
    const auto found = std::ranges::upper_bound(chords, tick, {}, &KeyboardChord::end_tick);
    if (found == chords.end() || found->start_tick > tick) return nullptr;
    return &*found;
}

std::expected<void, std::string> apply_instructions(std::span<const KeyboardInstructionSpan> spans,
                                                    std::uint16_t resolution, Layout& layout) {
    std::vector<KeyboardSpan> instruction_silences;
    auto& notes = layout.performance.notes;
    for (const KeyboardInstructionSpan& span : spans) {
        // Suppression has already taken effect during placement, where notes starting inside the
        // span were left out.
        if (span.kind == InstructionKind::SuppressAttacks) continue;
        if (span.kind == InstructionKind::Silence) {
            instruction_silences.push_back({span.start_tick, span.end_tick});
            continue;
        }
        const KeyboardChord* chord = chord_at(layout.chords, span.start_tick);
        // Without a sounding chord nothing is struck, yet the section's own notes in the span stay
        // removed.
        if (!chord) continue;
        std::uint64_t end = span.end_tick;
        if (span.kind == InstructionKind::Shot) {
            // A shot lasts at most a quarter of the resolution: at 960, a span from 3840 to 7680
            // sounds only until 4080.
            end = std::min(end, base::saturating_add(span.start_tick, std::uint64_t{resolution} / 4));
        }
        // A held chord stops where a section rest begins: a hold from 0 to 7680 with a rest at
        // 3840 ends at 3840.
        end = silence_start_after(layout.section_silences, span.start_tick, end);
        end = silence_start_after(instruction_silences, span.start_tick, end);
        for (std::size_t j = 0; j < chord->grip.size(); ++j) {
            if (notes.size() >= max_keyboard_events) return fail("Keyboard strike limit exceeded.");
            const std::uint8_t key = chord->grip[j];
            const bool top = j + 1 == chord->grip.size();
            // The last key of the grip is struck harder than the others. Only the first key can go
            // to the left hand, and only at key 60 or below.
            notes.push_back({span.start_tick, end, key, top ? strike_top_velocity : strike_velocity,
                             j == 0 && key <= 60 ? left_hand : right_hand});
        }
    }
    auto& silences = layout.performance.hard_silences;
    silences = std::move(layout.section_silences);
    silences.insert(silences.end(), instruction_silences.begin(), instruction_silences.end());
    std::ranges::stable_sort(silences, {}, &KeyboardSpan::start_tick);
    std::vector<KeyboardSpan> merged;
    for (const KeyboardSpan& silence : silences) {
        // Touching silences are joined as well as overlapping ones: 3840 to 7680 and 7680 to 9600
        // become 3840 to 9600. Taking the larger end keeps a silence nested in a longer one from
        // shortening it.
        if (!merged.empty() && silence.start_tick <= merged.back().end_tick) {
            merged.back().end_tick = std::max(merged.back().end_tick, silence.end_tick);
        } else {
            merged.push_back(silence);
        }
    }
    silences = std::move(merged);
    // Strikes were appended behind all section notes, so the list is put back into order by start,
    // then key.
    std::ranges::stable_sort(notes, [](const KeyboardNote& a, const KeyboardNote& b) {
        return std::pair{a.start_tick, a.key} < std::pair{b.start_tick, b.key};
    });
    return {};
}

}  // namespace

std::expected<std::vector<KeyboardInstructionSpan>, std::string> keyboard_instruction_spans(
    std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t length) {
    auto normalized = sequencer::normalize_playback_instructions(instructions, length);
    if (!normalized) return std::unexpected(sequencer::to_string(normalized.error()));
    std::vector<KeyboardInstructionSpan> spans;
    for (const sequencer::PlaybackInstruction& instruction : *normalized) {
        if (instruction.target != sequencer::PlaybackTarget::Comping) continue;
        if (instruction.kind != InstructionKind::HoldContinuation) {
            spans.push_back({instruction.start_tick, instruction.end_tick, instruction.kind, instruction.target});
            continue;
        }
        // A continuation extends the hold ending exactly at its start, so attack 0 to 3840 plus
        // continuation 3840 to 7680 gives one span, one strike and one cut point. Further
        // continuations can chain on, because the stored end moves along.
        if (spans.empty() || spans.back().end_tick != instruction.start_tick ||
            spans.back().kind != InstructionKind::HoldAttack) {
            return fail("A keyboard hold continuation needs its preceding chord.");
        }
        spans.back().end_tick = instruction.end_tick;
    }
    return spans;
}

std::expected<KeyboardPerformance, std::string> project_keyboard_part(const KeyboardPart& part) {
    auto spans = keyboard_instruction_spans(part.instructions, part.length);
    if (!spans) return std::unexpected(std::move(spans.error()));
    std::vector<std::uint64_t> cut_points;
    for (const KeyboardInstructionSpan& span : *spans) {
        if (span.kind != InstructionKind::SuppressAttacks) cut_points.push_back(span.start_tick);
    }
    Layout layout;
    if (auto placed = place_sections(part, *spans, cut_points, layout); !placed) {
        return std::unexpected(std::move(placed.error()));
    }
    if (auto applied = apply_instructions(*spans, part.resolution, layout); !applied) {
        return std::unexpected(std::move(applied.error()));
    }
    if (auto valid = validate_keyboard_notes(layout.performance, part.length); !valid) {
        return std::unexpected(std::move(valid.error()));
    }
    return std::move(layout.performance);
}

}  // namespace tarvel::arranger
