// The kit's texts where the kit shows them together: the controls of one widget never read alike
// in a language unless their English does.
#include <gtest/gtest.h>

#include <map>
#include <string_view>
#include <vector>

#include "olvan-kit/i18n/kit_catalog.hpp"

namespace tarvel::olvan {
namespace {

struct Widget {
  const char* name;
  std::vector<std::string_view> keys;
};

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
    for (int id = 0; id <= 9; ++id) {
      const auto language = static_cast<Language>(id);
      std::map<std::string_view, std::string_view> shown;  // text → first key showing it
      for (std::string_view key : widget.keys) {
        const std::string_view text = kit_text(language, key);
        ASSERT_NE(text, key) << "no text for " << key;
        auto [at, fresh] = shown.emplace(text, key);
        if (!fresh && kit_text(Language::en, at->second) != kit_text(Language::en, key)) {
          ADD_FAILURE() << widget.name << ", " << language_tag(language) << ": \"" << at->second << "\" and \"" << key
                        << "\" both read " << text;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvel::olvan
