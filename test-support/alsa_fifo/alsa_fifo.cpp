/*
 * Redirects ALSA's default device into a named pipe and captures what is played there. The
 * configuration lives in a temporary folder named after the process id, found through
 * XDG_CONFIG_HOME, so it must be set up before ALSA reads its configuration. A thread drains the
 * pipe into a buffer that the mutex guards.
 */
#include "test-support/alsa_fifo/alsa_fifo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace tarvel::test_support {

RedirectedPcm::RedirectedPcm()
    : folder(std::filesystem::temp_directory_path() / ("tarvel-alsa-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder / "alsa");
    std::ofstream(folder / "alsa" / "asoundrc")
        << "pcm.!default { type file slave.pcm null file \"" << fifo().string() << "\" format raw }\n";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

RedirectedPcm::~RedirectedPcm() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

FifoReader::FifoReader(std::filesystem::path fifo, std::size_t keep, Start start)
    : fifo_(std::move(fifo)), keep_(keep), held_(start == Start::held) {
    std::filesystem::remove(fifo_);
    ::mkfifo(fifo_.c_str(), 0600);
    thread_ = std::thread([this] { run(); });
}

// Joining waits for the writer to close its end, and a held reader must have been released first.
FifoReader::~FifoReader() {
    if (thread_.joinable()) thread_.join();
}

void FifoReader::release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

bool FifoReader::wait_for_bytes() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return kept_.size() >= keep_; });
}

std::vector<std::uint8_t> FifoReader::kept() {
    std::lock_guard lock(mutex_);
    return kept_;
}

void FifoReader::run() {
    // Opening blocks until a writer opens the pipe. While held, the reader leaves the data unread,
    // so a blocking writer stalls once the pipe is full.
    const int fd = ::open(fifo_.c_str(), O_RDONLY);
    if (fd < 0) return;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !held_; });
    }
    std::uint8_t chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
        std::lock_guard lock(mutex_);
        // With keep_ at 10000, two full chunks leave 1808 wanted. Later bytes are still read but
        // dropped, so the writer can go on.
        const std::size_t wanted = keep_ - std::min(keep_, kept_.size());
        kept_.insert(kept_.end(), chunk, chunk + std::min<std::size_t>(wanted, static_cast<std::size_t>(got)));
        changed_.notify_all();
    }
    ::close(fd);
}

}  // namespace tarvel::test_support
