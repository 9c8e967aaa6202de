// The project's own test plug-ins, built only on our VST3 declarations. One source makes every
// fixture bundle: FIXTURE_INSTRUMENT selects the instrument (separate controller, program list, MIDI
// mappings, a tone per note) over the gain effect (one object that is also its own controller);
// FIXTURE_ENTRY and FIXTURE_FACTORY select how the module's exports behave, FIXTURE_CLASSES what its
// factory lists. Run-time misbehaviour and the records tests read live in the module's FixtureControl.

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "test-support/vst3-fixtures/fixture_control.hpp"

using namespace tarvel::vst3;
using tarvel::vst3fixture::FixtureControl;

#ifndef FIXTURE_INSTRUMENT
// The switches are read both by #if and as ordinary constants in expressions, so each needs a
// numeric value and not just a definition.
#define FIXTURE_INSTRUMENT 0
#endif
// 0: ModuleEntry and ModuleExit; 1: InitDll and ExitDll; 2: the entry returns false; 3: no entry,
// but exit functions that must then never be called; 4: the entry crashes (SIGSEGV); 5: the entry
// starts a sleeping process, writes its process group to $TARVEL_FIXTURE_PGID_FILE and hangs.
#ifndef FIXTURE_ENTRY
#define FIXTURE_ENTRY 0
#endif
// 0: a factory; 1: GetPluginFactory returns null; 2: no GetPluginFactory export; 3: it aborts.
#ifndef FIXTURE_FACTORY
#define FIXTURE_FACTORY 0
#endif
// 0: the usual classes; 1: 4097 classes; 2: 4096 audio classes whose texts are all control
// characters (each escaped to six bytes in a reply); 3: controller classes only; 4: the oldest
// factory alone (no IPluginFactory2), whose class records carry no vendor.
#ifndef FIXTURE_CLASSES
#define FIXTURE_CLASSES 0
#endif
// 1: the controller makes an editor view (X11 window and frame surface; behaviour in FixtureControl).
#ifndef FIXTURE_EDITOR
#define FIXTURE_EDITOR 0
#endif
// 1: vendor "Morvek Software", named "Fennor"; 2: the same vendor, named "Nemvar".
#ifndef FIXTURE_MAKER
#define FIXTURE_MAKER 0
#endif

namespace {

// One record for each loaded module. tarvel_fixture_control hands out its address, so that pointer
// is good only while the module stays loaded.
FixtureControl control;

constexpr Uid component_cid =
    uid_from_text(FIXTURE_INSTRUMENT ? "5441524C-4649-5854-494E-535452554D54" : "5441524C-4649-5854-4741-494E45464658");
constexpr Uid controller_cid = uid_from_text("5441524C-4649-5854-4354-524C00000001");
constexpr ParamID gain_param = 0;
constexpr ParamID mod_a_param = 10;
// Only the instrument variant declares the second parameter and the program list.
[[maybe_unused]] constexpr ParamID mod_b_param = 11;
[[maybe_unused]] constexpr ProgramListID program_list_id = 7;

// The last component handler a controller was given: how a component reaches it for restarts.
std::atomic<IComponentHandler*> current_handler{nullptr};

// The field must hold 128 units: at most 127 characters are copied and a terminator follows, so
// longer text is cut. Each byte is widened on its own, which is right for ASCII text only.
void copy_text(char16_t* field, const char* text) {
    std::size_t i = 0;
    for (; text[i] != 0 && i < 127; ++i) field[i] = static_cast<char16_t>(text[i]);
    field[i] = 0;
}

// Stores the pointer converted to the asked face, since with several bases each one may sit at its
// own address. It takes no reference, so the calling queryInterface must add one after a match. On
// a mismatch *obj is left alone.
template <class Face, class Self>
bool answer(Self* self, const TUID iid, void** obj) {
    if (!Face::iid.matches(iid)) return false;
    *obj = static_cast<Face*>(self);
    return true;
}

// Reference counting shared by the fixture's objects; each answers its own faces in `query`.
template <class Self>
struct Counted {
    // Starts at one, the reference held by whoever created the object. live_objects rises and
    // falls with the owner's lifetime, because this struct is a member of it.
    std::atomic<std::uint32_t> count{1};
    Counted() { control.live_objects.fetch_add(1); }
    ~Counted() { control.live_objects.fetch_sub(1); }
};

// A macro, because the overrides must stand in the final class to serve each of its interface
// bases at once. It expects a member named counted. The decremented value is kept in a local, so
// the result is this call's own even when threads release together, and the object is not touched
// after delete.
#define FIXTURE_COUNTING                                        \
    std::uint32_t addRef() override { return ++counted.count; } \
    std::uint32_t release() override {                          \
        const std::uint32_t left = --counted.count;             \
        if (left == 0) delete this;                             \
        return left;                                            \
    }

// Sends a flood of 16 MiB binaries through a host message: a host must bound what it retains.
void flood_host_message(FUnknown* context) {
    void* raw = nullptr;
    // With no context, or one that is not a host application, the flood is skipped and
    // flood_result and flood_accepted keep their earlier values.
    if (context == nullptr || context->queryInterface(IHostApplication::iid.data(), &raw) != kResultOk) return;
    auto* host = static_cast<IHostApplication*>(raw);
    TUID cid;
    TUID iid;
    std::memcpy(cid, IMessage::iid.bytes, 16);
    std::memcpy(iid, IMessage::iid.bytes, 16);
    void* message_raw = nullptr;
    if (host->createInstance(cid, iid, &message_raw) == kResultOk) {
        auto* message = static_cast<IMessage*>(message_raw);
        std::vector<std::uint8_t> block(16 * 1024 * 1024, 0x5A);
        tresult result = kResultOk;
        int accepted = 0;
        // Stops at the first refusal. If the fourth block is refused, flood_accepted is 3 and
        // flood_result is that refusal; if all 64 are taken, 1 GiB has been passed under one key
        // and the result is kResultOk.
        for (int i = 0; i < 64 && result == kResultOk; ++i) {
            result = message->getAttributes()->setBinary("blob", block.data(), std::uint32_t(block.size()));
            if (result == kResultOk) ++accepted;
        }
        control.flood_result = result;
        control.flood_accepted = accepted;
        message->release();
    }
    host->release();
}

// A short write counts as failure even when the stream reports success. The cast is needed because
// write takes a non-const pointer.
bool write_all(IBStream* stream, const void* data, std::int32_t size) {
    std::int32_t written = 0;
    return stream->write(const_cast<void*>(data), size, &written) == kResultOk && written == size;
}

// A stream that ends early gives false, but the target may already be partly overwritten, so a
// caller that must keep its old value reads into a local first.
bool read_all(IBStream* stream, void* data, std::int32_t size) {
    std::int32_t read = 0;
    return stream->read(data, size, &read) == kResultOk && read == size;
}

}  // namespace

