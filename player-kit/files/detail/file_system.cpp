#include "player-kit/files/file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>

namespace tarvel::player_kit {
namespace {

std::unexpected<std::error_code> last_error() {
    return std::unexpected(std::error_code(errno, std::system_category()));
}

template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result != -1 || errno != EINTR) return result;
    }
}

class PosixFileSystem final : public FileSystem {
public:
    explicit PosixFileSystem(bool flushes) : flushes_(flushes) {}

    FileResult<struct stat> stat(const std::string& path) override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return last_error();
        return info;
    }

    FileResult<struct stat> lstat(const std::string& path) override {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return last_error();
        return info;
    }

    FileResult<std::string> canonical(const std::string& path) override {
        const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
        if (!resolved) return last_error();
        return std::string(resolved.get());
    }

    FileResult<int> create_temporary(std::string& path_template) override {
        const int fd = ::mkostemps(path_template.data(), 5, O_CLOEXEC);
        if (fd < 0) return last_error();
        return fd;
    }

    FileResult<int> create_unnamed(const std::string& folder) override {
        const int fd = retry_interrupted([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
        if (fd < 0) return last_error();
        return fd;
    }

    FileResult<void> link_unnamed(int fd, const std::string& path) override {
        // linkat with AT_EMPTY_PATH needs a capability; the descriptor's /proc entry does not.
        const std::string descriptor = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, descriptor.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return last_error();
        return {};
    }

    FileResult<int> open_existing(const std::string& path) override {
        const int fd = retry_interrupted(
            [&] { return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0) return last_error();
        return fd;
    }

    FileResult<struct stat> fstat(int fd) override {
        struct stat info {};
        if (::fstat(fd, &info) != 0) return last_error();
        return info;
    }

    FileResult<bool> try_lock(int fd) override {
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (retry_interrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &whole); }) == 0) return true;
        if (errno == EAGAIN || errno == EACCES) return false;
        return last_error();
    }

    FileResult<std::vector<std::string>> list_folder(const std::string& folder) override {
        struct CloseDirectory {
            void operator()(DIR* directory) const { ::closedir(directory); }
        };
        const std::unique_ptr<DIR, CloseDirectory> directory(::opendir(folder.c_str()));
        if (!directory) return last_error();
        std::vector<std::string> names;
        errno = 0;
        while (const dirent* entry = ::readdir(directory.get())) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") names.emplace_back(name);
        }
        if (errno != 0) return last_error();
        return names;
    }

    FileResult<mode_t> file_creation_mask() override {
        // Reading the mask by umask() would set it for a moment in every thread; Linux reports it.
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.starts_with("Umask:")) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
        return std::unexpected(std::make_error_code(std::errc::function_not_supported));
    }

    FileResult<void> change_mode(int fd, mode_t mode) override {
        if (retry_interrupted([&] { return ::fchmod(fd, mode); }) != 0) return last_error();
        return {};
    }

    FileResult<std::size_t> write(int fd, const void* data, std::size_t size) override {
        const ssize_t written = retry_interrupted([&] { return ::write(fd, data, size); });
        if (written < 0) return last_error();
        return static_cast<std::size_t>(written);
    }

    FileResult<std::size_t> write_at(int fd, std::uint64_t offset, const void* data, std::size_t size) override {
        const ssize_t written = retry_interrupted([&] { return ::pwrite(fd, data, size, static_cast<off_t>(offset)); });
        if (written < 0) return last_error();
        return static_cast<std::size_t>(written);
    }

    FileResult<void> flush_to_disk(int fd) override {
        if (!flushes_) return {};
        if (retry_interrupted([&] { return ::fsync(fd); }) != 0) return last_error();
        return {};
    }

    FileResult<void> close(int fd) override {
        // Linux releases the descriptor even when close reports EINTR: never retry it.
        if (::close(fd) != 0 && errno != EINTR) return last_error();
        return {};
    }

    FileResult<void> rename_replacing(const std::string& from, const std::string& to) override {
        if (!flushes_ && swap_replacing(from, to)) return {};
        if (::renameat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str()) != 0) return last_error();
        return {};
    }

    FileResult<void> rename_exclusive(const std::string& from, const std::string& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
        if (errno != EINVAL) return last_error();
        // The file system cannot rename exclusively: a hard link cannot replace an existing name.
        if (::link(from.c_str(), to.c_str()) != 0) return last_error();
        if (::unlink(from.c_str()) != 0) return last_error();
        return {};
    }

    FileResult<void> remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return last_error();
        return {};
    }

    FileResult<int> open_directory(const std::string& path) override {
        const int fd = retry_interrupted([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
        if (fd < 0) return last_error();
        return fd;
    }

private:
    // ext4 starts writing a file's data out when the file is renamed over an existing name (its
    // guard against empty files after a crash), a wait of milliseconds for a megabyte. A file
    // system that forces nothing swaps the two names instead and removes the old file, now under
    // the temporary name: the target still changes from the old bytes to the new in one step.
    // Returns false, with both names as they were, where the swap is not to be had (no target, a
    // file system that cannot swap) or the old entry cannot be removed (a folder that came to the
    // target): the rename then does, or fails, as it would have.
    static bool swap_replacing(const std::string& from, const std::string& to) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) return false;
        if (::unlink(from.c_str()) == 0 || errno == ENOENT) return true;  // a sweep may have taken it first
        // Swapped back, the new file is the temporary again; failing that, it is in place and the old
        // file is a leftover that a later sweep removes.
        return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0;
    }

    bool flushes_;
};

}  // namespace

FileSystem& posix_file_system() {
    static PosixFileSystem file_system(true);
    return file_system;
}

FileSystem& unflushed_file_system() {
    static PosixFileSystem file_system(false);
    return file_system;
}

}  // namespace tarvel::player_kit
