// Renders the plug-in bundle in our own host, as a real host's check needs a take to listen
// against: the instance restored from a component state, then one block per tempo read, each at
// the position the tempos so far have reached, written as interleaved 32-bit float stereo.
//
//   plugin-take-render <bundle> <component state> <tempos> <out>
//
// The tempo file holds the block size on its first line, then one tempo (quarter notes per minute)
// per block.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "test-support/vst_plugin/bundle_host.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: plugin-take-render <bundle> <component state> <tempos> <out>\n", stderr);
        return 2;
    }
    constexpr double rate = 48000.0;
    std::ifstream state_file(argv[2], std::ios::binary);
    std::vector<std::uint8_t> state((std::istreambuf_iterator<char>(state_file)), std::istreambuf_iterator<char>());
    std::ifstream tempos(argv[3]);
    std::int32_t block = 0;
    if (!state_file || !(tempos >> block) || block <= 0) {
        std::fputs("plugin-take-render: unreadable state or tempo file\n", stderr);
        return 1;
    }
    auto instance =
        tarvel::test_support::host_bundle_instance(argv[1], rate, static_cast<std::uint64_t>(block), false, state);
    if (!instance) {
        std::fprintf(stderr, "plugin-take-render: %s\n", instance.error().c_str());
        return 1;
    }
    tarvel::test_support::HostTimeline timeline(*(*instance)->processor, rate);
    for (double tempo = 0.0; tempos >> tempo;) {
        timeline.tempo = tempo;
        timeline.render(static_cast<std::uint64_t>(block), block);
    }
    const std::vector<float> samples = timeline.out.interleaved();
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || std::fwrite(samples.data(), sizeof(float), samples.size(), out) != samples.size() ||
        std::fclose(out) != 0) {
        std::fputs("plugin-take-render: cannot write the take\n", stderr);
        return 1;
    }
    return 0;
}