#if FIXTURE_EDITOR
#include "test-support/vst3-fixtures/fixture_editor_view.hpp"
#endif

namespace {

// The edit-controller methods both controllers answer alike: plain normalized values kept in one
// number, no string conversions, no editor view. `role` prefixes the journal entries.
class PlainParameters : public IEditController {
public:
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kNotImplemented; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kNotImplemented; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue value) override { return value; }
    ParamValue plainParamToNormalized(ParamID, ParamValue value) override { return value; }
    // The id is not looked at: all parameters of one object share the same number. In the
    // instrument, setting Mod A therefore changes what Mod B reports too.
    ParamValue getParamNormalized(ParamID) override { return *value_; }
    tresult setParamNormalized(ParamID, ParamValue value) override {
        *value_ = value;
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* handler) override {
        control.note(handler ? handler_note_ : null_handler_note_);
        // The pointer is shared by the whole module, which is how the instrument's component
        // reaches a handler given to its separate controller. No reference is taken, so the host
        // must pass null before the handler goes away.
        current_handler = handler;
        return kResultOk;
    }
#if FIXTURE_EDITOR
    IPlugView* createView(FIDString) override { return make_fixture_view(); }
#else
    IPlugView* createView(FIDString) override { return nullptr; }
#endif

protected:
    // The value pointer refers to a member of the derived object that is not yet initialized at
    // this point. That is allowed because the constructor stores the address and does not read
    // through it. The two notes are kept as pointers, so they must outlive the object, as string
    // literals do.
    PlainParameters(double* value, const char* handler_note, const char* null_handler_note)
        : value_(value), handler_note_(handler_note), null_handler_note_(null_handler_note) {}
    // Protected and not virtual: objects are destroyed by release in the final class, not through
    // this base.
    ~PlainParameters() = default;

private:
    double* value_;
    const char* handler_note_;
    const char* null_handler_note_;
};

// Connection points that only note their calls, prefixed with the object's role.
class NotingConnectionPoint : public IConnectionPoint {
public:
    tresult connect(IConnectionPoint*) override {
        control.note(connect_note_);
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint*) override {
        control.note(disconnect_note_);
        return kResultOk;
    }
    tresult notify(IMessage*) override { return kResultOk; }

protected:
    NotingConnectionPoint(const char* connect_note, const char* disconnect_note)
        : connect_note_(connect_note), disconnect_note_(disconnect_note) {}
    ~NotingConnectionPoint() = default;

private:
    const char* connect_note_;
    const char* disconnect_note_;
};

// The audio side shared by both kinds: buses, activation, processing and what it records.
class Component final : public IComponent,
                        public IAudioProcessor,
                        public NotingConnectionPoint
#if !FIXTURE_INSTRUMENT
    ,
                        public PlainParameters
