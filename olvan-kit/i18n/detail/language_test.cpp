/*
 * Pins down how a language is recognised, chosen, kept and used for lookup: tags to ids, the
 * agreement of the nine translated tables with English, the fallbacks of the catalog, percent
 * labels and the choice at start-up. The table tests rely on the numbering of languages, where
 * table t belongs to id t + 1. The tests of the choice work through a ui::Context, whose memory
 * holds both the active language and the saved tag.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "olvan-kit/i18n/detail/kit_texts.hpp"
#include "olvan-kit/i18n/kit_catalog.hpp"

namespace tarvel::olvan {
namespace {

// Names may use hyphens or underscores, and POSIX encodings and modifiers are cut off:
// "pt_BR.UTF-8" gives pt and "de_DE@euro" gives de. C and POSIX count as English, while a
// malformed name such as "en--US", with its empty part, gives unset.
TEST(ParseLanguageTag, BcpAndPosixNames) {
    struct Case {
        const char* text;
        Language want;
    };
    // For Chinese the script or region picks between two tables: Hant, TW and HK lead to zh_hant,
    // Hans, SG and a bare zh to zh_cn, and the Latin script to unset.
    const Case cases[] = {
        {"en-US", Language::en},
        {"pt_BR.UTF-8", Language::pt},
        {"zh-Hant-HK", Language::zh_hant},
        {"zh-TW", Language::zh_hant},
        {"zh-SG", Language::zh_cn},
        {"zh", Language::zh_cn},
        {"zh-Latn", Language::unset},
        {"sv-SE", Language::unset},
        {"C.UTF-8", Language::en},
        {"", Language::unset},
        {"POSIX", Language::en},
        {"de_DE@euro", Language::de},
        {"  fr_CA.UTF-8 ", Language::fr},
        {"ja_JP", Language::ja},
        {"ko-KR", Language::ko},
        {"ru_RU.KOI8-R", Language::ru},
        {"es-419", Language::es},
        {"zh-yue-HK", Language::zh_hant},
        {"zh-cmn-Hans-CN", Language::zh_cn},
        {"zh-Han1", Language::zh_cn},
        {"zh-hk", Language::zh_hant},
        {"zh-Hans", Language::zh_cn},
        {"zh-123456", Language::zh_cn},
        {"eng", Language::unset},
        {"en--US", Language::unset},
        {"en-toolongpart", Language::unset},
        {"e1", Language::unset},
        {"de-ÄT", Language::unset},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_language_tag(c.text), c.want) << c.text;
}

// Collects the distinct {name} marks of a text. A set ignores order and repeats, so a translation
// may move them: "{total} 件中 {start}–{end} 件" gives the same set as "{start}–{end} von {total}".
std::set<std::string> placeholders(std::string_view text) {
    std::set<std::string> out;
    std::regex brace(R"(\{[a-z_]+\})");
    std::string s(text);
    for (std::sregex_iterator it(s.begin(), s.end(), brace), end; it != end; ++it) out.insert(it->str());
    return out;
}

// A missing key or a dropped placeholder in one language shows up only to that language's users.
TEST(KitCatalog, EveryTableHasTheSameKeysInOrderWithTextsAndPlaceholders) {
    auto en = kit_texts_en();
    ASSERT_EQ(en.size(), kit_texts::count);
    auto tables = kit_language_tables();
    ASSERT_EQ(tables.size(), static_cast<std::size_t>(language_count - 1)) << "a table for every language but English";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // The position decides the id: tables[0] must be id 1, so a table out of order fails here.
        EXPECT_EQ(tables[t].language, static_cast<Language>(t + 1));
        // An assert rather than an expect, because the loop below indexes this table by English
        // positions and would read past the end of a shorter one.
        ASSERT_EQ(tables[t].entries.size(), en.size());
        for (std::size_t i = 0; i < en.size(); ++i) {
            const TextEntry& e = tables[t].entries[i];
            EXPECT_EQ(e.key, en[i].key) << "table " << t + 1;
            // Stops the test on null, because the string_view built next needs a valid pointer.
            ASSERT_NE(e.text, nullptr) << e.key;
            EXPECT_FALSE(std::string_view(e.text).empty()) << e.key;
            EXPECT_EQ(placeholders(e.text), placeholders(en[i].text)) << e.key << " in table " << t + 1;
        }
    }
}

TEST(KitCatalog, TellingRows) {
    struct Row {
        const char* key;
        // Texts for ids 1 to 9 in that order: zh_cn, zh_hant, ja, ko, de, fr, es, pt, ru.
        std::array<const char*, 9> texts;
    };
    const Row rows[] = {
        {"window.close", {"关闭", "關閉", "閉じる", "닫기", "Schließen", "Fermer", "Cerrar", "Fechar", "Закрыть"}},
        {"window.restore",
         {"还原", "還原", "元に戻す", "이전 크기로", "Wiederherstellen", "Restaurer", "Restaurar", "Restaurar",
          "Восстановить"}},
        {"page.summary",
         {"第 {start}–{end} 项，共 {total} 项", "第 {start}–{end} 項，共 {total} 項", "{total} 件中 {start}–{end} 件",
          "전체 {total}개 중 {start}–{end}개", "{start}–{end} von {total}", "{start}–{end} sur {total}",
          "{start}–{end} de {total}", "{start}–{end} de {total}", "{start}–{end} из {total}"}},
        {"bar.pass",
         {"第 {pass} 遍，共 {count} 遍", "第 {pass} 遍，共 {count} 遍", "全{count}回中{pass}回目",
          "총 {count}회 중 {pass}회차", "Durchlauf {pass} von {count}", "Passage {pass} sur {count}",
          "Pasada {pass} de {count}", "Passagem {pass} de {count}", "Проход {pass} из {count}"}},
        {"appearance.system",
         {"跟随系统", "跟隨系統", "システムに従う", "시스템 설정 따르기", "Systemeinstellung", "Système", "Sistema",
          "Sistema", "Системная"}},
        {"density.comfortable",
         {"舒适", "舒適", "標準", "여유롭게", "Komfortabel", "Confortable", "Cómoda", "Confortável", "Просторная"}},
        {"keyboard.escape", {"退出", "跳脫", "エスケープ", "이스케이프", "Esc", "Échap", "Esc", "Esc", "Esc"}},
        {"menu.help", {"帮助", "說明", "ヘルプ", "도움말", "Hilfe", "Aide", "Ayuda", "Ajuda", "Справка"}},
        {"action.undo",
         {"撤销", "復原", "取り消す", "실행 취소", "Rückgängig", "Annuler", "Deshacer", "Desfazer", "Отменить"}},
    };
    for (const auto& r : rows) {
        for (int l = 0; l < 9; ++l) EXPECT_EQ(kit_text(static_cast<Language>(l + 1), r.key), r.texts[l]) << r.key;
    }
}

TEST(CatalogText, FallsBackToEnglishThenTheKey) {
    EXPECT_EQ(kit_text(Language::unset, "window.close"), "Close");
    EXPECT_EQ(kit_text(Language::en, "window.close"), "Close");
    EXPECT_EQ(kit_text(Language::de, "no.such.key"), "no.such.key");
    static constexpr TextEntry english[] = {{"a.b", "English"}};
    // A null text counts as missing, so the German lookup falls through to English.
    static constexpr TextEntry german[] = {{"a.b", nullptr}};
    static constexpr LanguageTable tables[] = {{german, Language::de}};
    EXPECT_EQ(catalog_text({english, tables, Language::de}, "a.b"), "English");
    EXPECT_EQ(catalog_text({english, tables, Language::fr}, "a.b"), "English");
}

TEST(FormatPercent, NoBreakSpaceWhereTheLanguageWantsIt) {
    EXPECT_EQ(format_percent(Language::fr, 42), "42\u00A0%");
    EXPECT_EQ(format_percent(Language::en, 42), "42%");
    EXPECT_EQ(format_percent(Language::ru, -5), "-5\u00A0%");
    EXPECT_EQ(format_percent(Language::ja, 100), "100%");
}

TEST(InitLanguage, SavedChoiceThenSystemThenEnglish) {
    struct Case {
        const char* name;
        const char* saved;  // null: nothing saved
        std::vector<std::string> system;
        Language want;
    };
    const Case cases[] = {
        {"saved choice beats the system", "zh-Hant", {"ja-JP"}, Language::zh_hant},
        {"first supported system language", nullptr, {"sv-SE", "fr-CA"}, Language::fr},
        {"only unsupported system languages", nullptr, {"sv-SE", "nb-NO"}, Language::en},
        {"saved tag that no longer parses", "xx-unknown", {"ko-KR"}, Language::ko},
        {"empty system list", nullptr, {}, Language::en},
    };
    for (const auto& c : cases) {
        ui::Context context;
        EXPECT_EQ(active_language(context), Language::unset) << c.name;
        // The literal must name the same id as the key init_language reads; otherwise the first
        // case would come out as ja.
        if (c.saved) context.memory().insert_persisted(ui::widget_id("olvan.language.selection"), std::string(c.saved));
        init_language(context, c.system);
        EXPECT_EQ(active_language(context), c.want) << c.name;
    }
}

TEST(SystemLanguage, FirstPreferredThatIsAllowed) {
    const std::vector<std::string> preferred{"sv_SE", "de-AT", "fr-FR"};
    // German comes first among the names that parse, but it is not allowed here, so the search
    // moves on to fr-FR.
    const Language only_french[] = {Language::fr};
    EXPECT_EQ(system_language(preferred, only_french), Language::fr);
    // French stands first in this list, yet German is expected, since the user's order decides.
    const Language german_or_french[] = {Language::fr, Language::de};
    EXPECT_EQ(system_language(preferred, german_or_french), Language::de);
    EXPECT_EQ(system_language({}, german_or_french), Language::unset);
}

// The choice travels through the saved toolkit memory of the window layer.
TEST(SetLanguage, ChoiceSurvivesARestart) {
    std::string saved;
    {
        ui::Context context;
        set_language(context, Language::de);
        EXPECT_EQ(active_language(context), Language::de);
        saved = context.memory().serialize();
    }
    ui::Context next;
    next.memory().load(saved);
    // The active language was a temporary entry and did not come across with the saved memory;
    // only the tag did.
    EXPECT_EQ(active_language(next), Language::unset);
    // The system asks for Japanese, so German can only come from the saved tag.
    init_language(next, std::vector<std::string>{"ja"});
    EXPECT_EQ(active_language(next), Language::de);
}

}  // namespace
}  // namespace tarvel::olvan
