// Called as "<program> --vst3-probe <bundle> <module>", it reads its script from the module file:
// a first line "write" (the rest of the file goes to fd 0, then exit 0), "exit <code>",
// "signal <number>" or "hang".

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 4) return 90;
    std::ifstream file(argv[3], std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t end = script.find('\n');
    const std::string command = script.substr(0, end);
    const std::string_view rest =
        end == std::string::npos ? std::string_view() : std::string_view(script).substr(end + 1);
    if (command == "write") {
        for (std::string_view left = rest; !left.empty();) {
            const ssize_t wrote = write(0, left.data(), left.size());
            if (wrote <= 0) return 91;
            left.remove_prefix(static_cast<std::size_t>(wrote));
        }
        return 0;
    }
    if (command.starts_with("exit ")) return std::stoi(command.substr(5));
    if (command.starts_with("signal ")) raise(std::stoi(command.substr(7)));
    if (command == "hang") {
        for (;;) pause();
    }
    return 92;
}

// Under AddressSanitizer or ThreadSanitizer (the asan and tsan presets) a crash must still reach the
// parent as the signal it is, and a plug-in's own leaks are not this program's: the sanitizers'
// defaults would turn both into an exit code of their own. Unused in other builds.
extern "C" const char* __asan_default_options() { return "handle_segv=0:detect_leaks=0"; }
extern "C" const char* __tsan_default_options() { return "handle_segv=0"; }
