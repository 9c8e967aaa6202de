/*
 * Links the side that publishes racks and scores to the audio thread that renders them block by
 * block. A port and an engine are made as a pair, sharing two mailboxes and one status object.
 * Each block takes new material first, then fills the insert's header if one is wanted, plays the
 * score, handles auditions and last stores generation and position. Without both a rack and a
 * score the block is silent.
 */
#include "player-core/stream/render/render_engine.hpp"

#include <algorithm>

#include "base-core/musical_time.hpp"

namespace tarvel::player {
namespace {

double cursor_beats(const StreamCursor& cursor) {
    return base::beats_at_frame(static_cast<double>(cursor.frame), cursor.samples_per_beat);
}

// A new hand-off brings the rack published before it: the session publishes the rack first.
void take_new_material(RenderEngine& engine) {
    // The score is looked at first because its rack was published earlier: once the score is seen,
    // the rack is there too. Looking for the rack first could miss one that arrives between the
    // two calls.
    sync::MailboxLease<ScoreHandoff> handoff = engine.scores.take_newest();
    if (handoff.empty()) return;
    sync::MailboxLease<InstrumentRack> rack = engine.racks.take_newest();
    if (!rack.empty()) {
        // This has to come before the move below, which empties the local lease that still names
        // the new rack.
        if (engine.cursor.playing) restrike_held_notes(engine.cursor.hands, rack->performance);
        engine.rack = std::move(rack);  // the old rack parks; its voices stop at the switch
    }
    if (!engine.rack.empty()) {
        // An unchanged rack gets the mix as well, since a hand-off may bring new channels only.
        // The hand-off is read here, before it is moved away at the end.
        const KitMix mix{handoff->channels};
        apply_channel_mix(engine.rack->performance, mix);
        apply_channel_mix(engine.rack->audition, mix);
    }
    engine.score = std::move(handoff);
}

void fill_context_header(RenderEngine& engine, const HostTransport& transport, InsertContext& context,
                         InsertMode mode) {
    context.valid = 1;
    // Read before the block renders, so this is where the previous block left the cursor; the
    // status position is stored after rendering.
    context.position = cursor_beats(engine.cursor);
    const bool scored = !engine.score.empty() && engine.score->score != nullptr;
    context.tempo_present = scored ? 1 : 0;
    context.tempo = scored ? static_cast<double>(engine.score->score->tempo_bpm) : 0.0;
    context.playing = transport.playing ? 1 : 0;
    // Cleared before the resend below, which is given the same context.
    context.event_count = 0;
    context.overflow = 0;
    if (mode == InsertMode::arrived && engine.cursor.playing) resend_sounding_notes(engine.cursor.hands, context);
}

}  // namespace

std::pair<AudioPort, RenderEngine> new_render_engine(PartRole part, std::uint32_t sample_rate) {
    auto [rack_producer, rack_consumer] = sync::new_mailbox<InstrumentRack>(sync::engine_mailbox_slots);
    auto [score_producer, score_consumer] = sync::new_mailbox<ScoreHandoff>(sync::engine_mailbox_slots);
    auto status = std::make_shared<EngineStatus>();
    auto shared = std::make_shared<AudioPort::Shared>();
    shared->racks = std::move(rack_producer);
    shared->scores = std::move(score_producer);
    // Copied here and moved into the engine below, so both ends hold the same status object.
    shared->status = status;
    shared->sample_rate = sample_rate;
    shared->part = part;
    RenderEngine engine;
    engine.racks = std::move(rack_consumer);
    engine.scores = std::move(score_consumer);
    engine.status = std::move(status);
    return {AudioPort(std::move(shared)), std::move(engine)};
}

bool queue_audition_note(const AudioPort& port, const sync::AuditionNote& note) {
    AudioPort::Shared& shared = port.shared();
    if (!sync::check_audition_note(note, static_cast<std::uint8_t>(shared.part))) return false;
    // The score mailbox closes when the engine is destroyed, so a note is not queued for an engine
    // that is gone.
    if (shared.scores.closed()) return false;
    const sync::AuditionNote records[] = {note};
    return shared.status->auditions.push(records) == 1;
}

void render_engine_block(RenderEngine& engine, const HostTransport& transport, float* left, std::size_t left_frames,
                         float* right, std::size_t right_frames, bool audition_enabled, InsertContext* context,
                         InsertMode mode) {
    take_new_material(engine);
    InsertContext* sink = mode == InsertMode::none ? nullptr : context;
    // Filled before the silent return, so an insert gets a valid header for silent blocks too.
    if (sink != nullptr) fill_context_header(engine, transport, *sink, mode);
    if (engine.rack.empty() || engine.score.empty() || engine.score->score == nullptr) {
        std::fill(left, left + left_frames, 0.0f);
        std::fill(right, right + right_frames, 0.0f);
        // Leaves before the stores at the end, so the status keeps its last generation and
        // position.
        return;
    }
    InstrumentRack& rack = *engine.rack;
    const ScoreHandoff& handoff = *engine.score;
    render_cursor(engine.cursor, rack.performance, *handoff.score, handoff.generation, transport, left, left_frames,
                  right, right_frames, sink);
    if (audition_enabled) {
        render_audition(rack, engine.status->auditions, left, left_frames, right, right_frames, sink);
    } else {
        cancel_audition(rack, engine.status->auditions);
    }
    // Relaxed stores set no order between the two values, so a reader may see a new generation
    // beside an older position.
    engine.status->generation.store(handoff.generation, std::memory_order_relaxed);
    engine.status->position.store(cursor_beats(engine.cursor), std::memory_order_relaxed);
}

void reset_cursor(RenderEngine& engine, InsertContext* sink) {
    StreamCursor& cursor = engine.cursor;
    if (!engine.rack.empty()) {
        hands_release_all(cursor.hands, engine.rack->performance, true, 0, sink);
    }
    // Frame and event index go back together, after the release: an index left behind would no
    // longer match frame 0.
    cursor.playing = false;
    cursor.frame = 0;
    cursor.next_event = 0;
}

}  // namespace tarvel::player
