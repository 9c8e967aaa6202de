// The player page's words in every language, read where the page shows them: controls that sit on
// one screen never read alike (the same text, or one a near twin of the other) unless their English
// does, and every label of a fixed-width control fits its place at 10.5 points through the page's
// own fonts wherever the English label does.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "player-kit/panel/drawer/style_menu.hpp"
#include "player-kit/panel/gesture/gesture_panels.hpp"
#include "player-kit/panel/layout/performance_view.hpp"
#include "player-kit/panel/mood/mood_dial.hpp"
#include "player-kit/panel/technique/technique_panel.hpp"
#include "player-kit/panel/transport/transport.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "player-kit/view/working_settings.hpp"
#include "test-support/text/read_alike.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::Language;
using player::PartRole;

constexpr PartRole roles[] = {PartRole::Keys, PartRole::Bass, PartRole::Drums, PartRole::Guitar};
constexpr float smallest_size = 10.5f;

std::vector<Language> all_languages() {
    std::vector<Language> out{Language::en};
    for (const olvan::LanguageTable& table : player_language_tables()) out.push_back(table.language);
    return out;
}

std::string_view text(Language language, std::string_view key) {
    return olvan::catalog_text(player_catalog(language), key);
}

std::vector<std::string_view> style_label_keys() {
    std::vector<std::string_view> keys;
    for (std::size_t i = 0; i < arranger::builtin_style_count; ++i) {
        keys.push_back(style_label_key(arranger::builtin_style_id(static_cast<arranger::BuiltinStyle>(i))));
    }
    return keys;
}

struct Screen {
    std::string name;
    std::vector<std::string_view> keys;
    // Titles over the other labels: they may begin like a label they head (Sound / Sound of the
    // track), but never read the same.
    std::set<std::string_view> headings = {};
};

// What one screen shows at once. The bottom band of a role: the mood dial with the style button
// (any style's label may stand there), the gesture pad, the phrasing rows and the techniques.
std::vector<Screen> screens() {
    std::vector<Screen> out;
    for (PartRole role : roles) {
        const PhrasingKeys& phrasing = phrasing_keys(role);
        Screen band{"bottom band of " + std::string(role_key(role)),
                    {"mood", mood_key(0), mood_key(1), mood_key(2), "autoStyle", phrasing.pad_title, "space", "busy",
                     "gentle", "strong", phrasing.phrasing_title, "technique"},
                    {"mood", "technique", phrasing.pad_title, phrasing.phrasing_title}};
        band.keys.insert(band.keys.end(), phrasing.rows.begin(), phrasing.rows.end());
        for (std::string_view key : technique_keys(role)) band.keys.push_back(key);
        for (std::string_view key : style_label_keys()) band.keys.push_back(key);
        out.push_back(std::move(band));
    }
    Screen menu{"style menu", {"notch", "autoStyle"}, {"notch"}};
    for (const StyleGroupRow& group : style_group_rows) {
        menu.keys.push_back(group.key);
        menu.headings.insert(group.key);
    }
    for (std::string_view key : style_label_keys()) menu.keys.push_back(key);
    out.push_back(std::move(menu));
    out.push_back({"transport band",
                   {"play", "stop", "take", "compare", "lever", "ensemble", "solo", "tempo", "host", "gain", "kitMix",
                    "backToPlayer"}});
    out.push_back({"drum mixer",
                   {"bassDrum", "snare", "hats", "toms", "ride", "crash", "gain", "pan", "muteChannel", "solo", "press",
                    "backToPlayer"}});
    out.push_back({"stage", {"snare", "bassDrum", "hats", "cymbals", "press"}});
    out.push_back(
        {"sound menu and insert strip",
         {"chooseVoice", "instrumentSound", "factorySounds", "yourSounds", "refreshBank", "dry", "trackTone",
          "unavailableTone", "fxBypass", "openEffect", "chooseVst", "vstFind", "vstReady", "vstRelink", "vstError"},
         {"instrumentSound"}});
    out.push_back(
        {"score display", {"previous", "next", "jump", "choose", "thinking", "invalid", "failed", "session", "host"}});
    out.push_back({"chords pane",
                   {"chords", "apply", "empty", "hint", "all", "selection", "partScope", "silentPart", "thinking"},
                   {"chords"}});
    return out;
}