#endif
{
public:
    Component()
        : NotingConnectionPoint("component.connect", "component.disconnect")
#if !FIXTURE_INSTRUMENT
          ,
          PlainParameters(&level, "component.setComponentHandler", "component.setComponentHandler(null)")
#endif
    {
    }

    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        // Checked before the matching below, which needs an id to compare. *obj has been cleared
        // already, so the caller gets null on this path too.
        if (iid == nullptr) return kInvalidArgument;
        // IPluginBase and FUnknown are both answered through IComponent, so the object keeps one
        // identity whichever face was asked first. In the gain effect IEditController leads to the
        // same object, which makes it its own controller.
        const bool found = answer<IComponent>(this, iid, obj) || answer<IAudioProcessor>(this, iid, obj) ||
                           answer<IConnectionPoint>(this, iid, obj) ||
#if !FIXTURE_INSTRUMENT
                           answer<IEditController>(this, iid, obj) ||
#endif
                           (IPluginBase::iid.matches(iid) && (*obj = static_cast<IComponent*>(this), true)) ||
                           (FUnknown::iid.matches(iid) && (*obj = static_cast<IComponent*>(this), true));
        if (!found) return kNoInterface;
        addRef();
        return kResultOk;
    }
    FIXTURE_COUNTING

    tresult initialize(FUnknown* context) override {
        control.note("component.initialize");
        // The flood runs before the configured result is returned, so an initialize that is set to
        // fail can still flood.
        if (control.misbehave.flood_set_binary) flood_host_message(context);
        return control.misbehave.initialize_result;
    }
    tresult terminate() override {
        control.note("component.terminate");
        return kResultOk;
    }

    tresult getControllerClassId(TUID classId) override {
        // The refusal tells the host that there is no separate controller class, so it should ask
        // this object for IEditController instead.
        if (!FIXTURE_INSTRUMENT) return kNotImplemented;
        std::memcpy(classId, controller_cid.bytes, 16);
        return kResultOk;
    }
    tresult setIoMode(IoMode) override { return kNotImplemented; }
    std::int32_t getBusCount(MediaType type, BusDirection dir) override {
        // The gain effect with one extra input bus reports two audio inputs, one output and no
        // event buses. The instrument reports no audio input, one output and one event bus in
        // either direction.
        if (type == kAudio) return dir == kOutput ? 1 : (FIXTURE_INSTRUMENT ? 0 : 1 + extra_inputs);
        return FIXTURE_INSTRUMENT ? 1 : 0;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, std::int32_t index, BusInfo& bus) override {
        if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
        bus = BusInfo{};
        // Only the gain effect's audio inputs can have more than one bus, so the type and
        // direction can be written out here. The side bus has no flags, so it is not active by
        // default, unlike the main buses.
        if (index > 0) {
            bus = {kAudio, kInput, 2, {}, kAux, 0};
            copy_text(bus.name, "Side");
            return kResultOk;
        }
        bus.mediaType = type;
        bus.direction = dir;
        // A speaker arrangement has one bit for each speaker, so counting the bits gives the
        // channels: 2 for stereo, 1 for mono.
        bus.channelCount = type == kEvent ? 16 : std::popcount(dir == kInput ? input_arrangement : output_arrangement);
        copy_text(bus.name, type == kEvent ? "Notes" : dir == kInput ? "Input" : "Output");
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, std::int32_t, TBool) override { return kResultOk; }
    tresult setActive(TBool state) override {
        control.note(state ? "setActive(1)" : "setActive(0)");
        // Asks for the restart while the host is still inside its setActive(1) call, so the host
        // has to cope with re-entry. The handler is loaded once, so the null test and the call use
        // the same pointer.
        if (state && control.misbehave.restart_in_set_active != 0) {
            if (IComponentHandler* handler = current_handler.load()) {
                handler->restartComponent(control.misbehave.restart_in_set_active);
            }
        }
        return kResultOk;
    }
    tresult setState(IBStream* state) override {
        control.note("component.setState");
        // Read into a local first, so a missing or short stream leaves the level as it was. The
        // state is the raw bytes of one double, exactly what getState writes.
        double value = 0;
        if (state == nullptr || !read_all(state, &value, sizeof value)) return kResultFalse;
        level = value;
        return kResultOk;
    }
    tresult getState(IBStream* state) override {
        if (control.misbehave.get_state_not_implemented) return kNotImplemented;
        return state != nullptr && write_all(state, &level, sizeof level) ? kResultOk : kResultFalse;
    }

    tresult setBusArrangements(SpeakerArrangement* inputs, std::int32_t numIns, SpeakerArrangement* outputs,
                               std::int32_t numOuts) override {
        // This accepts or refuses and stores nothing. With one extra input the host must pass two
        // inputs: the main one as wanted, and the side one in stereo even when the main bus is
        // mono.
        const SpeakerArrangement wanted = control.misbehave.mono_main_bus ? kMono : kStereo;
        // The count is tested first, so outputs[0] is read only when there is one.
        if (numOuts != 1 || outputs[0] != wanted) return kResultFalse;
        if (numIns != getBusCount(kAudio, kInput) || (numIns >= 1 && inputs[0] != wanted)) return kResultFalse;
        for (std::int32_t i = 1; i < numIns; ++i) {
            if (inputs[i] != kStereo) return kResultFalse;
        }
        return kResultOk;
    }
    tresult getBusArrangement(BusDirection dir, std::int32_t index, SpeakerArrangement& arr) override {
        if (index < 0 || index >= getBusCount(kAudio, dir)) return kInvalidArgument;
        arr = index > 0 ? kStereo : dir == kInput ? input_arrangement : output_arrangement;
        return kResultOk;
    }
    // process reads and writes only the 32-bit channel buffers, so accepting another size here
    // would need a second path there.
    tresult canProcessSampleSize(std::int32_t size) override { return size == kSample32 ? kResultOk : kResultFalse; }
    std::uint32_t getLatencySamples() override { return control.misbehave.latency; }
    tresult setupProcessing(ProcessSetup& setup) override {
        control.note("setupProcessing");
        sample_rate = setup.sampleRate;
        return kResultOk;
    }
    tresult setProcessing(TBool state) override {
        control.note(state ? "setProcessing(1)" : "setProcessing(0)");
        return kResultOk;
    }
    tresult process(ProcessData& data) override;
    std::uint32_t getTailSamples() override { return 0; }

