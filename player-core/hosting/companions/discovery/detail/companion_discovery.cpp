/*
 * Finds a part's companion plug-in by listing candidate bundles, probing them in turn and
 * returning the first class that passes the choice rule. Starting a discovery settles refusals on
 * the caller's thread, then runs the scan on a worker that shares a mutex-guarded result slot and
 * an atomic stop flag with the handle. The worker stores its result before it asks for a repaint,
 * so whoever is woken finds the slot filled. Destroying the handle raises the flag and then joins.
 */
#include "player-core/hosting/companions/discovery/companion_discovery.hpp"

#include <set>

#include "base-core/text.hpp"
#include "sync-core/thread/thread_name.hpp"
#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/bundle/scan_roots.hpp"

namespace tarvel::player {
namespace {

namespace fs = std::filesystem;

// The maker's folders under a scan root, the root itself first.
constexpr std::array<std::string_view, 3> maker_folders{"", maker_company_name, maker_word};

bool has_vst3_extension(const fs::path& path) {
    const std::string extension = path.extension().string();
    return base::equals_ignoring_ascii_case(extension, ".vst3");
}

}  // namespace

// A saved identity is a veto applied before anything else: even an explicitly given bundle is
// refused when its uid or vendor differs.
bool companion_class_chosen(const CompanionProduct& product, const vst3host::PluginDescriptor& descriptor,
                            const std::optional<InsertIdentity>& identity, bool explicit_bundle) {
    if (identity && !insert_identity_matches(*identity, descriptor)) return false;
    const bool instrument = vst3host::is_instrument_class(descriptor);
    const bool effect = vst3host::is_effect_class(descriptor);
    // A missing product id is accepted, but one that is present must equal the slug byte for byte,
    // so "Fennor" fails against "fennor" although names ignore case.
    if (is_maker_plugin(product, descriptor.vendor, descriptor.name) &&
        (!descriptor.morvek_product_id || *descriptor.morvek_product_id == product.slug) &&
        (product.plugin_class == CompanionClass::instrument ? instrument : effect)) {
        return true;
    }
    return explicit_bundle && (instrument || effect);
}

InsertIdentity clone_insert_identity(const InsertState& state) { return {state.uid, state.vendor}; }

bool insert_identity_matches(const InsertIdentity& identity, const vst3host::PluginDescriptor& descriptor) {
    return identity.uid == descriptor.uid && trimmed_equal_ignoring_case(identity.vendor, descriptor.vendor);
}

CompanionSearch process_companion_search() {
    const vst3host::ScanEnvironment environment = vst3host::current_scan_environment();
    return {environment.executable, vst3host::scan_roots_for(environment), std::chrono::seconds(8)};
}

// Search order is priority order, because the scan stops at the first class chosen. For root R and
// Fennor the order is R/Fennor.vst3, R/Morvek Software/Fennor.vst3, then R/Morvek/Fennor.vst3,
// before the next root begins.
std::vector<fs::path> companion_candidates(const CompanionProduct& product,
                                           const std::optional<fs::path>& explicit_bundle,
                                           const CompanionSearch& search) {
    if (explicit_bundle) return {*explicit_bundle};
    std::vector<fs::path> candidates;
    std::set<std::string> seen;
    const auto consider = [&](const fs::path& path) {
        // With an error code, a path that cannot be examined counts as absent instead of throwing
        // and ending the whole search.
        std::error_code error;
        if (!fs::exists(path, error)) return;
        // The same bundle reached twice (a root that is also the program's folder) is probed once.
        if (seen.insert(vst3host::canonical_module_key(path)).second) candidates.push_back(path);
    };
    // The two accepted names may be identical, as for Fennor; the second pass then builds the same
    // paths and the seen set drops them.
    for (std::string_view name : product.accepted_names) {
        if (search.executable) consider(search.executable->parent_path() / "plugins" / (std::string(name) + ".vst3"));
    }
    for (const fs::path& root : search.scan_roots) {
        for (std::string_view name : product.accepted_names) {
            for (std::string_view folder : maker_folders) {
                const fs::path base = folder.empty() ? root : root / folder;
                consider(base / (std::string(name) + ".vst3"));
            }
        }
    }
    return candidates;
}

CompanionLookup scan_companion_bundles(const CompanionProduct& product, const std::optional<fs::path>& explicit_bundle,
                                       const std::optional<InsertIdentity>& identity, const CompanionSearch& search,
                                       const std::atomic<bool>& stop) {
    // Checked ahead of the candidates because the program itself is the probe child: without it no
    // bundle could be examined, whatever is on disk.
    if (!search.executable) return CompanionNotFound::no_executable;
    const auto candidates = companion_candidates(product, explicit_bundle, search);
    if (candidates.empty()) return CompanionNotFound::no_candidate;
    const vst3host::ProbeSettings settings{*search.executable, search.probe_timeout};
    for (const fs::path& candidate : candidates) {
        // A stop leaves through the same exit as an exhausted list and so yields no_match.
        if (stop.load(std::memory_order_acquire)) break;
        // Explicit paths are filtered here too, so a given Gain.dll ends as no_match without being
        // probed.
        if (!has_vst3_extension(candidate)) continue;
        auto descriptors = vst3host::probe_bundle(settings, candidate);
        if (!descriptors) continue;  // a bundle that cannot be probed yields nothing
        for (vst3host::PluginDescriptor& descriptor : *descriptors) {
            if (companion_class_chosen(product, descriptor, identity, explicit_bundle.has_value()))
                return std::move(descriptor);
        }
    }
    return CompanionNotFound::no_match;
}

CompanionDiscoveryHandle::~CompanionDiscoveryHandle() {
    // A probe that runs now ends within its time-out; the worker then sees the flag.
    shared_->stop.store(true, std::memory_order_release);
    // The worker was never started when thread creation failed, and joining such a thread would
    // throw.
    if (worker_.joinable()) worker_.join();
}

std::optional<CompanionLookup> CompanionDiscoveryHandle::take_result() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->result, std::nullopt);
}

