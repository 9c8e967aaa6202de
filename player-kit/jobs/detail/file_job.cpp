/*
 * Carries out one open, save or export on a thread of its own and sends back one reply.
 * new_file_job makes the channel and the stop source, the thread runs the worker, and the worker
 * turns the result of run_file_job into a reply. That function asks about unsaved edits if told
 * to, shows the dialog, then reads the file or writes a temporary one and commits it. The stop
 * token is handed to each dialog, so a stop request also ends one that is still open. A job that
 * ends without a reply shows up as a disconnected channel.
 */
#include "player-kit/jobs/file_job.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "midi-core/smf_export.hpp"
#include "player-kit/export/midi_export.hpp"
#include "player-kit/files/atomic_output_file.hpp"
#include "player-kit/jobs/buffered_file_output.hpp"
#include "sync-core/thread/thread_name.hpp"

namespace tarvel::player_kit {
namespace {

constexpr std::string_view job_thread_name = "performance-file";
// One byte more than the largest performance file, so the reader can tell an over-long file.
constexpr std::size_t read_limit = player::max_performance_file_bytes + 1;

// The result serves as the dialog's filter, the proposed name's ending and the ending added to a
// bare name, so the three agree. Open and save share the one after the switch.
std::string_view extension_of(FileAction action) {
    switch (action) {
        case FileAction::export_wav:
            return "wav";
        case FileAction::export_midi:
            return "mid";
        case FileAction::open:
        case FileAction::save:
            break;
    }
    return "zavo";
}

std::string error_text(int error) { return std::system_category().message(error); }

// Opens without blocking and refuses anything but a regular file before a byte is read, so a FIFO
// or a device cannot hang the job.
std::expected<std::string, std::string> read_performance_bytes(const std::string& path) {
    // O_NONBLOCK has to be on the open itself: a FIFO without a writer would block here, before
    // fstat could refuse it. O_CLOEXEC keeps the descriptor out of children started by other
    // threads.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(error_text(errno));
    struct stat info {};
    // Checks the open descriptor rather than the path, so the file tested is the file read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        // Saved first, since close may change errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(error_text(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(std::string("Invalid performance file"));
    }
    std::string bytes;
    bytes.resize(read_limit);
    std::size_t filled = 0;
    // A read may return less than asked, so it repeats until the end of the file or a full buffer.
    // A file over the maximum fills all max + 1 bytes and the rest stays unread; the loader then
    // sees a size above its limit.
    while (filled < read_limit) {
        const ssize_t got = ::read(fd, bytes.data() + filled, read_limit - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(error_text(error));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

std::expected<void, std::string> write_all(AtomicOutputFile& file, std::span<const std::byte> bytes) {
    auto written = file.write(bytes);
    if (!written) return std::unexpected(written.error().message());
    return {};
}

// Writes the action's content into the temporary file.
std::expected<void, std::string> write_content(FileJobRequest& request, AtomicOutputFile& file) {
    // Both exports return from their own case and save continues below the switch. Open does not
    // come here, because run_file_job returns before it creates an output file.
    switch (request.action) {
        case FileAction::export_wav: {
            if (!request.score) return std::unexpected(std::string("No take"));
            const player::Document& document = request.snapshot.document;
            // An alternate document exports the settings of takes[1], any other those of takes[0].
            const player::Settings& take = document.takes[document.alternate ? 1 : 0];
            BufferedFileOutput output(file);
            auto frames = export_take_wav(output, *request.score, 48000, document.level, take,
                                          request.instrument_sources, request.insert_factory);
            if (!frames) return std::unexpected(frames.error());
            // The flush result is the result of the export, so a failure in writing the buffered
            // rest also prevents the commit.
            return output.flush();
        }
        case FileAction::export_midi: {
            if (!request.score) return std::unexpected(std::string("No take"));
            auto bytes = export_take_midi(*request.score, request.display_name);
            if (!bytes) return std::unexpected(bytes.error());
            return write_all(file, std::as_bytes(std::span(*bytes)));
        }
        case FileAction::save:
        case FileAction::open:
            break;
    }
    // A drum performance cannot carry an insert in its file: save the bare document rather than
    // refuse the whole save.
    player::LoadedFile saved = request.snapshot;
    // Done on a copy, so the request's snapshot keeps its insert.
    if (request.profile.part == player::PartRole::Drums) saved.insert.reset();
    auto bytes = player::save_performance_file(saved, request.profile);
    if (!bytes) return std::unexpected(bytes.error());
    return write_all(file, std::as_bytes(std::span(bytes->data(), bytes->size())));
}

}  // namespace

// The result is a view into `path` and lives no longer than it. "a.b.c" gives "c"; "v1.d/name"
// gives nothing, as just the part after the last slash counts; ".hidden" gives nothing, as its dot
// comes first. "song." gives an empty extension, which is still a value and differs from having
// none.
std::optional<std::string_view> path_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Without this, ".." would have its last dot at index 1 and pass for a name with an empty
    // extension.
    if (name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// A dismissed dialog, a stop and a declined question are ordinary replies; the error side is for a
// dialog, read or write that failed.
std::expected<FileJobReply, std::string> run_file_job(FileJobRequest& request) {
    if (request.ask_first) {
        // The question gets the job's token too, or a stop request could not close it.
        request.ask_first->stop = request.stop;
        auto choice = request.dialogs->ask_unsaved(*request.ask_first);
        // Kept apart from a cancel, so the receiver can tell that the user was not asked. Nothing
        // is saved, and the reason goes to stderr alone.
        if (!choice) {
            std::fprintf(stderr, "tarvel: the question about unsaved edits could not be asked: %s\n",
                         choice.error().c_str());
            return FileJobUnasked{};
        }
        if (*choice == UnsavedChoice::cancel) return FileJobCancelled{};
        if (*choice == UnsavedChoice::discard) return FileJobDiscarded{};
    }
    const std::string extension(extension_of(request.action));
    DialogRequest dialog;
    dialog.stop = request.stop;
    file_dialog_set_title(dialog, request.display_name);
    file_dialog_add_filter(dialog, extension, {extension});
    if (request.action == FileAction::open) {
        auto chosen = request.dialogs->pick_file(dialog);
        if (!chosen) return std::unexpected(chosen.error());
        // The stop is checked again because it may arrive just as the user picks a path; that path
        // is then ignored.
        if (!*chosen || request.stop.stop_requested()) return FileJobCancelled{};
        auto bytes = read_performance_bytes(**chosen);
        if (!bytes) return std::unexpected(bytes.error());
        auto loaded = player::load_performance_file(*bytes, request.profile);
        if (!loaded) return std::unexpected(loaded.error());
        return FileJobLoaded{std::make_unique<player::LoadedFile>(std::move(*loaded))};
    }
    file_dialog_set_file_name(dialog, request.display_name + "." + extension);
    auto chosen = request.dialogs->save_file(dialog);
    if (!chosen) return std::unexpected(chosen.error());
    if (!*chosen || request.stop.stop_requested()) return FileJobCancelled{};
    std::string path = **chosen;
    // The dialog confirmed replacing the name as typed; a name we extend was never confirmed.
    const bool overwrite = path_extension(path).has_value();
    // "/tmp/mine" becomes "/tmp/mine.zavo" for a save with overwrite false, so an existing file of
    // that name makes the open fail. "/tmp/take.txt" stays as typed, even for a WAV export, and
    // may be replaced.
    if (!overwrite) path += "." + extension;
    auto file = open_output_file(path, overwrite, *request.file_system);
    if (!file) return std::unexpected(file.error().message());
    // Returning here drops the file uncommitted, so a failed export or save does not touch what
    // stood under the chosen name.
    if (auto written = write_content(request, *file); !written) return std::unexpected(written.error());
    if (auto committed = commit_output_file(std::move(*file)); !committed) {
        return std::unexpected(committed.error().message());
    }
    return FileJobDone{};
}

void run_file_job_worker(FileJobRequest request, sync::Sender<FileJobReply> replies) {
    sync::set_current_thread_name(job_thread_name);
    // Starts as a failure, so an error result and a caught exception both send FileJobFailed
    // without further code.
    FileJobReply reply = FileJobFailed{};
    try {
        auto outcome = run_file_job(request);
        if (outcome) {
            reply = std::move(*outcome);
        } else {
            std::fprintf(stderr, "tarvel: file job failed: %s\n", outcome.error().c_str());
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tarvel: file job failed: %s\n", failure.what());
    }
    // Let go before the send, so that whoever receives the reply knows this thread no longer holds
    // the score or the factory.
    request.score.reset();
    request.insert_factory = nullptr;
    // The wake-up follows the send, so a woken receiver finds the reply waiting. With the receiver
    // gone the send fails and nobody is woken.
    if (replies.send(std::move(reply))) sync::notify_repaint(request.notifier);
}

std::expected<std::thread, std::string> spawn_file_job_thread(FileJobRequest request,
                                                              sync::Sender<FileJobReply> replies) {
    try {
        return std::thread([request = std::move(request), replies = std::move(replies)]() mutable {
            try {
                // Moved into the worker's own parameters, so the sender is destroyed when the
                // worker ends, even by an exception. That is what disconnects the channel. An
                // exception leaving the thread function would end the process.
                run_file_job_worker(std::move(request), std::move(replies));
            } catch (...) {
                // Not rethrown: the job's end is the disconnection the window already sees.
                std::fputs("tarvel: file job ended by an unexpected failure\n", stderr);
            }
        });
    } catch (const std::system_error& failure) {
        // Reached when the system cannot start a thread. The request and the sender were already
        // moved into the closure and are lost with it.
        return std::unexpected(std::string(failure.what()));
    }
}

std::expected<FileJob, std::string> new_file_job(FileJobRequest request) {
    // Room for one reply is enough, as the worker sends once.
    auto [sender, receiver] = sync::make_channel<FileJobReply>(1);
    std::stop_source stop;
    // Set before the request is moved into the thread, and it replaces any token the caller had
    // put there.
    request.stop = stop.get_token();
    auto thread = spawn_file_job_thread(std::move(request), std::move(sender));
    if (!thread) return std::unexpected(std::move(thread.error()));
    return FileJob(std::move(receiver), std::move(*thread), std::move(stop));
}

}  // namespace tarvel::player_kit
