// Saves one file through an atomic output file so that a test can kill the save part-way:
//   atomic_output_kill_helper <target> <size> <fill byte> <stop step> <overwrite 0|1> <named 0|1>
// writes <size> copies of <fill byte> to <target> and, when <stop step> is not 0, stops itself
// (SIGSTOP) just before that file-system operation; the test then kills it (or lets it go on).
// With <named> 1 the temporary file is named from the start, as on a file system without unnamed
// files. Exit 0 on a commit.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player-kit/files/atomic_output_file.hpp"
#include "test-support/files/scripted_file_system.hpp"

int main(int argc, char** argv) {
    if (argc != 7) return 2;
    const std::string target = argv[1];
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    const char fill = static_cast<char>(std::atoi(argv[3]));
    const std::size_t stop_step = std::strtoull(argv[4], nullptr, 10);
    const bool overwrite = std::string(argv[5]) == "1";
    const bool named = std::string(argv[6]) == "1";

    tarvel::test_support::ScriptedFileSystem file_system;
    file_system.unnamed_files = !named;
    file_system.before_step = [&](std::size_t step, const std::string&) {
        if (step == stop_step) raise(SIGSTOP);
    };
    auto file = tarvel::player_kit::open_output_file(target, overwrite, file_system);
    if (!file) return 1;
    // Written in pieces so that a kill at a random moment can land between writes.
    const std::string piece(4096, fill);
    for (std::size_t written = 0; written < size; written += piece.size()) {
        const std::size_t length = std::min(piece.size(), size - written);
        if (!file->write(std::string_view(piece).substr(0, length))) return 1;
    }
    return tarvel::player_kit::commit_output_file(std::move(*file)) ? 0 : 1;
}
