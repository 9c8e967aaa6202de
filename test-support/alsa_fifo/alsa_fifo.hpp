#pragma once
// Real ALSA without a sound card: the "default" PCM redirected to a file plugin over a null device,
// writing into a FIFO that a reader thread drains. The plugin has no clock and writes as fast as it
// is fed, so the reader paces it. alsa-lib reads its configuration once per process: a test program
// calls redirect_default_pcm() before its first ALSA call.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvel::test_support {

// Writes <dir>/alsa/asoundrc sending "default" into <dir>/out.fifo and points XDG_CONFIG_HOME at
// <dir>, a fresh folder under the temporary directory, removed again with the object. Make one as a
// static of the test program, so it exists before any ALSA call.
struct RedirectedPcm {
    RedirectedPcm();
    ~RedirectedPcm();
    std::filesystem::path folder;
    std::filesystem::path fifo() const { return folder / "out.fifo"; }
};

// Creates the FIFO afresh, then keeps the first `keep` bytes read from it and drains the rest to end
// of file. Start it before the stream: the plugin's hardware setup opens the FIFO and waits for it.
class FifoReader {
public:
    enum class Start : std::uint8_t { reading, held };
    // A held reader opens the FIFO but reads nothing until release(): the writer blocks once the
    // FIFO is full, which bounds how much plays before the test has set the stage.
    FifoReader(std::filesystem::path fifo, std::size_t keep, Start start = Start::reading);
    void release();
    ~FifoReader();
    // Waits (up to ten seconds) until `keep` bytes have arrived.
    bool wait_for_bytes();
    std::vector<std::uint8_t> kept();

private:
    void run();

    std::filesystem::path fifo_;
    std::size_t keep_;
    bool held_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> kept_;
    std::thread thread_;
};

}  // namespace tarvel::test_support