TEST(PageTexts, ControlsOfOneScreenNeverReadAlikeUnlessTheirEnglishDoes) {
    const std::vector<std::string_view> style_keys = style_label_keys();
    const std::set<std::string_view> styles(style_keys.begin(), style_keys.end());
    for (const Screen& screen : screens()) {
        const std::set<std::string_view> key_set(screen.keys.begin(), screen.keys.end());
        const std::vector<std::string_view> keys(key_set.begin(), key_set.end());
        // Style names are built from one another (Metal, Metal progressif): among them only the same
        // text is a fault.
        auto near_twins_count = [&](std::string_view a, std::string_view b) {
            return !screen.headings.contains(a) && !screen.headings.contains(b) &&
                   !(styles.contains(a) && styles.contains(b));
        };
        for (Language language : all_languages()) {
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const std::string_view t = text(language, keys[i]);
                ASSERT_NE(t, keys[i]) << "no text for " << keys[i];
                for (std::size_t j = i + 1; j < keys.size(); ++j) {
                    const std::string_view u = text(language, keys[j]);
                    const bool alike = t == u || (near_twins_count(keys[i], keys[j]) && testing::read_alike(t, u));
                    if (alike && !testing::read_alike(text(Language::en, keys[i]), text(Language::en, keys[j]))) {
                        ADD_FAILURE() << screen.name << ", " << olvan::language_tag(language) << ": \"" << keys[i]
                                      << "\" " << t << " and \"" << keys[j] << "\" " << u << " read alike";
                    }
                }
            }
        }
    }
}

// The page's panel rectangles at a window size, read from the seams of an unfilled page.
std::map<std::string_view, ui::Rect> panel_rects(ui::Context& context, ui::FrameDriver& driver, ui::Vec2 size) {
    PlayerView view;
    view.catalog = player_catalog(Language::en);
    WorkingSettings working = new_working_settings(player::drum_part_profile);
    std::map<std::string_view, ui::Rect> out;
    driver.run({.display_size = size}, [&](ui::Region& root) {
        (void)show_instrument_scroll(root, view, working, PerformancePanels{});
        for (const PanelSeamRecord& record : panel_seam_records(context)) out[record.panel] = record.rect;
    });
    return out;
}

// One label of a fixed-width control: where it is drawn, how wide its place is.
struct Place {
    std::string what;
    std::string_view key;
    float width;
    bool proportional = false;  // drawn in the interface face rather than the panels' label face
};

// The places of one role's page, following the panels' own geometry: the transport's slots, the
// mood dial's three labels, the phrasing rows' halves, the bass's pickup rows and the drum mixer's
// six name buttons across the band, and the chords pane's title.
std::vector<Place> page_places(PartRole role, const std::map<std::string_view, ui::Rect>& rects) {
    std::vector<Place> out;
    const TransportSlots slots = transport_slots(rects.at("transport"));
    for (std::string_view key : {"play", "stop"}) out.push_back({"play button", key, slots.play.width()});
    out.push_back({"take knob", "take", slots.take.width()});
    for (std::string_view key : {"ensemble", "solo"}) out.push_back({"take lever", key, slots.lever.width()});
    for (std::string_view key : {"tempo", "host"}) out.push_back({"tempo well", key, slots.tempo.width()});
    out.push_back({"output knob", "gain", slots.output.width()});
    out.push_back({"chords pane title", "chords", 74, true});
    const ui::Rect mood = rects.at("mood"), phrasing = rects.at("phrasing"), technique = rects.at("technique");
    const float wd = mood.width() - 20;
    for (std::uint8_t k = 0; k < 3; ++k) {
        out.push_back({"mood label", mood_key(k), k == 1 ? 0.5f * wd : 0.26f * wd});
    }
    const PhrasingKeys& keys = phrasing_keys(role);
    const float half = (phrasing.width() - 21) / 2 - 7;
    for (std::string_view key : keys.rows) out.push_back({"phrasing row", key, half});
    const float body = technique.width() - 22;
    if (role == PartRole::Bass) {
        for (std::string_view key : technique_keys(role)) {
            out.push_back({"pickup row", key, body - 0.162f * body - 47});
        }
    }
    if (role == PartRole::Drums) {
        const float pitch = (technique.max.x - mood.min.x - 12) / 6;
        for (std::string_view key : {"bassDrum", "snare", "hats", "toms", "ride", "crash"}) {
            out.push_back({"mixer name button", key, pitch - 20});
        }
    }
    return out;
}

