/*
 * Runs the caller's side of a session: a posted edit updates the settings at once, takes the next
 * generation number and goes to the worker, which prepares the score while the caller carries on.
 * A later poll collects the outcome. Success makes the delivered settings and score current; an
 * outcome without a score puts back the settings last delivered. Until that poll, `settings` can
 * therefore run ahead of what plays, while `applied` stays with it.
 */
#include "player-core/session/player_session.hpp"

#include "base-core/overloaded.hpp"

namespace tarvel::player {
namespace {

std::unexpected<CodedError> invalid_argument(std::string message) {
    return std::unexpected(CodedError{"invalid_argument", std::move(message)});
}

// A new take (of the whole chart or of beats) retries until it differs from the score playing.
std::expected<void, CodedError> request_take(PlayerSession& session, std::optional<Beats> range) {
    // The request changes the settings in place, so the edit posted next already carries the new
    // take. Before a first score the reference is null, and there is nothing to differ from.
    if (auto moved = apply_take_request(session.settings, range); !moved) return invalid_argument(moved.error());
    submit_session_edit(session, session.score);
    return {};
}

std::expected<void, CodedError> record_edit(PlayerSession& session, const SessionEdit& edit) {
    return std::visit(
        base::Overloaded{
            [&](const session_edit::Replace& replace) -> std::expected<void, CodedError> {
                // Validation comes before the assignment, so a refused edit leaves both settings
                // and generation as they were.
                if (!settings_valid(replace.settings, session.profile)) {
                    return invalid_argument("Invalid performance settings");
                }
                // Same settings already delivered or on their way: nothing to prepare.
                if (replace.settings == session.settings && (session.score || session.awaiting)) return {};
                // Equal settings get here too when there is no score and nothing is in flight, so
                // repeating a Replace after a failed first composition tries again.
                session.settings = replace.settings;
                submit_session_edit(session, nullptr);
                return {};
            },
            [&](const session_edit::NewTake&) { return request_take(session, std::nullopt); },
            [&](const session_edit::NewRegionTake& region) { return request_take(session, region.beats); },
            [&](const session_edit::Reset&) -> std::expected<void, CodedError> {
                session.settings = new_default_settings(session.profile);
                submit_session_edit(session, nullptr);
                return {};
            },
        },
        edit);
}

}  // namespace

std::expected<PlayerSession, CodedError> start_session(const PartProfile& profile, sync::RepaintNotifier repaint,
                                                       WorkerServices services) {
    auto worker = start_session_worker(profile, std::move(repaint), std::move(services));
    if (!worker) return std::unexpected(worker.error());
    PlayerSession session;
    session.settings = new_default_settings(profile);
    // Gives a failing first outcome valid settings to fall back on.
    session.applied = session.settings;
    session.profile = profile;
    session.worker = std::move(*worker);
    submit_session_edit(session, nullptr);
    return session;
}

void submit_session_edit(PlayerSession& session, std::shared_ptr<const PreparedScore> reference) {
    // The number goes up before the edit is built, so the first edit is generation 1 and the
    // worker's report can name the edit it answers.
    ++session.edit_generation;
    session.awaiting = true;
    post_pending_edit(session.worker,
                      PendingEdit{session.settings, session.port, session.edit_generation, std::move(reference)});
}

std::expected<SessionSnapshot, CodedError> apply_settings_edit(PlayerSession& session, const SessionEdit& edit) {
    if (auto recorded = record_edit(session, edit); !recorded) return std::unexpected(recorded.error());
    return session_status(session);
}

void attach_audio_port(PlayerSession& session, AudioPort port) {
    // Emptying the optional first destroys the old port, so the next line constructs the new one
    // instead of assigning over it.
    session.port.reset();
    session.port = std::move(port);
    submit_session_edit(session, nullptr);
}

std::expected<RenderEngine, CodedError> create_render_engine(PlayerSession& session, std::uint32_t sample_rate) {
    // Both limits are inclusive. The check comes before anything is created, so a refused rate
    // leaves the current port in place and posts no edit.
    if (sample_rate < min_session_sample_rate || sample_rate > max_session_sample_rate) {
        return invalid_argument("Unsupported audio clock");
    }
    auto [port, engine] = new_render_engine(session.profile.part, sample_rate);
    attach_audio_port(session, std::move(port));
    // `engine` is a structured binding, which a return statement does not move by itself.
    return std::move(engine);
}

std::vector<PrepareReport> poll_session_result(PlayerSession& session) {
    std::optional<PrepareOutcome> outcome = take_prepare_outcome(session.worker);
    if (!outcome) return {};
    session.awaiting = false;
    if (outcome->score) {
        // Taken from the outcome, not from the request, so that settings and score always belong
        // together.
        session.settings = std::move(outcome->settings);
        session.applied = session.settings;
        session.score = std::move(outcome->score);
        session.score_generation = session.edit_generation;
    } else {
        session.settings = session.applied;  // the panels return to what plays
    }
    return {std::move(outcome->result)};
}

SessionSnapshot session_status(const PlayerSession& session) {
    return {session.score != nullptr, session.score_generation, session.settings,
            session.edit_generation,  session.awaiting,         static_cast<std::uint8_t>(session.profile.part)};
}

// Only waits: the outcome stays with the worker until poll_session_result takes it.
bool wait_for_session_outcome(PlayerSession& session, std::chrono::milliseconds timeout) {
    return wait_for_outcome(session.worker, timeout);
}

}  // namespace tarvel::player
