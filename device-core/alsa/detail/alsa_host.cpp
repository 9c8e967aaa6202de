/*
 * Plays audio through ALSA: the host lists PCMs by name, a device opens its PCM afresh for each
 * query, and a built stream takes over the opened PCM. Configuration works by narrowing an ALSA
 * parameter space, which is installed on the device only when a stream is built. After play, one
 * thread per stream fills a period through the data callback and writes it out, recovering from
 * underruns and suspends. PCMs are opened non-blocking, so waiting happens in bounded steps
 * between which the stop flag is read. The destructor sets that flag and joins the thread before
 * anything it uses goes away.
 */
#include "device-core/alsa/alsa_host.hpp"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device-core/alsa/detail/write_pacer.hpp"
#include "sync-core/thread/thread_name.hpp"

namespace tarvel::device {
namespace {

// The device thread's name; the standalone names its own threads the same way.
constexpr std::string_view device_thread_name = "audio-device";

// Pairs one of our sample formats with its ALSA counterpart. The table serves both ways:
// alsa_format looks up a requested format, and accepted_formats walks the rows to probe a device.
struct FormatRow {
    SampleFormat format;
    snd_pcm_format_t alsa;
};

// Our formats that ALSA can carry (it has no 64-bit integer samples), in the order a default is
// picked when f32 is refused.
constexpr std::array<FormatRow, 8> format_rows{{
    {SampleFormat::f32, SND_PCM_FORMAT_FLOAT_LE},
    {SampleFormat::s32, SND_PCM_FORMAT_S32_LE},
    {SampleFormat::s16, SND_PCM_FORMAT_S16_LE},
    {SampleFormat::f64, SND_PCM_FORMAT_FLOAT64_LE},
    {SampleFormat::u32, SND_PCM_FORMAT_U32_LE},
    {SampleFormat::u16, SND_PCM_FORMAT_U16_LE},
    {SampleFormat::s8, SND_PCM_FORMAT_S8},
    {SampleFormat::u8, SND_PCM_FORMAT_U8},
}};

std::optional<snd_pcm_format_t> alsa_format(SampleFormat format) {
    for (const FormatRow& row : format_rows) {
        if (row.format == format) return row.alsa;
    }
    return std::nullopt;
}

// ALSA's handler type is variadic, so the signature has to match even though every argument is
// ignored.
void silent_alsa_error(const char*, int, const char*, int, const char*, ...) {}

std::string alsa_text(int error) { return snd_strerror(error); }

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwParamsFree {
    void operator()(snd_pcm_hw_params_t* params) const { snd_pcm_hw_params_free(params); }
};
using HwParams = std::unique_ptr<snd_pcm_hw_params_t, HwParamsFree>;

// With SND_PCM_NONBLOCK as `mode`, a busy device fails at once instead of holding up the caller,
// and later writes return -EAGAIN when there is no room. The closer owns the handle from the
// moment of success.
std::expected<Pcm, std::string> open_playback(const std::string& name, int mode) {
    snd_pcm_t* pcm = nullptr;
    const int result = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, mode);
    if (result < 0) return std::unexpected(alsa_text(result));
    return Pcm(pcm);
}

// The full hardware configuration space of a PCM, to test and narrow.
std::expected<HwParams, std::string> any_params(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* raw = nullptr;
    if (snd_pcm_hw_params_malloc(&raw) < 0) return std::unexpected(std::string("out of memory"));
    // Ownership is taken before the next call, so its failure path frees the block too.
    HwParams params(raw);
    const int result = snd_pcm_hw_params_any(pcm, params.get());
    if (result < 0) return std::unexpected(alsa_text(result));
    return params;
}

std::vector<SampleFormat> accepted_formats(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) {
    std::vector<SampleFormat> formats;
    for (const FormatRow& row : format_rows) {
        // Testing does not narrow `params`, so each row is asked against the same full space.
        // Results keep the table's order, which is why the caller can take front() as the default.
        if (snd_pcm_hw_params_test_format(pcm, params, row.alsa) == 0) formats.push_back(row.format);
    }
    return formats;
}

std::optional<BufferSizeRange> period_range(snd_pcm_hw_params_t* params) {
    snd_pcm_uframes_t min = 0;
    snd_pcm_uframes_t max = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_period_size_min(params, &min, &dir) < 0) return std::nullopt;
    if (snd_pcm_hw_params_get_period_size_max(params, &max, &dir) < 0) return std::nullopt;
    // ALSA counts frames in an unsigned long, which can exceed 32 bits; a larger limit becomes
    // UINT32_MAX instead of wrapping to a small number.
    const auto clamp = [](snd_pcm_uframes_t frames) {
        return static_cast<std::uint32_t>(std::min<snd_pcm_uframes_t>(frames, UINT32_MAX));
    };
    return BufferSizeRange{clamp(min), clamp(max)};
}

