#pragma once
// A host window for editor tests under a virtual display: what a VST3 host gives a plug-in view on
// Linux (an X window id to embed into), and what a user does to it (pointer and keys through XTest).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvel::test_support {

class X11Host {
public:
    // A mapped top-level window of width × height at (x, y) of the screen; none without a display.
    static std::unique_ptr<X11Host> open(int width, int height, int x = 0, int y = 0);
    ~X11Host();
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    [[nodiscard]] std::uint64_t window() const;
    // Destroys the parent window (the host closing its window under the editor).
    void destroy_window();

    // A window's pixels as 0x00RRGGBB words, rows from the top; empty when it cannot be read.
    [[nodiscard]] std::vector<std::uint32_t> pixels_of(std::uint64_t window, int width, int height) const;
    // The children of a window, bottom to top; empty when it does not exist.
    [[nodiscard]] std::vector<std::uint64_t> children_of(std::uint64_t window) const;
    // The window's size as the server has it; none when it does not exist.
    [[nodiscard]] std::optional<std::pair<int, int>> geometry_of(std::uint64_t window) const;

    // Pointer and keys as a user's (XTest); positions are the screen's (the window's own at the origin).
    void move_pointer(int x, int y);
    void press_button(unsigned button);
    void release_button(unsigned button);
    // A key by keysym, optionally with Shift held.
    void tap_key(unsigned long keysym, bool shift = false);
    void flush();

private:
    X11Host() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Saves 0x00RRGGBB pixels as "<name>.png" in the tests' output folder; whether it was written.
bool save_rgb_png(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& name);

// Installs a process-wide X error handler that counts (what a host would have); returns the count
// so far. Plug-in code must never make it move.
void count_process_x_errors();
[[nodiscard]] int process_x_errors();

}  // namespace tarvel::test_support
