// The module as a host finds it: five exports and nothing else, and the class description that the
// program's own probe child reads out of the built bundle.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

#include "vst3-host-core/discovery/probe_process.hpp"

namespace tarvel::plugin {
namespace {

std::string command_output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
    return out;
}

// Static code inside the module must never bind to a host's copies of the same libraries.
TEST(PluginModule, ExportsOnlyItsFiveEntryPoints) {
    const std::string table = command_output(std::string("readelf --dyn-syms -W '") + TARVEL_PLUGIN_MODULE + "'");
    ASSERT_FALSE(table.empty());
    std::set<std::string> defined;
    std::istringstream lines(table);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string num, value, size, type, bind, vis, ndx, name;
        if (!(fields >> num >> value >> size >> type >> bind >> vis >> ndx >> name)) continue;
        if (num.back() != ':' || ndx == "UND" || ndx == "Ndx") continue;
        defined.insert(name);
    }
    EXPECT_EQ(defined, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "InitDll", "ExitDll"}));
    const std::string dynamic = command_output(std::string("readelf -d -W '") + TARVEL_PLUGIN_MODULE + "'");
    EXPECT_NE(dynamic.find("NODELETE"), std::string::npos);
}

TEST(PluginModule, TheProgramsProbeChildDescribesTheOneClass) {
    const vst3host::ProbeSettings child{TARVEL_PROGRAM, vst3host::default_probe_timeout};
    const auto probed = vst3host::probe_bundle(child, TARVEL_PLUGIN_BUNDLE);
    ASSERT_TRUE(probed) << probed.error().display();
    ASSERT_EQ(probed->size(), 1u);
    const vst3host::PluginDescriptor& found = probed->front();
    EXPECT_EQ(found.uid, "4d72766b5472566c417564696f303031");
    EXPECT_EQ(found.name, "Tarvel");
    EXPECT_EQ(found.vendor, "Morvek Software");
    EXPECT_EQ(found.version, "0.1.0");
    EXPECT_EQ(found.sub_categories, "Instrument|Synth");
    EXPECT_EQ(found.category, "Audio Module Class");
}

}  // namespace
}  // namespace tarvel::plugin
