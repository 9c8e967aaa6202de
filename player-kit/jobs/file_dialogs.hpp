#pragma once
// Native file dialogs behind one small interface: the product runs zenity as a child process, tests
// script the answers. A chosen path, nothing when the user dismissed the dialog, or an error text
// when no dialog could be shown (which is never reported as a dismissal). The same tool asks whether
// to save unsaved edits before they would be replaced.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tarvel::player_kit {

struct DialogRequest {
    std::string title;
    std::string filter_name;
    std::vector<std::string> extensions;
    std::string proposed_name;   // save dialogs only
    std::string start_folder;    // where an open dialog starts; empty: zenity's own choice
    bool choose_folder = false;  // open dialogs: pick a folder instead of a file
    std::stop_token stop;        // once requested, the dialog closes and answers as dismissed
};

using DialogAnswer = std::expected<std::optional<std::string>, std::string>;

// The question before unsaved edits would be replaced, in the user's language.
struct UnsavedQuestion {
    std::string title;
    std::string text;
    std::string save_label;
    std::string discard_label;
    std::string cancel_label;
    std::stop_token stop;  // once requested, the question closes and answers cancel
};

// Closing the question any other way than by a button is a cancel: nothing is replaced.
enum class UnsavedChoice : std::uint8_t { save, discard, cancel };
using UnsavedAnswer = std::expected<UnsavedChoice, std::string>;

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual DialogAnswer pick_file(const DialogRequest& request) = 0;
    // The dialog confirms replacing an existing file itself.
    virtual DialogAnswer save_file(const DialogRequest& request) = 0;
    // A tool that cannot ask answers with an error, so nothing is replaced unasked.
    virtual UnsavedAnswer ask_unsaved(const UnsavedQuestion& question) {
        (void)question;
        return std::unexpected(std::string("these dialogs cannot ask about unsaved edits"));
    }
};

void file_dialog_add_filter(DialogRequest& request, std::string name, std::vector<std::string> extensions);
void file_dialog_set_file_name(DialogRequest& request, std::string name);
void file_dialog_set_title(DialogRequest& request, std::string title);

// zenity's file selection and question, run with an argument vector (no shell). Needs a display:
// without DISPLAY and WAYLAND_DISPLAY, or without zenity, it answers with an error.
std::unique_ptr<FileDialogs> make_zenity_dialogs();

}  // namespace tarvel::player_kit
