#pragma once
// What the player asks of its session: settings edits and take requests posted to the worker that
// composes and scores them, the worker's reports polled once per frame, and the engine attachment.
// The product's link is the running player session; tests script one to drive the player's own
// rules (adoption, history, status) through exact report sequences.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player-core/session/player_session.hpp"
#include "sync-core/notify/repaint_notifier.hpp"

namespace tarvel::shell {

class SessionLink {
public:
    virtual ~SessionLink() = default;  // stops and joins the worker

    // Validates and posts the edit; unchanged settings are not posted again.
    virtual std::expected<player::SessionSnapshot, player::CodedError> apply_settings_edit(
        const player::SessionEdit& edit) = 0;
    // Takes the worker's reports without waiting; updates the confirmed settings and score.
    virtual std::vector<player::PrepareReport> poll_results() = 0;
    // Waits at most `timeout` until an outcome waits (true) or the worker stops; takes nothing.
    virtual bool wait_for_outcome(std::chrono::milliseconds timeout) = 0;

    // An edit is posted and the worker has not answered yet.
    [[nodiscard]] virtual bool busy() const = 0;
    // The settings of the current score.
    [[nodiscard]] virtual const player::Settings& confirmed_settings() const = 0;
    [[nodiscard]] virtual std::shared_ptr<const player::PreparedScore> score() const = 0;
    // The attached engine's port; null before an output or a render engine is attached.
    [[nodiscard]] virtual const player::AudioPort* audio_port() const = 0;
    // The session's state now, with the generations of the current score and of the last edit.
    [[nodiscard]] virtual player::SessionSnapshot status() const = 0;

    // Builds an engine at the rate, attaches its port and posts the submitted settings again.
    virtual std::expected<player::RenderEngine, player::CodedError> create_render_engine(std::uint32_t sample_rate) = 0;
    // Attaches a running output's port and posts the submitted settings again.
    virtual void attach_audio_port(player::AudioPort port) = 0;
    // The instruments the worker builds racks from; file jobs render with them too.
    [[nodiscard]] virtual const player::InstrumentSources& instrument_sources() const = 0;
};

// Starts a session from the product's starting values; its worker calls `repaint` after each outcome.
using SessionStarter =
    std::function<std::expected<std::unique_ptr<SessionLink>, std::string>(sync::RepaintNotifier repaint)>;

}  // namespace tarvel::shell
