#include "test-support/files/scripted_file_system.hpp"

namespace tarvel::test_support {

using player_kit::FileResult;

bool ScriptedFileSystem::step(const std::string& operation) {
    operations_.push_back(operation);
    if (before_step) before_step(operations_.size(), operation);
    return operations_.size() == fail_step_;
}

#define TARVEL_SCRIPTED(operation, call)                                     \
    if (step(operation)) return std::unexpected(error_);                     \
    return real_.call

FileResult<struct stat> ScriptedFileSystem::stat(const std::string& path) { TARVEL_SCRIPTED("stat", stat(path)); }
FileResult<struct stat> ScriptedFileSystem::lstat(const std::string& path) { TARVEL_SCRIPTED("lstat", lstat(path)); }
FileResult<std::string> ScriptedFileSystem::canonical(const std::string& path) {
    TARVEL_SCRIPTED("canonical", canonical(path));
}
FileResult<int> ScriptedFileSystem::create_temporary(std::string& path_template) {
    TARVEL_SCRIPTED("create_temporary", create_temporary(path_template));
}
FileResult<mode_t> ScriptedFileSystem::file_creation_mask() {
    TARVEL_SCRIPTED("file_creation_mask", file_creation_mask());
}
FileResult<void> ScriptedFileSystem::change_mode(int fd, mode_t mode) {
    TARVEL_SCRIPTED("change_mode", change_mode(fd, mode));
}
FileResult<std::size_t> ScriptedFileSystem::write(int fd, const void* data, std::size_t size) {
    TARVEL_SCRIPTED("write", write(fd, data, size));
}
FileResult<std::size_t> ScriptedFileSystem::write_at(int fd, std::uint64_t offset, const void* data,
                                                     std::size_t size) {
    TARVEL_SCRIPTED("write_at", write_at(fd, offset, data, size));
}
FileResult<void> ScriptedFileSystem::flush_to_disk(int fd) { TARVEL_SCRIPTED("flush_to_disk", flush_to_disk(fd)); }
FileResult<void> ScriptedFileSystem::close(int fd) {
    // A failed close still releases the descriptor, as on Linux.
    if (step("close")) {
        (void)real_.close(fd);
        return std::unexpected(error_);
    }
    return real_.close(fd);
}
FileResult<void> ScriptedFileSystem::rename_replacing(const std::string& from, const std::string& to) {
    TARVEL_SCRIPTED("rename_replacing", rename_replacing(from, to));
}
FileResult<void> ScriptedFileSystem::rename_exclusive(const std::string& from, const std::string& to) {
    TARVEL_SCRIPTED("rename_exclusive", rename_exclusive(from, to));
}
FileResult<void> ScriptedFileSystem::remove(const std::string& path) { TARVEL_SCRIPTED("remove", remove(path)); }
FileResult<int> ScriptedFileSystem::open_directory(const std::string& path) {
    TARVEL_SCRIPTED("open_directory", open_directory(path));
}

#undef TARVEL_SCRIPTED

}  // namespace tarvel::test_support
