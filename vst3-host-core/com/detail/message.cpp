/*
 * Stores typed attributes and a message id for a plug-in, behind a mutex in each object. Attribute
 * calls go through guarded, which hands the checked id to a small body that works on one map per
 * value type. Because the maps are separate, one id can hold an integer and a string at once, and
 * a getter of another type answers kResultFalse. Binaries and message ids are shared immutable
 * blocks, which is what lets a raw pointer remain usable after the lock is released.
 */
#include "vst3-host-core/com/detail/message.hpp"

#include <algorithm>
#include <cstring>

#include "base-core/text.hpp"

namespace tarvel::vst3host {
namespace {

// The null test has to come first, since both later tests read through the pointer.
bool valid_attribute_id(vst3::AttrID id) { return id != nullptr && id[0] != '\0' && base::is_valid_utf8(id); }

}  // namespace

ComPtr<HostAttributeList> HostAttributeList::create() {
    return ComPtr<HostAttributeList>::adopt(new HostAttributeList());
}

// Checks the id before the lock, answers a poisoned lock and keeps failures from reaching the plug-in.
template <class Body>
vst3::tresult HostAttributeList::guarded(vst3::AttrID id, Body body) {
    // The string_view built below needs a non-null id, so this check cannot move after it.
    if (!valid_attribute_id(id)) return vst3::kInvalidArgument;
    try {
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return vst3::kInternalError;
        return body(std::string_view(id));
    } catch (...) {
        return vst3::kInternalError;
    }
}

// Looks up by string_view, which the transparent comparator of the maps allows, so a key string is
// allocated only for an id not yet present.
template <class Map, class Value>
static void store(Map& map, std::string_view key, Value value) {
    if (auto it = map.find(key); it != map.end()) {
        it->second = std::move(value);
    } else {
        map.emplace(std::string(key), std::move(value));
    }
}

vst3::tresult HostAttributeList::setInt(vst3::AttrID id, std::int64_t value) {
    return guarded(id, [&](std::string_view key) {
        store(ints_, key, value);
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::getInt(vst3::AttrID id, std::int64_t& value) {
    return guarded(id, [&](std::string_view key) {
        if (is_null_reference(value)) return vst3::kInvalidArgument;
        const auto it = ints_.find(key);
        if (it == ints_.end()) return vst3::kResultFalse;
        value = it->second;
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::setFloat(vst3::AttrID id, double value) {
    return guarded(id, [&](std::string_view key) {
        store(floats_, key, value);
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::getFloat(vst3::AttrID id, double& value) {
    return guarded(id, [&](std::string_view key) {
        if (is_null_reference(value)) return vst3::kInvalidArgument;
        const auto it = floats_.find(key);
        if (it == floats_.end()) return vst3::kResultFalse;
        value = it->second;
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::setString(vst3::AttrID id, const vst3::TChar* string) {
    return guarded(id, [&](std::string_view key) {
        if (string == nullptr) return vst3::kInvalidArgument;
        // The scan stops at the terminator or at max_string_units, so a longer string is cut to
        // that length and still accepted.
        std::size_t length = 0;
        while (length < max_string_units && string[length] != 0) ++length;
        store(strings_, key, std::u16string(string, length));
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::getString(vst3::AttrID id, vst3::TChar* string, std::uint32_t sizeInBytes) {
    return guarded(id, [&](std::string_view key) {
        if (string == nullptr || sizeInBytes < 2) return vst3::kInvalidArgument;
        const auto it = strings_.find(key);
        if (it == strings_.end()) return vst3::kResultFalse;
        // The size is in bytes, two to a unit, with one unit kept for the terminator: 10 bytes
        // hold 4 units and the zero. A longer value is cut and still reported as kResultOk.
        const std::size_t units = std::min<std::size_t>(it->second.size(), sizeInBytes / 2 - 1);
        std::copy_n(it->second.data(), units, string);
        string[units] = 0;
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::setBinary(vst3::AttrID id, const void* data, std::uint32_t sizeInBytes) {
    return guarded(id, [&](std::string_view key) {
        if (sizeInBytes > max_binary_bytes || (data == nullptr && sizeInBytes != 0)) return vst3::kInvalidArgument;
        // The total is not lowered on replacement, because the old block is kept. Eight blocks of
        // the largest size therefore use up the whole cap, even when all are stored under one id.
        if (retained_bytes_ + sizeInBytes > max_retained_bytes) return vst3::kOutOfMemory;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        auto block = std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + sizeInBytes);
        retained_bytes_ += sizeInBytes;
        if (auto it = binaries_.find(key); it != binaries_.end()) {
            retired_.push_back(std::exchange(it->second, std::move(block)));
        } else {
            binaries_.emplace(std::string(key), std::move(block));
        }
        return vst3::kResultOk;
    });
}

vst3::tresult HostAttributeList::getBinary(vst3::AttrID id, const void*& data, std::uint32_t& sizeInBytes) {
    return guarded(id, [&](std::string_view key) {
        if (is_null_reference(data) || is_null_reference(sizeInBytes)) return vst3::kInvalidArgument;
        const auto it = binaries_.find(key);
        if (it == binaries_.end()) return vst3::kResultFalse;
        // The pointer leads into a const block owned by binaries_ or, after a replacement, by
        // retired_, so it does not depend on the lock.
        data = it->second->data();
        sizeInBytes = static_cast<std::uint32_t>(it->second->size());
        return vst3::kResultOk;
    });
}

ComPtr<HostMessage> HostMessage::create() { return ComPtr<HostMessage>::adopt(new HostMessage()); }

// Starting id_ with a real string object means getMessageID can dereference it before any id has
// been set.
HostMessage::HostMessage() : attributes_(HostAttributeList::create()), id_(std::make_shared<const std::string>()) {}

vst3::FIDString HostMessage::getMessageID() {
    static constexpr char empty[] = "";
    try {
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return empty;
        return id_->c_str();
    } catch (...) {
        return empty;
    }
}

void HostMessage::setMessageID(vst3::FIDString id) {
    try {
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return;
        auto next = std::make_shared<const std::string>(id == nullptr ? "" : id);
        // The extra byte counts the terminator, so a 9-character id costs 10. With no result code
        // to return, an id over the cap is dropped and the earlier one stays.
        if (retained_bytes_ + next->size() + 1 > max_retained_bytes) return;
        retained_bytes_ += next->size() + 1;
        retired_.push_back(std::exchange(id_, std::move(next)));
    } catch (...) {}
}

// No lock is needed, as attributes_ is set in the constructor and not reassigned afterwards. The
// message keeps its own reference to the list.
vst3::IAttributeList* HostMessage::getAttributes() { return attributes_.get(); }

}  // namespace tarvel::vst3host
