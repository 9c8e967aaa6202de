#include "player-kit/jobs/file_dialogs.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace tarvel::player_kit {
namespace {

bool has_display() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

std::vector<std::string> zenity_arguments(const DialogRequest& request, bool save) {
    std::vector<std::string> arguments{"zenity", "--file-selection", "--title=" + request.title};
    if (save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
        arguments.push_back("--filename=" + request.proposed_name);
    } else {
        if (request.choose_folder) arguments.push_back("--directory");
        // A trailing "/" makes zenity open the folder itself rather than select it by name.
        if (!request.start_folder.empty()) arguments.push_back("--filename=" + request.start_folder + "/");
    }
    std::string filter = "--file-filter=" + request.filter_name + " |";
    for (const std::string& extension : request.extensions) filter += " *." + extension;
    arguments.push_back(filter);
    return arguments;
}

// Save is the default button; the discard button is zenity's extra button, which it reports by
// printing its label. Markup is off: the texts are ours, but a translation may hold an "&".
std::vector<std::string> question_arguments(const UnsavedQuestion& question) {
    return {"zenity",
            "--question",
            "--no-markup",
            "--title=" + question.title,
            "--text=" + question.text,
            "--ok-label=" + question.save_label,
            "--cancel-label=" + question.cancel_label,
            "--extra-button=" + question.discard_label};
}

// The locale a category of a child would take from the environment: LC_ALL, then the category's
// own variable, then LANG; the C locale when none is set.
std::string locale_for(const char* category) {
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// False for a locale the C library does not have as for one of another charset.
bool is_utf8_locale(const std::string& name) {
    const locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    ::freelocale(locale);
    return utf8;
}

// "de_DE.ISO-8859-1@euro" speaks "de_DE"; C and POSIX speak no language of their own.
std::string language_of(const std::string& locale) {
    const std::string language = locale.substr(0, locale.find_first_of(".@"));
    return language == "C" || language == "POSIX" ? std::string() : language;
}

// zenity takes its arguments in its locale's charset and refuses what that cannot hold, and the
// labels of every language hold more than ASCII, while the user's locale may be C, unset or never
// generated. The child runs in C.UTF-8, which the C library always has, and LANGUAGE keeps the
// user's language for zenity's own texts.
std::vector<std::string> dialog_environment() {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    if (!is_utf8_locale("C.UTF-8")) return environment;
    const char* chosen = std::getenv("LANGUAGE");
    const std::string language = chosen != nullptr && *chosen != '\0' ? chosen : language_of(locale_for("LC_MESSAGES"));
    std::erase_if(environment, [](std::string_view entry) {
        return entry.starts_with("LC_ALL=") || entry.starts_with("LANGUAGE=");
    });
    environment.push_back("LC_ALL=C.UTF-8");
    if (!language.empty()) environment.push_back("LANGUAGE=" + language);
    return environment;
}

// Runs the child with its standard output on a pipe; gives its exit status and what it printed. The
// child leads a process group of its own, which a stop request kills whole: a dialog left open must
// not hold up whoever tears the job down.
std::expected<std::pair<int, std::string>, std::string> run_child(const std::vector<std::string>& arguments,
                                                                  std::stop_token stop) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = dialog_environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zenity", &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        if (spawned == ENOENT) return std::unexpected(std::string("file dialogs need zenity, which is not installed"));
        return std::unexpected(std::string("could not start the file dialog: ") + std::strerror(spawned));
    }
    std::string output;
    {
        // Gone before the child is reaped, so the group it kills is still this child's.
        const std::stop_callback end_dialog(stop, [child] { ::kill(-child, SIGKILL); });
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0) output.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(pipe_ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status)) return std::unexpected(std::string("the file dialog ended abnormally"));
    return std::pair{WEXITSTATUS(status), std::move(output)};
}

class ZenityDialogs final : public FileDialogs {
public:
    DialogAnswer pick_file(const DialogRequest& request) override { return show(request, false); }
    DialogAnswer save_file(const DialogRequest& request) override { return show(request, true); }

    UnsavedAnswer ask_unsaved(const UnsavedQuestion& question) override {
        if (!has_display()) return std::unexpected(std::string("file dialogs need a display"));
        auto result = run_child(question_arguments(question), question.stop);
        if (question.stop.stop_requested()) return UnsavedChoice::cancel;
        if (!result) return std::unexpected(result.error());
        auto& [status, output] = *result;
        if (!output.empty() && output.back() == '\n') output.pop_back();
        if (status == 0) return UnsavedChoice::save;
        if (status == 1) return output == question.discard_label ? UnsavedChoice::discard : UnsavedChoice::cancel;
        return std::unexpected("the question failed with status " + std::to_string(status));
    }

private:
    static DialogAnswer show(const DialogRequest& request, bool save) {
        // zenity exits 1 both when dismissed and when it has no display, so a missing display is
        // found first and reported as what it is.
        if (!has_display()) return std::unexpected(std::string("file dialogs need a display"));
        auto result = run_child(zenity_arguments(request, save), request.stop);
        if (request.stop.stop_requested()) return std::optional<std::string>{};
        if (!result) return std::unexpected(result.error());
        auto& [status, output] = *result;
        if (status == 1) return std::optional<std::string>{};
        if (status != 0) return std::unexpected("the file dialog failed with status " + std::to_string(status));
        if (!output.empty() && output.back() == '\n') output.pop_back();
        if (output.empty()) return std::optional<std::string>{};
        return std::optional<std::string>{std::move(output)};
    }
};

}  // namespace

void file_dialog_add_filter(DialogRequest& request, std::string name, std::vector<std::string> extensions) {
    request.filter_name = std::move(name);
    request.extensions = std::move(extensions);
}

void file_dialog_set_file_name(DialogRequest& request, std::string name) { request.proposed_name = std::move(name); }

void file_dialog_set_title(DialogRequest& request, std::string title) { request.title = std::move(title); }

std::unique_ptr<FileDialogs> make_zenity_dialogs() { return std::make_unique<ZenityDialogs>(); }

}  // namespace tarvel::player_kit
