#pragma once
// Single notes heard from the instrument stage while the performance plays or stands still. Notes
// queued by the UI thread start on the rack's audition instrument, which renders until two seconds
// after the last note ends and is mixed into the block; a hosted insert hears them on channel 15.

#include <cstddef>

#include "player-core/stream/hands.hpp"
#include "player-core/stream/kit/instrument_rack.hpp"
#include "sync-core/channel/spsc/audition_note.hpp"
#include "sync-core/channel/spsc/ring.hpp"

namespace tarvel::player {

using AuditionRing = sync::SpscRing<sync::AuditionNote, 32>;

void start_audition_note(InstrumentRack& rack, const sync::AuditionNote& note, InsertContext* sink);
void render_audition(InstrumentRack& rack, AuditionRing& ring, float* left, std::size_t left_frames, float* right,
                     std::size_t right_frames, InsertContext* sink);
// Drains the queue and cuts what sounds: auditioning was switched off.
void cancel_audition(InstrumentRack& rack, AuditionRing& ring);

}  // namespace tarvel::player
