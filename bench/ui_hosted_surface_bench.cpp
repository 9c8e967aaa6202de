// The hosted editor view's texture update: a 1960 × 1240 frame (a 980 × 620 editor at 2 pixels per
// point) taken from the surface, converted to premultiplied colours and replacing the texture.
#include <benchmark/benchmark.h>

#include "player-kit/inserts/hosted/hosted_surface.hpp"
#include "player-kit/inserts/hosted/hosted_surface_rules.hpp"

namespace {

using namespace tarvel;

// Hands out the same frame every time it is asked, as an editor presenting at full rate.
struct SteadySurface final : vst3host::FrameSurface {
    vst3host::EmbeddedFrame frame;
    std::uint64_t counter = 0;
    SteadySurface(std::uint32_t w, std::uint32_t h) : frame{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)} {
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = static_cast<std::uint8_t>(i * 31);
    }
    void set_view_size(std::uint32_t, std::uint32_t, float) override {}
    void set_view_focus(bool) override {}
    void push_input(const vst3host::EmbeddedInputEvent&) override {}
    bool take_frame(std::uint64_t& last, vst3host::EmbeddedFrame& into) override {
        into.width = frame.width;
        into.height = frame.height;
        into.pixels.assign(frame.pixels.begin(), frame.pixels.end());  // the copy out of the surface
        last = ++counter;
        return true;
    }
    vst3::SurfaceCursor cursor() const override { return vst3::SurfaceCursor::Arrow; }
    vst3host::ViewSize requested_view_size() const override { return {980, 620}; }
};

void BM_HostedTextureUpdate(benchmark::State& state) {
    ui::Context context;
    SteadySurface surface(1960, 1240);
    player_kit::HostedSurfaceView view;
    for (auto _ : state) {
        player_kit::update_hosted_texture(view, context, "player-companion", surface);
        benchmark::DoNotOptimize((*view.texture)->image.pixels.data());
    }
    state.SetLabel("1960x1240 frame: take, premultiply, replace");
}
BENCHMARK(BM_HostedTextureUpdate)->Unit(benchmark::kMillisecond);

// The conversion alone, for the same frame.
void BM_StraightToPremultiplied(benchmark::State& state) {
    SteadySurface surface(1960, 1240);
    ui::Image image;
    for (auto _ : state) {
        player_kit::premultiply_straight_rgba(surface.frame.pixels, 1960, 1240, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_StraightToPremultiplied)->Unit(benchmark::kMillisecond);

}  // namespace
