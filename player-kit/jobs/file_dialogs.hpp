#pragma once
// Native file dialogs behind one small interface: the product runs zenity as a child process, tests
// script the answers. A chosen path, nothing when the user dismissed the dialog, or an error text
// when no dialog could be shown (which is never reported as a dismissal).

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::player_kit {

struct DialogRequest {
    std::string title;
    std::string filter_name;
    std::vector<std::string> extensions;
    std::string proposed_name;  // save dialogs only
    std::string start_folder;   // where an open dialog starts; empty: zenity's own choice
    bool choose_folder = false;  // open dialogs: pick a folder instead of a file
};

using DialogAnswer = std::expected<std::optional<std::string>, std::string>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual DialogAnswer pick_file(const DialogRequest& request) = 0;
    // The dialog confirms replacing an existing file itself.
    virtual DialogAnswer save_file(const DialogRequest& request) = 0;
};

void file_dialog_add_filter(DialogRequest& request, std::string name, std::vector<std::string> extensions);
void file_dialog_set_file_name(DialogRequest& request, std::string name);
void file_dialog_set_title(DialogRequest& request, std::string title);

// zenity's file selection, run with an argument vector (no shell). Needs a display: without
// DISPLAY and WAYLAND_DISPLAY, or without zenity, it answers with an error.
std::unique_ptr<FileDialogs> make_zenity_dialogs();

}  // namespace tarvel::player_kit
