/*
 * Checks the argument errors of DBusCall and CallDBusMethod: each expectation spoils one argument,
 * keeps the others usable and compares the whole message.
 */
#include "Interface/Components/CallDBus.hpp"

#include <gtest/gtest.h>

namespace dlp {

// Argument errors are answered before any connection is opened (no bus is needed here).
TEST(CallDBus, RefusesMissingNamesAndUnknownBuses) {
    const std::string kDest = "org.example.Peer", kPath = "/org/example",
                      kMethod = "org.example.I.M";
    // The leading space belongs to the message DBusCall returns, so it is compared too.
    EXPECT_EQ(DBusCall("", kDest, kPath, kMethod, {}).error().message,
              " Parameters sessionOrSystem, dest, path, method are not allowed empty");
    EXPECT_EQ(DBusCall("system", kDest, "", kMethod, {}).error().message,
              " Parameters sessionOrSystem, dest, path, method are not allowed empty");
    // Bus names are matched by exact case: "System" counts as an unknown bus, not as "system".
    EXPECT_EQ(DBusCall("System", kDest, kPath, kMethod, {}).error().message,
              " Parameter sessionOrSystem is required as session or system");
    EXPECT_EQ(CallDBusMethod("system", "", kPath, kMethod, {}).error().message,
              " Parameters sessionOrSystem, dest, path, method cannot be empty");
    EXPECT_EQ(CallDBusMethod("bus", kDest, kPath, kMethod, {}).error().message,
              "sessionOrSystem must be 'session' or 'system'");
}

}  // namespace dlp
