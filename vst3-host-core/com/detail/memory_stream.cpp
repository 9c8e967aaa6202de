/*
 * Implements a growable in-memory byte stream with one cursor shared by reads and writes. Each
 * transfer starts at position_ and advances it by the bytes handled, while seek may put it past
 * the end without changing the contents. The mutex covers buffer and cursor together, so the two
 * stay in step. The interface calls turn failures into result codes, and their catch-all keeps
 * exceptions from crossing into the plug-in.
 */
#include "vst3-host-core/com/memory_stream.hpp"

#include <algorithm>
#include <cstring>

namespace tarvel::vst3host {

ComPtr<MemoryStream> MemoryStream::create() { return ComPtr<MemoryStream>::adopt(new MemoryStream({})); }

ComPtr<MemoryStream> MemoryStream::over(const std::vector<std::uint8_t>& bytes) {
    return ComPtr<MemoryStream>::adopt(new MemoryStream(bytes));
}

vst3::tresult MemoryStream::read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) {
    try {
        if (buffer == nullptr || numBytes < 0) return vst3::kInvalidArgument;
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return vst3::kResultFalse;
        // A seek may leave the cursor past the end, where the unsigned subtraction would wrap, so
        // that case counts as nothing available. A short read still succeeds: with 10 bytes held,
        // the cursor at 7 and 8 requested, 3 are copied.
        const std::uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(available, std::uint64_t(numBytes)));
        if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        if (numBytesRead != nullptr) *numBytesRead = static_cast<std::int32_t>(count);
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

vst3::tresult MemoryStream::write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) {
    try {
        if (buffer == nullptr || numBytes < 0) return vst3::kInvalidArgument;
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return vst3::kResultFalse;
        if (numBytes == 0) {
            if (numBytesWritten != nullptr) *numBytesWritten = 0;
            return vst3::kResultOk;
        }
        const std::uint64_t end = position_ + std::uint64_t(numBytes);
        if (end > max_stream_bytes) return vst3::kOutOfMemory;
        // Growing through resize also zeroes any gap a seek left: 4 bytes held, the cursor at 10
        // and 2 written give 12 bytes, with 4 to 9 zero. The cursor moves only after the copy, so
        // a refused write leaves it in place.
        if (end > bytes_.size()) {
            try {
                bytes_.resize(static_cast<std::size_t>(end));
            } catch (const std::bad_alloc&) {
                return vst3::kOutOfMemory;
            }
        }
        std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(numBytes));
        position_ = end;
        if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

vst3::tresult MemoryStream::seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) {
    try {
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return vst3::kResultFalse;
        std::int64_t base = 0;
        switch (mode) {
            case vst3::IBStream::kIBSeekSet:
                base = 0;
                break;
            case vst3::IBStream::kIBSeekCur:
                base = static_cast<std::int64_t>(position_);
                break;
            case vst3::IBStream::kIBSeekEnd:
                base = static_cast<std::int64_t>(bytes_.size());
                break;
            default:
                return vst3::kInvalidArgument;
        }
        std::int64_t target = 0;
        // The checked addition catches a pos that would overflow, and a target before the start is
        // refused too: 10 bytes held, kIBSeekEnd and -12 give -2.
        if (__builtin_add_overflow(base, pos, &target) || target < 0) return vst3::kInvalidArgument;
        if (std::uint64_t(target) > max_stream_bytes) return vst3::kOutOfMemory;
        position_ = std::uint64_t(target);
        if (result != nullptr) *result = target;
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

vst3::tresult MemoryStream::tell(std::int64_t* pos) {
    try {
        if (pos == nullptr) return vst3::kInvalidArgument;
        const auto guard = mutex_.lock();
        if (guard.poisoned()) return vst3::kResultFalse;
        *pos = static_cast<std::int64_t>(position_);
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kInternalError;
    }
}

// Copies under the lock, so later writes do not change the caller's vector.
std::vector<std::uint8_t> MemoryStream::bytes() {
    const auto guard = mutex_.lock();
    return bytes_;
}

}  // namespace tarvel::vst3host
