/*
 * Runs the child side of plug-in scanning: it reads one request from the arguments, loads the
 * module and writes one reply to the pipe found on descriptor 0. Arguments are checked first, then
 * the channel is opened, and only then does plug-in code run. Errors reported while inspecting the
 * module travel as an error reply, while the exit code tells whether the arguments were usable and
 * the reply was written. Both modes list classes through the same enumeration, and the presets
 * mode goes on to create an instance of the class asked for.
 */
#include "vst3-host-core/discovery/probe_child.hpp"
#include "base-core/text.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "vst3-host-core/bundle/detail/build_info.hpp"
#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/text_fields.hpp"
#include "vst3-host-core/discovery/detail/probe_reply.hpp"
#include "vst3-host-core/discovery/probe_process.hpp"
#include "vst3-host-core/discovery/scan_error.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;

// The mode word counts too: mode, bundle and module.
constexpr std::size_t probe_arguments = 3;
// Mode, bundle, module, class UID, host name, sample rate and block size, in that order.
constexpr std::size_t presets_arguments = 7;
// Inclusive: 4096 classes are accepted and 4097 are refused.
constexpr std::int32_t max_factory_classes = 4096;

// The presets mode's values, checked before the channel is opened.
struct PresetsRequest {
    fs::path bundle;
    fs::path module;
    // Known only to be UTF-8 at this stage. Whether it is a UID is decided in read_presets, so a
    // malformed one gives an error reply and not the bad-arguments exit.
    std::string uid;
    std::string host_name;
    double sample_rate = 0;
    std::uint64_t max_block = 0;
};

