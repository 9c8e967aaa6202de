#pragma once
// A companion instrument's user programs, listed on a background thread: the preset files of its
// data folder, read under fixed bounds (entries, files, bytes) and told apart by their SHA-256, so
// that no folder can make the scan slow or large. The sound panel keeps the shared handle; the last
// holder letting go stops the thread and joins it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>  // std::jthread
#include <vector>

#include "player-core/document/document.hpp"
#include "player-core/hosting/companions/catalogue/companion_catalogue.hpp"

namespace tarvel::player {

// One entry of a program list: its label and the patch that selects it (by name or by digest).
struct LocalProgram {
    std::string label;
    SoundPatch patch;
    friend bool operator==(const LocalProgram&, const LocalProgram&) = default;
};

// Shared and read-only once published.
using ProgramList = std::shared_ptr<const std::vector<LocalProgram>>;

// The folder a companion keeps its presets in, and the file-name ending they carry (lower case).
struct PresetFolder {
    std::filesystem::path folder;
    std::string_view ending;
};

// Reads one environment variable; none when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;
[[nodiscard]] std::optional<std::string> process_environment(std::string_view name);

// The per-user data folder: `XDG_DATA_HOME` when absolute, else `~/.local/share`; none without a home.
[[nodiscard]] std::optional<std::filesystem::path> user_data_home(const EnvironmentLookup& environment);

// None for the products that keep no presets, or when no data home can be found.
[[nodiscard]] std::optional<PresetFolder> companion_preset_folder(
    CompanionKind kind, const EnvironmentLookup& environment = process_environment);

// The bounds of one scan.
struct ProgramScanLimits {
    std::size_t entries = 8192;  // directory entries looked at, matching or not
    std::size_t files = 4096;    // matching files processed, after sorting by name
    std::uint64_t file_size = 524288;
    std::uint64_t total_bytes = 134217728;
};
[[nodiscard]] ProgramScanLimits program_scan_limits(CompanionKind kind);

// What one scan did: the list it publishes and, for checks, what it read.
struct ProgramScanReport {
    std::vector<LocalProgram> programs;
    std::size_t entries_looked_at = 0;
    std::size_t files_read = 0;
    std::uint64_t bytes_read = 0;
    std::size_t unique_digests = 0;
    bool stopped = false;
};

// Walks one folder on the calling thread. Every file-system failure skips its item silently; the
// stop flag ends the scan before the next file.
[[nodiscard]] ProgramScanReport scan_program_folder(const PresetFolder& folder, const ProgramScanLimits& limits,
                                                    const std::atomic<bool>& stop);

// The work of one scan: the list it publishes; it should look at `stop` between files.
using ProgramScanJob = std::function<std::vector<LocalProgram>(const std::atomic<bool>& stop)>;

// The handle of one running or finished scan. Destruction stops and joins the thread.
class LocalProgramScan {
public:
    LocalProgramScan(const LocalProgramScan&) = delete;
    LocalProgramScan& operator=(const LocalProgramScan&) = delete;
    ~LocalProgramScan();

    // The scan's list once it finished, else the (empty) placeholder.
    [[nodiscard]] ProgramList programs() const;
    [[nodiscard]] const ProgramList& placeholder() const { return placeholder_; }
    [[nodiscard]] bool finished() const;
    [[nodiscard]] bool thread_started() const { return started_; }
    [[nodiscard]] bool running() const { return running_.load(std::memory_order_acquire); }
    // Sets the stop flag and joins; at once when no thread was started.
    void stop();

private:
    friend std::shared_ptr<LocalProgramScan> start_program_scan_job(ProgramScanJob job);
    LocalProgramScan() = default;

    ProgramList placeholder_ = std::make_shared<const std::vector<LocalProgram>>();
    // Written once by the scan's thread before `finished_` is set, and read only after it is seen
    // set: a publish that every reader and the race detector can follow (std::atomic<shared_ptr>
    // unlocks its internal spin lock with a relaxed store after a load, which orders nothing).
    ProgramList result_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> running_{false};
    bool started_ = false;
    std::jthread thread_;
};

// Runs `job` on a "local-instrument-programs" thread behind a handle; the list it returns is stored
// once. Tests and benchmarks give scripted jobs; the companion scan below is one such job.
[[nodiscard]] std::shared_ptr<LocalProgramScan> start_program_scan_job(ProgramScanJob job);

// Starts the "local-instrument-programs" thread for a companion and returns at once. When the thread
// cannot start, the handle has none: its list stays the placeholder and it never finishes.
[[nodiscard]] std::shared_ptr<LocalProgramScan> start_local_program_scan(
    CompanionKind kind, EnvironmentLookup environment = process_environment);

}  // namespace tarvel::player
