/*
 * Checks keyboard data in steps and returns the text of the first failure. A performance has its
 * control spans checked first, then its pedals against the silences, then each note alone and
 * against the one before, and last the reach of the hands. A section passes through all of this
 * before its chords are looked at, because the chord check walks notes and silences with forward
 * cursors and relies on their order.
 */
#include "arranger-core/keys/validation/detail/keyboard_validation.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "arranger-core/keys/harmony/keyboard_harmony.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {
namespace {

using Check = std::expected<void, std::string>;

std::unexpected<std::string> fail(std::string_view text) { return std::unexpected(std::string(text)); }

constexpr std::uint8_t lowest_key = 21;
constexpr std::uint8_t highest_key = 108;
constexpr std::size_t max_hand_notes = 5;
// Counted in semitones between two keys, both ends allowed: 60 and 72 fit one hand, 60 and 73 do
// not.
constexpr int max_hand_span = 12;

// Accepts spans that are non-empty, ascending and apart, ending no later than the length. Spans
// may touch: 0..960 followed by 960..1920 passes.
Check check_spans(std::span<const KeyboardSpan> spans, std::uint64_t length) {
    if (spans.size() > max_keyboard_events) return fail("Too many keyboard controls.");
    std::uint64_t previous_end = 0;
    for (const KeyboardSpan& span : spans) {
        if (span.start_tick < previous_end || span.start_tick >= span.end_tick || span.end_tick > length) {
            return fail("Overlapping or invalid keyboard controls.");
        }
        previous_end = span.end_tick;
    }
    return {};
}

// True when start..end meets a silence (the silences are sorted and apart).
bool crosses_silence(std::span<const KeyboardSpan> silences, std::uint64_t start, std::uint64_t end) {
    // Finds the first silence that ends after start; the search needs ascending ends, which
    // check_spans has established. With a silence 960..1920, a note 0..960 is clear because 960 <
    // 960 fails, 0..961 crosses it, and a note starting at 1920 skips it.
    const auto after = std::ranges::upper_bound(silences, start, {}, &KeyboardSpan::end_tick);
    return after != silences.end() && after->start_tick < end;
}

bool note_in_order(const KeyboardNote& note, const KeyboardNote* previous, std::uint64_t length) {
    if (note.key < lowest_key || note.key > highest_key) return false;
    if (note.velocity < 1 || note.velocity > 127) return false;
    if (note.start_tick >= note.end_tick || note.end_tick > length) return false;
    if (note.hand > right_hand) return false;
    // Starts must ascend and, at equal starts, keys must ascend too, so the same key twice at one
    // tick is refused here. The first note has no predecessor.
    if (previous && std::pair{note.start_tick, note.key} <= std::pair{previous->start_tick, previous->key}) {
        return false;
    }
    return true;
}

// The notes still sounding at the next start, kept small: a key can sound only once at a time.
class SoundingNotes {
public:
    // Tests a note and, when it fits, records it as sounding. Notes must be offered in start
    // order, since ended ones are dropped for good. Only pointers are kept, so the notes must stay
    // in place while this object is used.
    bool admits(const KeyboardNote& note) {
        // Ends are exclusive: a note ending at tick 10 frees its key for one starting at 10.
        std::erase_if(active_, [&](const KeyboardNote* a) { return a->end_tick <= note.start_tick; });
        std::size_t same_hand = 0;
        for (const KeyboardNote* a : active_) {
            // Tested before the hand, so the two hands cannot hold the same key together either.
            if (a->key == note.key) return false;
            if (a->hand != note.hand) continue;
            ++same_hand;
            // Comparing the new key with each sounding one is enough, as those already passed the
            // same test against each other.
            if (std::abs(static_cast<int>(a->key) - static_cast<int>(note.key)) > max_hand_span) return false;
        }
        // The count leaves out the new note, so five already sounding means this would be the
        // sixth.
        if (same_hand >= max_hand_notes) return false;
        active_.push_back(&note);
        return true;
    }

private:
    std::vector<const KeyboardNote*> active_;
};

Check check_chords(const SectionKeyboard& section) {
    const auto& notes = section.performance.notes;
    const auto& silences = section.performance.hard_silences;
    KeyboardGripCache cache;
    std::size_t next_note = 0;
    std::size_t next_silence = 0;
    std::uint64_t previous_end = 0;
    for (const KeyboardChord& chord : section.chords) {
        // Chords may leave gaps but not overlap. A note that starts in a gap is caught at the next
        // sounding chord or as unbound at the end.
        if (chord.start_tick < previous_end || chord.start_tick >= chord.end_tick || chord.end_tick > section.length ||
            chord.symbol.size() > max_keyboard_symbol_bytes) {
            return fail("Invalid keyboard chord interval.");
        }
        // An empty grip marks a rest, which must carry a no-chord symbol and match the next
        // silence tick for tick.
        if (chord.grip.empty()) {
            if (!is_no_chord_symbol(chord.symbol) || next_silence == silences.size() ||
                silences[next_silence] != KeyboardSpan{chord.start_tick, chord.end_tick}) {
                return fail("Keyboard rest does not match written harmony.");
            }
            ++next_silence;
        } else {
            auto candidates = cache.candidates(chord.symbol);
            if (!candidates) return std::unexpected(std::move(candidates.error()));
            // The whole grip has to equal one candidate; a subset of a candidate does not count.
            if (std::ranges::find(**candidates, chord.grip) == (*candidates)->end()) {
                return fail("Keyboard fingering does not fit its harmony.");
            }
            const std::size_t first = next_note;
            // Stops at the first note starting at or after the chord's end and leaves it for the
            // next chord.
            for (; next_note < notes.size() && notes[next_note].start_tick < chord.end_tick; ++next_note) {
                const KeyboardNote& note = notes[next_note];
                if (note.start_tick < chord.start_tick || note.end_tick > chord.end_tick ||
                    !std::ranges::binary_search(chord.grip, note.key)) {
                    return fail("Keyboard note outside its written grip.");
                }
            }
            if (next_note == first) return fail("A keyboard chord has no sounding notes.");
        }
        previous_end = chord.end_tick;
    }
    // Both cursors must have reached the end; anything left over belongs to no chord or rest.
    if (next_note != notes.size() || next_silence != silences.size()) {
        return fail("Unbound keyboard note or rest.");
    }
    return {};
}

}  // namespace

