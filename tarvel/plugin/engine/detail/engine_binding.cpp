/*
 * Runs the plug-in's renderer, save and load operations on one player whose scores are prepared by
 * a session worker. Each operation first polls the worker's results into the player, then acts,
 * and waits at most the settling time if an edit is still in flight. Renderer creation and loading
 * succeed only once the score belongs to the latest edit, while saving is more lenient. The
 * constructors at the end build the player and hand its shared level and follow flag to the
 * binding.
 */
#include "tarvel/plugin/engine/engine_binding.hpp"

#include "player-core/document/document_json.hpp"
#include "player-core/document/performance_file.hpp"
#include "tarvel/player/product_session.hpp"

namespace tarvel::plugin {
namespace {

// The state that stands after a load: the fields a document carries, floats unequal when NaN.
bool documents_match(const player::Document& now, const player::Document& loaded) {
    return now.version == loaded.version && now.alternate == loaded.alternate && now.level == loaded.level &&
           now.follow == loaded.follow && now.role == loaded.role &&
           shell::settings_equal(now.takes[0], loaded.takes[0]) && shell::settings_equal(now.takes[1], loaded.takes[1]);
}

}  // namespace

bool session_settled(shell::Player& player, std::chrono::milliseconds timeout) {
    // A take equal to the prepared one posts no edit: waiting for an outcome then would hold the
    // engine's lock for the whole time-out and fail a load that is already in force.
    if (player.session->busy() && !player.session->wait_for_outcome(timeout)) return false;
    // Polling comes before the status is read, so that an outcome that has just arrived counts in
    // the check below.
    shell::poll_player_workers(player);
    const player::SessionSnapshot status = player.session->status();
    // A failed edit ends the wait but leaves the older score in place, so its generation lags
    // behind the edit's and the answer is false.
    return !status.awaiting && status.has_score && status.score_generation == status.edit_generation;
}

std::optional<player::RenderEngine> PlayerEngine::create_renderer(std::uint32_t sample_rate) {
    shell::poll_player_workers(player_);
    // Asked for before any waiting, so a refused rate returns at once instead of after the
    // settling time.
    std::expected<player::RenderEngine, player::CodedError> engine = player_.session->create_render_engine(sample_rate);
    if (!engine) return std::nullopt;
    if (!session_settled(player_, settle_)) return std::nullopt;
    return std::move(*engine);
}

std::optional<std::string> PlayerEngine::save_state() {
    shell::poll_player_workers(player_);
    // A time-out alone does not refuse the save: the document is still written if the session has
    // any score, even an earlier edit's.
    if (player_.session->busy() && !session_settled(player_, settle_) && player_.session->score() == nullptr) {
        return std::nullopt;
    }
    std::expected<std::string, std::string> json = player::check_performance_limits(
        player::LoadedFile{.document = player_.document, .insert = std::nullopt}, shell::starting_values);
    if (!json) return std::nullopt;
    return std::move(*json);
}

bool PlayerEngine::load_state(std::span<const std::uint8_t> bytes) {
    // The view takes its length from the span, so a NUL inside the bytes does not cut the text
    // short and whatever follows it reaches the parser.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::expected<player::Document, std::string> parsed = player::parse_document(text, shell::starting_values);
    if (!parsed) return false;
    shell::poll_player_workers(player_);
    if (!shell::load_document_into_player(player_, *parsed, shell::RemoveInsert{})) return false;
    if (!session_settled(player_, settle_)) return false;
    // Settling only shows that the last edit has its score; this also requires the player to hold
    // the parsed values.
    return documents_match(player_.document, *parsed);
}

std::optional<vst::EngineBinding> construct_engine(const shell::SessionStarter& start_session,
                                                   std::chrono::milliseconds settle) {
    std::expected<shell::Player, std::string> made =
        shell::new_player(shell::tarvel_identity, shell::plugin_mode, sync::RepaintNotifier{}, start_session);
    if (!made) return std::nullopt;
    // The shared handles are copied out before the player is moved into the engine below, so the
    // engine stays null until then.
    vst::EngineBinding binding{
        .engine = nullptr,
        .level = made->output_level,
        .follow = made->follow_host,
        .reset = std::make_shared<std::atomic<std::uint8_t>>(0),
    };
    binding.engine = std::make_shared<vst::EngineCell>(std::make_unique<PlayerEngine>(std::move(*made), settle));
    return binding;
}

std::optional<vst::EngineBinding> construct_engine() { return construct_engine(shell::product_session_starter()); }

}  // namespace tarvel::plugin
