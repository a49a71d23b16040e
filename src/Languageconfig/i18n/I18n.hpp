#pragma once
// Translation of the monitor's message ids into a user's language: the language
// comes from the accounts service by uid, the texts from the MO catalogue of that
// language, loaded again for every request.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

inline constexpr std::string_view kLocalesDir = "/opt/vudiv-control/locales";
inline constexpr std::string_view kCatalogueDir = "LC_MESSAGES";
inline constexpr std::string_view kCatalogueFile = "messages.mo";
inline constexpr std::string_view kAccountsBusName = "org.freedesktop.Accounts";
inline constexpr std::string_view kAccountsUserPath = "/org/freedesktop/Accounts/User";
inline constexpr std::string_view kAccountsUserInterface = "org.freedesktop.Accounts.User";
inline constexpr std::string_view kPropertiesGet = "org.freedesktop.DBus.Properties.Get";

// "en" -> "en_US", "zh" -> "zh_CN", "zh_TW" -> "zh_HK"; anything else unchanged.
std::string MapLanguage(const std::string& language);
// localesDir/<mapped language>/LC_MESSAGES/messages.mo, empty elements dropped, cleaned.
std::string CataloguePath(const std::string& language, std::string_view localesDir = kLocalesDir);

// The accounts service's "Language" property of the user with this uid.
Result<std::string> GetUserLanguage(const std::string& uid);

// Replaces the process-wide catalogue by the one of language (empty when it cannot be read,
// or when the language holds a '/').
void initI18n(const std::string& language, std::string_view localesDir = kLocalesDir);
// The catalogue's non-empty translation of msgid, if it has one.
std::optional<std::string> LookupTranslation(const std::string& msgid);

// printf-style %s, %d and %v filled from args, "%%" as "%". Without args the text comes back
// unchanged, and a directive without an argument left to fill it stays as it is: message ids
// and translations are never used as formats against missing arguments.
std::string FormatMessage(const std::string& text, const std::vector<std::string>& args);

// The translation of msgid for the user with this uid, formatted with args; msgid itself
// when the language or the translation cannot be found.
std::string VudivT(const std::string& uid, const std::string& msgid,
                   const std::vector<std::string>& args = {},
                   std::string_view localesDir = kLocalesDir);

}  // namespace dlp