#if !FIXTURE_INSTRUMENT
    tresult setComponentState(IBStream*) override {
        control.note("component.setComponentState");
        return kResultOk;
    }
    tresult getParameterCount() override { return 1; }
    tresult getParameterInfo(std::int32_t index, ParameterInfo& info) override {
        if (index != 0) return kInvalidArgument;
        info = ParameterInfo{};
        info.id = gain_param;
        copy_text(info.title, "Gain");
        // Matches the starting level of 0.5, which process turns into a gain of 1, so an untouched
        // effect passes its input through unchanged.
        info.defaultNormalizedValue = 0.5;
        return kResultOk;
    }
#endif

private:
    ~Component() = default;
    void record(const ProcessData& data);
    void emit_outputs(ProcessData& data);
    void apply_parameters(const ProcessData& data);

    Counted<Component> counted;
    // Read once at construction, as are the arrangements below, so a test must set these controls
    // before it creates the component. The bus count then stays the same for the object's whole
    // life.
    std::int32_t extra_inputs = control.misbehave.extra_input_buses;
    SpeakerArrangement input_arrangement = control.misbehave.mono_main_bus ? kMono : kStereo;
    SpeakerArrangement output_arrangement = control.misbehave.mono_main_bus ? kMono : kStereo;
    double sample_rate = 48000;
    double level = 0.5;  // gain: normalized gain (2x at 1); instrument: tone level
    // One running phase for each key, kept between blocks so that a held tone continues smoothly
    // over a block boundary.
    double phase[128]{};
    bool held[128]{};
    // Number of process calls finished so far. record stores it with each parameter point, so
    // points from the first call carry 0.
    std::uint32_t calls = 0;
};

void Component::record(const ProcessData& data) {
    // Quiet mode returns before the lock, so it leaves out the waiting as well as the recording.
    if (control.misbehave.quiet) return;
    // Held to the end of the method, so the counters and the arrays they index change together.
    // When an array is full, further entries are dropped and the earliest are kept.
    std::lock_guard lock(control.mutex);
    if (data.processContext != nullptr && control.context_count < tarvel::vst3fixture::context_capacity) {
        // The context is copied, because the pointer is the host's and is meant for this call. The
        // two flags tell whether the lists were passed at all, not whether they held anything.
        control.contexts[control.context_count++] = {*data.processContext, data.numSamples, data.processMode,
                                                     data.inputEvents != nullptr,
                                                     data.inputParameterChanges != nullptr};
    }
    if (data.inputEvents != nullptr) {
        const std::int32_t count = data.inputEvents->getEventCount();
        for (std::int32_t i = 0; i < count && control.event_count < tarvel::vst3fixture::event_capacity; ++i) {
            data.inputEvents->getEvent(i, control.events[control.event_count++]);
        }
    }
    if (data.inputParameterChanges != nullptr) {
        const std::int32_t queues = data.inputParameterChanges->getParameterCount();
        for (std::int32_t q = 0; q < queues; ++q) {
            IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
            for (std::int32_t p = 0; queue != nullptr && p < queue->getPointCount(); ++p) {
                // Leaves only the inner loop; the remaining queues are still visited, but each one
                // stops here at its first point.
                if (control.point_count == tarvel::vst3fixture::point_capacity) break;
                auto& point = control.points[control.point_count++];
                point.id = queue->getParameterId();
                point.call = calls;
                queue->getPoint(p, point.offset, point.value);
            }
        }
    }
}

void Component::apply_parameters(const ProcessData& data) {
    if (data.inputParameterChanges == nullptr) return;
    for (std::int32_t q = 0; q < data.inputParameterChanges->getParameterCount(); ++q) {
        IParamValueQueue* queue = data.inputParameterChanges->getParameterData(q);
        std::int32_t offset = 0;
        double value = 0;
        if (queue != nullptr && queue->getParameterId() == gain_param && queue->getPointCount() > 0 &&
            queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk) {
            level = value;
        }
    }
}

