/*
 * Turns the host's typed input events into the flat records that the plug-in reads from its
 * surface queue. A visitor picks the alternative held by the variant and fills the record's slots
 * in the order kind, `a`, modifiers, code, x, y. Slots that a kind does not use are zero.
 */
#include "vst3-host-core/editor/frame_surface.hpp"

#include "base-core/overloaded.hpp"

namespace tarvel::vst3host {
namespace {

// Packs the four flags into one word, a bit each, so that any combination survives the conversion.
std::uint32_t modifier_bits(const EmbeddedModifiers& m) {
    return (m.shift ? vst3::surface_modifier::kShift : 0u) | (m.ctrl ? vst3::surface_modifier::kCtrl : 0u) |
           (m.alt ? vst3::surface_modifier::kAlt : 0u) | (m.command ? vst3::surface_modifier::kCommand : 0u);
}

}  // namespace

vst3::SurfaceInputEvent to_surface_input_event(const EmbeddedInputEvent& event) {
    namespace kind = vst3::surface_event;
    // `std::visit` needs a handler for each alternative, all returning the same type; an input
    // type added to the variant needs its own lambda here.
    return std::visit(
        base::Overloaded{
            [](const PointerMovedInput& e) {
                return vst3::SurfaceInputEvent{kind::kPointerMoved, 0, modifier_bits(e.modifiers), 0, e.x, e.y};
            },
            [](const ButtonInput& e) {
                return vst3::SurfaceInputEvent{e.pressed ? kind::kButtonPressed : kind::kButtonReleased,
                                               e.button,
                                               modifier_bits(e.modifiers),
                                               0,
                                               e.x,
                                               e.y};
            },
            [](const PointerLeftInput&) { return vst3::SurfaceInputEvent{kind::kPointerLeft, 0, 0, 0, 0, 0}; },
            [](const WheelInput& e) {
                return vst3::SurfaceInputEvent{kind::kWheel, 0, modifier_bits(e.modifiers), 0, e.x, e.y};
            },
            [](const KeyInput& e) {
                return vst3::SurfaceInputEvent{e.pressed ? kind::kKeyPressed : kind::kKeyReleased,
                                               0,
                                               modifier_bits(e.modifiers),
                                               vst3::surface_key_code(e.key),
                                               0,
                                               0};
            },
            [](const TextInput& e) {
                // The code slot carries the Unicode code point itself, so U+00E9 arrives as 0xE9.
                return vst3::SurfaceInputEvent{
                    kind::kText, 0, modifier_bits(e.modifiers), static_cast<std::uint32_t>(e.character), 0, 0};
            },
            [](const HostFinishInput& e) {
                // The choice is written twice, as 1 or 0 in `a` and as 1.0 or 0.0 in x.
                return vst3::SurfaceInputEvent{kind::kHostFinish, e.dark ? 1u : 0u, 0, 0, e.dark ? 1.0f : 0.0f, 0};
            },
            [](const HostLanguageInput& e) {
                // A host without a language set (index 10) shows its interface in English.
                const std::uint32_t language = e.language <= 9 ? e.language : 0;
                // Written to both `a` and the code: 9 stays 9, while 10 or more becomes 0.
                return vst3::SurfaceInputEvent{kind::kHostLanguage, language, 0, language, 0, 0};
            },
        },
        event);
}

}  // namespace tarvel::vst3host
