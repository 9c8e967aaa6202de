#pragma once
// One part's audio engine, split at the thread boundary. The RenderEngine is the audio thread's
// side: cursor, hands, the consumer ends of the rack and score mailboxes and the values it leases.
// The AudioPort is the other side: the session worker publishes racks and score hand-offs through
// it and the UI queues auditions. The shared EngineStatus reports where playback is.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "player-core/stream/audition.hpp"
#include "player-core/stream/cursor.hpp"
#include "player-core/stream/kit/instrument_rack.hpp"
#include "sync-core/channel/owned/mailbox.hpp"

namespace tarvel::player {

// What the session worker publishes with every new score: the sound's kit channels (all zero when
// bypassed), the shared score and the generation of the edit that made it.
struct ScoreHandoff {
    std::array<Channel, kit_channel_count> channels{};
    std::shared_ptr<const PreparedScore> score;
    std::uint64_t generation = 0;
};

struct EngineStatus {
    AuditionRing auditions;
    std::atomic<double> position{0.0};  // beats within the loop, after every rendered block
    std::atomic<std::uint64_t> generation{0};
};

// The producer side, shared by copies (the session hands one to each pending edit).
class AudioPort {
public:
    struct Shared {
        sync::MailboxProducer<InstrumentRack> racks;
        std::mutex patch_mutex;
        std::optional<SoundPatch> patch;  // the sound patch last published
        sync::MailboxProducer<ScoreHandoff> scores;
        std::shared_ptr<EngineStatus> status;
        std::uint32_t sample_rate = 0;
        PartRole part = PartRole::Drums;
        std::uint8_t default_sound = 0;
    };

    explicit AudioPort(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    Shared& shared() const { return *shared_; }
    std::uint32_t sample_rate() const { return shared_->sample_rate; }
    PartRole part() const { return shared_->part; }
    double position_beats() const { return shared_->status->position.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<Shared> shared_;
};

// 0: an insert runs and did not change; 1: a new insert arrived with this block; 2: no insert.
enum class InsertMode : std::uint8_t { running = 0, arrived = 1, none = 2 };

struct RenderEngine {
    StreamCursor cursor;
    sync::MailboxConsumer<InstrumentRack> racks;
    sync::MailboxConsumer<ScoreHandoff> scores;
    std::shared_ptr<EngineStatus> status;
    sync::MailboxLease<InstrumentRack> rack;
    sync::MailboxLease<ScoreHandoff> score;
};

// A stopped, empty engine and its port; the rate is not checked here.
std::pair<AudioPort, RenderEngine> new_render_engine(PartRole part, std::uint32_t sample_rate);

// Checks an auditioned note for the port's part and queues it; false when refused, when the ring is
// full or busy at that instant (the note is dropped), or when the engine is gone.
bool queue_audition_note(const AudioPort& port, const sync::AuditionNote& note);

// Renders one block on the audio thread: takes a new score hand-off (and with it a new rack), plays
// the cursor and the auditions, and reports the position. Silence until both a rack and a score
// have arrived. Allocates, frees and locks nothing.
void render_engine_block(RenderEngine& engine, const HostTransport& transport, float* left, std::size_t left_frames,
                         float* right, std::size_t right_frames, bool audition_enabled, InsertContext* context,
                         InsertMode mode);

// Returns the cursor to its start: the pedal and every note released (their events at offset 0),
// the instrument told to stop, not playing, position 0.
void reset_cursor(RenderEngine& engine, InsertContext* sink);

}  // namespace tarvel::player
