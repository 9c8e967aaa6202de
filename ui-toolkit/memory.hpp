#pragma once
// The toolkit memory of one context: values kept between frames, addressed by (widget id, value
// type), so one id may hold values of several types and a value of another type reads as absent.
//
// Temporary entries live until the program ends. Persisted entries go out with serialize() and come
// back through load() as text; only a persisted read turns such text back into a value (a temporary
// read of restored, unread text finds nothing), and text that no longer decodes reads as absent.
// Each access holds the memory's lock for one read or one write; reads return copies.

#include <any>
#include <charconv>
#include <concepts>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "ui-toolkit/widget_id.hpp"

namespace tarvel::ui {

// How a persisted value type is written as text: a stable type name and an encode/decode pair.
template <class T>
struct PersistCodec;

template <>
struct PersistCodec<std::string> {
    static constexpr std::string_view type_name = "text";
    static std::string encode(const std::string& v) { return v; }
    static std::optional<std::string> decode(std::string_view text) { return std::string(text); }
};

template <std::integral T>
struct PersistCodec<T> {
    static constexpr std::string_view type_name = "integer";
    static std::string encode(T v) { return std::to_string(v); }
    static std::optional<T> decode(std::string_view text) {
        T v{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
        return v;
    }
};

template <class T>
concept Persistable = requires(const T& v, std::string_view s) {
    { PersistCodec<T>::encode(v) } -> std::same_as<std::string>;
    { PersistCodec<T>::decode(s) } -> std::same_as<std::optional<T>>;
};

class Memory {
public:
    template <class T>
    std::optional<T> get_temp(WidgetId id) const {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(Key{id.value, typeid(T)});
        if (it == entries_.end()) return std::nullopt;
        return *std::any_cast<T>(&it->second.value);
    }

    template <class T>
    void insert_temp(WidgetId id, T value) {
        std::lock_guard lock(mutex_);
        entries_.insert_or_assign(Key{id.value, typeid(T)}, Entry{std::any(std::move(value)), {}});
    }

    template <class T>
    void remove(WidgetId id) {
        std::lock_guard lock(mutex_);
        entries_.erase(Key{id.value, typeid(T)});
    }

    template <Persistable T>
    std::optional<T> get_persisted(WidgetId id) {
        std::lock_guard lock(mutex_);
        Key key{id.value, typeid(T)};
        if (auto it = entries_.find(key); it != entries_.end()) return *std::any_cast<T>(&it->second.value);
        auto restored = restored_.find({id.value, std::string(PersistCodec<T>::type_name)});
        if (restored == restored_.end()) return std::nullopt;
        std::optional<T> value = PersistCodec<T>::decode(restored->second);
        if (!value) return std::nullopt;
        restored_.erase(restored);
        entries_.insert_or_assign(key, Entry{std::any(*value), encoder<T>()});
        return value;
    }

    template <Persistable T>
    void insert_persisted(WidgetId id, T value) {
        std::lock_guard lock(mutex_);
        restored_.erase({id.value, std::string(PersistCodec<T>::type_name)});
        entries_.insert_or_assign(Key{id.value, typeid(T)}, Entry{std::any(std::move(value)), encoder<T>()});
    }

    // The persisted entries as text, one per line (restored text that was never read included).
    std::string serialize() const;
    // Takes saved text back; lines that do not parse are dropped. Replaces earlier restored text.
    void load(std::string_view text);

private:
    struct Key {
        std::uint64_t id;
        std::type_index type;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return k.id ^ (k.type.hash_code() * 0x9e3779b97f4a7c15ull); }
    };
    using Encoder = std::pair<std::string_view, std::string (*)(const std::any&)>;
    struct Entry {
        std::any value;
        std::optional<Encoder> persisted;  // how to write it out; empty for temporary entries
    };

    template <Persistable T>
    static Encoder encoder() {
        return {PersistCodec<T>::type_name,
                [](const std::any& v) { return PersistCodec<T>::encode(*std::any_cast<T>(&v)); }};
    }

    mutable std::mutex mutex_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::map<std::pair<std::uint64_t, std::string>, std::string> restored_;
};

}  // namespace tarvel::ui
