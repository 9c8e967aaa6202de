#pragma once
// Every file the program writes (saved documents, exports) goes through an atomic output file: the
// content is written to a new temporary file beside the target, forced to disk, and only then
// renamed onto the target, so the target is either its old bytes or the new ones, never a mix.
// Whether an existing target may be replaced is checked at open and again just before the rename.
//
// The temporary file has no name while it is written, so a job killed part-way leaves nothing
// behind; it is named ".output-XXXXXX.part" only for the moment between its flush and the rename.
// Where the file system cannot make unnamed files, it is named from the start. A named temporary
// file carries a lock for as long as its job runs, and opening a new output file removes every
// unlocked ".output-XXXXXX.part" of that folder: the leftovers of jobs that died, never the
// temporary file of a job still running in this or another process.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>

#include "player-kit/files/file_system.hpp"

namespace tarvel::player_kit {

// An open temporary file beside its target; movable, not copyable, deleted unless committed.
class AtomicOutputFile {
public:
    AtomicOutputFile(AtomicOutputFile&& other) noexcept;
    AtomicOutputFile& operator=(AtomicOutputFile&&) = delete;
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;
    ~AtomicOutputFile();

    // The canonical folder joined with the target's file name.
    [[nodiscard]] const std::string& target() const { return target_; }
    // The temporary file's path; empty while it has no name.
    [[nodiscard]] const std::string& temporary_path() const { return temporary_path_; }
    [[nodiscard]] bool overwrite_allowed() const { return overwrite_allowed_; }

    // Appends bytes to the temporary file (all of them, or an error).
    [[nodiscard]] std::expected<void, std::error_code> write(std::span<const std::byte> bytes);
    // Overwrites bytes already written (all of them, or an error), such as a header's sizes.
    [[nodiscard]] std::expected<void, std::error_code> write_at(std::uint64_t offset, std::span<const std::byte> bytes);
    [[nodiscard]] std::expected<void, std::error_code> write(std::string_view text) {
        return write(std::as_bytes(std::span(text.data(), text.size())));
    }

private:
    friend std::expected<AtomicOutputFile, std::error_code> open_output_file(const std::string&, bool, FileSystem&);
    friend std::expected<void, std::error_code> commit_output_file(AtomicOutputFile&&);

    AtomicOutputFile(FileSystem& file_system, std::string folder, std::string target, std::string temporary_path,
                     int fd, bool overwrite_allowed);
    void discard();
    // Names an unnamed temporary file (locked first, so that no sweep takes it for a leftover).
    [[nodiscard]] std::expected<void, std::error_code> name_temporary();

    FileSystem* file_system_;
    std::string folder_;
    std::string target_;
    std::string temporary_path_;
    int fd_ = -1;
    bool overwrite_allowed_ = false;
    bool temporary_exists_ = false;
};

// Checks the overwrite policy and creates the temporary file in the target's canonical folder.
[[nodiscard]] std::expected<AtomicOutputFile, std::error_code> open_output_file(
    const std::string& target, bool overwrite_allowed, FileSystem& file_system = posix_file_system());

// Forces the content to disk, checks the policy again and renames onto the target, then forces the
// folder's entry to disk so that a saved file survives a power cut (a file system that does not
// flush, `unflushed_file_system()`, skips both forcings and keeps the one-step replace). On failure
// before the rename the target is untouched and the temporary file is deleted. Once the rename has
// put the new bytes in place the file counts as saved: a failure after it (closing, flushing the
// folder) is only written to the log.
[[nodiscard]] std::expected<void, std::error_code> commit_output_file(AtomicOutputFile&& file);

// The policy alone: with overwriting, a folder or a read-only file at the target is refused; without
// it, anything at the target (a dangling link too) is.
[[nodiscard]] std::expected<void, std::error_code> check_overwrite_policy(const std::string& target,
                                                                          bool overwrite_allowed,
                                                                          FileSystem& file_system);

}  // namespace tarvel::player_kit
