/*
 * Builds the plug-in list from a set of root folders. Paths are collected and sorted root by root,
 * each distinct module is probed once, and either its classes or one error line go into the
 * result. Two sets carry the scan's memory: the modules already tried and the class UIDs already
 * taken. The surviving classes are finally sorted by lower-cased name.
 */
#include "vst3-host-core/discovery/plugin_scan.hpp"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "base-core/text.hpp"
#include "vst3-host-core/bundle/detail/bundle_walk.hpp"
#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;

// C.UTF-8 gives the Unicode simple case mappings whatever locale the program runs under.
locale_t unicode_locale() {
    // Created once, on first use, and kept for the life of the process. A failed creation is kept
    // as null and not tried again.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t simple_lower(char32_t scalar) {
    const locale_t locale = unicode_locale();
    // Without the locale (a system that lacks it), ASCII letters are still folded.
    if (locale == static_cast<locale_t>(nullptr)) {
        return scalar >= U'A' && scalar <= U'Z' ? scalar + (U'a' - U'A') : scalar;
    }
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(scalar), locale));
}

}  // namespace

// A byte that does not decode is copied as it is and skipped alone, so the loop always moves on.
std::string lower_case_name(std::string_view name) {
    std::string lower;
    lower.reserve(name.size());
    while (!name.empty()) {
        const auto decoded = base::decode_utf8_front(name);
        if (!decoded) {
            lower.push_back(name.front());
            name.remove_prefix(1);
            continue;
        }
        append_utf8(lower, simple_lower(decoded->scalar));
        name.remove_prefix(decoded->length);
    }
    return lower;
}

std::vector<fs::path> collect_scan_paths(const std::vector<fs::path>& roots) {
    std::vector<fs::path> found;
    for (const fs::path& root : roots) {
        // An index, because the walk may reallocate the vector. Sorting from here on leaves
        // earlier roots in the caller's order.
        const auto first = static_cast<std::ptrdiff_t>(found.size());
        walk_scan_root(root, 0, found);
        // Component by component, bytes compared: the probe order does not depend on the listing.
        std::stable_sort(found.begin() + first, found.end(),
                         [](const fs::path& a, const fs::path& b) { return a.compare(b) < 0; });
    }
    return found;
}

ScanResult scan_vst3_bundles(const std::vector<fs::path>& roots, const ProbeSettings& settings) {
    ScanResult result;
    std::set<std::string> probed;
    std::set<std::string> taken_uids;
    for (const fs::path& path : collect_scan_paths(roots)) {
        // The key is recorded before the probe, so a failing module reached twice gives one error
        // line.
        if (!probed.insert(canonical_module_key(path)).second) continue;
        auto descriptors = probe_bundle(settings, path);
        if (!descriptors) {
            result.errors.push_back(fmt::format("{}: {}", path.string(), descriptors.error().display()));
            continue;
        }
        for (PluginDescriptor& descriptor : *descriptors) {
            // The first class with a UID wins, so path order decides between duplicates.
            if (taken_uids.insert(descriptor.uid).second) result.descriptors.push_back(std::move(descriptor));
        }
    }
    std::vector<std::string> keys;
    // Sorts indices so that each key is computed once and stays matched to its descriptor.
    std::vector<std::size_t> order(result.descriptors.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
        keys.push_back(lower_case_name(result.descriptors[i].name));
    }
    // Stable, so "alpha" and "ALPHA", which share a key, keep their probe order.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<PluginDescriptor> sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) sorted.push_back(std::move(result.descriptors[i]));
    result.descriptors = std::move(sorted);
    return result;
}

}  // namespace tarvel::vst3host
