/*
 * Loads a plug-in bundle through the project's own host code, builds an instance of its first
 * class, and runs a processor along a transport that tests can alter between renders. Each render
 * call cuts its frames into blocks, gives every block the current clock, and appends audio, events
 * and result codes to one growing record. Position and record carry over from call to call, so
 * consecutive renders form one continuous timeline.
 */
#include "test-support/vst_plugin/bundle_host.hpp"

#include <cmath>

#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::test_support {
namespace {

std::expected<vst3host::PluginDescriptor, std::string> first_class(vst3host::ModuleHandle& module,
                                                                   const std::filesystem::path& bundle) {
    auto factory = vst3host::ComPtr<vst3::IPluginFactory2>::query(&module.module->factory());
    if (!factory) return std::unexpected("the factory is not an IPluginFactory2");
    vst3::PClassInfo2 info{};
    if (factory->getClassInfo2(0, &info) != vst3::kResultOk) return std::unexpected("no class 0");
    vst3host::ClassUid uid{};
    // A class id is 16 raw bytes; they are copied out as they stand and then formatted as text for
    // the descriptor.
    std::memcpy(uid.data(), info.cid, 16);
    return vst3host::PluginDescriptor{.uid = vst3host::format_class_uid(uid),
                                      .name = vst3host::text_from_char8(info.name),
                                      .vendor = vst3host::text_from_char8(info.vendor),
                                      .version = vst3host::text_from_char8(info.version),
                                      .category = vst3host::text_from_char8(info.category),
                                      .sub_categories = vst3host::text_from_char8(info.subCategories),
                                      .bundle_path = bundle,
                                      .module_path = module.module->module_path()};
}

}  // namespace

std::expected<std::unique_ptr<vst3host::Vst3Instance>, std::string> host_bundle_instance(
    const std::filesystem::path& bundle, double sample_rate, std::uint64_t max_block, bool offline,
    const std::optional<std::vector<std::uint8_t>>& state) {
    auto module = vst3host::load_bundle_module_handle(bundle);
    if (!module) return std::unexpected(module.error().display());
    auto descriptor = first_class(**module, bundle);
    if (!descriptor) return std::unexpected(descriptor.error());
    // No input buses and a single stereo output bus.
    const vst3host::PlanarLayout outputs_only{{}, {{0, vst3::kStereo}}};
    std::optional<vst3host::InstanceStateBytes> restore;
    // Without a state the optional stays empty, which differs from passing a state of zero bytes.
    if (state) restore = vst3host::InstanceStateBytes{*state, std::nullopt};
    auto instance = vst3host::build_instance(*module, *descriptor, "Tarvel", outputs_only,
                                             {sample_rate, max_block, offline}, {}, std::nullopt, restore);
    if (!instance) return std::unexpected(instance.error().display());
    return std::move(*instance);
}

std::vector<std::pair<std::uint64_t, std::int16_t>> Rendered::note_ons() const {
    std::vector<std::pair<std::uint64_t, std::int16_t>> out;
    for (const TimedEvent& e : events) {
        // The type is checked first because it decides which of the event's payloads may be read.
        if (e.event.type == vst3::kNoteOnEvent) out.emplace_back(e.frame, e.event.noteOn.pitch);
    }
    return out;
}

std::vector<float> Rendered::interleaved() const {
    std::vector<float> out;
    out.reserve(left.size() * 2);
    // The left channel sets the length, so the right one must be at least as long; render keeps
    // them equal by appending both for each block.
    for (std::size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

HostTimeline::HostTimeline(vst3::IAudioProcessor& processor, double sample_rate)
    : processor_(processor), sample_rate_(sample_rate) {}

void HostTimeline::render(std::uint64_t frames, std::int32_t block_size) {
    const std::int32_t sizes[] = {block_size};
    render(frames, sizes);
}

// Needs at least one size, and a positive one among them, or the loop cannot advance. The cycle
// starts again at the first size on each call.
void HostTimeline::render(std::uint64_t frames, std::span<const std::int32_t> block_sizes) {
    std::uint64_t done = 0;
    for (std::size_t i = 0; done < frames; ++i) {
        // The last block is cut to what is left: 600 frames over sizes 256 and 100 run as 256, 100
        // and 244.
        const auto n = static_cast<std::int32_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(block_sizes[i % block_sizes.size()]), frames - done));
        ProcessBlock block(n, sample_rate_);
        block.set_clock({.tempo = tempo, .quarter_notes = quarter_notes, .playing = playing});
        block.data.processMode = mode;
        block.data.outputEvents = events_.get();
        // Taken and cleared in one step, so the changes reach one block and later blocks get null
        // until the test sets new ones.
        block.data.inputParameterChanges = std::exchange(changes, nullptr);
        // Read before this block's audio is appended, so it is the block's first frame on the
        // whole timeline; event offsets, which count from the block's start, are added to it.
        const std::uint64_t start = out.left.size();
        events_->events.clear();
        // A failing result is recorded and the render goes on, so results holds one entry per
        // block.
        out.results.push_back(processor_.process(block.data));
        out.left.insert(out.left.end(), block.left.begin(), block.left.end());
        out.right.insert(out.right.end(), block.right.begin(), block.right.end());
        for (const vst3::Event& e : events_->events) {
            out.events.push_back({start + static_cast<std::uint64_t>(e.sampleOffset), e});
        }
        // Moved after processing, so the block saw the position of its own first frame. At tempo
        // 120 and 48000 Hz, 24000 frames add 24000 * 120 / (60 * 48000) = 1 quarter note. When
        // stopped the position stays put, though audio is still collected.
        if (playing) quarter_notes += static_cast<double>(n) * tempo / (60.0 * sample_rate_);
        done += static_cast<std::uint64_t>(n);
    }
}

// Rounds to the nearest frame: with 480 ticks per beat at tempo 120 and 44100 Hz, tick 1 falls at
// 45.94 and gives 46.
std::uint64_t tick_frame_at(std::uint64_t tick, std::uint16_t ticks_per_beat, double tempo, double sample_rate) {
    return static_cast<std::uint64_t>(
        std::llround(static_cast<double>(tick) * sample_rate * 60.0 / (tempo * static_cast<double>(ticks_per_beat))));
}

}  // namespace tarvel::test_support