// Exercises the host's capture: out-of-order notes, a data event whose buffer dies at once, a CC
// with a stray second value, an unknown type, an offset past the chunk, and three points.
void Component::emit_outputs(ProcessData& data) {
    // Slots 0 to 5 hold the answers for the six events in the order they are sent, and slot 6 the
    // answer for the last point. A slot whose list was not passed stays zero.
    std::int32_t results[8]{};
    if (data.outputEvents != nullptr) {
        Event late{};
        // The wanted offsets are 300 and 100, pulled into short blocks: 512 samples give 300 and
        // 100, 256 give 255 and 100, and 64 give 63 and 0. The later note is added first, so the
        // host receives them out of order.
        late.sampleOffset = 300 < data.numSamples ? 300 : data.numSamples - 1;
        late.type = kNoteOnEvent;
        late.noteOn = {0, 64, 0, 0.5f, 0, 1};
        Event early = late;
        early.sampleOffset = 100 < data.numSamples ? 100 : 0;
        results[0] = data.outputEvents->addEvent(late);
        results[1] = data.outputEvents->addEvent(early);
        std::vector<std::uint8_t>* bytes = new std::vector<std::uint8_t>{0xF0, 0x7E, 0xF7};
        Event sysex{};
        sysex.type = kDataEvent;
        sysex.data = {3, 0, bytes->data()};
        results[2] = data.outputEvents->addEvent(sysex);
        // addEvent must have copied the three bytes by now; a host that kept the pointer would
        // read freed memory later.
        delete bytes;
        Event cc{};
        cc.type = kLegacyMIDICCOutEvent;
        cc.midiCCOut = {7, 0, 100, 99};
        results[3] = data.outputEvents->addEvent(cc);
        Event unknown{};
        unknown.type = 9;
        results[4] = data.outputEvents->addEvent(unknown);
        Event past = late;
        // Valid offsets end at numSamples - 1, so this is the first one outside: 512 in a block of
        // 512.
        past.sampleOffset = data.numSamples;
        results[5] = data.outputEvents->addEvent(past);
        // Read after all six attempts, so it shows how many events the host kept, next to what it
        // answered for each.
        control.output_event_count = data.outputEvents->getEventCount();
    }
    if (data.outputParameterChanges != nullptr) {
        std::int32_t index = 0;
        // A host with no room for another queue returns null, and then slot 6 and
        // first_output_point_offset are not written.
        if (IParamValueQueue* queue = data.outputParameterChanges->addParameterData(mod_a_param, index)) {
            queue->addPoint(10, 0.1, index);
            queue->addPoint(5, 0.2, index);
            results[6] = queue->addPoint(10, 0.3, index);
            double value = 0;
            // Points went in at 10, 5 and 10 again. A queue that sorts by offset reports 5 as its
            // first point, while one that keeps the order of arrival reports 10.
            queue->getPoint(0, control.first_output_point_offset, value);
        }
    }
    // Runs even when neither output list was passed, so results from an earlier block are replaced
    // by zeros.
    std::copy(std::begin(results), std::end(results), std::begin(control.output_results));
}

tresult Component::process(ProcessData& data) {
    // Recording comes before the call count goes up, so that points carry this call's own number.
    // Parameters are applied before the audio below, so a change takes effect in the block that
    // brings it.
    record(data);
    if (control.misbehave.emit_outputs) emit_outputs(data);
    apply_parameters(data);
    ++calls;
    if (control.misbehave.restart_in_process != 0) {
        // The restart request leaves from inside process, on whatever thread the host uses for
        // audio.
        if (IComponentHandler* handler = current_handler.load()) {
            handler->restartComponent(control.misbehave.restart_in_process);
        }
    }
    // Each block overwrites the values of the one before, so a test sees the side input of the
    // latest block that had one.
    if (data.numInputs > 1 && data.inputs[1].numChannels > 0) {
        control.sidechain_silence_flags = data.inputs[1].silenceFlags;
        control.sidechain_first_sample = data.inputs[1].channelBuffers32[0][0];
    }
    // A call with no output bus ends here, after its events and parameters have been recorded and
    // applied. Hosts make such calls to pass on parameter changes without audio.
    if (data.numOutputs < 1 || data.outputs == nullptr) return control.misbehave.process_result;
    AudioBusBuffers& out = data.outputs[0];
    if (FIXTURE_INSTRUMENT) {
        // Note offsets are ignored: all events are applied before any sample is made. A note on at
        // sample 300 sounds from sample 0, and a note that starts and ends in the same block stays
        // silent.
        for (std::int32_t i = 0; data.inputEvents != nullptr && i < data.inputEvents->getEventCount(); ++i) {
            Event e{};
            if (data.inputEvents->getEvent(i, e) != kResultOk) continue;
            // The pitch comes from the host and indexes a table of 128 keys, so values outside 0
            // to 127 are ignored.
            if (e.type == kNoteOnEvent && e.noteOn.pitch >= 0 && e.noteOn.pitch < 128) held[e.noteOn.pitch] = true;
            if (e.type == kNoteOffEvent && e.noteOff.pitch >= 0 && e.noteOff.pitch < 128) held[e.noteOff.pitch] = false;
        }
        // Cleared first, because the held keys are added on top of one another below. With no key
        // held, the block is silence.
        for (std::int32_t c = 0; c < out.numChannels; ++c)
            std::memset(out.channelBuffers32[c], 0, sizeof(float) * data.numSamples);
        for (int key = 0; key < 128; ++key) {
            if (!held[key]) continue;
            // Phase step per sample in radians. Key 69 is 440 Hz, which at 48000 samples a second
            // gives about 0.0576; key 81 is an octave higher and doubles it.
            const double step = 2 * M_PI * 440.0 * std::pow(2.0, (key - 69) / 12.0) / sample_rate;
            for (std::int32_t s = 0; s < data.numSamples; ++s) {
                // Each key peaks at 0.1, so ten keys together can reach 1.0. The level parameter
                // and the note's velocity play no part.
                const float sample = static_cast<float>(0.1 * std::sin(phase[key]));
                phase[key] += step;
                for (std::int32_t c = 0; c < out.numChannels; ++c) out.channelBuffers32[c][s] += sample;
            }
        }
    } else if (data.numInputs >= 1 && data.inputs != nullptr) {
        const AudioBusBuffers& in = data.inputs[0];
        // A level of 0.5 gives a gain of 1 and a level of 1 gives 2. With NaN as the gain, each
        // written sample becomes NaN, because NaN times any number is NaN.
        const float gain = control.misbehave.nan_output ? NAN : static_cast<float>(2.0 * level);
        // Channels that exist on one side only are skipped, so surplus output channels are not
        // written. Each sample is read before its place is written, so input and output may share
        // a buffer.
        for (std::int32_t c = 0; c < out.numChannels && c < in.numChannels; ++c) {
            for (std::int32_t s = 0; s < data.numSamples; ++s)
                out.channelBuffers32[c][s] = in.channelBuffers32[c][s] * gain;
        }
    }
    return control.misbehave.process_result;
}

