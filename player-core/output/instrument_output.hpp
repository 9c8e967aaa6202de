#pragma once
// The application's handle of the standalone's audio output for one part. Starting returns at once:
// the short-lived "instrument-output" thread starts the meter notifier and the output worker and
// reports the outcome; the window thread polls once per frame, which attaches the new engine's port
// to the session and reports, once, every way the output can end.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "player-core/output/output_worker.hpp"
#include "sync-core/notify/repaint_notifier.hpp"

namespace tarvel::player {

struct OutputStarted {
    OutputWorker worker;
    AudioPort port;
};
using OutputStart = std::variant<OutputStarted, std::string>;

class InstrumentOutput {
public:
    // The failed-to-start variant.
    explicit InstrumentOutput(std::string failure) : failure_(std::move(failure)) {}
    InstrumentOutput(sync::Receiver<OutputStart> results, sync::MailboxProducer<InsertFeedValue> insert_feed);
    InstrumentOutput(InstrumentOutput&&) noexcept = default;
    InstrumentOutput& operator=(InstrumentOutput&&) noexcept = default;
    // The receiver goes first, then the worker (stopped and joined), then the insert feed.
    ~InstrumentOutput();

    const std::optional<std::string>& failure() const { return failure_; }
    sync::MailboxProducer<InsertFeedValue>& insert_feed() { return insert_feed_; }
    // The stream's sample rate once the output has reported it running.
    std::optional<std::uint32_t> running_rate() const {
        return worker_ ? std::optional(worker_->setup().sample_rate) : std::nullopt;
    }

private:
    friend std::optional<std::string> poll_instrument_output(InstrumentOutput&, const std::function<void(AudioPort)>&);
    std::optional<std::string> failure_;
    std::optional<sync::Receiver<OutputStart>> results_;
    std::optional<OutputWorker> worker_;
    sync::MailboxProducer<InsertFeedValue> insert_feed_;
};

// Starts the output for `part` on `host` (the product passes ALSA, tests a scripted device).
InstrumentOutput start_instrument_output(PartRole part, std::shared_ptr<OutputLevel> level,
                                         sync::RepaintNotifier repaint, std::shared_ptr<device::AudioHost> host,
                                         OutputTimings timings = {});

// One poll per frame. `attach` receives the new engine's port once the stream plays (the session
// installs it and resubmits its settings). A returned text means the output has ended.
std::optional<std::string> poll_instrument_output(InstrumentOutput& output,
                                                  const std::function<void(AudioPort)>& attach);

// Installs (or, with no processor, withdraws) the insert; "Device offline" once the output is gone.
std::expected<void, std::string> publish_insert_processor(InstrumentOutput& output,
                                                          std::unique_ptr<InsertProcessor> processor);

}  // namespace tarvel::player
