/*
 * Wraps the real file system so that a test can watch and break single operations. Every method
 * here passes through step, which numbers the operation, runs the hook and looks for a scripted
 * failure; run then calls the real operation or returns error_ in its place. step sets error_ just
 * before it returns true, so the value has to be read before a later failure overwrites it.
 */
#include "test-support/files/scripted_file_system.hpp"

namespace tarvel::test_support {

using player_kit::FileResult;

bool ScriptedFileSystem::step(const std::string& operation) {
    // Pushed first, so the size is this operation's own number: the third call gets 3. Failed
    // operations use up a number too.
    operations_.push_back(operation);
    // The hook runs before the search, so a fail_at made inside it can still hit this very step.
    if (before_step) before_step(operations_.size(), operation);
    for (const Failure& failure : failures_) {
        if (failure.step == operations_.size()) {
            error_ = failure.error;
            return true;
        }
    }
    return false;
}

FileResult<struct stat> ScriptedFileSystem::stat(const std::string& path) {
    return run("stat", [&] { return real_.stat(path); });
}
FileResult<struct stat> ScriptedFileSystem::lstat(const std::string& path) {
    return run("lstat", [&] { return real_.lstat(path); });
}
FileResult<std::string> ScriptedFileSystem::canonical(const std::string& path) {
    return run("canonical", [&] { return real_.canonical(path); });
}
FileResult<int> ScriptedFileSystem::create_temporary(std::string& path_template) {
    return run("create_temporary", [&] { return real_.create_temporary(path_template); });
}
FileResult<int> ScriptedFileSystem::create_unnamed(const std::string& folder) {
    // The lambda names its return type because its two returns differ. The flag is tested inside
    // the call, so the attempt is still logged and numbered, and a failure scripted for this step
    // wins over the unsupported error.
    return run("create_unnamed", [&]() -> FileResult<int> {
        if (!unnamed_files) return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
        return real_.create_unnamed(folder);
    });
}
FileResult<void> ScriptedFileSystem::link_unnamed(int fd, const std::string& path) {
    return run("link_unnamed", [&] { return real_.link_unnamed(fd, path); });
}
FileResult<int> ScriptedFileSystem::open_existing(const std::string& path) {
    return run("open_existing", [&] { return real_.open_existing(path); });
}
FileResult<struct stat> ScriptedFileSystem::fstat(int fd) {
    return run("fstat", [&] { return real_.fstat(fd); });
}
// A scripted failure comes back as an error, not as the answer false.
FileResult<bool> ScriptedFileSystem::try_lock(int fd) {
    return run("try_lock", [&] { return real_.try_lock(fd); });
}
FileResult<std::vector<std::string>> ScriptedFileSystem::list_folder(const std::string& folder) {
    return run("list_folder", [&] { return real_.list_folder(folder); });
}
FileResult<mode_t> ScriptedFileSystem::file_creation_mask() {
    return run("file_creation_mask", [&] { return real_.file_creation_mask(); });
}
FileResult<void> ScriptedFileSystem::change_mode(int fd, mode_t mode) {
    return run("change_mode", [&] { return real_.change_mode(fd, mode); });
}
// A scripted failure writes no byte at all; a short count from the real write is passed on
// unchanged.
FileResult<std::size_t> ScriptedFileSystem::write(int fd, const void* data, std::size_t size) {
    return run("write", [&] { return real_.write(fd, data, size); });
}
FileResult<void> ScriptedFileSystem::flush_to_disk(int fd) {
    return run("flush_to_disk", [&] { return real_.flush_to_disk(fd); });
}
FileResult<std::size_t> ScriptedFileSystem::write_at(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    return run("write_at", [&] { return real_.write_at(fd, offset, data, size); });
}
FileResult<void> ScriptedFileSystem::close(int fd) {
    // A failed close still releases the descriptor, as on Linux.
    if (step("close")) {
        (void)real_.close(fd);
        return std::unexpected(error_);
    }
    return real_.close(fd);
}
FileResult<void> ScriptedFileSystem::rename_replacing(const std::string& from, const std::string& to) {
    return run("rename_replacing", [&] { return real_.rename_replacing(from, to); });
}
FileResult<void> ScriptedFileSystem::rename_exclusive(const std::string& from, const std::string& to) {
    return run("rename_exclusive", [&] { return real_.rename_exclusive(from, to); });
}
FileResult<void> ScriptedFileSystem::remove(const std::string& path) {
    return run("remove", [&] { return real_.remove(path); });
}
FileResult<int> ScriptedFileSystem::open_directory(const std::string& path) {
    return run("open_directory", [&] { return real_.open_directory(path); });
}

}  // namespace tarvel::test_support
