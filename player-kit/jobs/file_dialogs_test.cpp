/*
 * Takes both display variables out of the process environment while the test runs, so the refusal
 * to open a dialog shows even on a machine with a screen, and puts them back afterwards.
 */
#include "player-kit/jobs/file_dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace tarvel::player_kit {
namespace {

// Restores an environment variable when the test ends.
class ScopedUnset {
public:
    explicit ScopedUnset(const char* name) : name_(name) {
        // The value is copied before unsetenv, which may invalidate getenv's pointer. A variable
        // that was not set leaves saved_ empty, so the destructor does not create it.
        if (const char* value = std::getenv(name)) saved_ = value;
        ::unsetenv(name);
    }
    ~ScopedUnset() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

TEST(ZenityDialogs, NoDisplayIsAnErrorNotADismissal) {
    ScopedUnset x11("DISPLAY");
    ScopedUnset wayland("WAYLAND_DISPLAY");
    auto dialogs = make_zenity_dialogs();
    DialogRequest request;
    file_dialog_set_title(request, "Tarvel");
    file_dialog_add_filter(request, "zavo", {"zavo"});
    const DialogAnswer picked = dialogs->pick_file(request);
    ASSERT_FALSE(picked);
    EXPECT_EQ(picked.error(), "file dialogs need a display");
    EXPECT_FALSE(dialogs->save_file(request));
}

}  // namespace
}  // namespace tarvel::player_kit
