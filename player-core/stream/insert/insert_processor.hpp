#pragma once
// The one interface through which the render path reaches a hosted insert: the device output runs
// it after each block of the part, the WAV export asks its latency and runs it offline. A
// processor made for the audio thread never waits, allocates or frees; its failures are codes, so
// that reporting one allocates nothing either.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "player-core/stream/hands.hpp"

namespace tarvel::player {

enum class InsertBlockError : std::uint8_t { unexpected_block_length, processing_failed };

std::string_view insert_block_error_text(InsertBlockError error);

class InsertProcessor {
public:
    // Runs on the thread that published the processor, never on the audio thread.
    virtual ~InsertProcessor() = default;
    // The plug-in's delay in frames; 0 when it cannot be asked.
    virtual std::uint32_t insert_latency() = 0;
    // Processes min(left, right) frames (1 to 512) in place; on entry the dry block, on return what
    // the listener hears. An error leaves the block as rendered. The context is only read.
    virtual std::expected<void, InsertBlockError> process_insert_block(const InsertContext& context, float* left,
                                                                       std::size_t left_frames, float* right,
                                                                       std::size_t right_frames) = 0;
};

// What the insert mailbox carries: a processor installs it, an empty value withdraws the insert.
struct InsertFeedValue {
    std::unique_ptr<InsertProcessor> processor;
};

}  // namespace tarvel::player
