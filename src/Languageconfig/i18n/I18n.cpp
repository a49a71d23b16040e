/*
 * Turns a message id into text in a user's language. VudivT drives the steps: it asks the accounts
 * service for the language, loads that language's catalogue into one table shared by the process,
 * looks the id up there and fills in the arguments. LookupTranslation answers from whichever
 * catalogue was loaded last, so initI18n has to come before it. A failure along the way falls back
 * to the id instead of reaching the caller as an error.
 */
#include "Languageconfig/i18n/I18n.hpp"

#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "Interface/Components/CallDBus.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Languageconfig/i18n/MoFile.hpp"

namespace dlp {
namespace {

// mu guards table; take it for every read and every replacement.
struct Catalogue {
    std::mutex mu;
    std::unordered_map<std::string, std::string> table;
};

// Constructed at first use, and only once even when several threads get here together.
Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

}  // namespace

std::string MapLanguage(const std::string& language) {
    if (language == "en") return "en_US";
    if (language == "zh") return "zh_CN";
    if (language == "zh_TW") return "zh_HK";
    return language;
}

std::string CataloguePath(const std::string& language, std::string_view localesDir) {
    const std::string mapped = MapLanguage(language);
    std::string joined;
    for (std::string_view part :
         {localesDir, std::string_view(mapped), kCatalogueDir, kCatalogueFile}) {
        // An empty language drops out here, giving localesDir/LC_MESSAGES/messages.mo.
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    // Normalised as text alone: the file system is not consulted, so the path need not exist.
    std::string clean = std::filesystem::path(joined).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return clean;
}

// The uid is joined straight onto the path prefix: "1000" gives
// /org/freedesktop/Accounts/User1000.
Result<std::string> GetUserLanguage(const std::string& uid) {
    return CallDBusMethod("system", std::string(kAccountsBusName),
                          std::string(kAccountsUserPath) + uid, std::string(kPropertiesGet),
                          {std::string(kAccountsUserInterface), std::string("Language")});
}

void initI18n(const std::string& language, std::string_view localesDir) {
    // A language is a directory name under the catalogue folder. The value comes from
    // the user's account settings; one with a '/' could lead the reader out of it.
    std::unordered_map<std::string, std::string> table;
    auto entries = language.find('/') == std::string::npos
                       ? LoadMO(CataloguePath(language, localesDir))
                       : Result<std::vector<MoEntry>>(
                             std::unexpected(Error("language is not a directory name")));
    // After a failed load the table stays empty, and the swap below still happens, so the previous
    // language's texts do not linger. The entry with an empty id holds gettext's metadata, not a
    // message. Of duplicate ids the last one wins.
    if (entries)
        for (auto& e : *entries)
            if (!e.MsgID.empty()) table[std::move(e.MsgID)] = std::move(e.MsgStr);
    auto& c = catalogue();
    // Taken only once the new table is complete, so reading the file does not hold up lookups.
    std::lock_guard lock(c.mu);
    c.table = std::move(table);
}

// Returns a copy, because a reference into the table could dangle once the lock is released and
// the catalogue replaced.
std::optional<std::string> LookupTranslation(const std::string& msgid) {
    auto& c = catalogue();
    std::lock_guard lock(c.mu);
    auto it = c.table.find(msgid);
    if (it == c.table.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

// For example, "%s: %d%%" with "disk" and "5" gives "disk: 5%". Arguments left over are ignored.
std::string FormatMessage(const std::string& text, const std::vector<std::string>& args) {
    if (args.empty()) return text;
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char verb = text[i + 1];
        if (verb == '%') {
            out += '%';
            ++i;
        } else if ((verb == 's' || verb == 'd' || verb == 'v') && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            // Only the '%' is written and i stays on it, so the next round copies the following
            // character as plain text: "%5d" comes out as it is and uses up no argument.
            out += '%';
        }
    }
    return out;
}

std::string VudivT(const std::string& uid, const std::string& msgid,
                   const std::vector<std::string>& args, std::string_view localesDir) {
    auto language = GetUserLanguage(uid);
    if (!language) {
        LogError("通过uid获取用户语言失败" + language.error().message);
        return FormatMessage(msgid, args);
    }
    initI18n(*language, localesDir);
    auto translated = LookupTranslation(msgid);
    return FormatMessage(translated ? *translated : msgid, args);
}

}  // namespace dlp
