/*
 * Copies at most the first 15 bytes of the name into a zero-filled 16-byte buffer, so pthread gets
 * a terminated string even from an unterminated view.
 */
#include "sync-core/thread/thread_name.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace tarvel::sync {

void set_current_thread_name(std::string_view name) {
    constexpr std::size_t kernel_limit = 15;
    std::array<char, kernel_limit + 1> truncated{};
    const std::size_t length = std::min(name.size(), kernel_limit);
    std::copy_n(name.data(), length, truncated.data());
    pthread_setname_np(pthread_self(), truncated.data());
}

}  // namespace tarvel::sync
