#pragma once
// The file-system operations an atomic output file needs, behind one small interface, so that tests
// can make any of them fail at any step: file-system failures cannot be provoked reliably otherwise
// (a test running as root passes every permission check). `posix_file_system()` is the real one.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <vector>

namespace tarvel::player_kit {

// A value or the operating system's error.
template <typename T>
using FileResult = std::expected<T, std::error_code>;

// The platform's file operations; every failure is the operating system's error code.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Metadata following symbolic links, and of the link itself.
    virtual FileResult<struct stat> stat(const std::string& path) = 0;
    virtual FileResult<struct stat> lstat(const std::string& path) = 0;
    // The canonical absolute form of an existing path.
    virtual FileResult<std::string> canonical(const std::string& path) = 0;
    // Creates a new file from `path_template` (six X before the 5-byte suffix ".part") exclusively,
    // close-on-exec, read-write; the X are replaced by the name chosen.
    virtual FileResult<int> create_temporary(std::string& path_template) = 0;
    // Creates a file without a name in `folder` (read-write, close-on-exec, mode 0600): nothing is
    // left behind if the process dies. Fails with operation_not_supported (or is_a_directory, on
    // kernels that predate it) where the file system cannot.
    virtual FileResult<int> create_unnamed(const std::string& folder) = 0;
    // Gives an unnamed file the name `path`; file_exists when the name is taken.
    virtual FileResult<void> link_unnamed(int fd, const std::string& path) = 0;
    // Opens an existing regular file for locking, without following a link or blocking on a FIFO.
    virtual FileResult<int> open_existing(const std::string& path) = 0;
    virtual FileResult<struct stat> fstat(int fd) = 0;
    // Takes the exclusive lock of the open file description without waiting: false when another
    // description (another job, another process) holds it. Closing the last descriptor releases it.
    virtual FileResult<bool> try_lock(int fd) = 0;
    // The names in a folder, without "." and "..".
    virtual FileResult<std::vector<std::string>> list_folder(const std::string& folder) = 0;
    // The process's file-creation mask.
    virtual FileResult<mode_t> file_creation_mask() = 0;
    virtual FileResult<void> change_mode(int fd, mode_t mode) = 0;
    // Writes at most `size` bytes; gives how many were written.
    virtual FileResult<std::size_t> write(int fd, const void* data, std::size_t size) = 0;
    // Writes at most `size` bytes at `offset`, leaving the file position alone (a header patched in
    // place after its data).
    virtual FileResult<std::size_t> write_at(int fd, std::uint64_t offset, const void* data, std::size_t size) = 0;
    virtual FileResult<void> flush_to_disk(int fd) = 0;
    virtual FileResult<void> close(int fd) = 0;
    // Renames `from` onto `to`, replacing what is there.
    virtual FileResult<void> rename_replacing(const std::string& from, const std::string& to) = 0;
    // Renames `from` to `to` only when nothing is at `to` (file_exists otherwise); where the file
    // system cannot do that in one step, links `to` and unlinks `from`, which never replaces either.
    virtual FileResult<void> rename_exclusive(const std::string& from, const std::string& to) = 0;
    virtual FileResult<void> remove(const std::string& path) = 0;
    virtual FileResult<int> open_directory(const std::string& path) = 0;
};

// The operating system's own operations.
[[nodiscard]] FileSystem& posix_file_system();

// The same, except that nothing is forced to disk: for files a power cut may lose at no cost, such
// as a run's evidence that the next run writes again. Replacing a file stays atomic, and does not
// make the file system write the new file out either.
[[nodiscard]] FileSystem& unflushed_file_system();

}  // namespace tarvel::player_kit
