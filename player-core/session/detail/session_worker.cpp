/*
 * Runs a loop on one thread that takes the pending edit, prepares a score and perhaps a rack
 * without the lock, then locks again to publish them and store an outcome. Both sides meet in
 * SessionWorkerShared: its mutex guards the edit, the outcome and the flags, and one condition
 * variable serves both directions. The loop ends only through the shutdown flag, so a handle has
 * to set it before joining.
 */
#include "player-core/session/session_worker.hpp"

#include <exception>
#include <system_error>

#include "base-core/invariant.hpp"
#include "player-core/session/detail/publication.hpp"
#include "sync-core/thread/thread_name.hpp"

namespace tarvel::player {
namespace {

using Clock = std::chrono::steady_clock;

// What a preparation produced before publication: a score, an error, or neither (abandoned, or a
// take that never differed), and the rack to publish with the score.
struct Preparation {
    std::shared_ptr<const PreparedScore> score;
    std::optional<std::string> error;
    std::optional<RackUpdate> rack;
};

// The range a take request re-rolls: the last region's beats, else the whole chart.
std::optional<Beats> take_range(const Settings& settings) {
    if (settings.variations.empty()) return std::nullopt;
    return settings.variations.back().beats;
}

// Takes the mutex itself, so it must be called without it.
bool superseded(SessionWorkerShared& shared) {
    std::lock_guard lock(shared.mutex);
    return shared.shutdown || shared.pending.has_value();
}

// The first attempt uses the settings as they came; each later one first moves them on with
// apply_take_request, so four attempts mean up to four scores and three moves. When none differs,
// out stays empty and the edit ends as Unchanged.
void prepare_take(const PartProfile& profile, SessionWorkerShared& shared, PendingEdit& edit, ScoreCache& cache,
                  const WorkerServices& services, Preparation& out) {
    // Fixed before the loop, so that every attempt is compared over the same beats even if a move
    // changes the variations.
    const std::optional<Beats> range = take_range(edit.settings);
    for (int attempt = 1; attempt <= max_take_attempts; ++attempt) {
        if (attempt > 1) {
            if (superseded(shared)) return;  // abandoned: a newer edit or a stop decides
            if (auto moved = apply_take_request(edit.settings, range); !moved) {
                out.error = moved.error();
                return;
            }
        }
        auto score = prepare_score(profile, edit.settings, cache, services.compose);
        if (!score) {
            out.error = score.error();
            return;
        }
        if (score_differs_in_range(**score, *edit.reference, range)) {
            out.score = std::move(*score);
            return;
        }
    }
}

// Leaves out.rack empty when there is no score, no open port, or a port that already plays the
// patch. An error set here also holds back the finished score, since finish_edit publishes only
// without one.
void decide_rack(const PendingEdit& edit, const WorkerServices& services, Preparation& out) {
    if (!out.score || !edit.port || edit.port->shared().scores.closed()) return;
    const AudioPort& port = *edit.port;
    const Sound sound = port.shared().default_sound != 0 ? Sound{} : edit.settings.sound;
    if (!sound_valid_for_part(sound, port.part())) {
        out.error = "Incompatible instrument settings";
        return;
    }
    // Done before the patch comparison, so parked racks are reclaimed even when no new one is
    // built.
    port.shared().racks.reclaim_parked();
    SoundPatch target = target_patch(sound);
    if (port_plays_patch(port, target)) return;
    auto rack = services.build_rack(port.part(), port.sample_rate(), sound);
    if (!rack) {
        out.error = rack.error();
        return;
    }
    out.rack = RackUpdate{std::move(*rack), std::move(target)};
}

// Works on the edit in place: the settings a retry moved on are the ones finish_edit returns with
// the score.
Preparation prepare_edit(const PartProfile& profile, SessionWorkerShared& shared, PendingEdit& edit, ScoreCache& cache,
                         const WorkerServices& services) {
    Preparation out;
    // A fault in our own code or an exhausted heap fails this edit, never the thread.
    try {
        if (edit.reference) {
            prepare_take(profile, shared, edit, cache, services, out);
        } else if (auto score = prepare_score(profile, edit.settings, cache, services.compose)) {
            out.score = std::move(*score);
        } else {
            out.error = score.error();
        }
        if (!out.error) decide_rack(edit, services, out);
    } catch (const std::exception& failure) {
        // Drops a score or rack filled in before the throw, leaving only the error.
        out = Preparation{};
        out.error = failure.what();
    }
    return out;
}

std::array<Channel, kit_channel_count> handoff_kit(const Sound& sound) {
    if (sound.bypass) return {};
    return sound.kit.channels;
}

std::uint64_t elapsed_microseconds(Clock::time_point since) {
    const auto elapsed = Clock::now() - since;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// Under the worker's lock: publishes when there is something to publish and builds the outcome.
PrepareOutcome finish_edit(PendingEdit& edit, Preparation& preparation, Clock::time_point started) {
    std::optional<std::string> error = std::move(preparation.error);
    // The port may have closed during the preparation. Without an open port nothing is published,
    // yet the score still reaches the UI as Prepared.
    if (!error && preparation.score && edit.port && !edit.port->shared().scores.closed()) {
        try {
            auto published =
                publish_prepared_performance(*edit.port, preparation.score, edit.generation,
                                             handoff_kit(edit.settings.sound), std::move(preparation.rack));
            if (!published) error = published.error();
        } catch (const std::exception& failure) {
            error = failure.what();
        }
    }
    PrepareOutcome outcome{std::move(edit.settings), prepare_report::Unchanged{edit.generation}, nullptr};
    if (error) {
        outcome.result = prepare_report::Failed{std::move(*error), edit.generation};
    } else if (preparation.score) {
        outcome.result =
            prepare_report::Prepared{edit.generation, preparation.score->events.size(), elapsed_microseconds(started)};
        outcome.score = std::move(preparation.score);
    }
    return outcome;
}

}  // namespace

SessionWorker& SessionWorker::operator=(SessionWorker&& other) noexcept {
    if (this != &other) {
        // The old thread must end first: assigning to a joinable jthread joins it, and the loop
        // watches no stop token, so without the shutdown flag that join would not return.
        stop_session_worker(*this);
        shared_ = std::move(other.shared_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

SessionWorker::~SessionWorker() { stop_session_worker(*this); }

std::expected<SessionWorker, CodedError> start_session_worker(const PartProfile& profile, sync::RepaintNotifier repaint,
                                                              WorkerServices services) {
    auto shared = std::make_shared<SessionWorkerShared>();
    // Set before the thread exists, so a wait right after the start does not take the worker for
    // stopped.
    shared->running = true;
    try {
        std::jthread thread(run_session_worker, profile, shared, std::move(repaint), std::move(services));
        return SessionWorker(std::move(shared), std::move(thread));
    } catch (const std::system_error& failure) {
        return std::unexpected(CodedError{"worker_start", failure.code().message()});
    }
}

void post_pending_edit(SessionWorker& worker, PendingEdit edit) {
    SessionWorkerShared& shared = *worker.shared();
    {
        std::lock_guard lock(shared.mutex);
        // An outcome of the older edit must not be taken as the answer to this one.
        shared.outcome.reset();
        shared.pending = std::move(edit);
    }
    // All waiters: a waiting poller must not swallow the wake the worker needs.
    shared.wake.notify_all();
}

std::optional<PrepareOutcome> take_prepare_outcome(SessionWorker& worker) {
    SessionWorkerShared& shared = *worker.shared();
    std::lock_guard lock(shared.mutex);
    std::optional<PrepareOutcome> outcome = std::move(shared.outcome);
    // A moved-from optional still holds a value; without the reset the next call would return an
    // emptied outcome.
    shared.outcome.reset();
    return outcome;
}

void stop_session_worker(SessionWorker& worker) {
    SessionWorkerShared* shared = worker.shared();
    if (shared == nullptr || !worker.thread().joinable()) return;
    {
        std::lock_guard lock(shared->mutex);
        shared->shutdown = true;
    }
    shared->wake.notify_all();
    // Joined with the mutex free, because the worker needs it to see the flag and to clear
    // running.
    worker.thread().join();
}

bool wait_for_outcome(SessionWorker& worker, std::chrono::milliseconds timeout) {
    SessionWorkerShared* shared = worker.shared();
    if (shared == nullptr) return true;
    std::unique_lock lock(shared->mutex);
    if (!shared->running) return true;
    shared->wake.wait_for(lock, timeout, [&] { return shared->outcome.has_value() || shared->shutdown; });
    return shared->outcome.has_value();
}

void run_session_worker(PartProfile profile, std::shared_ptr<SessionWorkerShared> shared, sync::RepaintNotifier repaint,
                        WorkerServices services) {
    sync::set_current_thread_name(session_worker_thread_name);
    ScoreCache cache;
    // Locks the mutex itself, so each caller unlocks first; one thread cannot lock a std::mutex
    // twice.
    const auto exit = [&] {
        std::lock_guard lock(shared->mutex);
        shared->running = false;
        shared->wake.notify_all();
    };
    for (;;) {
        std::unique_lock lock(shared->mutex);
        shared->wake.wait(lock, [&] { return shared->pending.has_value() || shared->shutdown; });
        // Tested before the pending slot, so a stop discards an edit still waiting.
        if (shared->shutdown) {
            lock.unlock();
            exit();
            return;
        }
        if (!shared->pending) base::invariant_failure("notified with pending edit");
        PendingEdit edit = std::move(*shared->pending);
        shared->pending.reset();
        lock.unlock();

        const Clock::time_point started = Clock::now();
        Preparation preparation = prepare_edit(profile, *shared, edit, cache, services);

        lock.lock();
        if (shared->shutdown) {
            lock.unlock();
            exit();
            return;
        }
        if (shared->pending) {  // a newer edit replaces this result
            lock.unlock();
            continue;
        }
        // Publishing happens under the lock, so no edit can be posted between the check above and
        // the hand-off.
        shared->outcome = finish_edit(edit, preparation, started);
        lock.unlock();
        shared->wake.notify_all();
        // Comes after the outcome is stored and the lock released, so a repaint that polls at once
        // can take it.
        sync::notify_repaint(repaint);
    }
}

}  // namespace tarvel::player
