/*
 * Plays short notes on the rack's audition instrument and adds them to a block that already holds
 * sound. render_audition starts queued notes, then renders in chunks cut where a note ends, so
 * each note-off falls on its own frame. The state lives in the rack: slots hold the sounding notes
 * with their frames left, audition_frames_left says how long the instrument still renders, and
 * audition_count varies slots and programs.
 */
#include "player-core/stream/audition.hpp"

#include <algorithm>
#include <array>

namespace tarvel::player {
namespace {

constexpr std::uint8_t audition_channel = 15;
constexpr std::size_t notes_per_block = 16;
constexpr float audition_mix_gain = 0.82f;

void record(InsertContext* sink, std::uint64_t offset, InsertEventKind kind, std::uint8_t key, std::uint8_t velocity) {
    if (sink != nullptr) push_insert_event(*sink, {offset, audition_channel, kind, key, velocity, {0, 0, 0, 0}});
}

std::size_t audition_slot(const InstrumentRack& rack, const sync::AuditionNote& note) {
    switch (rack.audition.part) {
        case PartRole::Bass:
            return 0;  // one bass note at a time
        case PartRole::Guitar:
            return std::min<std::size_t>(note.string, audition_slot_count - 1);
        case PartRole::Keys:
        case PartRole::Drums:
            break;
    }
    // A key already sounding keeps its slot, so a repeat restarts it; other keys take slots in
    // turn by audition_count, which can displace a note still sounding.
    for (std::size_t i = 0; i < audition_slot_count; ++i) {
        if (rack.audition_slots[i].note && rack.audition_slots[i].note->key == note.key) return i;
    }
    return static_cast<std::size_t>(rack.audition_count % audition_slot_count);
}

PlayedNote audition_played_note(const InstrumentRack& rack, const sync::AuditionNote& note) {
    const bool drums = rack.audition.part == PartRole::Drums;
    PlayedNote played;
    played.key = note.key;
    played.string = note.string;
    played.velocity = static_cast<std::uint8_t>(note.velocity);
    // The count cycles the programs: after 5 notes, 5 % 4 gives 1 for drums, 5 % 3 gives 2
    // otherwise, and the release program is 5 % 4 + 3 = 4.
    played.program = static_cast<std::uint8_t>(rack.audition_count % (drums ? 4 : 3));
    played.release_noise = rack.audition.part == PartRole::Guitar;
    played.release_program = static_cast<std::uint8_t>(rack.audition_count % 4 + 3);
    return played;
}

}  // namespace

void start_audition_note(InstrumentRack& rack, const sync::AuditionNote& note, InsertContext* sink) {
    AuditionSlot& slot = rack.audition_slots[audition_slot(rack, note)];
    // The old note ends before the new one starts; in the other order a repeated key could have
    // its new note switched off.
    if (slot.note) {
        part_note(rack.audition, *slot.note, false);
        record(sink, 0, InsertEventKind::note_off, slot.note->key, 0);
    }
    const PlayedNote played = audition_played_note(rack, note);
    part_note(rack.audition, played, true);
    record(sink, 0, InsertEventKind::note_on, note.key, played.velocity);
    const std::uint64_t rate = rack.audition.sample_rate;
    const std::uint64_t frames = rate * note.duration_ms / 1000;
    // At 48000 Hz a 500 ms note lasts 24000 frames and needs 120000 with its tail. The maximum
    // keeps a short note from cutting a longer one's time.
    rack.audition_frames_left = std::max(rack.audition_frames_left, frames + 2 * rate);
    slot = {played, frames};
    ++rack.audition_count;
}

void render_audition(InstrumentRack& rack, AuditionRing& ring, float* left, std::size_t left_frames, float* right,
                     std::size_t right_frames, InsertContext* sink) {
    if (ring.maybe_has_records()) {
        std::array<sync::AuditionNote, notes_per_block> queued{};
        const std::size_t count = ring.pop(queued);
        for (std::size_t i = 0; i < count; ++i) start_audition_note(rack, queued[i], sink);
    }
    if (rack.audition_frames_left == 0) return;
    const std::size_t n = std::min(left_frames, right_frames);
    if (n == 0) return;
    std::size_t index = 0;
    do {
        std::uint64_t nearest_end = audition_chunk_frames;
        bool any = false;
        for (const AuditionSlot& slot : rack.audition_slots) {
            if (!slot.note) continue;
            nearest_end = any ? std::min(nearest_end, slot.remaining) : slot.remaining;
            any = true;
        }
        // If the nearest note has 100 frames left at the start of a block, the chunks stop at
        // frame 100 and its note-off is recorded there. A note of zero length makes an empty chunk
        // that only ends it, and the loop goes on.
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>({n - index, nearest_end, rack.audition_frames_left, audition_chunk_frames}));
        render_part_instrument(rack.audition, rack.scratch_left.data(), count, rack.scratch_right.data(), count);
        for (std::size_t j = 0; j < count; ++j) {
            left[index + j] = std::clamp(rack.scratch_left[j] * audition_mix_gain + left[index + j], -1.0f, 1.0f);
            right[index + j] = std::clamp(rack.scratch_right[j] * audition_mix_gain + right[index + j], -1.0f, 1.0f);
        }
        index += count;
        for (AuditionSlot& slot : rack.audition_slots) {
            if (!slot.note) continue;
            slot.remaining -= std::min<std::uint64_t>(slot.remaining, count);
            if (slot.remaining == 0) {
                part_note(rack.audition, *slot.note, false);
                record(sink, index, InsertEventKind::note_off, slot.note->key, 0);
                slot.note.reset();
            }
        }
        rack.audition_frames_left -= count;
    } while (index < n && rack.audition_frames_left > 0);
    // The tail is over, so voices still ringing are silenced here; the instrument is not rendered
    // again until another note starts.
    if (rack.audition_frames_left == 0) part_all_notes_off(rack.audition, true);
}

void cancel_audition(InstrumentRack& rack, AuditionRing& ring) {
    std::array<sync::AuditionNote, 32> discarded{};
    // The array matches the ring's 32 places, and the ring is emptied before the early return so
    // that notes queued but not started cannot sound later.
    ring.pop(discarded);
    if (rack.audition_frames_left == 0) return;
    for (AuditionSlot& slot : rack.audition_slots) slot = {};
    rack.audition_frames_left = 0;
    part_all_notes_off(rack.audition, true);
}

}  // namespace tarvel::player
