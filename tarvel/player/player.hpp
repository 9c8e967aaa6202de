#pragma once
// The application state both deliverables share: the session and its worker, the performance
// document with its two takes, the edit history, the running file job, the status key and the
// flags the interface pass and the actions share. It lives on the UI thread; workers reach it only
// through the session's hand-off, the file job's channel and the shared level and notifier.
//
// Contents: insert hand-over and notice, the record, construction, the operations through which
// settings and documents enter it, the per-frame upkeep, settings equality. The record only holds
// state: detail/session_edits.cpp takes settings and documents to the session and applies its
// verdicts, detail/player_upkeep.cpp is the per-frame upkeep.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "olvan-kit/text/catalog.hpp"
#include "player-core/document/performance_file.hpp"
#include "player-core/stream/render/output_level.hpp"
#include "player-kit/history/edit_history.hpp"
#include "player-kit/jobs/file_job.hpp"
#include "player-kit/view/player_action.hpp"
#include "player-kit/view/working_settings.hpp"
#include "sync-core/notify/repaint_notifier.hpp"
#include "tarvel/player/product_identity.hpp"
#include "tarvel/player/session_link.hpp"

namespace tarvel::shell {

// The frame's action is written by the panels below the shell; the shell applies it under its own names.
using player_kit::no_player_action_tag;
using player_kit::player_action_tag;
using player_kit::PlayerAction;
using player_kit::RegionSelection;
namespace action = player_kit::action;

// What the insert host is to do with the hosted insert at its next logic pass; also what a save
// writes into the file.
struct NothingPending {
    bool operator==(const NothingPending&) const = default;
};
struct RemoveInsert {
    bool operator==(const RemoveInsert&) const = default;
};
struct RestoreInsert {
    player::InsertState state;
    bool operator==(const RestoreInsert&) const = default;
};
using InsertHandover = std::variant<NothingPending, RemoveInsert, RestoreInsert>;

// The insert host's latest report; only the status key, the relink text's presence and the lookup
// flag are read by the player.
struct InsertNotice {
    std::optional<std::string> relink;
    std::optional<std::string> detail;
    std::optional<std::string> note;
    std::string_view status_key;
    bool lookup_running = false;
};

// How a file job reaches the platform: the dialogs (zenity unless given) and the insert's offline
// factory; an export renders with the session's instruments.
struct FileJobServices {
    std::shared_ptr<player_kit::FileDialogs> dialogs;
    player_kit::InsertFactory insert_factory;
};

// A document waiting for the worker's verdict on its selected take.
struct PendingLoad {
    player::Document document;
    InsertHandover handover;
};

// The explicit status: a catalogue key and, for an edit the worker refused, the worker's own reason
// (the composer's text for a refused chart), which the status line shows in the key's place. One
// value, so a new key can never show an older reason.
struct StatusKey {
    StatusKey(const char* key) : key(key) {}       // NOLINT(google-explicit-constructor): keys are words
    StatusKey(std::string_view key) : key(key) {}  // NOLINT(google-explicit-constructor)
    StatusKey(std::string_view key, std::string reason) : key(key), reason(std::move(reason)) {}

    std::string_view key;  // a catalogue key of static storage
    std::string reason;    // empty: the key's own text

    // Compared by key: what the status line says, the reason being the worker's detail of it.
    friend bool operator==(const StatusKey& status, std::string_view key) { return status.key == key; }
};

// The step held back while the user is asked whether to save unsaved edits first.
enum class AfterUnsaved : std::uint8_t { new_performance, open, close };

// 0 = the standalone program, 1 = the plug-in.
inline constexpr std::uint8_t standalone_mode = 0;
inline constexpr std::uint8_t plugin_mode = 1;

struct Player {
    Player() = default;
    Player(Player&&) noexcept = default;
    Player& operator=(Player&&) noexcept = default;
    // The session worker stops first; a running file job is joined last.
    ~Player() { session.reset(); }

    std::optional<player_kit::FileJob> file_job;
    std::unique_ptr<SessionLink> session;
    // The selected take as the interface shows and edits it, with the chart editor's buffer
    // (committed only by an action), the output level, the region and the take slot.
    player_kit::WorkingSettings working;
    player::Document document;
    player_kit::EditHistory history;
    std::optional<PendingLoad> pending_load;
    InsertHandover insert_handover;
    std::optional<InsertNotice> insert_notice;
    std::optional<PlayerAction> page_action;
    std::optional<PlayerAction> pending_action;
    ProductIdentity identity;
    std::shared_ptr<std::atomic<std::uint8_t>> follow_host;
    std::shared_ptr<player::OutputLevel> output_level;
    sync::RepaintNotifier repaint;
    std::optional<StatusKey> status_key;  // absent: the status is derived
    std::uint8_t mode = standalone_mode;
    bool guide_open = false;
    bool pointer_held = false;
    bool dark_theme = true;
    bool play_after_edit = false;
    bool device_failed = false;
    FileJobServices file_services;
    // The document as last saved, opened or started new: edits that differ from it are unsaved.
    player::Document saved_document;
    // What a running save writes; it becomes the saved document once the save is done.
    std::optional<player::Document> saving;
    std::optional<AfterUnsaved> after_unsaved;
    // The user let the window close with its edits saved or discarded; the App closes it.
    bool close_approved = false;
    // A close waited for a question about this document that could not be shown, and the status
    // line said so: a close of the same document goes without asking, so a window with edits can
    // always be closed, while later edits are asked about again.
    std::optional<player::Document> closing_unasked;
    // The interface's language, for the texts of the question the file job asks.
    olvan::Language language = olvan::Language::en;
};

// The product's starting values: every default the player builds comes from this profile.
inline constexpr const player::PartProfile& starting_values = player::drum_part_profile;

// Starts the session (its error text is returned as is, nothing else built) and fills the record:
// default document and settings, level 0.85, take A, dark palette.
[[nodiscard]] std::expected<Player, std::string> new_player(ProductIdentity identity, std::uint8_t mode,
                                                            sync::RepaintNotifier repaint,
                                                            const SessionStarter& start_session,
                                                            FileJobServices file_services = {});

// Submits the current settings to the session; a refusal snaps the interface back ("invalid").
void publish_settings(Player& player);
// Deselects the region, takes the settings and their chart text, then publishes.
void replace_current_settings(Player& player, player::Settings settings);
// Checks a document and has the session take its selected take: adopted at once, or parked until
// the worker's verdict. The error text leaves the player unchanged.
[[nodiscard]] std::expected<void, std::string> load_document_into_player(Player& player, player::Document document,
                                                                         InsertHandover handover);
// Makes a validated document the player's document.
void adopt_document(Player& player, player::Document document, InsertHandover handover);
// Once per frame: applies the worker's outcomes and collects a finished file job.
void poll_player_workers(Player& player);

// Settings equal in every field the composer reads; a NaN float field is never equal.
[[nodiscard]] bool settings_equal(const player::Settings& a, const player::Settings& b);

}  // namespace tarvel::shell
