#pragma once
// Finding a companion instrument on disk: the candidate bundles of a product (beside the program,
// then under the scan roots in the maker's folders), each probed out of process, and the first class
// that is the maker's product of the right kind. Runs on a worker thread of its own; the handle keeps
// the thread, and dropping it stops the search between candidates and joins.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "player-core/document/document.hpp"
#include "player-core/document/performance_file.hpp"
#include "player-core/hosting/companions/catalogue/companion_catalogue.hpp"
#include "sync-core/notify/repaint_notifier.hpp"
#include "vst3-host-core/discovery/probe_process.hpp"
#include "vst3-host-core/model/descriptor.hpp"

namespace tarvel::player {

// The identity of a saved insert that a discovery must find again.
struct InsertIdentity {
    std::string uid;
    std::string vendor;
};
[[nodiscard]] InsertIdentity clone_insert_identity(const InsertState& state);
// Uid bytes equal exactly; trimmed vendors equal ignoring ASCII case.
[[nodiscard]] bool insert_identity_matches(const InsertIdentity& identity,
                                           const vst3host::PluginDescriptor& descriptor);

// Why nothing was found.
enum class CompanionNotFound : std::uint8_t { no_candidate = 0, no_match = 1, no_executable = 2 };
using CompanionLookup = std::variant<vst3host::PluginDescriptor, CompanionNotFound>;

// Why a discovery did not start.
enum class DiscoveryRefusal : std::uint8_t { not_maker = 0, no_companion = 1, no_thread = 2 };

// Whether a probed class is the one to load: the saved identity when given, then the maker's product
// of the right class (its product id, when it carries one, the product's slug), or with an explicit
// bundle any effect or instrument.
[[nodiscard]] bool companion_class_chosen(const CompanionProduct& product, const vst3host::PluginDescriptor& descriptor,
                                          const std::optional<InsertIdentity>& identity, bool explicit_bundle);

// Where a search looks and how it probes; the process's own by default.
struct CompanionSearch {
    std::optional<std::filesystem::path> executable;  // the program itself: the probe child and its folder
    std::vector<std::filesystem::path> scan_roots;
    std::chrono::nanoseconds probe_timeout = std::chrono::seconds(8);
};
[[nodiscard]] CompanionSearch process_companion_search();

// The candidates in search order, without repeats; an explicit path is the only one, existing or not.
[[nodiscard]] std::vector<std::filesystem::path> companion_candidates(
    const CompanionProduct& product, const std::optional<std::filesystem::path>& explicit_bundle,
    const CompanionSearch& search);

// Probes the candidates one at a time until a class is chosen; `stop` is checked between them.
[[nodiscard]] CompanionLookup scan_companion_bundles(const CompanionProduct& product,
                                                     const std::optional<std::filesystem::path>& explicit_bundle,
                                                     const std::optional<InsertIdentity>& identity,
                                                     const CompanionSearch& search, const std::atomic<bool>& stop);

// A started discovery: its one result once it arrives; dropping it stops and joins the worker.
class CompanionDiscoveryHandle {
public:
    CompanionDiscoveryHandle(const CompanionDiscoveryHandle&) = delete;
    CompanionDiscoveryHandle& operator=(const CompanionDiscoveryHandle&) = delete;
    ~CompanionDiscoveryHandle();

    // The result, taken once; none while the worker runs.
    [[nodiscard]] std::optional<CompanionLookup> take_result();
    // The worker ended without a result (it failed inside).
    [[nodiscard]] bool lost() const;

private:
    friend std::expected<std::unique_ptr<CompanionDiscoveryHandle>, DiscoveryRefusal> start_companion_discovery(
        PartRole, std::string_view, const std::optional<std::filesystem::path>&, const std::optional<InsertState>&,
        sync::RepaintNotifier, CompanionSearch);
    CompanionDiscoveryHandle() = default;

    struct Shared {
        std::mutex mutex;
        std::optional<CompanionLookup> result;
        bool ended = false;
        std::atomic<bool> stop{false};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::jthread worker_;
};

// Starts the "instrument-plug-in-discovery" worker for the part's companion. A saved state without an
// explicit path must be the maker's product, and is then the identity to find again.
[[nodiscard]] std::expected<std::unique_ptr<CompanionDiscoveryHandle>, DiscoveryRefusal> start_companion_discovery(
    PartRole part, std::string_view host_name, const std::optional<std::filesystem::path>& explicit_bundle,
    const std::optional<InsertState>& saved, sync::RepaintNotifier repaint,
    CompanionSearch search = process_companion_search());

}  // namespace tarvel::player
