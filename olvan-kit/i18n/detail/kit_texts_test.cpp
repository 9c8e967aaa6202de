// The kit's texts where the kit shows them together: the controls of one widget never read alike
// in a language (the same text, or one the start or a near twin of the other) unless their English does.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "olvan-kit/i18n/kit_catalog.hpp"
#include "test-support/text/read_alike.hpp"

namespace tarvel::olvan {
namespace {

// Controls shown side by side, given by their catalog keys; the name only labels failures.
struct Widget {
    const char* name;
    std::vector<std::string_view> keys;
};

// Compares each pair of controls within a widget, language by language. A pair fails only when it
// reads alike there while its English texts do not, so labels that are already close in English
// may stay close in translation.
TEST(KitTexts, ControlsOfOneWidgetNeverReadAlikeUnlessTheirEnglishDoes) {
    const Widget widgets[] = {
        {"title bar", {"window.close", "window.minimize", "window.maximize", "window.restore"}},
        {"menu bar", {"menu.file", "menu.edit", "menu.help", "menu.play"}},
        {"edit menu", {"action.undo", "action.redo", "action.cut", "action.copy", "action.paste", "action.duplicate"}},
        {"piano-roll toolbar",
         {"roll.select", "roll.draw", "roll.snap", "roll.fit", "roll.beats", "roll.time", "roll.velocity"}},
        {"snap menu", {"roll.off", "roll.qtrip", "roll.etrip", "roll.strip"}},
        {"transport bar",
         {"transport.play", "transport.pause", "transport.stop", "transport.replay", "transport.rewind",
          "transport.listen"}},
        {"leaving an edited editor", {"edit.keep", "edit.save_continue", "edit.discard", "action.cancel"}},
        {"settings sheet",
         {"appearance.label", "appearance.light", "appearance.dark", "appearance.system", "density.compact",
          "density.comfortable", "language.label", "action.cancel", "action.save", "action.apply", "action.reset"}},
    };
    for (const Widget& widget : widgets) {
        // Ids 0 to 9 cover English and the nine translated tables. For id 0 both sides of the
        // check below read the same English texts, so there only the lookup of a key can fail.
        for (int id = 0; id <= 9; ++id) {
            const auto language = static_cast<Language>(id);
            for (std::size_t i = 0; i < widget.keys.size(); ++i) {
                const std::string_view text = kit_text(language, widget.keys[i]);
                // kit_text gives back the key itself when no table has it, so equality means a
                // missing or misspelled key.
                ASSERT_NE(text, widget.keys[i]) << "no text for " << widget.keys[i];
                // Starting at i + 1 takes each pair once: four keys give six pairs.
                for (std::size_t j = i + 1; j < widget.keys.size(); ++j) {
                    const std::string_view other = kit_text(language, widget.keys[j]);
                    if (testing::read_alike(text, other) &&
                        !testing::read_alike(kit_text(Language::en, widget.keys[i]),
                                             kit_text(Language::en, widget.keys[j]))) {
                        // Records the failure and goes on, so one run lists the other clashing
                        // pairs too.
                        ADD_FAILURE() << widget.name << ", " << language_tag(language) << ": \"" << widget.keys[i]
                                      << "\" " << text << " and \"" << widget.keys[j] << "\" " << other
                                      << " read alike";
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::olvan
