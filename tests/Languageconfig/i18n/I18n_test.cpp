/*
 * Checks how a language name becomes a catalogue path, how a load replaces the translations held
 * before, how messages are formatted, and what comes back when the user's language cannot be found
 * out. initI18n fills a table that LookupTranslation reads without any handle, so each lookup
 * depends on the load before it.
 */
#include "Languageconfig/i18n/I18n.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "Languageconfig/MoBuilder.hpp"
#include "support/ScopedLogDir.hpp"

namespace dlp {

TEST(I18n, CataloguePathMapsAndCleans) {
    struct Case {
        std::string language, path;
    };
    // The names en, zh and zh_TW are mapped by exact match, so ZH and zh_CN.UTF-8 go into the path
    // as they are. The path is then cleaned: an empty name leaves no double slash, and a/../b
    // shrinks to b.
    const Case cases[] = {
        {"en", "/opt/vudiv-control/locales/en_US/LC_MESSAGES/messages.mo"},
        {"zh", "/opt/vudiv-control/locales/zh_CN/LC_MESSAGES/messages.mo"},
        {"zh_TW", "/opt/vudiv-control/locales/zh_HK/LC_MESSAGES/messages.mo"},
        {"ZH", "/opt/vudiv-control/locales/ZH/LC_MESSAGES/messages.mo"},
        {"zh_CN.UTF-8", "/opt/vudiv-control/locales/zh_CN.UTF-8/LC_MESSAGES/messages.mo"},
        {"", "/opt/vudiv-control/locales/LC_MESSAGES/messages.mo"},
        {"/x/", "/opt/vudiv-control/locales/x/LC_MESSAGES/messages.mo"},
        {"a/../b", "/opt/vudiv-control/locales/b/LC_MESSAGES/messages.mo"},
    };
    for (const auto& c : cases) EXPECT_EQ(CataloguePath(c.language), c.path) << c.language;
    EXPECT_EQ(CataloguePath("zh", "/tmp/loc/"), "/tmp/loc/zh_CN/LC_MESSAGES/messages.mo");
}

TEST(I18n, CatalogueIsReplacedOnEveryLoad) {
    test::ScopedLogDir tmp;
    auto dir = tmp.dir() / "zh_CN" / "LC_MESSAGES";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "messages.mo", std::ios::binary)
        << test::BuildMO({{"", "header"}, {"document", "旧"}, {"document", "文档"}, {"empty", ""}});
    const std::string locales = tmp.dir().string();

    initI18n("zh", locales);
    EXPECT_EQ(LookupTranslation("document"), "文档");     // a later entry replaces an earlier one
    EXPECT_EQ(LookupTranslation("empty"), std::nullopt);  // an empty translation is none
    EXPECT_EQ(LookupTranslation(""), std::nullopt);       // the header is skipped
    initI18n("en", locales);                              // no catalogue: the table is emptied
    EXPECT_EQ(LookupTranslation("document"), std::nullopt);

    // A language naming a path elsewhere is not followed.
    std::filesystem::create_directories(tmp.dir() / "sub");
    initI18n("../zh_CN", (tmp.dir() / "sub").string());  // would name the catalogue above
    EXPECT_EQ(LookupTranslation("document"), std::nullopt);
    // The same kind of dots in the locales directory is accepted, so the refusal above concerns
    // the language name alone.
    initI18n("zh", (tmp.dir() / "sub" / "..").string());
    EXPECT_EQ(LookupTranslation("document"), "文档");
}

TEST(I18n, FormatNeverReadsMissingArguments) {
    struct Case {
        std::string text;
        std::vector<std::string> args;
        std::string out;
    };
    // Each verb takes the next argument whatever its letter, and verbs left over stay as written.
    // With no arguments the text comes back untouched, even its %%; with at least one, %% becomes
    // a single percent sign.
    const Case cases[] = {
        {"100% done %d %s %%", {}, "100% done %d %s %%"},
        {"a %s b %d c", {"x", "7"}, "a x b 7 c"},
        {"%s %s %d %", {"only"}, "only %s %d %"},
        {"%v%% %q", {"v"}, "v% %q"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatMessage(c.text, c.args), c.out) << c.text;
}

TEST(I18n, UnreachableAccountsServiceGivesTheMessageId) {
    test::ScopedLogDir logs;
    // The address names a socket that does not exist, so asking for the user's language fails and
    // the message id itself is formatted.
    ASSERT_EQ(setenv("DBUS_SYSTEM_BUS_ADDRESS",
                     ("unix:path=" + (logs.dir() / "none").string()).c_str(), 1),
              0);
    EXPECT_EQ(VudivT("1000", "document %s"), "document %s");
    EXPECT_EQ(VudivT("1000", "%d of %s", {"3", "x"}), "3 of x");
    std::string errors = logs.Read("error");
    EXPECT_NE(errors.find("通过uid获取用户语言失败failed to connect to DBus: "), std::string::npos)
        << errors;
}

}  // namespace dlp