bool CompanionDiscoveryHandle::lost() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->ended && !shared_->result;
}

std::expected<std::unique_ptr<CompanionDiscoveryHandle>, DiscoveryRefusal> start_companion_discovery(
    PartRole part, std::string_view, const std::optional<fs::path>& explicit_bundle,
    const std::optional<InsertState>& saved, sync::RepaintNotifier repaint, CompanionSearch search) {
    const auto kind = companion_for_part(part);
    if (!kind) return std::unexpected(DiscoveryRefusal::no_companion);
    const CompanionProduct& product = companion_product(*kind);
    std::optional<InsertIdentity> identity;
    if (saved) {
        // An explicit path lifts the maker requirement, yet the saved identity is still passed on
        // and must match in the scan.
        if (!explicit_bundle && !is_maker_plugin(product, saved->vendor, saved->name)) {
            return std::unexpected(DiscoveryRefusal::not_maker);
        }
        identity = clone_insert_identity(*saved);
    }
    std::unique_ptr<CompanionDiscoveryHandle> handle(new CompanionDiscoveryHandle());
    try {
        // The product is captured by reference because it lives in the constant table; the path
        // and identity are copied and the search is moved in, since the caller's objects may be
        // gone while the worker runs.
        handle->worker_ = std::jthread([shared = handle->shared_, &product, explicit_bundle, identity,
                                        repaint = std::move(repaint), search = std::move(search)] {
            sync::set_current_thread_name("instrument-plug-in-discovery");
            std::optional<CompanionLookup> result;
            // An exception leaving the thread function would terminate the process. Caught here,
            // it leaves the result empty while ended still becomes true, which is the state lost()
            // reports.
            try {
                result = scan_companion_bundles(product, explicit_bundle, identity, search, shared->stop);
            } catch (...) {
                // Reported as lost: the slot shows a plug-in error.
            }
            {
                // Result and end flag change under one lock, so no reader sees the worker as ended
                // before its result is there.
                std::lock_guard lock(shared->mutex);
                shared->result = std::move(result);
                shared->ended = true;
            }
            // A handle being dropped has nobody left to take the result, so no repaint is
            // requested.
            if (!shared->stop.load(std::memory_order_acquire)) sync::notify_repaint(repaint);
        });
    } catch (const std::system_error&) {
        return std::unexpected(DiscoveryRefusal::no_thread);
    }
    return handle;
}

}  // namespace tarvel::player