// An optional "+", then decimal digits only, without overflow.
std::optional<std::uint64_t> parse_block_size(std::string_view text) {
    // std::from_chars does not take a plus sign, so one is removed by hand: "+512" gives 512,
    // while "++512" fails on the second sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The error covers overflow and text without digits; the end check catches leftovers, as in
    // "512x".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A decimal floating-point number, whole text, an optional leading sign.
std::optional<double> parse_sample_rate(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    // std::from_chars ignores the locale, so the decimal point is a dot whatever the system's
    // settings.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Indexes up to 6 without a check, so the caller must have confirmed the argument count first. The
// two paths are not tested for UTF-8, since a POSIX path may hold other bytes.
std::optional<PresetsRequest> read_presets_request(std::span<const std::string> arguments) {
    if (!base::is_valid_utf8(arguments[3]) || !base::is_valid_utf8(arguments[4])) return std::nullopt;
    const auto sample_rate = parse_sample_rate(arguments[5]);
    const auto max_block = parse_block_size(arguments[6]);
    if (!sample_rate || !max_block) return std::nullopt;
    return PresetsRequest{arguments[1], arguments[2], arguments[3], arguments[4], *sample_rate, *max_block};
}

// A failed inspection still produces a reply, so the parent gets the reason as text.
std::string probe_reply_for(const fs::path& bundle, const fs::path& module) {
    auto descriptors = inspect_bundle(bundle, module);
    if (!descriptors) return write_error_reply(descriptors.error().display());
    return write_probe_reply(to_factory_classes(*descriptors));
}

std::expected<std::vector<PresetEntry>, Vst3HostError> read_presets(const PresetsRequest& request) {
    // Parsed before the module is loaded, so a malformed UID never runs plug-in code.
    auto uid = parse_class_uid(request.uid);
    if (!uid) return std::unexpected(std::move(uid.error()));
    auto handle = load_module_handle(request.module);
    if (!handle) return std::unexpected(std::move(handle.error()));
    // No product ID is passed, because the descriptors serve only to find the class and create its
    // instance.
    auto descriptors =
        enumerate_factory_classes((*handle)->module->factory(), request.bundle, request.module, std::nullopt);
    if (!descriptors) return std::unexpected(std::move(descriptors.error()));
    auto descriptor = find_descriptor_by_uid(*descriptors, *uid);
    if (!descriptor) return std::unexpected(host_error::ClassNotFound{request.uid});
    auto instance = create_instance(*handle, *descriptor, request.host_name, request.sample_rate, request.max_block);
    if (!instance) return std::unexpected(std::move(instance.error()));
    return list_instance_presets(**instance);
}

std::string presets_reply_for(const PresetsRequest& request) {
    auto presets = read_presets(request);
    if (!presets) return write_error_reply(presets.error().display());
    return write_presets_reply(*presets);
}

// Writes all of it, after partial and interrupted writes alike.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        // Interrupted before anything was written, so the same bytes are tried again.
        if (wrote < 0 && errno == EINTR) continue;
        // Zero counts as failure as well; treating it as progress would repeat the loop without
        // end.
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

int send_reply(int channel, std::string reply) {
    // A reply of exactly the limit is sent. A larger one is replaced by a short error, and the
    // exit code still says written if that goes through.
    if (reply.size() > max_probe_reply_bytes) {
        reply = write_error_reply("VST3 factory metadata exceeds the reply size limit");
    }
    return write_all(channel, reply) ? probe_exit_written : probe_exit_channel_failed;
}

// The record's texts and class id, from the richest call the factory answers; none when all fail.
struct ClassRecord {
    vst3::TUID cid{};
    std::string category;
    std::string name;
    std::string vendor;
    std::string version;
    std::string sub_categories;
};

// The fields of a unicode or 8-bit extended record, its texts read by `text`.
template <class Info, class Text>
ClassRecord extended_record(const Info& info, Text text) {
    ClassRecord record;
    std::memcpy(record.cid, info.cid, sizeof record.cid);
    // Category and sub-categories are 8-bit fields in both extended records, so they bypass the
    // reader passed in as text.
    record.category = text_from_char8(info.category);
    record.name = text(info.name);
    record.vendor = text(info.vendor);
    record.version = text(info.version);
    record.sub_categories = text_from_char8(info.subCategories);
    return record;
}

// Tries the unicode record, then the 8-bit extended one, then the basic one, and decides anew for
// each index. The richer interfaces may be null. The basic record leaves vendor, version and
// sub-categories empty.
std::optional<ClassRecord> read_class_record(vst3::IPluginFactory& factory, vst3::IPluginFactory2* factory2,
                                             vst3::IPluginFactory3* factory3, std::int32_t index) {
    if (factory3 != nullptr) {
        vst3::PClassInfoW info{};
        if (factory3->getClassInfoUnicode(index, &info) == vst3::kResultOk) {
            return extended_record(info, [](std::span<const char16_t> field) { return text_from_utf16(field); });
        }
    }
    if (factory2 != nullptr) {
        vst3::PClassInfo2 info{};
        if (factory2->getClassInfo2(index, &info) == vst3::kResultOk) {
            return extended_record(info, [](std::span<const char> field) { return text_from_char8(field); });
        }
    }
    vst3::PClassInfo info{};
    if (factory.getClassInfo(index, &info) != vst3::kResultOk) return std::nullopt;
    ClassRecord record;
    std::memcpy(record.cid, info.cid, sizeof record.cid);
    record.category = text_from_char8(info.category);
    record.name = text_from_char8(info.name);
    return record;
}

}  // namespace

std::expected<int, ScanError> open_scan_channel() {
    // Duplicates descriptor 0 and marks the copy close-on-exec, so a program started by a plug-in
    // does not inherit it and hold the pipe open. The caller owns the copy and closes it.
    const int channel = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
    struct stat info {};
    // Only a pipe is accepted; a terminal or a regular file on descriptor 0 is refused.
    if (channel >= 0 && ::fstat(channel, &info) == 0 && S_ISFIFO(info.st_mode)) return channel;
    if (channel >= 0) ::close(channel);
    return std::unexpected(scan_error::Io{"missing plug-in scan channel"});
}

// An empty result means the arguments name neither child mode and nothing was done; a value is the
// exit code for the process.
std::optional<int> run_probe_child(std::span<const std::string> arguments) {
    if (arguments.empty() || !base::is_valid_utf8(arguments[0])) return std::nullopt;
    const bool probe = arguments[0] == probe_mode_argument;
    if (!probe && arguments[0] != presets_mode_argument) return std::nullopt;
    std::optional<PresetsRequest> presets;
    if (probe && arguments.size() != probe_arguments) return probe_exit_bad_arguments;
    if (!probe) {
        if (arguments.size() != presets_arguments) return probe_exit_bad_arguments;
        presets = read_presets_request(arguments);
        if (!presets) return probe_exit_bad_arguments;
    }
    // A parent that is gone makes the write fail (exit 1) instead of killing the child.
    ::signal(SIGPIPE, SIG_IGN);
    // Opened before the module is loaded, so without a channel no plug-in code runs.
    const auto channel = open_scan_channel();
    if (!channel) return probe_exit_channel_failed;
    // Only the chosen side of the conditional is evaluated, and presets holds a value exactly when
    // probe is false.
    const int code =
        send_reply(*channel, probe ? probe_reply_for(arguments[1], arguments[2]) : presets_reply_for(*presets));
    ::close(*channel);
    return code;
}

std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect_bundle(const fs::path& bundle,
                                                                           const fs::path& module) {
    const std::optional<std::string> product_id = read_bundle_build_info(bundle);
    // Held until the function returns, because the factory used below belongs to this module.
    auto loaded = load_shared_module(module);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return enumerate_factory_classes((*loaded)->factory(), bundle, module, product_id);
}

std::expected<std::vector<PluginDescriptor>, Vst3HostError> enumerate_factory_classes(
    vst3::IPluginFactory& factory, const fs::path& bundle, const fs::path& module,
    const std::optional<std::string>& product_id) {
    vst3::PFactoryInfo factory_info{};
    const std::string factory_vendor =
        factory.getFactoryInfo(&factory_info) == vst3::kResultOk ? text_from_char8(factory_info.vendor) : std::string();
    const std::int32_t count = factory.countClasses();
    // As unsigned, -1 becomes 4294967295, so one comparison refuses negative and oversized counts
    // alike. The error keeps the signed value.
    if (static_cast<std::uint32_t>(count) > static_cast<std::uint32_t>(max_factory_classes)) {
        return std::unexpected(host_error::UnsupportedClassCount{count});
    }
    auto factory2 = ComPtr<vst3::IPluginFactory2>::query(&factory);
    auto factory3 = ComPtr<vst3::IPluginFactory3>::query(&factory);

    std::vector<PluginDescriptor> descriptors;
    for (std::int32_t index = 0; index < count; ++index) {
        auto record = read_class_record(factory, factory2.get(), factory3.get(), index);
        // An unreadable record or a class of another category is passed over without ending the
        // listing, so a module may succeed with an empty list.
        if (!record || record->category != audio_module_class) continue;
        ClassUid uid{};
        std::memcpy(uid.data(), record->cid, uid.size());
        // A class without a vendor takes the factory's, which is itself empty if the factory gave
        // no information.
        descriptors.push_back({
            .uid = format_class_uid(uid),
            .name = std::move(record->name),
            .vendor = record->vendor.empty() ? factory_vendor : std::move(record->vendor),
            .version = std::move(record->version),
            .category = std::string(audio_module_class),
            .sub_categories = std::move(record->sub_categories),
            .bundle_path = bundle,
            .module_path = module,
            .morvek_product_id = product_id,
        });
    }
    return descriptors;
}

// Compares parsed UIDs, not their spelling, and returns a copy of the first match. A descriptor
// whose UID does not parse is skipped.
std::optional<PluginDescriptor> find_descriptor_by_uid(const std::vector<PluginDescriptor>& descriptors,
                                                       const ClassUid& uid) {
    for (const PluginDescriptor& descriptor : descriptors) {
        if (auto parsed = parse_class_uid(descriptor.uid); parsed && *parsed == uid) return descriptor;
    }
    return std::nullopt;
}

}  // namespace tarvel::vst3host