#if FIXTURE_INSTRUMENT
// The instrument's separate controller: two modulation parameters, a program list and MIDI mappings.
class Controller final : public PlainParameters,
                         public NotingConnectionPoint,
                         public IUnitInfo,
                         public IMidiMapping,
                         public IMidiMapping2 {
public:
    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (iid == nullptr) return kInvalidArgument;
        // IMidiMapping2 is answered only while its control is set, so a test can show the host a
        // controller with the older mapping alone. IPluginBase and FUnknown both go through
        // IEditController, which gives the object one identity.
        const bool found = answer<IEditController>(this, iid, obj) || answer<IConnectionPoint>(this, iid, obj) ||
                           answer<IUnitInfo>(this, iid, obj) || answer<IMidiMapping>(this, iid, obj) ||
                           (control.misbehave.midi_mapping2 && answer<IMidiMapping2>(this, iid, obj)) ||
                           (IPluginBase::iid.matches(iid) && (*obj = static_cast<IEditController*>(this), true)) ||
                           (FUnknown::iid.matches(iid) && (*obj = static_cast<IEditController*>(this), true));
        if (!found) return kNoInterface;
        addRef();
        return kResultOk;
    }
    FIXTURE_COUNTING

    Controller()
        : PlainParameters(&mod, "controller.setComponentHandler", "controller.setComponentHandler(null)"),
          NotingConnectionPoint("controller.connect", "controller.disconnect") {}

    tresult initialize(FUnknown*) override {
        control.note("controller.initialize");
        return kResultOk;
    }
    tresult terminate() override {
        control.note("controller.terminate");
        return kResultOk;
    }
    tresult setComponentState(IBStream*) override {
        control.note("controller.setComponentState");
        return kResultOk;
    }
    tresult setState(IBStream* state) override {
        control.note("controller.setState");
        return state != nullptr && read_all(state, &mod, sizeof mod) ? kResultOk : kResultFalse;
    }
    tresult getState(IBStream* state) override {
        return state != nullptr && write_all(state, &mod, sizeof mod) ? kResultOk : kResultFalse;
    }
    std::int32_t getParameterCount() override { return 2; }
    tresult getParameterInfo(std::int32_t index, ParameterInfo& info) override {
        if (index < 0 || index > 1) return kInvalidArgument;
        info = ParameterInfo{};
        // The index is a position in the list and the id is what the host uses afterwards: 0 gives
        // id 10 and 1 gives id 11.
        info.id = index == 0 ? mod_a_param : mod_b_param;
        copy_text(info.title, index == 0 ? "Mod A" : "Mod B");
        return kResultOk;
    }

    std::int32_t getUnitCount() override { return 1; }
    tresult getUnitInfo(std::int32_t index, UnitInfo& info) override {
        if (index != 0) return kInvalidArgument;
        // Unit 0 is the root and -1 says that it has no parent. The last value ties the unit to
        // the one program list.
        info = UnitInfo{0, -1, {}, program_list_id};
        copy_text(info.name, "Root");
        return kResultOk;
    }
    std::int32_t getProgramListCount() override { return 1; }
    tresult getProgramListInfo(std::int32_t index, ProgramListInfo& info) override {
        if (index != 0) return kInvalidArgument;
        info.id = program_list_id;
        copy_text(info.name, "Programs");
        // The count comes from the control record and may be larger than the table of names, so
        // getProgramName has to answer for higher indexes too.
        info.programCount = control.misbehave.program_count;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID list, std::int32_t index, String128 name) override {
        // Program 2 has no readable name, so listings skip its index.
        if (list != program_list_id || index < 0 || index == 2) return kResultFalse;
        const char* names[] = {"Init", "Bass", "Pad", "Lead"};
        // "Pad" is never returned, because index 2 is refused above; it holds the place so that
        // "Lead" stays at index 3. From 4 upwards all programs share one name, with no upper limit
        // checked here.
        copy_text(name, index < 4 ? names[index] : "Extra");
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID list, std::int32_t index, CString attribute, String128 value) override {
        // This attribute is answered for list 0, while the one real list has id 7, so it has to be
        // tested before the list check below refuses it.
        if (std::strcmp(attribute, "MorvekActivePreset") == 0 && list == 0 && index == 0) {
            copy_text(value, "+1");
            return kResultOk;
        }
        if (list != program_list_id) return kResultFalse;
        // Programs 0 and 1 have a category; for the others the call falls through to kResultFalse,
        // which means that they have none.
        if (std::strcmp(attribute, "Category") == 0 && (index == 0 || index == 1)) {
            copy_text(value, index == 0 ? "USER" : "Bass");
            return kResultOk;
        }
        if (std::strcmp(attribute, "Locked") == 0 && index == 1) {
            copy_text(value, "True");
            return kResultOk;
        }
        return kResultFalse;
    }
    tresult hasProgramPitchNames(ProgramListID, std::int32_t) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, std::int32_t, std::int16_t, String128) override { return kResultFalse; }
    UnitID getSelectedUnit() override { return 0; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(MediaType, BusDirection, std::int32_t, std::int32_t, UnitID&) override { return kResultFalse; }
    tresult setUnitProgramData(std::int32_t, std::int32_t, IBStream*) override { return kNotImplemented; }

    // Controller 7 on bus 0, channel 0 drives both modulation parameters.
    tresult getMidiControllerAssignment(std::int32_t bus, std::int16_t channel, CtrlNumber number,
                                        ParamID& id) override {
        // A configured failure wins over every other test and leaves id unwritten.
        if (control.misbehave.midi_mapping_result != kResultOk) return control.misbehave.midi_mapping_result;
        if (bus != 0 || channel != 0 || number != 7) return kResultFalse;
        // One call can name just one parameter, so this interface shows Mod A alone. The second
        // parameter on the same controller appears in getMidi1ControllerAssignments.
        id = mod_a_param;
        return kResultOk;
    }
    std::int32_t getNumMidi1ControllerAssignments(BusDirection dir) override {
        return dir == kInput ? control.misbehave.midi1_assignment_count.load() : 0;
    }
    tresult getMidi1ControllerAssignments(BusDirection, const Midi1ControllerParamIDAssignmentList& list) override {
        const Midi1ControllerParamIDAssignment mine[] = {{mod_a_param, 0, 0, 7}, {mod_b_param, 0, 0, 7}};
        // Fills as many entries as the host asks for by repeating the two real ones: a count of 5
        // gives Mod A, Mod B, Mod A, Mod B, Mod A. list.map must have room for list.count entries.
        for (std::uint32_t i = 0; i < list.count; ++i) list.map[i] = mine[i % 2];
        return kResultOk;
    }
    std::int32_t getNumMidi2ControllerAssignments(BusDirection dir) override { return dir == kInput ? 1 : 0; }
    tresult getMidi2ControllerAssignments(BusDirection, const Midi2ControllerParamIDAssignmentList& list) override {
        // One assignment exists, so one entry is written however long the list is; a list with no
        // room is refused before it is touched.
        if (list.count < 1) return kInvalidArgument;
        list.map[0] = {mod_b_param, 0, 1, Midi2Controller{3, 1, 9, 0}};
        return kResultOk;
    }

private:
    ~Controller() = default;
    Counted<Controller> counted;
    double mod = 0.25;
};
#endif