Check validate_keyboard_notes(const KeyboardPerformance& performance, std::uint64_t length) {
    if (performance.notes.size() > max_keyboard_events || length == 0) {
        return fail("Invalid keyboard performance length.");
    }
    // Both span lists are checked before the first crosses_silence call, whose binary search needs
    // them sorted.
    if (auto dampers = check_spans(performance.damper_spans, length); !dampers) return dampers;
    if (auto silences = check_spans(performance.hard_silences, length); !silences) return silences;
    const std::span<const KeyboardSpan> silences = performance.hard_silences;
    for (const KeyboardSpan& damper : performance.damper_spans) {
        if (crosses_silence(silences, damper.start_tick, damper.end_tick)) {
            return fail("Keyboard damper crosses a hard silence.");
        }
    }
    const KeyboardNote* previous = nullptr;
    for (const KeyboardNote& note : performance.notes) {
        if (!note_in_order(note, previous, length) || crosses_silence(silences, note.start_tick, note.end_tick)) {
            return fail("Invalid, unsorted or silenced keyboard note.");
        }
        previous = &note;
    }
    // A second pass, begun only once all notes are known to be in order, which SoundingNotes
    // depends on.
    SoundingNotes sounding;
    for (const KeyboardNote& note : performance.notes) {
        if (!sounding.admits(note)) return fail("Repeated active key or unplayable hand span.");
    }
    return {};
}

Check validate_keyboard_chords(const SectionKeyboard& section) {
    if (section.resolution < 24 || section.resolution > 9600 || section.chords.size() > max_keyboard_chords ||
        section.length == 0) {
        return fail("Invalid keyboard source length or resolution.");
    }
    if (auto meter = sequencer::validate_time_signature(section.meter_numerator, section.meter_denominator); !meter) {
        return std::unexpected(sequencer::to_string(meter.error()));
    }
    if (auto notes = validate_keyboard_notes(section.performance, section.length); !notes) return notes;
    return check_chords(section);
}

}  // namespace tarvel::arranger
