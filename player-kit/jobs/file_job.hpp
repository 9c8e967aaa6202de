#pragma once
// Opening, saving and exporting run as file jobs, one "performance-file" thread each, so that the
// dialog, the disk and the offline render never block the window thread. A job sends exactly one
// reply over a one-slot channel and wakes the interface; the window thread polls once per frame.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "player-core/document/performance_file.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "player-core/stream/kit/part_instrument.hpp"
#include "player-kit/export/wav_export.hpp"
#include "player-kit/files/file_system.hpp"
#include "player-kit/jobs/file_dialogs.hpp"
#include "sync-core/channel/bounded/channel.hpp"
#include "sync-core/notify/repaint_notifier.hpp"

namespace tarvel::player_kit {

// The player action tags of the four file actions.
enum class FileAction : std::uint8_t { open = 20, save = 21, export_wav = 22, export_midi = 23 };

struct FileJobLoaded {
    std::unique_ptr<player::LoadedFile> file;
};
struct FileJobDone {};
struct FileJobCancelled {};
struct FileJobFailed {};
// The user chose not to save the unsaved edits the job asked about.
struct FileJobDiscarded {};
// The question about unsaved edits could not be shown: no file was touched.
struct FileJobUnasked {};
using FileJobReply =
    std::variant<FileJobLoaded, FileJobDone, FileJobCancelled, FileJobFailed, FileJobDiscarded, FileJobUnasked>;

// What one job needs, moved into its thread.
struct FileJobRequest {
    FileAction action = FileAction::save;
    std::string display_name;  // the dialog's title and the proposed file stem
    player::PartProfile profile = player::drum_part_profile;
    player::LoadedFile snapshot;
    std::shared_ptr<const player::PreparedScore> score;
    InsertFactory insert_factory;
    player::InstrumentSources instrument_sources;
    std::shared_ptr<FileDialogs> dialogs;
    sync::RepaintNotifier notifier;
    FileSystem* file_system = &posix_file_system();
    // A save that first asks whether to save at all: unsaved edits are about to be replaced.
    std::optional<UnsavedQuestion> ask_first;
    // Requested when the job is torn down: its dialog closes and the job ends cancelled, unwritten.
    std::stop_token stop;
};

// The window thread's handle of a running job: the reply's receiving end, the worker thread and
// the stop that closes the job's dialog. It ends in one order everywhere (after its reply, on
// disconnection, when replaced, at exit): a dialog still open is closed, the thread is joined, then
// the receiver released, so an unread reply goes with the channel.
class FileJob {
public:
    FileJob(sync::Receiver<FileJobReply> replies, std::thread thread, std::stop_source stop = {})
        : replies_(std::move(replies)), thread_(std::move(thread)), stop_(std::move(stop)) {}
    // The moved-from job keeps no receiving end, so its destructor has nothing to release.
    FileJob(FileJob&& other) noexcept
        : replies_(std::exchange(other.replies_, std::nullopt)),
          thread_(std::move(other.thread_)),
          stop_(std::move(other.stop_)) {}
    FileJob& operator=(FileJob&& other) noexcept {
        if (this != &other) {
            end();
            replies_ = std::exchange(other.replies_, std::nullopt);
            thread_ = std::move(other.thread_);
            stop_ = std::move(other.stop_);
        }
        return *this;
    }
    ~FileJob() { end(); }

    // A reply, nothing yet, or the report that the worker ended without one; never blocks.
    sync::Received<FileJobReply> poll() {
        if (!replies_) return {sync::ReceiveStatus::disconnected, std::nullopt};
        return replies_->try_receive();
    }
    // Waits for the thread once; a second call does nothing.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // Closes a dialog still open, joins, then releases the receiving end.
    void end() {
        if (thread_.joinable()) stop_.request_stop();
        join();
        replies_.reset();
    }

private:
    std::optional<sync::Receiver<FileJobReply>> replies_;
    std::thread thread_;
    std::stop_source stop_{std::nostopstate};
};

// The per-frame forms the player's upkeep uses.
inline sync::Received<FileJobReply> poll_file_job(FileJob& job) { return job.poll(); }
inline void join_file_job(FileJob& job) { job.join(); }
inline void end_file_job(FileJob& job) { job.end(); }

// The extension of a path's final component: the text after its last "."; none for names whose
// only "." is their first character, and for "." and "..".
std::optional<std::string_view> path_extension(std::string_view path);

// The job body: a reply, or the text of what went wrong.
std::expected<FileJobReply, std::string> run_file_job(FileJobRequest& request);

// Runs the job, sends its one reply and, only when it was delivered, wakes the interface. Texts of
// failures go to standard error; the reply carries none.
void run_file_job_worker(FileJobRequest request, sync::Sender<FileJobReply> replies);

// Starts a thread that runs the worker on the request. A failure escaping the worker is dropped at
// the thread's top (its sender goes with it, so the window sees a disconnection); the operating
// system's text when the thread cannot start.
std::expected<std::thread, std::string> spawn_file_job_thread(FileJobRequest request,
                                                              sync::Sender<FileJobReply> replies);

// Starts the "performance-file" thread; the operating system's text when it cannot.
std::expected<FileJob, std::string> new_file_job(FileJobRequest request);

}  // namespace tarvel::player_kit