class PageLabels : public ::testing::Test {
protected:
    void SetUp() override {
        install_player_fonts_and_theme(context_);
        driver_.run({}, [](ui::Region&) {});
    }
    // Through the panels' label face, or the interface face for a label drawn in it; a text with
    // letters the label face lacks is measured in the studio face that stands in for it (the CJK
    // stamp face for Chinese, Japanese and Korean).
    float measure(std::string_view t, float size, bool proportional = false) {
        const ui::FontFamily label = ui::FontFamily::named("barlow");
        bool covered = !proportional;
        for (std::string_view rest = t; !rest.empty() && covered;) {
            covered = context_.fonts().has_glyph(label, ui::next_codepoint(rest));
        }
        float width = 0;
        driver_.run({}, [&](ui::Region& root) {
            const ui::FontChoice font = proportional ? ui::FontChoice{size, ui::FontFamily::proportional()}
                                        : covered    ? ui::FontChoice{size, label}
                                                     : olvan::font_for_text(root, "barlow", t, size, false);
            width = root.painter().measure_text(font, t).x;
        });
        return width;
    }
    ui::Context context_;
    ui::FrameDriver driver_{context_};
};

// The narrowest window, the window as it opens, a maximized one.
constexpr ui::Vec2 window_sizes[] = {{800, 694}, {1080, 694}, {1600, 1000}};
// In the narrowest window a quarter of the technique column leaves 36 points a word: less than the
// usual word for a rolled chord in German, Russian, Japanese or Korean, and room for three kana drawn
// at the size asked for, less than the Japanese guitar's words. There the panel's answer is the one
// shared label, as it is for the English drums.
bool falls_back_by_design(ui::Vec2 size, PartRole role, Language language) {
    if (size.x >= 1000) return false;
    switch (language) {
        case Language::de:
        case Language::ru:
        case Language::ko:
            return role == PartRole::Keys;
        case Language::ja:
            return role == PartRole::Keys || role == PartRole::Guitar;
        default:
            return false;
    }
}

TEST_F(PageLabels, TechniqueButtonsKeepTheirOwnLabelsWhereverEnglishDoes) {
    for (ui::Vec2 size : window_sizes) {
        const ui::Rect column = panel_rects(context_, driver_, size).at("technique");
        const float pitch = (column.width() - 22 + 2) / 4;
        for (PartRole role : roles) {
            if (role == PartRole::Bass) continue;  // labelled rows beside the pickup switch
            auto labels_in = [&](Language language) {
                std::array<std::string_view, 4> texts;
                for (std::size_t k = 0; k < 4; ++k) texts[k] = text(language, technique_keys(role)[k]);
                auto measured = [&](std::string_view t, float s) { return measure(t, s); };
                return std::pair{texts, technique_labels(texts, pitch, measured)};
            };
            if (labels_in(Language::en).second.shared) continue;
            for (Language language : all_languages()) {
                if (falls_back_by_design(size, role, language)) continue;
                auto [texts, labels] = labels_in(language);
                std::string widths;
                for (std::string_view t : texts) {
                    widths += fmt::format(" {} {}", t, measure(t, smallest_size));
                }
                EXPECT_FALSE(labels.shared) << olvan::language_tag(language) << " " << role_key(role) << " at "
                                            << size.x << " wide: pitch " << pitch << widths;
            }
        }
    }
}

TEST_F(PageLabels, FixedWidthLabelsFitAtTheSmallestSizeWhereverEnglishDoes) {
    for (ui::Vec2 size : window_sizes) {
        const auto rects = panel_rects(context_, driver_, size);
        for (PartRole role : roles) {
            for (const Place& place : page_places(role, rects)) {
                if (measure(text(Language::en, place.key), smallest_size, place.proportional) > place.width) continue;
                for (Language language : all_languages()) {
                    const std::string_view t = text(language, place.key);
                    EXPECT_LE(measure(t, smallest_size, place.proportional), place.width)
                        << olvan::language_tag(language) << " " << role_key(role) << " " << place.what << " "
                        << place.key << " \"" << t << "\" at " << size.x << " wide";
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::player_kit