// The nearest value the space allows to `wanted`, found on a scratch copy.
template <typename Narrow>
std::optional<unsigned> nearest(snd_pcm_t* pcm, snd_pcm_hw_params_t* params, unsigned wanted, Narrow narrow) {
    snd_pcm_hw_params_t* copy = nullptr;
    // This macro takes the block from the stack of this function, so it needs no free and must not
    // be kept after the return.
    snd_pcm_hw_params_alloca(&copy);
    snd_pcm_hw_params_copy(copy, params);
    unsigned value = wanted;
    // The call narrows `copy` and writes the chosen value back. If 48000 is asked of a device that
    // only does 44100, `value` becomes 44100 while `params` stays unnarrowed for the next
    // question.
    if (narrow(pcm, copy, &value) < 0) return std::nullopt;
    return value;
}

// One playing PCM with its thread. The thread is the sole user of the buffer and the pacer once
// play has started it; `stop_` is the one member that both sides touch while it runs, hence the
// atomic.
class AlsaStream final : public OutputStream {
public:
    AlsaStream(Pcm pcm, SampleFormat format, std::uint16_t channels, std::uint32_t rate, snd_pcm_uframes_t period,
               snd_pcm_uframes_t device_buffer, DataCallback data, ErrorCallback error)
        : pcm_(std::move(pcm)),
          period_(period),
          pacer_(rate, device_buffer, period),
          data_(std::move(data)),
          error_(std::move(error)),
          buffer_(static_cast<std::size_t>(period) * channels * sample_bytes(format)) {}

    ~AlsaStream() override {
        stop_.store(true);
        // The join comes first because the thread uses the PCM, the buffer and both callbacks. It
        // is not joinable when play was never called or could not start it.
        if (thread_.joinable()) thread_.join();
        // Discards frames still queued instead of playing them out, so closing does not wait for
        // the buffer to empty.
        snd_pcm_drop(pcm_.get());
        // The PCM closes after the device thread is gone.
    }

    std::expected<void, std::string> play() override {
        // A PCM must be in the prepared state before it takes frames.
        const int prepared = snd_pcm_prepare(pcm_.get());
        if (prepared < 0) return std::unexpected(alsa_text(prepared));
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error& failure) {
            return std::unexpected(std::string(failure.what()));
        }
        return {};
    }