class Factory final : public IPluginFactory2 {
public:
    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (iid == nullptr) return kInvalidArgument;
        // The object always implements the newer interface, but with FIXTURE_CLASSES 4 it denies
        // it, and the host has to fall back to getClassInfo. The same pointer serves all accepted
        // ids.
        const bool extended = FIXTURE_CLASSES != 4 && IPluginFactory2::iid.matches(iid);
        if (!extended && !IPluginFactory::iid.matches(iid) && !FUnknown::iid.matches(iid)) {
            return kNoInterface;
        }
        *obj = static_cast<IPluginFactory2*>(this);
        addRef();
        return kResultOk;
    }
    FIXTURE_COUNTING

    tresult getFactoryInfo(PFactoryInfo* info) override {
        *info = PFactoryInfo{};
        std::strcpy(info->vendor, "Tarvel Fixtures");
        return kResultOk;
    }
    std::int32_t countClasses() override {
        // getClassInfo2 checks its index against this count, so a new variant needs its number
        // here and its records there.
        switch (FIXTURE_CLASSES) {
            case 1:
                return 4097;
            case 2:
                return 4096;
            case 3:
                return 3;
            default:
                return FIXTURE_INSTRUMENT ? 2 : 1;
        }
    }
    tresult getClassInfo(std::int32_t index, PClassInfo* info) override {
        PClassInfo2 full{};
        // The older record is cut from the newer one, so both describe the same class. A bad index
        // returns before info is written.
        if (getClassInfo2(index, &full) != kResultOk) return kInvalidArgument;
        std::memcpy(info->cid, full.cid, 16);
        info->cardinality = full.cardinality;
        std::memcpy(info->category, full.category, sizeof info->category);
        std::memcpy(info->name, full.name, sizeof info->name);
        return kResultOk;
    }
    tresult getClassInfo2(std::int32_t index, PClassInfo2* info) override {
        if (index < 0 || index >= countClasses()) return kInvalidArgument;
        *info = PClassInfo2{};
        // Index 0 is the audio component and all higher indexes are controllers. In a list of
        // three, indexes 1 and 2 therefore carry the same class id.
        const bool component = index == 0;
        std::memcpy(info->cid, (component ? component_cid : controller_cid).bytes, 16);
        info->cardinality = kManyInstances;
        std::strcpy(info->category, component ? "Audio Module Class" : "Component Controller Class");
        std::strcpy(info->name, FIXTURE_MAKER == 1   ? "Fennor"
                                : FIXTURE_MAKER == 2 ? "Nemvar"
                                : FIXTURE_INSTRUMENT ? "Fixture Instrument"
                                                     : "Fixture Gain");
        std::strcpy(info->subCategories, FIXTURE_INSTRUMENT ? "Instrument|Synth" : "Fx");
        std::strcpy(info->vendor, FIXTURE_MAKER != 0 ? "Morvek Software" : "Tarvel Fixtures");
        std::strcpy(info->version, "1.0.0");
        if (FIXTURE_CLASSES == 1 || FIXTURE_CLASSES == 2) number_class(index, *info);
        // Index 0 is turned into a controller as well, although it keeps the component's id, so
        // the list has no audio class at all.
        if (FIXTURE_CLASSES == 3) std::strcpy(info->category, "Component Controller Class");
        return kResultOk;
    }
    // One of many listed classes: its own id, and with FIXTURE_CLASSES 2 texts that fill each field.
    static void number_class(std::int32_t index, PClassInfo2& info) {
        std::memcpy(info.cid, component_cid.bytes, 16);
        // The index replaces the last four bytes of the id, which makes the ids differ within the
        // list. createInstance compares with the plain ids only, so these entries are there to be
        // listed, not created.
        std::memcpy(info.cid + 12, &index, sizeof index);
        std::strcpy(info.category, "Audio Module Class");
        if (FIXTURE_CLASSES != 2) return;
        // The record was zeroed beforehand, so writing 63 bytes leaves the last byte of a 64-byte
        // field as its terminator. The category is left readable, so that the entries still count
        // as audio classes.
        for (char* field : {info.name, info.vendor, info.version}) std::memset(field, 1, 63);
        std::memset(info.subCategories, 1, 127);
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        FUnknown* made = nullptr;
        if (component_cid.matches(cid)) made = static_cast<IComponent*>(new Component());
#if FIXTURE_INSTRUMENT
        if (controller_cid.matches(cid)) made = static_cast<IEditController*>(new Controller());
#endif
        // An unknown class id ends here with *obj already null. The gain effect's module has no
        // controller class, so it refuses that id too.
        if (made == nullptr) return kInvalidArgument;
        const tresult result = made->queryInterface(iid, obj);
        // Drops the creator's reference. After a successful query the count goes 1, 2, 1 and the
        // caller owns the object; after a refused one it goes from 1 to 0 and the object is
        // destroyed here.
        made->release();
        return result;
    }

