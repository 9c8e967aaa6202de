/*
 * Puts a running player session and its drum bank preload behind the `SessionLink` interface, and
 * builds the callable that starts such sessions. Calls made through the link go straight to the
 * player core's session functions, all working on the one `PlayerSession` held here. A start first
 * begins the preload if asked, then the session, and only a successful start yields a link.
 */
#include "tarvel/player/product_session.hpp"

#include "player-core/builtin/builtin_sources.hpp"
#include "player-core/session/product_services.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::shell {
namespace {

// A running player session; dropping it stops and joins the worker.
class ProductSession final : public SessionLink {
public:
    ProductSession(player::PlayerSession session, player::InstrumentSources sources,
                   std::unique_ptr<player::DrumBankPreload> preload)
        : preload_(std::move(preload)), session_(std::move(session)), sources_(std::move(sources)) {}

    std::expected<player::SessionSnapshot, player::CodedError> apply_settings_edit(
        const player::SessionEdit& edit) override {
        return player::apply_settings_edit(session_, edit);
    }
    std::vector<player::PrepareReport> poll_results() override { return player::poll_session_result(session_); }
    bool wait_for_outcome(std::chrono::milliseconds timeout) override {
        return player::wait_for_session_outcome(session_, timeout);
    }
    bool busy() const override { return session_.awaiting; }
    const player::Settings& confirmed_settings() const override { return session_.applied; }
    std::shared_ptr<const player::PreparedScore> score() const override { return session_.score; }
    // Points into `session_` itself, so the pointer must not outlive this object or a change of
    // its port.
    const player::AudioPort* audio_port() const override { return session_.port ? &*session_.port : nullptr; }
    player::SessionSnapshot status() const override { return player::session_status(session_); }
    std::expected<player::RenderEngine, player::CodedError> create_render_engine(std::uint32_t sample_rate) override {
        return player::create_render_engine(session_, sample_rate);
    }
    void attach_audio_port(player::AudioPort port) override { player::attach_audio_port(session_, std::move(port)); }
    const player::InstrumentSources& instrument_sources() const override { return sources_; }

private:
    std::unique_ptr<player::DrumBankPreload> preload_;  // joined after the worker has stopped
    // Members are destroyed in reverse order, so this goes before `preload_`; moving it above
    // `preload_` would reverse that.
    player::PlayerSession session_;
    player::InstrumentSources sources_;
};

}  // namespace

SessionStarter session_starter(player::WorkerServices services, player::InstrumentSources sources,
                               bool preload_drum_bank) {
    return [services = std::move(services), sources = std::move(sources), preload_drum_bank](
               sync::RepaintNotifier repaint) -> std::expected<std::unique_ptr<SessionLink>, std::string> {
        // The bank unpacks beside the opening take's composition instead of after it.
        auto preload = preload_drum_bank ? std::make_unique<player::DrumBankPreload>() : nullptr;
        // The lambda is not mutable, so its captures stay const and the same starter can start
        // further sessions; only `repaint` belongs to this one call and is moved.
        std::expected<player::PlayerSession, player::CodedError> session =
            player::start_session(starting_values, std::move(repaint), services);
        // Only the message leaves here, the error's code is dropped. A preload already begun is
        // destroyed on this return.
        if (!session) return std::unexpected(std::move(session.error().message));
        return std::make_unique<ProductSession>(std::move(*session), sources, std::move(preload));
    };
}

SessionStarter product_session_starter() {
    return session_starter(player::product_worker_services(), player::builtin_instrument_sources(), true);
}

}  // namespace tarvel::shell