private:
    // Underruns and suspends recover silently; a vanished device or any other failure ends the
    // writing and is reported once.
    bool recover(int result) {
        // -EPIPE is ALSA's code for an underrun: the PCM has stopped and accepts data again only
        // after a prepare.
        if (result == -EPIPE) return snd_pcm_prepare(pcm_.get()) >= 0;
        if (result == -ESTRPIPE) {
            int resumed = 0;
            // -EAGAIN means the hardware is still waking up, so it is asked every 5 ms until it
            // answers or a stop is requested. When resuming is refused, the prepare below restarts
            // the PCM instead.
            while ((resumed = snd_pcm_resume(pcm_.get())) == -EAGAIN && !stop_.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return resumed >= 0 || snd_pcm_prepare(pcm_.get()) >= 0;
        }
        // A removed device may show up as another error code, so the PCM's state is looked at as
        // well.
        const bool lost = result == -ENODEV || snd_pcm_state(pcm_.get()) == SND_PCM_STATE_DISCONNECTED;
        error_(lost ? StreamFailure::device_unavailable : StreamFailure::backend);
        return false;
    }

    void run() {
        sync::set_current_thread_name(device_thread_name);
        // The buffer holds exactly one period, so this gives the bytes of one frame across all
        // channels: 480 stereo f32 frames take 3840 bytes, which is 8 per frame.
        const std::size_t frame_bytes = buffer_.size() / period_;
        while (!stop_.load()) {
            // Called once per period, however many writes the period takes; the buffer is not
            // refilled until all of it is out or the stream stops.
            data_(buffer_);
            snd_pcm_uframes_t written = 0;
            while (written < period_ && !stop_.load()) {
                // The 100 ms limit bounds how long a stop can go unnoticed while the device has no
                // room.
                const int ready = snd_pcm_wait(pcm_.get(), 100);
                if (ready == 0) continue;  // no room yet: look at the stop flag again
                // After a successful recovery the write is tried straight away, since a prepared
                // PCM has room.
                if (ready < 0 && !recover(ready)) return;
                const snd_pcm_sframes_t result =
                    snd_pcm_writei(pcm_.get(), buffer_.data() + written * frame_bytes, period_ - written);
                // Another case of no room, possible because the PCM is non-blocking; nothing was
                // taken, so `written` stays as it is.
                if (result == -EAGAIN) continue;
                if (result < 0) {
                    if (!recover(static_cast<int>(result))) return;
                    continue;
                }
                written += static_cast<snd_pcm_uframes_t>(result);
                // The pacer is told what the device really took, not the period, so partial writes
                // add up correctly.
                wait_until(pacer_.next_write(detail::WritePacer::Clock::now(), static_cast<std::uint64_t>(result)));
            }
        }
    }

    // Sleeps in slices short enough that a stop is seen within one of them.
    void wait_until(detail::WritePacer::Clock::time_point when) {
        constexpr auto slice = std::chrono::milliseconds(20);
        // The clock is read again after each sleep, so oversleeping does not add up. A wait of 50
        // ms sleeps about 20, 20 and 10; a time already past returns at once.
        for (auto now = detail::WritePacer::Clock::now(); now < when && !stop_.load();
             now = detail::WritePacer::Clock::now()) {
            std::this_thread::sleep_for(std::min<detail::WritePacer::Clock::duration>(when - now, slice));
        }
    }

    // Declared first and so destroyed last, after the thread object and the buffer.
    Pcm pcm_;
    snd_pcm_uframes_t period_;
    detail::WritePacer pacer_;
    DataCallback data_;
    ErrorCallback error_;
    std::vector<std::byte> buffer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Holds nothing but the PCM name. Each query opens the PCM and closes it before returning, so the
// device is not kept busy between calls and may fail in one call and work in the next.
class AlsaDevice final : public OutputDevice {
public:
    explicit AlsaDevice(std::string name) : name_(std::move(name)) {}

    std::expected<std::string, std::string> name() const override { return name_; }

    std::expected<OutputConfig, std::string> default_output_config() const override {
        auto pcm = open_playback(name_, SND_PCM_NONBLOCK);
        if (!pcm) return std::unexpected(pcm.error());
        auto params = any_params(pcm->get());
        if (!params) return std::unexpected(params.error());
        const std::vector<SampleFormat> formats = accepted_formats(pcm->get(), params->get());
        if (formats.empty()) return std::unexpected(std::string("no supported sample format"));
        // Rate and channel count are each looked up from the full space, because nearest narrows
        // only its own copy.
        const auto rate =
            nearest(pcm->get(), params->get(), 48000, [](snd_pcm_t* p, snd_pcm_hw_params_t* h, unsigned* v) {
                return snd_pcm_hw_params_set_rate_near(p, h, v, nullptr);
            });
        const auto channels =
            nearest(pcm->get(), params->get(), 2, [](snd_pcm_t* p, snd_pcm_hw_params_t* h, unsigned* v) {
                return snd_pcm_hw_params_set_channels_near(p, h, v);
            });
        if (!rate || !channels) return std::unexpected(std::string("no usable rate or channel count"));
        // The channel count is capped at 65535, so the cast to 16 bits cannot wrap.
        return OutputConfig{*rate, static_cast<std::uint16_t>(std::min(*channels, 65535u)), formats.front(),
                            period_range(params->get())};
    }

    std::expected<std::vector<SupportedConfigRange>, std::string> supported_output_configs() const override {
        auto pcm = open_playback(name_, SND_PCM_NONBLOCK);
        if (!pcm) return std::unexpected(pcm.error());
        auto params = any_params(pcm->get());
        if (!params) return std::unexpected(params.error());
        // The results of the queries below are not checked; a value that cannot be read stays 0,
        // and a maximum of 0 channels yields no ranges.
        unsigned min_rate = 0, max_rate = 0, min_channels = 0, max_channels = 0;
        snd_pcm_hw_params_get_rate_min(params->get(), &min_rate, nullptr);
        snd_pcm_hw_params_get_rate_max(params->get(), &max_rate, nullptr);
        snd_pcm_hw_params_get_channels_min(params->get(), &min_channels);
        snd_pcm_hw_params_get_channels_max(params->get(), &max_channels);
        // Plugin devices report up to thousands of channels; a range per count stops at 32.
        max_channels = std::min(max_channels, 32u);
        const auto buffers = period_range(params->get());
        std::vector<SupportedConfigRange> ranges;
        for (SampleFormat format : accepted_formats(pcm->get(), params->get())) {
            // Starts at 1 even if the device reports 0. A device with 1 to 10000 channels gives 32
            // entries for each accepted format.
            for (unsigned channels = std::max(min_channels, 1u); channels <= max_channels; ++channels) {
                ranges.push_back({min_rate, max_rate, static_cast<std::uint16_t>(channels), format, buffers});
            }
        }
        return ranges;
    }

    std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                                  SampleFormat format,
                                                                                  DataCallback data,
                                                                                  ErrorCallback error) override {
        // Looked up before opening, so a format without a table row fails without touching the
        // device.
        const auto alsa = alsa_format(format);
        if (!alsa) return std::unexpected(std::string("sample format not supported by ALSA"));
        auto pcm = open_playback(name_, SND_PCM_NONBLOCK);
        if (!pcm) return std::unexpected(pcm.error());
        auto params = any_params(pcm->get());
        if (!params) return std::unexpected(params.error());
        snd_pcm_t* handle = pcm->get();
        snd_pcm_hw_params_t* hw = params->get();
        // From here each step narrows the same space and runs only if the one before succeeded, so
        // `result` keeps the first error. Interleaved access matches the single buffer that
        // snd_pcm_writei is given.
        int result = snd_pcm_hw_params_set_access(handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
        if (result >= 0) result = snd_pcm_hw_params_set_format(handle, hw, *alsa);
        if (result >= 0) result = snd_pcm_hw_params_set_channels(handle, hw, config.channels);
        // The direction 0 asks for exactly this rate; a device that cannot do it fails here
        // instead of playing at another speed.
        if (result >= 0) result = snd_pcm_hw_params_set_rate(handle, hw, config.sample_rate, 0);
        if (result >= 0 && config.fixed_buffer_frames) {
            // A fixed buffer is exactly E frames per period; two periods keep the device fed.
            result = snd_pcm_hw_params_set_period_size(handle, hw, *config.fixed_buffer_frames, 0);
            if (result >= 0) {
                // A request, not a demand: the nearest count the device allows is taken. With 256
                // frames per period, two periods make a buffer of 512.
                unsigned periods = 2;
                result = snd_pcm_hw_params_set_periods_near(handle, hw, &periods, nullptr);
            }
        }
        // Up to here only the parameter object changed; this call installs the configuration on
        // the device. The sizes are read afterwards because that is when they are settled.
        if (result >= 0) result = snd_pcm_hw_params(handle, hw);
        if (result < 0) return std::unexpected(alsa_text(result));
        snd_pcm_uframes_t period = 0;
        snd_pcm_uframes_t device_buffer = 0;
        snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
        snd_pcm_hw_params_get_buffer_size(hw, &device_buffer);
        // The stream's thread divides by the period, so zero must not get through.
        if (period == 0) return std::unexpected(std::string("the device reported no period size"));
        return std::make_unique<AlsaStream>(std::move(*pcm), format, config.channels, config.sample_rate, period,
                                            std::max(device_buffer, period), std::move(data), std::move(error));
    }

private:
    std::string name_;
};

// A PCM counts as an output device when it opens for playback and takes one of our formats.
bool is_output_device(const std::string& name) {
    auto pcm = open_playback(name, SND_PCM_NONBLOCK);
    if (!pcm) return false;
    auto params = any_params(pcm->get());
    return params && !accepted_formats(pcm->get(), params->get()).empty();
}

class AlsaHost final : public AudioHost {
public:
    AlsaHost() {
        // The handler is process-wide, so a function-local static installs it once, even when
        // hosts are made on several threads.
        static const bool silenced = [] {
            snd_lib_error_set_handler(silent_alsa_error);
            return true;
        }();
        (void)silenced;
    }

    std::unique_ptr<OutputDevice> default_output_device() override {
        // Only a probe: the opened PCM is a temporary and closes at once. A null result means that
        // "default" cannot be opened for playback now.
        if (!open_playback("default", SND_PCM_NONBLOCK)) return nullptr;
        return std::make_unique<AlsaDevice>("default");
    }

    std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> output_devices() override {
        void** hints = nullptr;
        const int result = snd_device_name_hint(-1, "pcm", &hints);
        if (result < 0) return std::unexpected(alsa_text(result));
        std::vector<std::unique_ptr<OutputDevice>> devices;
        // ALSA ends the hint array with a null entry.
        for (void** hint = hints; *hint != nullptr; ++hint) {
            char* name = snd_device_name_get_hint(*hint, "NAME");
            char* direction = snd_device_name_get_hint(*hint, "IOID");
            // A hint without a direction covers both playback and capture, so a null counts as
            // playback.
            const bool playback = direction == nullptr || std::string_view(direction) == "Output";
            // The direction check comes first, so capture-only entries are skipped without opening
            // them.
            if (name != nullptr && playback && is_output_device(name)) {
                devices.push_back(std::make_unique<AlsaDevice>(name));
            }
            // Both strings were allocated by ALSA for the caller. The device keeps its own copy of
            // the name, and freeing a null pointer does nothing.
            std::free(name);
            std::free(direction);
        }
        snd_device_name_free_hint(hints);
        return devices;
    }
};

}  // namespace

std::unique_ptr<AudioHost> make_alsa_host() { return std::make_unique<AlsaHost>(); }

}  // namespace tarvel::device
