#pragma once
// The product's audio output library: ALSA, which on Linux also reaches PulseAudio and PipeWire
// through their ALSA plugins (the "default" PCM). ALSA has no default configuration of its own, so
// this backend makes one: 48000 Hz and two channels when the device takes them (else the nearest),
// f32 when accepted (else the first of s32, s16, f64, u32, u16, s8, u8). The device thread is ours:
// it waits for room, asks the data callback for one period and writes it, and keeps to the clock
// itself when the device never makes it wait (the "null" PCM).

#include <memory>

#include "device-core/library/output_device.hpp"

namespace tarvel::device {

// The ALSA host. ALSA's own error printing is silenced when the first host is made; its texts reach
// our errors through snd_strerror.
std::unique_ptr<AudioHost> make_alsa_host();

}  // namespace tarvel::device
