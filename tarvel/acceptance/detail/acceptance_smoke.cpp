#include "tarvel/acceptance/acceptance_smoke.hpp"

#include <ostream>

#include "tarvel/acceptance/engine_identity.hpp"
#include "tarvel/acceptance/smoke_report.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::player_kit {
namespace {

using Clock = std::chrono::steady_clock;

// Polls until the worker has answered the opening edit. Each wait ends early when an outcome
// arrives; a post newer than an untaken outcome drops it, so the last answer is the opening take's.
std::expected<void, std::string> wait_for_opening_take(shell::Player& player, Clock::time_point start) {
    for (;;) {
        shell::poll_player_workers(player);
        if (!player.session->busy()) return {};
        if (Clock::now() - start > opening_chart_timeout) {
            return std::unexpected(std::string("Opening chart timed out"));
        }
        player.session->wait_for_outcome(std::chrono::milliseconds(2));
    }
}

}  // namespace

std::expected<std::string, std::string> render_smoke_report(const shell::ProductIdentity& identity,
                                                            const std::string& output_dir,
                                                            const shell::SessionStarter& start_session) {
    const EngineIdentity engine_identity = tarvel_engine_identity();
    std::expected<shell::Player, std::string> player =
        shell::new_player(identity, shell::standalone_mode, sync::RepaintNotifier(), start_session);
    if (!player) return std::unexpected(std::move(player.error()));

    const Clock::time_point start = Clock::now();
    std::expected<player::RenderEngine, player::CodedError> engine =
        player->session->create_render_engine(smoke_sample_rate);
    if (!engine) return std::unexpected(std::move(engine.error().message));
    if (auto waited = wait_for_opening_take(*player, start); !waited) return std::unexpected(waited.error());

    const std::shared_ptr<const player::PreparedScore> score = player->session->score();
    if (!score) return std::unexpected(std::string("Missing opening score"));
    const std::size_t notes = score->events.size();

    player->output_level->set_playing(true);
    std::expected<SmokePreview, std::string> preview = render_smoke_preview(*engine, *player->output_level);
    if (!preview) return std::unexpected(std::move(preview.error()));
    if (notes == 0 || !(preview->peak > smoke_silence_threshold)) {
        return std::unexpected(std::string("Silent opening take"));
    }

    std::string report = smoke_report_json(engine_identity, notes, preview->peak);
    // The run's evidence, written again by the next run: replaced atomically, not forced to disk.
    if (auto written = write_smoke_outputs(output_dir, *preview, report, unflushed_file_system()); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return report;  // the engine goes first, then the player stops and joins its worker
}

int run_acceptance_smoke(const shell::ProductIdentity& identity, std::span<const std::string> arguments,
                         const shell::SessionStarter& start_session, std::ostream& out, std::ostream& err) {
    if (arguments.size() != 2 || arguments[0] != "--output-dir" || arguments[1].empty()) return 2;
    std::expected<std::string, std::string> report = render_smoke_report(identity, arguments[1], start_session);
    if (!report) {
        err << report.error() << '\n' << std::flush;
        return 1;
    }
    out << *report << '\n' << std::flush;
    return 0;
}

}  // namespace tarvel::player_kit
