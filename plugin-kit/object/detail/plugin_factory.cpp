/*
 * Describes the one plug-in class to a host and builds objects of it. The entries called through
 * the COM interface run their bodies inside a guard that is given the entry's name and a fallback
 * result. Descriptions are written into the caller's structs by copy_char8_field, while creation
 * goes from the class id check through the stored engine constructor to new_plugin_instance.
 * count_ holds the factory's references, and the factory deletes itself when the last one goes.
 */
#include "plugin-kit/object/plugin_factory.hpp"

#include <algorithm>
#include <cstring>

#include "plugin-kit/com/entry_guard.hpp"
#include "plugin-kit/object/detail/plugin_instance.hpp"

namespace tarvel::vst {
namespace {

// Shared by getClassInfo and getClassInfo2, so the two answers cannot differ in these four fields.
template <class Info>
void fill_class_fields(Info& info) {
    // The id is raw bytes with no terminator, so the whole array is copied rather than treated as
    // text.
    std::memcpy(info.cid, plugin_class_id.bytes, sizeof info.cid);
    info.cardinality = vst3::kManyInstances;
    copy_char8_field(vst3::kVstAudioEffectClass, info.category);
    copy_char8_field(product_name, info.name);
}

}  // namespace

// Clears the whole field, then copies at most one character less than its size, so the text is
// terminated and none of the caller's old bytes remain. Ten characters into an 8-byte field give 7
// characters and a zero.
void copy_char8_field(std::string_view text, std::span<char> field) {
    std::fill(field.begin(), field.end(), '\0');
    // Must come before the subtraction: for an empty field, size() - 1 would wrap to a huge number
    // and the copy would run past the end.
    if (field.empty()) return;
    const std::size_t n = std::min(text.size(), field.size() - 1);
    std::copy_n(text.data(), n, field.begin());
}

vst3::tresult PluginFactory::queryInterface(const vst3::TUID iid, void** obj) {
    return guarded_entry("IPluginFactory::queryInterface", vst3::kResultFalse, [&] {
        // A void* carries no type, so each row casts to the interface the caller will use. The
        // three ids form one inheritance chain and share one pointer.
        const FaceEntry table[] = {
            {&vst3::FUnknown::iid, static_cast<vst3::IPluginFactory2*>(this)},
            {&vst3::IPluginFactory::iid, static_cast<vst3::IPluginFactory2*>(this)},
            {&vst3::IPluginFactory2::iid, static_cast<vst3::IPluginFactory2*>(this)},
        };
        return answer_query(table, iid, obj, count_);
    });
}

std::uint32_t PluginFactory::addRef() {
    return guarded_entry("IPluginFactory::addRef", 0u, [&] { return count_.add(); });
}

std::uint32_t PluginFactory::release() {
    return guarded_entry("IPluginFactory::release", 0u, [&] {
        // The count is a local, so the return after the delete reads no member.
        const std::uint64_t left = count_.drop();
        if (left == 0) delete this;
        return static_cast<std::uint32_t>(left);
    });
}

vst3::tresult PluginFactory::getFactoryInfo(vst3::PFactoryInfo* info) {
    return guarded_entry("IPluginFactory::getFactoryInfo", vst3::kResultFalse, [&] {
        if (info == nullptr) return vst3::kInvalidArgument;
        copy_char8_field(vendor_name, info->vendor);
        copy_char8_field("", info->url);
        copy_char8_field("", info->email);
        info->flags = factory_flags_unicode;
        return vst3::kResultOk;
    });
}

std::int32_t PluginFactory::countClasses() {
    return guarded_entry("IPluginFactory::countClasses", 0, [] { return 1; });
}

vst3::tresult PluginFactory::getClassInfo(std::int32_t index, vst3::PClassInfo* info) {
    return guarded_entry("IPluginFactory::getClassInfo", vst3::kResultFalse, [&] {
        // Zero is the sole valid index, matching countClasses(). A refused call leaves the struct
        // untouched.
        if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
        fill_class_fields(*info);
        return vst3::kResultOk;
    });
}

vst3::tresult PluginFactory::getClassInfo2(std::int32_t index, vst3::PClassInfo2* info) {
    return guarded_entry("IPluginFactory2::getClassInfo2", vst3::kResultFalse, [&] {
        if (index != 0 || info == nullptr) return vst3::kInvalidArgument;
        fill_class_fields(*info);
        info->classFlags = 0;
        copy_char8_field(class_sub_categories, info->subCategories);
        copy_char8_field(vendor_name, info->vendor);
        copy_char8_field(product_version, info->version);
        copy_char8_field(sdk_version, info->sdkVersion);
        return vst3::kResultOk;
    });
}

vst3::tresult PluginFactory::createInstance(vst3::FIDString cid, vst3::FIDString iid, void** obj) {
    return guarded_allocating_entry("IPluginFactory::createInstance", vst3::kResultFalse, vst3::kOutOfMemory,
                                    [&] { return create_plugin_instance(cid, iid, obj); });
}

vst3::tresult PluginFactory::create_plugin_instance(vst3::FIDString cid, vst3::FIDString iid, void** obj) {
    // obj is checked before the next line writes through it. From there on, each failure return
    // leaves the caller a null pointer.
    if (cid == nullptr || iid == nullptr || obj == nullptr) return vst3::kInvalidArgument;
    *obj = nullptr;
    // Checked before construct_() runs, so a foreign class id costs no engine.
    if (!plugin_class_id.matches(cid)) return vst3::kNoInterface;
    std::optional<EngineBinding> binding = construct_();
    if (!binding) return vst3::kOutOfMemory;
    // The object starts with the creator's reference; the query adds the caller's, then the
    // creator's goes, so a refused interface destroys the new object.
    vst3::FUnknown* object = new_plugin_instance(std::move(*binding));
    // The result is kept across release(), which may destroy the object. The count goes 1, 2, 1
    // when the interface is granted and 1, 0 when it is refused.
    const vst3::tresult result = object->queryInterface(iid, obj);
    object->release();
    return result;
}

// An exception leaving a noexcept function would end the process, so a failed allocation becomes a
// null return instead.
vst3::IPluginFactory* new_plugin_factory(EngineConstructor construct) noexcept {
    try {
        entry_fault_point("GetPluginFactory");
        return new PluginFactory(std::move(construct));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace tarvel::vst
