#pragma once
// The session worker: one "instrument-prepare" thread per session that turns the newest edit into
// the prepared score of the product's part, builds instruments when the patch changed, publishes
// both to the audio side and leaves one outcome for the UI. Only the newest edit matters: a newer
// one discards whatever the worker would have delivered. A take request is retried with the next
// takes until the requested beats change.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/session/coded_error.hpp"
#include "player-core/session/prepare_outcome.hpp"
#include "sync-core/notify/repaint_notifier.hpp"

namespace tarvel::player {

inline constexpr const char* session_worker_thread_name = "instrument-prepare";
inline constexpr int max_take_attempts = 4;

// Builds the instruments of a part for a rate and a sound; errors are display texts.
using RackBuilder = std::function<std::expected<std::unique_ptr<InstrumentRack>, std::string>(
    PartRole part, std::uint32_t sample_rate, const Sound& sound)>;

// What the worker composes and builds with, so tests can count, slow down or fail each.
struct WorkerServices {
    ChartComposer compose;
    RackBuilder build_rack;
};

// The record the UI thread and the worker share, under one mutex: the pending slot, the outcome
// not yet taken and the shutdown flag.
struct SessionWorkerShared {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<PendingEdit> pending;
    std::optional<PrepareOutcome> outcome;
    bool shutdown = false;
    bool running = false;  // the thread is between its start and its exit
};

// The session's handle of the worker thread; dropping it stops and joins the thread.
class SessionWorker {
public:
    SessionWorker() = default;
    SessionWorker(std::shared_ptr<SessionWorkerShared> shared, std::jthread thread)
        : shared_(std::move(shared)), thread_(std::move(thread)) {}
    SessionWorker(SessionWorker&&) = default;
    SessionWorker& operator=(SessionWorker&& other) noexcept;
    ~SessionWorker();

    [[nodiscard]] SessionWorkerShared* shared() const { return shared_.get(); }
    [[nodiscard]] std::jthread& thread() { return thread_; }

private:
    std::shared_ptr<SessionWorkerShared> shared_;
    std::jthread thread_;
};

// Starts the thread with an empty shared record; "worker_start" with the system's text on failure.
[[nodiscard]] std::expected<SessionWorker, CodedError> start_session_worker(const PartProfile& profile,
                                                                            sync::RepaintNotifier repaint,
                                                                            WorkerServices services);

// Replaces any untaken edit and drops the untaken outcome, then wakes the worker.
void post_pending_edit(SessionWorker& worker, PendingEdit edit);

// The outcome left for the UI, if any; it is taken.
[[nodiscard]] std::optional<PrepareOutcome> take_prepare_outcome(SessionWorker& worker);

// Sets shutdown, wakes everyone and joins; a preparation in progress ends without an outcome.
void stop_session_worker(SessionWorker& worker);

// Waits at most `timeout` for an outcome or a shutdown; true when an outcome waits, and at once
// without a running worker.
bool wait_for_outcome(SessionWorker& worker, std::chrono::milliseconds timeout);

// The thread body.
void run_session_worker(PartProfile profile, std::shared_ptr<SessionWorkerShared> shared, sync::RepaintNotifier repaint,
                        WorkerServices services);

}  // namespace tarvel::player
