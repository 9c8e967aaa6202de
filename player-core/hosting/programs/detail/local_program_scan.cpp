/*
 * Finds the preset files of a companion product on a background thread, within limits on entries,
 * files and bytes. The environment gives the folder, the listing gives sorted names, and each file
 * is checked, read and hashed so that equal contents count once. The worker writes the result and
 * then sets the finished flag; readers get the placeholder until that flag is up. The stop flag is
 * polled between files, and stopping joins the worker, so the scan object outlives the thread that
 * uses it.
 */
#include "player-core/hosting/programs/local_program_scan.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>

#include "sync-core/thread/thread_name.hpp"

namespace tarvel::player {
namespace {

using Digest = std::array<std::uint8_t, 32>;

// The base and the folders below it of each product that keeps presets.
struct PresetFolderRow {
    CompanionKind kind;
    std::string_view base_variable;  // empty: the data home only
    std::array<std::string_view, 3> folders;
    // Must be lower case, because the comparison lowers just the file name.
    std::string_view ending;
};
constexpr std::array<PresetFolderRow, 3> preset_folder_rows{{
    {CompanionKind::Fennor, "FENNOR_DATA_HOME", {maker_company_name, "Fennor", "presets"}, ".fnpreset.json"},
    {CompanionKind::Gralvo, "GRALVO_DATA_HOME", {maker_company_name, "Gralvo", "presets"}, ".grpreset.json"},
    {CompanionKind::Nemvar, "", {"Nemvar", "data", "presets"}, ".mspreset"},
}};

bool is_absolute(const std::optional<std::string>& value) { return value && value->starts_with('/'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_ignoring_ascii_case(std::string_view name, std::string_view lower_ending) {
    if (name.size() < lower_ending.size()) return false;
    return std::ranges::equal(name.substr(name.size() - lower_ending.size()), lower_ending,
                              [](char a, char b) { return ascii_lower(a) == b; });
}

// A regular file (not a link, folder, FIFO or device) by the entry itself.
bool is_plain_file(const struct stat& status) { return S_ISREG(status.st_mode); }

// The matching entries of the folder, at most `limits.entries` looked at; sorted by name bytes.
std::vector<std::string> list_matching_entries(const std::filesystem::path& folder, std::string_view ending,
                                               std::size_t entry_limit, std::size_t& looked_at) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return names;
    for (; it != std::filesystem::directory_iterator() && looked_at < entry_limit; it.increment(error)) {
        if (error) break;
        // Counted before the filters, so a folder full of unrelated entries also reaches the
        // limit.
        ++looked_at;
        std::error_code type_error;
        // Does not follow links. FIFOs and devices can still get into the list here; the scan's
        // lstat rejects them later.
        const auto status = it->symlink_status(type_error);
        if (type_error || std::filesystem::is_directory(status) || std::filesystem::is_symlink(status)) continue;
        std::string name = it->path().filename().string();
        if (ends_with_ignoring_ascii_case(name, ending)) names.push_back(std::move(name));
    }
    std::ranges::sort(names);  // byte order, a shorter name before a longer one with its beginning
    return names;
}

// The file's bytes when it is still the regular file of `expected_size` it was listed as.
std::optional<std::vector<std::uint8_t>> read_listed_file(const std::filesystem::path& path,
                                                          std::uint64_t expected_size) {
    // No following links and no waiting on a FIFO put there after the listing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes;
    struct stat status {};
    // Checked on the open descriptor, so it is the file being read that is tested, not whatever
    // the path points to by now. The size must match because the caller has already weighed it
    // against its budget.
    if (::fstat(fd, &status) == 0 && is_plain_file(status) &&
        static_cast<std::uint64_t>(status.st_size) == expected_size) {
        std::vector<std::uint8_t> buffer(expected_size);
        std::size_t done = 0;
        while (done < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + done, buffer.size() - done);
            if (got < 0 && errno == EINTR) continue;
            // A return of 0 means the file ended early; the short buffer is then dropped rather
            // than returned.
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        if (done == buffer.size()) bytes = std::move(buffer);
    }
    ::close(fd);
    return bytes;
}

std::optional<Digest> sha256(const std::vector<std::uint8_t>& bytes) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size()) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace

std::optional<std::string> process_environment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> user_data_home(const EnvironmentLookup& environment) {
    // A relative value would resolve against whatever folder the program was started in.
    if (const auto xdg = environment("XDG_DATA_HOME"); is_absolute(xdg)) return std::filesystem::path(*xdg);
    if (const auto home = environment("HOME"); is_absolute(home)) {
        return std::filesystem::path(*home) / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<PresetFolder> companion_preset_folder(CompanionKind kind, const EnvironmentLookup& environment) {
    const auto* row = std::ranges::find(preset_folder_rows, kind, &PresetFolderRow::kind);
    if (row == preset_folder_rows.end()) return std::nullopt;
    std::optional<std::filesystem::path> base;
    // A row with no variable goes straight to the data home, and so does one whose variable is
    // unset or relative.
    if (!row->base_variable.empty()) {
        if (auto value = environment(row->base_variable); is_absolute(value)) base = std::filesystem::path(*value);
    }
    if (!base) base = user_data_home(environment);
    if (!base) return std::nullopt;
    std::filesystem::path folder = *base;
    for (std::string_view name : row->folders) folder /= name;
    return PresetFolder{std::move(folder), row->ending};
}

ProgramScanLimits program_scan_limits(CompanionKind kind) {
    ProgramScanLimits limits;
    if (kind == CompanionKind::Nemvar) limits.file_size = 33554432;
    return limits;
}

ProgramScanReport scan_program_folder(const PresetFolder& folder, const ProgramScanLimits& limits,
                                      const std::atomic<bool>& stop) {
    ProgramScanReport report;
    struct stat folder_status {};
    // lstat, so a link to a folder counts as no folder, and the empty report comes back.
    if (::lstat(folder.folder.c_str(), &folder_status) != 0 || !S_ISDIR(folder_status.st_mode)) return report;

    const auto names = list_matching_entries(folder.folder, folder.ending, limits.entries, report.entries_looked_at);
    std::set<Digest> seen;
    std::uint64_t budget_left = limits.total_bytes;
    // Limits the names tried, not the files read: a skipped file still uses up a place.
    const std::size_t count = std::min(names.size(), limits.files);
    for (std::size_t i = 0; i < count; ++i) {
        if (stop.load(std::memory_order_acquire)) {
            report.stopped = true;
            break;
        }
        const std::filesystem::path path = folder.folder / names[i];
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !is_plain_file(status)) continue;
        const auto size = static_cast<std::uint64_t>(status.st_size);
        // Too large for what is left skips this file alone, so a smaller one later may still fit:
        // with 10 bytes left, 12 is passed over and 8 is read. It also keeps the subtraction below
        // from wrapping.
        if (size == 0 || size > limits.file_size || size > budget_left) continue;
        const auto bytes = read_listed_file(path, size);
        if (!bytes) continue;
        budget_left -= size;
        report.bytes_read += size;
        ++report.files_read;
        const auto digest = sha256(*bytes);
        // A repeated digest makes insert return false; such a file has already counted in
        // bytes_read and files_read, but not in unique_digests.
        if (!digest || !seen.insert(*digest).second) continue;
        // The entry form of a preset file is not settled, so the list stays empty; the panel shows
        // no local programs.
    }
    report.unique_digests = seen.size();
    return report;
}

// The worker holds a plain pointer to this object, so it must be joined before the members go.
LocalProgramScan::~LocalProgramScan() { stop(); }

// result_ is touched only after the acquire load sees the flag, which is what makes the worker's
// unlocked write visible.
ProgramList LocalProgramScan::programs() const { return finished() ? result_ : placeholder_; }

bool LocalProgramScan::finished() const { return finished_.load(std::memory_order_acquire); }

// Blocks until the job returns, so a job has to poll the flag to end early. Calling it again has
// no further effect, since a joined thread is no longer joinable.
void LocalProgramScan::stop() {
    stop_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

std::shared_ptr<LocalProgramScan> start_program_scan_job(ProgramScanJob job) {
    std::shared_ptr<LocalProgramScan> scan(new LocalProgramScan());
    // The thread gets a plain pointer: a shared one could be the last owner and run the
    // destructor, with its join, on the worker itself.
    LocalProgramScan* raw = scan.get();
    // Set before the thread starts, or it could overwrite the worker's closing false.
    raw->running_.store(true, std::memory_order_release);
    try {
        raw->thread_ = std::jthread([raw, job = std::move(job)] {
            sync::set_current_thread_name("local-instrument-programs");
            std::vector<LocalProgram> programs;
            try {
                programs = job(raw->stop_);
            } catch (...) {
                // A failed scan lists nothing, like a missing folder.
            }
            raw->result_ = std::make_shared<const std::vector<LocalProgram>>(std::move(programs));
            // The release store comes after result_ is written; the other way round a reader could
            // meet a half-written pointer.
            raw->finished_.store(true, std::memory_order_release);
            raw->running_.store(false, std::memory_order_release);
        });
        raw->started_ = true;
    } catch (const std::system_error&) {
        // No thread was made, so nothing sets finished_ and programs() goes on returning the
        // placeholder.
        raw->running_.store(false, std::memory_order_release);
    }
    return scan;
}

std::shared_ptr<LocalProgramScan> start_local_program_scan(CompanionKind kind, EnvironmentLookup environment) {
    // The folder is looked up inside the job, so the environment function is called on the worker
    // thread.
    return start_program_scan_job([kind, environment = std::move(environment)](const std::atomic<bool>& stop) {
        const auto folder = companion_preset_folder(kind, environment);
        if (!folder) return std::vector<LocalProgram>{};
        return scan_program_folder(*folder, program_scan_limits(kind), stop).programs;
    });
}

}  // namespace tarvel::player
