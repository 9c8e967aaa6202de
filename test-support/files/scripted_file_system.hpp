#pragma once
// A file system for tests of the atomic output file: it performs the real operations, records
// their names in order, and can fail the n-th operation or run a hook before it (a helper process
// stops itself there so that a test can kill it at that exact step).

#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "player-kit/files/file_system.hpp"

namespace tarvel::test_support {

class ScriptedFileSystem final : public player_kit::FileSystem {
public:
    // The operation numbered `step` (1-based) fails with `error` instead of running; several
    // steps may be made to fail.
    void fail_at(std::size_t step, std::error_code error = std::make_error_code(std::errc::io_error)) {
        failures_.push_back({step, error});
    }
    // When false, making an unnamed file fails as on a file system that cannot (the named road).
    bool unnamed_files = true;
    // Runs before every operation with its number.
    std::function<void(std::size_t step, const std::string& operation)> before_step;

    [[nodiscard]] const std::vector<std::string>& operations() const { return operations_; }

    player_kit::FileResult<struct stat> stat(const std::string& path) override;
    player_kit::FileResult<struct stat> lstat(const std::string& path) override;
    player_kit::FileResult<std::string> canonical(const std::string& path) override;
    player_kit::FileResult<int> create_temporary(std::string& path_template) override;
    player_kit::FileResult<int> create_unnamed(const std::string& folder) override;
    player_kit::FileResult<void> link_unnamed(int fd, const std::string& path) override;
    player_kit::FileResult<int> open_existing(const std::string& path) override;
    player_kit::FileResult<struct stat> fstat(int fd) override;
    player_kit::FileResult<bool> try_lock(int fd) override;
    player_kit::FileResult<std::vector<std::string>> list_folder(const std::string& folder) override;
    player_kit::FileResult<mode_t> file_creation_mask() override;
    player_kit::FileResult<void> change_mode(int fd, mode_t mode) override;
    player_kit::FileResult<std::size_t> write(int fd, const void* data, std::size_t size) override;
    player_kit::FileResult<std::size_t> write_at(int fd, std::uint64_t offset, const void* data,
                                                 std::size_t size) override;
    player_kit::FileResult<void> flush_to_disk(int fd) override;
    player_kit::FileResult<void> close(int fd) override;
    player_kit::FileResult<void> rename_replacing(const std::string& from, const std::string& to) override;
    player_kit::FileResult<void> rename_exclusive(const std::string& from, const std::string& to) override;
    player_kit::FileResult<void> remove(const std::string& path) override;
    player_kit::FileResult<int> open_directory(const std::string& path) override;

private:
    // Records the operation; true when it must fail instead.
    bool step(const std::string& operation);
    // The real operation, unless this step fails.
    template <typename Call>
    auto run(const std::string& operation, Call call) -> decltype(call()) {
        if (step(operation)) return std::unexpected(error_);
        return call();
    }

    player_kit::FileSystem& real_ = player_kit::posix_file_system();
    std::vector<std::string> operations_;
    struct Failure {
        std::size_t step;
        std::error_code error;
    };
    std::vector<Failure> failures_;
    std::error_code error_;  // the error of the operation that step() made fail
};

}  // namespace tarvel::test_support
