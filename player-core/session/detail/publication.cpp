/*
 * Hands a rack and a score to the audio side through the port's mailboxes. The part is checked
 * before anything is sent, so a mismatch leaves the port as it was; then the optional rack goes
 * out, then the score with its kit and generation. The recorded patch, guarded by patch_mutex, is
 * what port_plays_patch compares a wanted patch with.
 */
#include "player-core/session/detail/publication.hpp"

#include <mutex>

namespace tarvel::player {
namespace {

std::unexpected<std::string> port_closed() { return std::unexpected(std::string("Audio port closed")); }

}  // namespace

SoundPatch target_patch(const Sound& sound) { return sound.bypass ? SoundPatch{DirectPatch{}} : sound.patch; }

bool port_plays_patch(const AudioPort& port, const SoundPatch& target) {
    AudioPort::Shared& shared = port.shared();
    std::lock_guard lock(shared.patch_mutex);
    return shared.patch.has_value() && *shared.patch == target;
}

std::expected<void, std::string> publish_prepared_performance(const AudioPort& port,
                                                              std::shared_ptr<const PreparedScore> score,
                                                              std::uint64_t generation,
                                                              const std::array<Channel, kit_channel_count>& kit,
                                                              std::optional<RackUpdate> rack) {
    AudioPort::Shared& shared = port.shared();
    if (score->part != static_cast<std::uint8_t>(shared.part)) {
        return std::unexpected(std::string("Incorrect part for this instrument"));
    }
    if (rack) {
        if (shared.racks.closed() || shared.racks.publish(std::move(rack->rack)) == sync::PublishResult::closed) {
            return port_closed();
        }
        // Recorded only after the rack went out: set earlier, a closed mailbox would leave a patch
        // on record that no rack plays.
        std::lock_guard lock(shared.patch_mutex);
        shared.patch = std::move(rack->patch);
    }
    shared.scores.reclaim_parked();
    auto handoff = std::make_unique<ScoreHandoff>(ScoreHandoff{kit, std::move(score), generation});
    if (shared.scores.closed() || shared.scores.publish(std::move(handoff)) == sync::PublishResult::closed) {
        return port_closed();
    }
    return {};
}

}  // namespace tarvel::player