private:
    Counted<Factory> counted;
};

}  // namespace

namespace {

// What a plug-in that hangs while loading may leave behind: a process of its own, in its group.
[[noreturn]] [[maybe_unused]] void hang_with_a_sleeper() {
    pid_t sleeper = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* arguments[] = {program, seconds, nullptr};
    // No attributes are passed, so the child stays in this process's group, and a signal sent to
    // the group reaches both of them.
    posix_spawn(&sleeper, program, nullptr, nullptr, arguments, environ);
    if (const char* file = std::getenv("TARVEL_FIXTURE_PGID_FILE")) {
        if (std::FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, "%d %d\n", static_cast<int>(getpgrp()), static_cast<int>(sleeper));
            // Closing flushes the line, for example "4100 4107" for group and sleeper. It must
            // happen before the endless wait, since this function never returns.
            std::fclose(out);
        }
    }
    // pause returns after a handled signal, so it has to be repeated.
    for (;;) pause();
}

}  // namespace

extern "C" {

// Exported with C linkage, so that a test can find it by its plain name with dlsym.
__attribute__((visibility("default"))) FixtureControl* tarvel_fixture_control() { return &control; }

#if FIXTURE_ENTRY == 1
__attribute__((visibility("default"))) bool InitDll() {
    control.entry_calls.fetch_add(1);
    return true;
}
__attribute__((visibility("default"))) bool ExitDll() {
    // The count goes through a pointer to a counter outside this record, because the record itself
    // disappears when the module is unloaded. With no counter set, the call goes unrecorded.
    if (auto* counter = control.exit_counter.load()) counter->fetch_add(1);
    return true;
}
#else
#if FIXTURE_ENTRY != 3
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    control.entry_calls.fetch_add(1);
    if (FIXTURE_ENTRY == 4) {
        // A page no process maps (not null, which sanitizer builds would catch before the fault).
        volatile int* volatile nowhere = reinterpret_cast<volatile int*>(std::uintptr_t{16});
        *nowhere = 1;
    }
    if (FIXTURE_ENTRY == 5) hang_with_a_sleeper();
    // True for variant 0 alone. Variant 2 reports failure here, while variants 4 and 5 do not get
    // this far.
    return FIXTURE_ENTRY == 0;
}
#else
// Shares its counter with ModuleExit below, so a call to either one shows up in the same number.
__attribute__((visibility("default"))) bool ExitDll() {
    if (auto* counter = control.exit_counter.load()) counter->fetch_add(1);
    return true;
}
#endif
__attribute__((visibility("default"))) bool ModuleExit() {
    if (auto* counter = control.exit_counter.load()) counter->fetch_add(1);
    return true;
}
#endif

#if FIXTURE_FACTORY != 2
__attribute__((visibility("default"))) IPluginFactory* GetPluginFactory() {
    if (FIXTURE_FACTORY == 1) return nullptr;
    if (FIXTURE_FACTORY == 3) std::abort();
    // Each call makes a new factory whose single reference goes to the caller. Factories hold no
    // state besides their count, so several can exist side by side, each adding one to
    // live_objects until it is released.
    return new Factory();
}
#endif
}
