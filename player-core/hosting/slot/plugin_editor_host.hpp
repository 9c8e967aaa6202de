#pragma once
// The slot's real seams: plug-in editors embedded through the frame surface or in a native window,
// and the maker's companion discovery. The slot itself only sees the seam interfaces.

#include <memory>

#include "player-core/hosting/companions/discovery/companion_discovery.hpp"
#include "player-core/hosting/slot/insert_slot.hpp"
#include "sync-core/notify/repaint_notifier.hpp"

namespace tarvel::player {

// Editors that wake the UI through `repaint` when a frame or a timer is due.
[[nodiscard]] std::unique_ptr<InsertEditorHost> plugin_editor_host(sync::RepaintNotifier repaint);

// Discoveries over `search` (the process's own roots and executable by default).
[[nodiscard]] std::unique_ptr<CompanionDiscovery> maker_companion_discovery(
    sync::RepaintNotifier repaint, CompanionSearch search = process_companion_search());

}  // namespace tarvel::player
