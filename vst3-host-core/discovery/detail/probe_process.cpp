/*
 * Runs a probe program in a process of its own and turns what it writes back into plug-in
 * descriptors. probe_bundle finds the bundle's binary, run_probe_process spawns the child with a
 * pipe to answer on, wait_probe_child alternates between asking for the exit and draining the
 * pipe, and parse_probe_reply reads the collected text. The parent's write end is closed right
 * after the spawn, and the child is reaped only once the waiting is over, because the group kill
 * relies on the unreaped child holding its number. Failures come back as ScanError values, whether
 * or not a child was started.
 */
#include "vst3-host-core/discovery/probe_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "vst3-host-core/bundle/detail/bundle_binary.hpp"
#include "vst3-host-core/discovery/detail/probe_reply.hpp"

extern char** environ;

namespace tarvel::vst3host {
namespace {

using Clock = std::chrono::steady_clock;

// Reads errno, so call it straight after the failed call: a close or an allocation in between may
// overwrite the value.
std::error_code last_error() { return {errno, std::system_category()}; }

ScanError io_error(const std::error_code& error) { return scan_error::Io{error.message()}; }

// A file descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    [[nodiscard]] int get() const { return fd_; }
    // The -1 makes a second reset, or the destructor after an early reset, do nothing; otherwise
    // it could close an unrelated descriptor that was given the same number.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// The spawn's file actions and attributes, destroyed with it.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    // A copy would have the same spawn objects destroyed twice.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Reply pipe end as fd 0, /dev/null as 1 and 2, every other descriptor closed; its own process
// group, an empty signal mask and default SIGPIPE, whatever the caller's thread had.
int prepare_spawn(SpawnSetup& setup, int write_end) {
    // File actions run in the child in the order they are added. The duplicate comes first, before
    // 1 and 2 are opened over and 3 upwards are closed, since the write end may itself have any of
    // those numbers. These calls return the error number instead of setting errno, and the first
    // failure skips the rest.
    int failed = posix_spawn_file_actions_adddup2(&setup.actions, write_end, 0);
    if (failed == 0) failed = posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    if (failed == 0) failed = posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    if (failed == 0) failed = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so without this a caller that ignores SIGPIPE
    // would pass that on to the child.
    sigaddset(&defaults, SIGPIPE);
    // Group 0 means a new group numbered like the child's own pid, which is what lets
    // reap_probe_child signal -child.
    if (failed == 0) failed = posix_spawnattr_setpgroup(&setup.attributes, 0);
    if (failed == 0) failed = posix_spawnattr_setsigmask(&setup.attributes, &empty);
    if (failed == 0) failed = posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    if (failed == 0) {
        // The values set above take effect only if their flags are set here.
        failed = posix_spawnattr_setflags(&setup.attributes,
                                          POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    return failed;
}

// How the child ended, without reaping it: the zombie keeps its pid and process group reserved
// until the reap, so the group kill there cannot reach a stranger that reused the number.
std::expected<std::optional<ChildStatus>, ScanError> poll_exit(pid_t child) {
    for (;;) {
        // Zeroed so that si_pid reads 0 when WNOHANG finds the child still running; waitid returns
        // 0 in that case too.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return std::unexpected(io_error(last_error()));
        }
        if (info.si_pid == 0) return std::optional<ChildStatus>{};
        // si_status holds the exit code here, but the signal number when a signal ended the child.
        if (info.si_code == CLD_EXITED) return std::optional<ChildStatus>{{ChildStatus::Kind::Exited, info.si_status}};
        return std::optional<ChildStatus>{{ChildStatus::Kind::Signaled, info.si_status}};
    }
}

// Drains what the pipe holds now; returns at "nothing yet" (EAGAIN) and at the end (0 bytes).
std::expected<void, ScanError> read_probe_reply(int read_end, std::string& reply) {
    char buffer[probe_read_chunk_bytes];
    for (;;) {
        const ssize_t got = ::read(read_end, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
        if (got < 0) return std::unexpected(io_error(last_error()));
        if (got == 0) return {};
        // Checked before appending, so reply never grows past the limit; a reply of exactly the
        // limit is accepted and one more byte is refused.
        if (reply.size() + static_cast<std::size_t>(got) > max_probe_reply_bytes) {
            return std::unexpected(scan_error::ReplyTooLarge{});
        }
        reply.append(buffer, static_cast<std::size_t>(got));
    }
}

std::expected<std::string, ScanError> wait_probe_child(pid_t child, int read_end, Clock::time_point start,
                                                       std::chrono::nanoseconds timeout) {
    std::string reply;
    for (;;) {
        // The exit is asked for before the pipe is drained. Once the child is known to be gone,
        // all it wrote is already in the pipe, so the drain below gets the whole reply; the other
        // way round, bytes written between the two steps would be lost.
        auto exit = poll_exit(child);
        if (!exit) return std::unexpected(std::move(exit.error()));
        if (*exit && **exit != ChildStatus{}) return std::unexpected(scan_error::ChildExited{**exit});
        if (auto read = read_probe_reply(read_end, reply); !read) return std::unexpected(std::move(read.error()));
        // Does not wait for the pipe's end, so a process the child left behind with the write end
        // open cannot hold this up. The reply may be empty, which the parser refuses.
        if (*exit) return reply;
        const auto elapsed = Clock::now() - start;
        // Tested last, so a child that finished just as time ran out still counts as finished.
        if (elapsed >= timeout) return std::unexpected(scan_error::TimedOut{timeout});
        // The sleep is cut to the time left: at 299ms of a 300ms timeout it lasts at most 1ms.
        std::this_thread::sleep_for(std::min<Clock::duration>(timeout - elapsed, probe_poll_interval));
    }
}

// The child's whole group is killed (what a plug-in started goes too), then the child is waited for.
void reap_probe_child(pid_t child) {
    ::kill(-child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace

std::filesystem::path own_executable() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("/proc/self/exe") : executable;
}

std::expected<std::string, ScanError> run_probe_process(const ProbeSettings& settings,
                                                        const std::vector<std::string>& arguments) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(io_error(last_error()));
    Descriptor read_end(ends[0]);
    Descriptor write_end(ends[1]);
    // F_SETFL replaces all the status flags, so the present ones are read first. Only the read end
    // becomes non-blocking; the child's writes still wait when the pipe is full.
    const int flags = ::fcntl(read_end.get(), F_GETFL);
    if (flags < 0 || ::fcntl(read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        return std::unexpected(io_error(last_error()));
    }

    SpawnSetup setup;
    if (const int failed = prepare_spawn(setup, write_end.get()); failed != 0) {
        return std::unexpected(io_error({failed, std::system_category()}));
    }
    std::vector<char*> argv;
    // argv points into program and owned, so both must stay alive and unchanged until posix_spawn
    // returns. The arguments are copied because argv needs writable characters.
    std::string program = settings.executable.string();
    argv.push_back(program.data());
    std::vector<std::string> owned = arguments;
    for (std::string& argument : owned) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Taken before the spawn, so launching counts towards the timeout.
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (const int failed =
            ::posix_spawn(&child, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
        failed != 0) {
        return std::unexpected(scan_error::LaunchFailed{settings.executable, {failed, std::system_category()}});
    }
    // Only the child may hold the write end now, so the pipe ends when the child does.
    write_end.reset();
    // The result is held until after the reap, so success, error and timeout all end with the
    // group killed and the child collected.
    auto reply = wait_probe_child(child, read_end.get(), start, settings.timeout);
    reap_probe_child(child);
    return reply;
}

std::expected<std::vector<PluginDescriptor>, ScanError> probe_bundle(const ProbeSettings& settings,
                                                                     const std::filesystem::path& bundle) {
    if (bundle.empty()) return std::unexpected(scan_error::Io{"cannot make an empty path absolute"});
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(bundle, error);
    if (error) return std::unexpected(io_error(error));
    auto module = resolve_bundle_binary(absolute);
    if (!module) return std::unexpected(std::move(module.error()));
    // The child expects exactly these three in this order: mode, bundle, module.
    auto reply = run_probe_process(settings, {std::string(probe_mode_argument), absolute.string(), module->string()});
    if (!reply) return std::unexpected(std::move(reply.error()));
    return parse_probe_reply(*reply, absolute, *module);
}

}  // namespace tarvel::vst3host
