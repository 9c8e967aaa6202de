// The UI kit's costs: baking the font atlas cold (every family at the baked sizes, with the glyphs
// ImGui picks its fallback from), a frame that draws one glyph not drawn before, and one frame of
// the icon sheet on the CPU.
#include <benchmark/benchmark.h>

#include <string>

#include "base-core/text.hpp"
#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/icons/icon.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/region.hpp"

namespace {

using namespace tarvel;

void BM_ColdAtlasBuild(benchmark::State& state) {
    for (auto _ : state) {
        ui::Context context;
        olvan::install_kit_fonts(context);
        olvan::install_studio_fonts(context);
        ui::FrameDriver driver(context);
        driver.run({}, [](ui::Region&) {});
        benchmark::DoNotOptimize(context.fonts().atlas_texture().get());
    }
}
BENCHMARK(BM_ColdAtlasBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameWithOneNewGlyph(benchmark::State& state) {
    ui::Context context;
    olvan::install_kit_fonts(context);
    olvan::install_studio_fonts(context);
    ui::FrameDriver driver(context);
    driver.run({}, [](ui::Region&) {});
    char32_t next = 0x4E00;  // CJK ideographs, one not drawn before in each frame
    double time = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string text;
        base::append_utf8(text, next++);
        time += 0.016;
        state.ResumeTiming();
        driver.run({.time = time}, [&](ui::Region& root) {
            root.painter().text({0, 0}, {13.0f, ui::FontFamily::proportional()}, text, ui::rgb(0xFFFFFF));
        });
    }
}
BENCHMARK(BM_FrameWithOneNewGlyph)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_IconSheetFrame(benchmark::State& state) {
    ui::Context context;
    olvan::install_theme(olvan::dark_theme_tokens(), context, true);
    ui::FrameDriver driver(context);
    const float sizes[] = {16, 20, 40};
    double time = 0;
    auto body = [&](ui::Region& root) {
        ui::Painter painter = root.painter();
        float top = 8;
        for (float size : sizes) {
            for (int id = 0; id < olvan::icon_count; ++id) {
                float x = 8 + (id % 20) * (size + 8), y = top + (id / 20) * (size + 8);
                olvan::draw_icon(static_cast<olvan::Icon>(id), painter, {{x, y}, {x + size, y + size}},
                                 ui::rgb(0xF4F5FA));
            }
            top += 12 * (size + 8) + 16;
        }
    };
    driver.run({.display_size = {1000, 1240}}, body);
    for (auto _ : state) {
        time += 0.016;
        benchmark::DoNotOptimize(driver.run({.display_size = {1000, 1240}, .time = time}, body));
    }
}
BENCHMARK(BM_IconSheetFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
