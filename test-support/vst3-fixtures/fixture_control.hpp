#pragma once
// The test plug-ins' control panel: tests set how the next instances misbehave and read back what
// the plug-in saw (calls in order, events, transport, parameter changes). Each fixture module
// exports `tarvel_fixture_control`, which returns its one FixtureControl.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>

#include "vst3-abi/editor.hpp"
#include "vst3-abi/processing.hpp"

namespace tarvel::vst3fixture {

inline constexpr std::size_t journal_capacity = 256;
inline constexpr std::size_t event_capacity = 4096;
inline constexpr std::size_t context_capacity = 1024;
inline constexpr std::size_t point_capacity = 8192;

struct RecordedPoint {
    std::uint32_t id;
    std::int32_t offset;
    double value;
    std::uint32_t call;  // which process call (from 0) delivered it
};

struct RecordedContext {
    vst3::ProcessContext context;
    std::int32_t num_samples;
    std::int32_t process_mode;
    bool had_input_events;
    bool had_input_parameters;
};

// What the next instances do wrong; all zero means a well-behaved plug-in.
struct Misbehaviour {
    std::atomic<std::int32_t> initialize_result{vst3::kResultOk};
    std::atomic<std::int32_t> process_result{vst3::kResultOk};
    std::atomic<bool> nan_output{false};
    std::atomic<std::int32_t> restart_in_set_active{0};
    std::atomic<std::int32_t> restart_in_process{0};
    std::atomic<bool> flood_set_binary{false};
    std::atomic<std::int32_t> program_count{3};
    std::atomic<bool> mono_main_bus{false};
    std::atomic<std::uint32_t> latency{0};
    std::atomic<bool> midi_mapping2{true};
    std::atomic<std::int32_t> midi_mapping_result{vst3::kResultOk};
    std::atomic<bool> get_state_not_implemented{false};
    // Sends events and parameter points to the capture in every process call.
    std::atomic<bool> emit_outputs{false};
    // Stereo auxiliary input buses after the main one (the gain effect's sidechains).
    std::atomic<std::int32_t> extra_input_buses{0};
    // What the instrument reports as its MIDI 1.0 assignment count (a plug-in may report nonsense).
    std::atomic<std::int32_t> midi1_assignment_count{2};
    // Records nothing in `process`, so the plug-in itself takes no lock there.
    std::atomic<bool> quiet{false};

    void reset() {
        initialize_result = vst3::kResultOk;
        process_result = vst3::kResultOk;
        nan_output = false;
        restart_in_set_active = 0;
        restart_in_process = 0;
        flood_set_binary = false;
        program_count = 3;
        mono_main_bus = false;
        latency = 0;
        midi_mapping2 = true;
        midi_mapping_result = vst3::kResultOk;
        get_state_not_implemented = false;
        emit_outputs = false;
        extra_input_buses = 0;
        midi1_assignment_count = 2;
        quiet = false;
    }
};

// How the editor fixture's next views behave. Platform bits: 1 X11 window, 2 frame surface.
struct EditorBehaviour {
    std::atomic<bool> null_view{false};
    std::atomic<std::uint32_t> platforms{3};
    std::atomic<std::int32_t> get_size_result{vst3::kResultOk};
    std::atomic<std::int32_t> width{400};
    std::atomic<std::int32_t> height{300};
    std::atomic<std::int32_t> attach_result{vst3::kResultOk};
    std::atomic<bool> content_scale{true};
    // Off: the surface view starts no thread of its own, so a test reads the queue itself.
    std::atomic<bool> surface_thread{true};
    // Off: the X11 view registers no timer and no handler (an idle view, for the host loop's cost).
    std::atomic<bool> use_run_loop{true};

