#pragma once
// The player session: the UI thread's owner of the performance being prepared. Panels hand it
// edits; it validates and records them, posts the newest to the session worker and, once per
// frame, installs the worker's outcome. It also creates or attaches the audio engine's port, and
// every new port receives the current settings at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "player-core/session/product_services.hpp"
#include "player-core/session/session_worker.hpp"

namespace tarvel::player {

namespace session_edit {
// New chart, tempo, scene, style, controls, shaping, sound or variations.
struct Replace {
    Settings settings;
};
// A new take of the whole chart.
struct NewTake {};
// A new take of the beats [first, end).
struct NewRegionTake {
    Beats beats;
};
// Back to the profile's defaults.
struct Reset {};
}  // namespace session_edit

using SessionEdit =
    std::variant<session_edit::Replace, session_edit::NewTake, session_edit::NewRegionTake, session_edit::Reset>;

// The session's state after an edit, and what a status query returns.
struct SessionSnapshot {
    bool has_score = false;
    std::uint64_t score_generation = 0;
    Settings settings;
    std::uint64_t edit_generation = 0;
    bool awaiting = false;
    std::uint8_t part = 0;

    bool operator==(const SessionSnapshot&) const = default;
};

struct PlayerSession {
    Settings settings;  // last requested; what the panels show
    Settings applied;   // of the last delivered score
    PartProfile profile;
    std::optional<AudioPort> port;
    SessionWorker worker;
    std::uint64_t edit_generation = 0;
    std::uint64_t score_generation = 0;
    std::shared_ptr<const PreparedScore> score;
    bool awaiting = false;
};

inline constexpr std::uint32_t min_session_sample_rate = 16000;
inline constexpr std::uint32_t max_session_sample_rate = 192000;

// Default settings, a running worker and the first edit already posted. Tests give services of
// their own; the product composes charts and plays the built-in instruments.
[[nodiscard]] std::expected<PlayerSession, CodedError> start_session(
    const PartProfile& profile, sync::RepaintNotifier repaint, WorkerServices services = product_worker_services());

// Posts the current settings (with a port copy when there is one); the reference makes the worker
// retry until the new take differs from it.
void submit_session_edit(PlayerSession& session, std::shared_ptr<const PreparedScore> reference);

// Validates and records an edit and posts it; equal settings with a score or an edit in flight
// post nothing. Errors have code "invalid_argument".
[[nodiscard]] std::expected<SessionSnapshot, CodedError> apply_settings_edit(PlayerSession& session,
                                                                             const SessionEdit& edit);

// Replaces the port and posts the current settings, so the new engine gets a rack and a score.
void attach_audio_port(PlayerSession& session, AudioPort port);

// An engine for the profile's part at a rate in 16000..=192000 ("Unsupported audio clock"); its
// port is attached, the engine goes to the caller's audio side.
[[nodiscard]] std::expected<RenderEngine, CodedError> create_render_engine(PlayerSession& session,
                                                                           std::uint32_t sample_rate);

// Installs the worker's outcome, if any, and returns its report (empty or one element).
[[nodiscard]] std::vector<PrepareReport> poll_session_result(PlayerSession& session);

// The snapshot of now; changes nothing.
[[nodiscard]] SessionSnapshot session_status(const PlayerSession& session);

// Waits at most the timeout for an outcome to take; true at once without a running worker.
bool wait_for_session_outcome(PlayerSession& session, std::chrono::milliseconds timeout);

}  // namespace tarvel::player
