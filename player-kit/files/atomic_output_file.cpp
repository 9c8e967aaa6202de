/*
 * Saves a file by filling a temporary one in the target's own folder and renaming it into place.
 * Opening checks the overwrite policy, resolves the folder and wraps the new descriptor and path
 * in an AtomicOutputFile; writes go through that object, and the commit consumes it. Two fields
 * carry ownership: fd_, which is -1 once closed or moved away, and temporary_exists_, which is
 * false once the file is renamed, removed or moved away. The destructor releases whatever they
 * still claim, so an early return needs no cleanup of its own.
 */
#include "player-kit/files/atomic_output_file.hpp"

#include <cerrno>
#include <utility>

namespace tarvel::player_kit {
namespace {

constexpr std::string_view temporary_prefix = ".output-";
constexpr std::string_view temporary_pattern = "XXXXXX.part";

std::unexpected<std::error_code> failure(std::errc code) { return std::unexpected(std::make_error_code(code)); }

// Comparing with std::errc matches by condition, so an ENOENT in the system category counts as
// well as one in the generic category.
bool is_not_found(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

struct OutputTarget {
    std::string folder;
    std::string name;
};

// Splits a target into its folder ("." when none) and file name; a path without a file name (a
// root, or one ending in "..") is invalid input.
std::expected<OutputTarget, std::error_code> split_output_target(std::string path) {
    // Loops because removing one ending can expose the other: "a/b/./" becomes "a/b/.", then
    // "a/b". The size checks keep "/" and "/." from shrinking to nothing; both are then refused
    // for their name.
    for (;;) {
        if (path.size() > 1 && path.ends_with('/')) {
            path.pop_back();
        } else if (path.size() > 2 && path.ends_with("/.")) {
            path.resize(path.size() - 2);
        } else {
            break;
        }
    }
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return failure(std::errc::invalid_argument);
    // "take.wav" gives ".", "/take.wav" gives "/" and "out/take.wav" gives "out". The slash == 0
    // case is needed because substr(0, 0) would yield an empty folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return OutputTarget{std::move(folder), std::move(name)};
}

}  // namespace

std::expected<void, std::error_code> check_overwrite_policy(const std::string& target, bool overwrite_allowed,
                                                            FileSystem& file_system) {
    if (!overwrite_allowed) {
        // lstat examines a link itself; stat would report a dangling link as not found and let it
        // pass.
        const auto info = file_system.lstat(target);
        if (info) return failure(std::errc::file_exists);
        if (is_not_found(info.error())) return {};
        return std::unexpected(info.error());
    }
    // stat follows links, so the type and mode judged here are those of the file a link leads to.
    const auto info = file_system.stat(target);
    if (!info) {
        if (is_not_found(info.error())) return {};
        return std::unexpected(info.error());
    }
    if (S_ISDIR(info->st_mode)) return failure(std::errc::is_a_directory);
    // Read-only means no write bit at all in the mode; access() would let root through.
    if ((info->st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return failure(std::errc::permission_denied);
    return {};
}

AtomicOutputFile::AtomicOutputFile(FileSystem& file_system, std::string folder, std::string target,
                                   std::string temporary_path, int fd, bool overwrite_allowed)
    : file_system_(&file_system),
      folder_(std::move(folder)),
      target_(std::move(target)),
      temporary_path_(std::move(temporary_path)),
      fd_(fd),
      overwrite_allowed_(overwrite_allowed),
      temporary_exists_(true) {}

// Clearing fd_ and temporary_exists_ in the source leaves one owner; the moved-from object's
// destructor does nothing and its writes fail with bad_file_descriptor.
AtomicOutputFile::AtomicOutputFile(AtomicOutputFile&& other) noexcept
    : file_system_(other.file_system_),
      folder_(std::move(other.folder_)),
      target_(std::move(other.target_)),
      temporary_path_(std::move(other.temporary_path_)),
      fd_(std::exchange(other.fd_, -1)),
      overwrite_allowed_(other.overwrite_allowed_),
      temporary_exists_(std::exchange(other.temporary_exists_, false)) {}

AtomicOutputFile::~AtomicOutputFile() { discard(); }

void AtomicOutputFile::discard() {
    if (fd_ >= 0) (void)file_system_->close(std::exchange(fd_, -1));
    // A failure to delete is ignored: there is nobody left to report it to.
    if (temporary_exists_) (void)file_system_->remove(temporary_path_);
    temporary_exists_ = false;
}

std::expected<void, std::error_code> AtomicOutputFile::write(std::span<const std::byte> bytes) {
    if (fd_ < 0) return failure(std::errc::bad_file_descriptor);
    // A call may accept only part of the bytes: if 4 of 10 are taken, the next round offers the
    // other 6. Zero progress becomes an error, as the loop would otherwise never end.
    while (!bytes.empty()) {
        const auto written = file_system_->write(fd_, bytes.data(), bytes.size());
        if (!written) return std::unexpected(written.error());
        if (*written == 0) return failure(std::errc::io_error);
        bytes = bytes.subspan(*written);
    }
    return {};
}

std::expected<void, std::error_code> AtomicOutputFile::write_at(std::uint64_t offset, std::span<const std::byte> bytes) {
    if (fd_ < 0) return failure(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        const auto written = file_system_->write_at(fd_, offset, bytes.data(), bytes.size());
        if (!written) return std::unexpected(written.error());
        if (*written == 0) return failure(std::errc::io_error);
        bytes = bytes.subspan(*written);
        // Must advance together with the span: 3 of 4 bytes accepted at offset 4 leave 1 byte for
        // offset 7.
        offset += *written;
    }
    return {};
}

std::expected<AtomicOutputFile, std::error_code> open_output_file(const std::string& target, bool overwrite_allowed,
                                                                  FileSystem& file_system) {
    if (auto allowed = check_overwrite_policy(target, overwrite_allowed, file_system); !allowed) {
        return std::unexpected(allowed.error());
    }
    auto split = split_output_target(target);
    if (!split) return std::unexpected(split.error());
    auto folder = file_system.canonical(split->folder);
    if (!folder) return std::unexpected(folder.error());
    // A root folder already ends in a slash, so adding another would give "//take.wav".
    const std::string separator = folder->ends_with('/') ? "" : "/";

    std::string temporary_path = *folder + separator + std::string(temporary_prefix) + std::string(temporary_pattern);
    const auto fd = file_system.create_temporary(temporary_path);
    if (!fd) return std::unexpected(fd.error());
    // Takes ownership before the mode is set, so a failure below closes and deletes the temporary
    // file.
    AtomicOutputFile file(file_system, *folder, *folder + separator + split->name, std::move(temporary_path), *fd,
                          overwrite_allowed);

    // A saved file gets a new file's usual mode, not the temporary file's private 0600.
    const auto mask = file_system.file_creation_mask();
    if (!mask) return std::unexpected(mask.error());
    // A mask of 022 gives 0644.
    if (auto mode = file_system.change_mode(*fd, 0666 & ~*mask); !mode) return std::unexpected(mode.error());
    return file;
}

std::expected<void, std::error_code> commit_output_file(AtomicOutputFile&& consumed) {
    // Moving into a local ends the caller's ownership whatever the outcome, and the local's
    // destructor deletes the temporary file if a step before the rename fails.
    AtomicOutputFile file(std::move(consumed));
    FileSystem& file_system = *file.file_system_;
    if (file.fd_ < 0) return failure(std::errc::bad_file_descriptor);
    // Comes before the rename, since otherwise a crash could leave the target's name on content
    // that never reached the disk.
    if (auto flushed = file_system.flush_to_disk(file.fd_); !flushed) return std::unexpected(flushed.error());
    // fd_ is cleared even if the close fails, so the destructor can't close a number that may
    // since have been reused.
    if (auto closed = file_system.close(std::exchange(file.fd_, -1)); !closed) return std::unexpected(closed.error());
    if (auto allowed = check_overwrite_policy(file.target_, file.overwrite_allowed_, file_system); !allowed) {
        return std::unexpected(allowed.error());
    }
    const auto renamed = file.overwrite_allowed_ ? file_system.rename_replacing(file.temporary_path_, file.target_)
                                                 : file_system.rename_exclusive(file.temporary_path_, file.target_);
    if (!renamed) return std::unexpected(renamed.error());
    // The temporary name is gone, so the destructor must not try to remove it. An error returned
    // below leaves the new content at the target.
    file.temporary_exists_ = false;

    // The rename is durable only once the folder's entry is on disk.
    const auto folder = file_system.open_directory(file.folder_);
    if (!folder) return std::unexpected(folder.error());
    const auto flushed = file_system.flush_to_disk(*folder);
    // Closed before either result is examined, so a failed flush doesn't leak the descriptor; the
    // flush error is reported first.
    const auto closed = file_system.close(*folder);
    if (!flushed) return std::unexpected(flushed.error());
    if (!closed) return std::unexpected(closed.error());
    return {};
}

}  // namespace tarvel::player_kit