    void reset() {
        null_view = false;
        platforms = 3;
        get_size_result = vst3::kResultOk;
        width = 400;
        height = 300;
        attach_result = vst3::kResultOk;
        content_scale = true;
        surface_thread = true;
        use_run_loop = true;
    }
};

// The colour the X11 editor fixture paints at (x, y) of a width x height window (0xRRGGBB): the
// size is in the blue channel's pattern, so a stale or stretched picture never matches.
constexpr std::uint32_t fixture_pattern_pixel(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                              std::uint32_t height) {
    const std::uint32_t red = (x * 255) / (width > 1 ? width - 1 : 1);
    const std::uint32_t green = (y * 255) / (height > 1 ? height - 1 : 1);
    const std::uint32_t blue = ((x / 8 + y / 8) % 2 == 0) ? (width & 0xFF) : (height & 0xFF);
    return (red << 16) | (green << 8) | blue;
}

struct EditorCall {
    char name[40];
    std::uint64_t thread;
};
inline constexpr std::size_t editor_call_capacity = 4096;
inline constexpr std::size_t echo_capacity = 1024;

struct FixtureControl {
    Misbehaviour misbehave;
    EditorBehaviour editor;
    // Calls that reached a view after its `removed` (onTimer, onSize, onFocus, onFDIsSet).
    std::atomic<int> late_view_calls{0};
    std::atomic<int> live_views{0};
    std::atomic<int> frames_presented{0};
    // Set by a test to count the module's exit call, which runs just before the module is unloaded.
    std::atomic<std::atomic<int>*> exit_counter{nullptr};
    std::atomic<int> entry_calls{0};
    std::atomic<int> live_objects{0};

    // The result the flood of `setBinary` ended with and how many 16 MiB blocks were accepted.
    std::atomic<std::int32_t> flood_result{0};
    std::atomic<int> flood_accepted{0};

    // Results of the emitting calls of the last process call, in the order the fixture makes them.
    std::int32_t output_results[8]{};
    std::int32_t first_output_point_offset = -1;
    std::int32_t output_event_count = -1;
    // The first auxiliary input bus as the last process call saw it.
    std::uint64_t sidechain_silence_flags = 0;
    float sidechain_first_sample = 0;

    std::mutex mutex;
    char journal[journal_capacity][48]{};
    std::size_t journal_size = 0;
    vst3::Event events[event_capacity]{};
    std::size_t event_count = 0;
    RecordedContext contexts[context_capacity]{};
    std::size_t context_count = 0;
    RecordedPoint points[point_capacity]{};
    std::size_t point_count = 0;

    EditorCall editor_calls[editor_call_capacity]{};
    std::size_t editor_call_count = 0;
    vst3::SurfaceInputEvent echoed[echo_capacity]{};
    std::size_t echoed_count = 0;

    // Editor calls with the calling thread, so tests can check which thread called.
    void note_editor(const char* call) {
        std::lock_guard lock(mutex);
        if (editor_call_count == editor_call_capacity) return;
        EditorCall& entry = editor_calls[editor_call_count++];
        std::snprintf(entry.name, sizeof entry.name, "%s", call);
        entry.thread = static_cast<std::uint64_t>(pthread_self());
    }
    std::vector<EditorCall> editor_journal() {
        std::lock_guard lock(mutex);
        return {editor_calls, editor_calls + editor_call_count};
    }
    std::vector<vst3::SurfaceInputEvent> echoes() {
        std::lock_guard lock(mutex);
        return {echoed, echoed + echoed_count};
    }
    void echo(const vst3::SurfaceInputEvent& event) {
        std::lock_guard lock(mutex);
        if (echoed_count < echo_capacity) echoed[echoed_count++] = event;
    }

    void note(const char* call) {
        std::lock_guard lock(mutex);
        if (journal_size == journal_capacity) return;
        std::strncpy(journal[journal_size++], call, sizeof journal[0] - 1);
    }
    // The journal from entry `from` on, as texts.
    std::vector<std::string> calls(std::size_t from = 0) {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (std::size_t i = from; i < journal_size; ++i) out.emplace_back(journal[i]);
        return out;
    }
    void clear_records() {
        std::lock_guard lock(mutex);
        journal_size = event_count = context_count = point_count = 0;
        editor_call_count = echoed_count = 0;
    }
};

using ControlFunction = FixtureControl* (*)();
inline constexpr const char* control_function_name = "tarvel_fixture_control";

}  // namespace tarvel::vst3fixture
