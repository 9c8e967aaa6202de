/*
 * Turns a probe's failure into the one line of text a user sees. `ScanError::display` picks the
 * wording by the alternative held and uses the two free functions for the parts with a format of
 * their own, a child's end and a time span. Nothing here keeps state.
 */
#include "vst3-host-core/discovery/scan_error.hpp"

#include <cstring>

#include <fmt/format.h>

#include "base-core/overloaded.hpp"

namespace tarvel::vst3host {
namespace {

// `count` units of `scale` nanoseconds as a short decimal: "300", "1.5".
std::string decimal_units(std::int64_t count, std::int64_t scale) {
    // `scale` must be a power of ten. 1'050'000 at scale 1'000'000 gives "1" and a rest of 50'000;
    // padded to the scale's six zeros that is "050000", trimmed "05", so the result is "1.05".
    // Without the padding it would read "1.5".
    std::string text = fmt::format("{}", count / scale);
    std::int64_t rest = count % scale;
    if (rest == 0) return text;
    // The rest is not zero here, so the trimming stops at a digit before the text runs empty.
    std::string fraction = fmt::format("{:0{}}", rest, fmt::format("{}", scale).size() - 1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

}  // namespace

std::string display(const ChildStatus& status) {
    if (status.kind == ChildStatus::Kind::Exited) return fmt::format("exit code: {}", status.value);
    // Returns null for a number that names no signal, hence the fallback below.
    const char* name = sigabbrev_np(status.value);
    return fmt::format("signal: {} ({})", status.value, name != nullptr ? name : "unknown");
}

std::string display_duration(std::chrono::nanoseconds duration) {
    const std::int64_t ns = duration.count();
    // The largest unit that fits at least once wins, and no digit is rounded away: 1'500'000'000
    // ns is "1.5s", 999'999'999 ns is "999.999999ms". Zero and negative spans fall through to
    // plain nanoseconds.
    if (ns >= 1'000'000'000) return decimal_units(ns, 1'000'000'000) + "s";
    if (ns >= 1'000'000) return decimal_units(ns, 1'000'000) + "ms";
    if (ns >= 1'000) return decimal_units(ns, 1'000) + "µs";
    return fmt::format("{}ns", ns);
}

std::string ScanError::display() const {
    using namespace scan_error;
    // The visitor needs a handler for every alternative, so adding one to `ScanError` without a
    // text here does not compile.
    return std::visit(
        base::Overloaded{
            [](const LaunchFailed& e) {
                return fmt::format("could not launch VST3 scanner {}: {}", e.executable.string(), e.error.message());
            },
            [](const Io& e) { return fmt::format("VST3 scanner I/O: {}", e.message); },
            [](const ChildExited& e) {
                // Qualified because the member `display` hides the free functions of that name
                // inside this class.
                return fmt::format("VST3 scanner exited with {}", vst3host::display(e.status));
            },
            [](const TimedOut& e) { return fmt::format("VST3 scan timed out after {}", display_duration(e.timeout)); },
            [](const ReplyTooLarge&) {
                return fmt::format("VST3 scanner reply exceeded {} bytes", max_probe_reply_bytes);
            },
            [](const InvalidReply& e) { return fmt::format("invalid VST3 scanner reply: {}", e.reason); },
            [](const InspectionFailed& e) { return fmt::format("VST3 factory inspection failed: {}", e.message); },
            [](const Vst3HostError& e) { return e.display(); },
        },
        value);
}

}  // namespace tarvel::vst3host
