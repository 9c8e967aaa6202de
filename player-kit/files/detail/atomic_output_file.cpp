#include "player-kit/files/atomic_output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

namespace tarvel::player_kit {
namespace {

constexpr std::string_view temporary_prefix = ".output-";
constexpr std::string_view temporary_suffix = ".part";
constexpr std::string_view temporary_pattern = "XXXXXX.part";
constexpr std::size_t random_characters = 6;
// A fresh random name is tried this many times before the folder is given up as full of them.
constexpr int naming_attempts = 100;

std::unexpected<std::error_code> failure(std::errc code) { return std::unexpected(std::make_error_code(code)); }

bool is_not_found(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// Errors by which a file system says it cannot make unnamed files; any other error is real.
bool unnamed_files_unsupported(const std::error_code& error) {
    return error == std::errc::operation_not_supported || error == std::errc::is_a_directory ||
           error == std::errc::invalid_argument;
}

bool is_temporary_name(std::string_view name) {
    return name.size() == temporary_prefix.size() + random_characters + temporary_suffix.size() &&
           name.starts_with(temporary_prefix) && name.ends_with(temporary_suffix);
}

std::string random_temporary_name() {
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name(temporary_prefix);
    for (std::size_t i = 0; i < random_characters; ++i) name += alphabet[pick(entropy)];
    name += temporary_suffix;
    return name;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string join(const std::string& folder, std::string_view name) {
    return folder + (folder.ends_with('/') ? "" : "/") + std::string(name);
}

// Removes the temporary files of dead jobs from `folder`. Best effort: whatever fails is left as it
// is, and a save never fails because of a leftover it could not remove.
void remove_abandoned_temporaries(const std::string& folder, FileSystem& file_system) {
    const auto names = file_system.list_folder(folder);
    if (!names) return;
    for (const std::string& name : *names) {
        if (!is_temporary_name(name)) continue;
        const std::string path = join(folder, name);
        const auto fd = file_system.open_existing(path);
        if (!fd) continue;
        const auto opened = file_system.fstat(*fd);
        const auto unlocked = file_system.try_lock(*fd);
        // Removed only while we hold its lock and the name still is the file we locked.
        if (opened && S_ISREG(opened->st_mode) && unlocked && *unlocked) {
            const auto named = file_system.lstat(path);
            if (named && same_file(*named, *opened)) (void)file_system.remove(path);
        }
        (void)file_system.close(*fd);
    }
}

// True when this job holds the lock of `fd` and `path` still names that file.
FileResult<bool> locked_under_name(int fd, const std::string& path, FileSystem& file_system) {
    const auto locked = file_system.try_lock(fd);
    if (!locked || !*locked) return locked;
    const auto opened = file_system.fstat(fd);
    if (!opened) return std::unexpected(opened.error());
    const auto named = file_system.lstat(path);
    if (!named) {
        if (is_not_found(named.error())) return false;
        return std::unexpected(named.error());
    }
    return same_file(*named, *opened);
}

// Creates a named temporary file and takes its lock. Until the lock is taken another job's sweep
// may remove the new name; the file is then made again.
std::expected<std::pair<int, std::string>, std::error_code> create_named_temporary(const std::string& folder,
                                                                                   FileSystem& file_system) {
    for (int attempt = 0; attempt < naming_attempts; ++attempt) {
        std::string path = join(folder, std::string(temporary_prefix) + std::string(temporary_pattern));
        const auto fd = file_system.create_temporary(path);
        if (!fd) return std::unexpected(fd.error());
        const auto kept = locked_under_name(*fd, path, file_system);
        if (kept && *kept) return std::pair{*fd, std::move(path)};
        (void)file_system.close(*fd);
        if (!kept) {
            (void)file_system.remove(path);
            return std::unexpected(kept.error());
        }
    }
    return failure(std::errc::file_exists);
}

struct OutputTarget {
    std::string folder;
    std::string name;
};

// Splits a target into its folder ("." when none) and file name; a path without a file name (a
// root, or one ending in "..") is invalid input.
std::expected<OutputTarget, std::error_code> split_output_target(std::string path) {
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
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return OutputTarget{std::move(folder), std::move(name)};
}

}  // namespace

std::expected<void, std::error_code> check_overwrite_policy(const std::string& target, bool overwrite_allowed,
                                                            FileSystem& file_system) {
    if (!overwrite_allowed) {
        const auto info = file_system.lstat(target);
        if (info) return failure(std::errc::file_exists);
        if (is_not_found(info.error())) return {};
        return std::unexpected(info.error());
    }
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
      temporary_exists_(!temporary_path_.empty()) {}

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
    // A failure to delete is ignored: there is nobody left to report it to. An unnamed file is
    // gone with its last descriptor.
    if (temporary_exists_) (void)file_system_->remove(temporary_path_);
    temporary_exists_ = false;
}

std::expected<void, std::error_code> AtomicOutputFile::write(std::span<const std::byte> bytes) {
    if (fd_ < 0) return failure(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        const auto written = file_system_->write(fd_, bytes.data(), bytes.size());
        if (!written) return std::unexpected(written.error());
        if (*written == 0) return failure(std::errc::io_error);
        bytes = bytes.subspan(*written);
    }
    return {};
}

std::expected<void, std::error_code> AtomicOutputFile::write_at(std::uint64_t offset,
                                                                std::span<const std::byte> bytes) {
    if (fd_ < 0) return failure(std::errc::bad_file_descriptor);
    while (!bytes.empty()) {
        const auto written = file_system_->write_at(fd_, offset, bytes.data(), bytes.size());
        if (!written) return std::unexpected(written.error());
        if (*written == 0) return failure(std::errc::io_error);
        bytes = bytes.subspan(*written);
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
    remove_abandoned_temporaries(*folder, file_system);

    int fd = -1;
    std::string temporary_path;
    if (const auto unnamed = file_system.create_unnamed(*folder)) {
        fd = *unnamed;
    } else if (unnamed_files_unsupported(unnamed.error())) {
        auto named = create_named_temporary(*folder, file_system);
        if (!named) return std::unexpected(named.error());
        fd = named->first;
        temporary_path = std::move(named->second);
    } else {
        return std::unexpected(unnamed.error());
    }
    AtomicOutputFile file(file_system, *folder, join(*folder, split->name), std::move(temporary_path), fd,
                          overwrite_allowed);

    // A saved file gets a new file's usual mode, not the temporary file's private 0600.
    const auto mask = file_system.file_creation_mask();
    if (!mask) return std::unexpected(mask.error());
    if (auto mode = file_system.change_mode(fd, 0666 & ~*mask); !mode) return std::unexpected(mode.error());
    return file;
}

std::expected<void, std::error_code> AtomicOutputFile::name_temporary() {
    if (auto locked = file_system_->try_lock(fd_); !locked || !*locked) {
        return std::unexpected(locked ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                      : locked.error());
    }
    for (int attempt = 0; attempt < naming_attempts; ++attempt) {
        std::string path = join(folder_, random_temporary_name());
        const auto linked = file_system_->link_unnamed(fd_, path);
        if (linked) {
            temporary_path_ = std::move(path);
            temporary_exists_ = true;
            return {};
        }
        if (linked.error() != std::errc::file_exists) return std::unexpected(linked.error());
    }
    return failure(std::errc::file_exists);
}

std::expected<void, std::error_code> commit_output_file(AtomicOutputFile&& consumed) {
    AtomicOutputFile file(std::move(consumed));
    FileSystem& file_system = *file.file_system_;
    if (file.fd_ < 0) return failure(std::errc::bad_file_descriptor);
    if (auto flushed = file_system.flush_to_disk(file.fd_); !flushed) return std::unexpected(flushed.error());
    if (auto allowed = check_overwrite_policy(file.target_, file.overwrite_allowed_, file_system); !allowed) {
        return std::unexpected(allowed.error());
    }
    if (!file.temporary_exists_) {
        if (auto named = file.name_temporary(); !named) return std::unexpected(named.error());
    }
    const auto renamed = file.overwrite_allowed_ ? file_system.rename_replacing(file.temporary_path_, file.target_)
                                                 : file_system.rename_exclusive(file.temporary_path_, file.target_);
    if (!renamed) return std::unexpected(renamed.error());
    file.temporary_exists_ = false;

    // The descriptor (and with it the lock) is let go only now that the name is gone, so that no
    // sweep can take the named file for a leftover. From here on the file is saved; what fails
    // only costs durability against a power cut, which the log reports.
    const auto report = [&](const char* step, const std::error_code& error) {
        std::fprintf(stderr, "tarvel: warning: saved %s, but %s failed: %s\n", file.target_.c_str(), step,
                     error.message().c_str());
    };
    if (auto closed = file_system.close(std::exchange(file.fd_, -1)); !closed) report("closing it", closed.error());
    // The rename is durable only once the folder's entry is on disk.
    const auto folder = file_system.open_directory(file.folder_);
    if (!folder) {
        report("opening its folder", folder.error());
        return {};
    }
    if (auto flushed = file_system.flush_to_disk(*folder); !flushed) report("flushing its folder", flushed.error());
    (void)file_system.close(*folder);
    return {};
}

}  // namespace tarvel::player_kit
