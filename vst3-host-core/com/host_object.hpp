#pragma once
// The common shape of every object the host hands to a plug-in: one face per interface over one
// 64-bit atomic reference count, `queryInterface` answering FUnknown and the object's own interfaces
// only, and the owning pointer through which host code holds plug-in and host interfaces alike.

#include <atomic>
#include <cstdint>
#include <utility>

#include "vst3-abi/base.hpp"

namespace tarvel::vst3host {

// A plug-in may pass a null pointer where the interface takes a reference; the check goes through a
// volatile pointer so that the compiler cannot assume it away.
template <class T>
[[nodiscard]] bool is_null_reference(T& reference) {
    T* volatile address = &reference;
    return address == nullptr;
}

// Implements FUnknown for `Derived` over `Interfaces`; FUnknown queries get the first face.
template <class Derived, class First, class... Rest>
class HostObject : public First, public Rest... {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override {
        if (obj == nullptr) return vst3::kInvalidArgument;
        *obj = nullptr;
        if (iid == nullptr) return vst3::kInvalidArgument;
        void* face = nullptr;
        if (vst3::FUnknown::iid.matches(iid) || First::iid.matches(iid)) {
            face = static_cast<First*>(this);
        } else {
            ((face == nullptr && Rest::iid.matches(iid) ? (void)(face = static_cast<Rest*>(this)) : (void)0), ...);
        }
        if (face == nullptr) return vst3::kNoInterface;
        addRef();
        *obj = face;
        return vst3::kResultOk;
    }
    std::uint32_t addRef() override {
        return static_cast<std::uint32_t>(count_.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    std::uint32_t release() override {
        const std::uint64_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete static_cast<Derived*>(this);
        return static_cast<std::uint32_t>(left);
    }

protected:
    HostObject() = default;
    ~HostObject() = default;

private:
    std::atomic<std::uint64_t> count_{1};
};

// Owns one reference to an interface and releases it when dropped.
template <class Interface>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already owns (a created or queried object).
    static ComPtr adopt(Interface* raw) {
        ComPtr p;
        p.raw_ = raw;
        return p;
    }
    ComPtr(const ComPtr& other) : raw_(other.raw_) {
        if (raw_ != nullptr) raw_->addRef();
    }
    ComPtr(ComPtr&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(raw_, other.raw_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (Interface* raw = std::exchange(raw_, nullptr)) raw->release();
    }
    [[nodiscard]] Interface* get() const { return raw_; }
    // Hands the reference to a caller that will release it (an out-parameter of a VST3 call).
    [[nodiscard]] Interface* release_to_caller() { return std::exchange(raw_, nullptr); }
    Interface* operator->() const { return raw_; }
    Interface& operator*() const { return *raw_; }
    explicit operator bool() const { return raw_ != nullptr; }

    // Asks `from` for `Interface`; empty when it does not answer.
    template <class From>
    static ComPtr query(From* from) {
        if (from == nullptr) return {};
        void* obj = nullptr;
        if (from->queryInterface(Interface::iid.data(), &obj) != vst3::kResultOk || obj == nullptr) return {};
        return adopt(static_cast<Interface*>(obj));
    }

private:
    Interface* raw_ = nullptr;
};

}  // namespace tarvel::vst3host
