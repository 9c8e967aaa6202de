/*
 * Carries out the FileSystem operations with direct Linux calls and turns each failure into an
 * error_code made from errno. Calls that a signal can interrupt go through retry_interrupted(),
 * except close. Callers reach the one shared object through posix_file_system(); it keeps no
 * state, so descriptors and paths stay in the caller's hands.
 */
#include "player-kit/files/file_system.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>

namespace tarvel::player_kit {
namespace {

// Must run directly after the failed call, before anything else can change errno.
std::unexpected<std::error_code> last_error() {
    return std::unexpected(std::error_code(errno, std::system_category()));
}

// Expects a call that returns -1 and sets errno on failure; errno is read only then, as success
// does not reset it.
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

class PosixFileSystem final : public FileSystem {
public:
    FileResult<struct stat> stat(const std::string& path) override {
        struct stat info{};
        if (::stat(path.c_str(), &info) != 0) return last_error();
        return info;
    }

    // Looks at a link itself, so a dangling link is found here while stat() fails on it.
    FileResult<struct stat> lstat(const std::string& path) override {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) return last_error();
        return info;
    }

    // realpath allocates the result with malloc when given a null buffer, hence free as the
    // deleter. It fails if the path does not exist.
    FileResult<std::string> canonical(const std::string& path) override {
        const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
        if (!resolved) return last_error();
        return std::string(resolved.get());
    }

    // The template must end in six X's and a suffix of 5 characters, such as ".part". The X's are
    // replaced in place, so the caller reads the chosen name from path_template.
    FileResult<int> create_temporary(std::string& path_template) override {
        const int fd = ::mkostemps(path_template.data(), 5, O_CLOEXEC);
        if (fd < 0) return last_error();
        return fd;
    }

    FileResult<mode_t> file_creation_mask() override {
        // Reading the mask by umask() would set it for a moment in every thread; Linux reports it.
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            // For "Umask:\t0022" the text after the colon is "\t0022"; stoul skips the tab and
            // reads octal, giving 18.
            if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        return std::unexpected(std::make_error_code(std::errc::function_not_supported));
    }

    FileResult<void> change_mode(int fd, mode_t mode) override {
        if (retry_interrupted([&] { return ::fchmod(fd, mode); }) != 0) return last_error();
        return {};
    }

    // May write fewer bytes than asked and returns the count, so the caller has to continue with
    // the rest.
    FileResult<std::size_t> write(int fd, const void* data, std::size_t size) override {
        const ssize_t written = retry_interrupted([&] { return ::write(fd, data, size); });
        if (written < 0) return last_error();
        return static_cast<std::size_t>(written);
    }

    // Leaves the descriptor's file position alone, so it does not disturb a sequence of write()
    // calls.
    FileResult<std::size_t> write_at(int fd, std::uint64_t offset, const void* data, std::size_t size) override {
        const ssize_t written =
            retry_interrupted([&] { return ::pwrite(fd, data, size, static_cast<off_t>(offset)); });
        if (written < 0) return last_error();
        return static_cast<std::size_t>(written);
    }

    FileResult<void> flush_to_disk(int fd) override {
        if (retry_interrupted([&] { return ::fsync(fd); }) != 0) return last_error();
        return {};
    }

    FileResult<void> close(int fd) override {
        // Linux releases the descriptor even when close reports EINTR: never retry it.
        if (::close(fd) != 0 && errno != EINTR) return last_error();
        return {};
    }

    FileResult<void> rename_replacing(const std::string& from, const std::string& to) override {
        if (::renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) != 0) return last_error();
        return {};
    }

    FileResult<void> rename_exclusive(const std::string& from, const std::string& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        // Only EINVAL leads to the fallback; an existing target gives EEXIST and is reported at
        // once.
        if (errno != EINVAL) return last_error();
        // The file system cannot rename exclusively: a hard link cannot replace an existing name.
        if (::link(from.c_str(), to.c_str()) != 0) return last_error();
        // Until this succeeds the file has both names.
        if (::unlink(from.c_str()) != 0) return last_error();
        return {};
    }

    FileResult<void> remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return last_error();
        return {};
    }

    // Gives a descriptor on the folder itself, which flush_to_disk() can take; the caller closes
    // it.
    FileResult<int> open_directory(const std::string& path) override {
        const int fd = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0) return last_error();
        return fd;
    }
};

}  // namespace

FileSystem& posix_file_system() {
    // Created on the first call, which C++ makes thread-safe.
    static PosixFileSystem file_system;
    return file_system;
}

}  // namespace tarvel::player_kit
