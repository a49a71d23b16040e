#pragma once
// Calls to other services' methods, each on a private connection of its own that
// is closed on every way out, so concurrent calls never disturb one another.
#include <string>
#include <vector>

#include "common/Error.hpp"
#include "dbus/Message.hpp"

namespace dlp {

using DBusArgs = std::vector<dbus::Arg>;

// Calls method ("interface.member") on dest at path; success needs a reply of exactly one
// string (or a variant holding one), which is printed as "Output parameter: <string>".
Status DBusCall(const std::string& sessionOrSystem, const std::string& dest,
                const std::string& path, const std::string& method, const DBusArgs& args);

// The same call; returns the string that the reply's one value (a variant or a plain value)
// holds.
Result<std::string> CallDBusMethod(const std::string& sessionOrSystem, const std::string& dest,
                                   const std::string& path, const std::string& method,
                                   const DBusArgs& args);

}  // namespace dlp
