/*
 * Starts an audio output on a detached thread and lets its owner follow it by polling, so opening
 * a device never blocks the caller. The starter thread builds the worker, waits for the engine's
 * port and sends both, or one error text, through a one-slot channel. The first poll that finds
 * the result passes the port to the caller's callback and keeps the worker; later polls watch that
 * worker for stream errors. Insert processors travel separately, through a mailbox made before the
 * thread starts.
 */
#include "player-core/output/instrument_output.hpp"

#include <system_error>
#include <thread>

#include "sync-core/thread/thread_name.hpp"

namespace tarvel::player {
namespace {

constexpr std::string_view starter_thread_name = "instrument-output";

// Runs on the starter thread and may block. Every failure comes back as a text in the same variant
// that carries a started output.
OutputStart start_outputs(PartRole part, std::shared_ptr<OutputLevel> level, const sync::RepaintNotifier& repaint,
                          std::shared_ptr<device::AudioHost> host, sync::MailboxConsumer<InsertFeedValue> inserts,
                          OutputTimings timings) {
    auto [port_sender, port_receiver] = sync::make_channel<AudioPort>(1);
    auto meter = device::start_meter_notifier([repaint] { sync::notify_repaint(repaint); });
    // Nothing has been asked of the host yet, so this exit has no worker to stop.
    if (!meter) return meter.error();
    EngineFeed feed{std::move(port_sender), std::move(inserts), std::move(level), std::move(*meter), part};
    OutputRequest request;  // the default device at its default configuration, 256 frames, promoted
    auto worker = start_output_worker(std::move(host), std::move(request), std::move(feed), timings);
    if (!worker) return worker.error().display();
    // The sending end went into the feed, so a worker that drops the feed without sending a port
    // closes the channel and ends this wait.
    std::optional<AudioPort> port = port_receiver.receive();
    if (!port) {
        worker->shutdown();
        return std::string("receiving on a closed channel");
    }
    return OutputStarted{std::move(*worker), std::move(*port)};
}

// Arguments are taken by value because the detached thread can outlive the call that started it.
void run_instrument_output(sync::Sender<OutputStart> results, PartRole part, std::shared_ptr<OutputLevel> level,
                           sync::RepaintNotifier repaint, std::shared_ptr<device::AudioHost> host,
                           sync::MailboxConsumer<InsertFeedValue> inserts, OutputTimings timings) {
    sync::set_current_thread_name(starter_thread_name);
    // The notifier is passed by reference and kept, since it is used again after the send: whoever
    // it wakes then finds the result already in the channel.
    OutputStart outcome = start_outputs(part, std::move(level), repaint, std::move(host), std::move(inserts), timings);
    // A Started outcome nobody receives comes back and is dropped here: its worker stops.
    if (results.send(std::move(outcome))) sync::notify_repaint(repaint);
}

}  // namespace

InstrumentOutput::InstrumentOutput(sync::Receiver<OutputStart> results,
                                   sync::MailboxProducer<InsertFeedValue> insert_feed)
    : results_(std::move(results)), insert_feed_(std::move(insert_feed)) {}

// The receiver goes first, so a starter still at work finds nobody to send to and drops its own
// worker. Then a worker already taken over is stopped.
InstrumentOutput::~InstrumentOutput() {
    results_.reset();
    worker_.reset();
}

InstrumentOutput start_instrument_output(PartRole part, std::shared_ptr<OutputLevel> level,
                                         sync::RepaintNotifier repaint, std::shared_ptr<device::AudioHost> host,
                                         OutputTimings timings) {
    // One slot is enough because the starter sends exactly one outcome.
    auto [result_sender, result_receiver] = sync::make_channel<OutputStart>(1);
    auto [insert_producer, insert_consumer] = sync::new_mailbox<InsertFeedValue>(sync::engine_mailbox_slots);
    try {
        std::thread(run_instrument_output, std::move(result_sender), part, std::move(level), std::move(repaint),
                    std::move(host), std::move(insert_consumer), timings)
            .detach();
    } catch (const std::system_error& failure) {
        // The thread could not be created. The returned object holds only the text: polling it
        // reports nothing, and publishing to it answers "Device offline".
        return InstrumentOutput(std::string(failure.what()));
    }
    return InstrumentOutput(std::move(result_receiver), std::move(insert_producer));
}

// An empty result means either that the start is still pending or that all is well; the callback
// tells them apart. A text is returned once, because the receiver or worker behind it is reset
// before returning.
std::optional<std::string> poll_instrument_output(InstrumentOutput& output,
                                                  const std::function<void(AudioPort)>& attach) {
    if (output.failure_) return std::nullopt;  // the failed-to-start variant is never polled for news
    output.insert_feed_.reclaim_parked();
    if (output.results_) {
        sync::Received<OutputStart> received = output.results_->try_receive();
        if (received.status == sync::ReceiveStatus::empty) return std::nullopt;
        output.results_.reset();  // it serves once
        // The channel closed without a value, so the starter ended without reporting an outcome.
        if (received.status != sync::ReceiveStatus::value) return std::string("Audio worker unavailable");
        if (auto* failure = std::get_if<std::string>(&*received.value)) return *failure;
        OutputStarted& started = std::get<OutputStarted>(*received.value);
        // The callback runs inside this poll, before the worker is stored. Control then falls
        // through to the error check, so a stream that has already failed is reported by the same
        // call.
        attach(std::move(started.port));
        output.worker_.reset();
        output.worker_.emplace(std::move(started.worker));
    }
    if (!output.worker_) return std::nullopt;
    // The text is read after the worker is destroyed, so it must not point into the worker.
    if (auto text = device::stream_error_text(output.worker_->stream_error())) {
        output.worker_.reset();  // stops and joins the worker, and with it the device thread
        return std::string(*text);
    }
    return std::nullopt;
}

// The processor is consumed even on failure. Only a closed mailbox counts as an error; any other
// publish result is success.
std::expected<void, std::string> publish_insert_processor(InstrumentOutput& output,
                                                          std::unique_ptr<InsertProcessor> processor) {
    sync::MailboxProducer<InsertFeedValue>& feed = output.insert_feed();
    if (output.failure()) return std::unexpected(std::string("Device offline"));
    feed.reclaim_parked();
    auto value = std::make_unique<InsertFeedValue>(InsertFeedValue{std::move(processor)});
    if (feed.publish(std::move(value)) == sync::PublishResult::closed) {
        return std::unexpected(std::string("Device offline"));
    }
    return {};
}

}  // namespace tarvel::player
