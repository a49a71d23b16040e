// Client calls to a peer on the private system bus.
#include "Interface/Components/CallDBus.hpp"

#include <gtest/gtest.h>

#include "common/ConsoleLine.hpp"
#include "support/E2E.hpp"

using dlp::dbus::Message;

namespace {

// Builds a method return for `call` whose single value is a variant holding either a string or an
// int32, so the outer type is the same and only the inner one tells the two replies apart.
Message variantReply(const Message& call, bool asString) {
    Message r = Message::MethodReturn(call);
    DBusMessageIter it, v;
    dbus_message_iter_init_append(r.get(), &it);
    if (asString) {
        const char* s = "zh_CN.UTF-8";
        // The signature given here must match the type appended below, and the value goes in
        // through `v`, since `it` is still outside the variant.
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "s", &v);
        // libdbus takes the address of the value, which for a string means a pointer to the char
        // pointer.
        dbus_message_iter_append_basic(&v, DBUS_TYPE_STRING, &s);
    } else {
        dbus_int32_t i = 7;
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &v);
        dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &i);
    }
    // The variant has to be closed before the message is used; until then its contents are
    // incomplete.
    dbus_message_iter_close_container(&it, &v);
    return r;
}

}  // namespace

TEST(CallDBus, RepliesAreCheckedForOneString) {
    E2E_SANDBOX(box);
    const std::string I = "org.example.Peer";
    // Each entry gives interface, member, input signature and handler. Only Str takes arguments,
    // "si", a string and an int32.
    e2e::FakePeer peer(
        "org.example.Peer", "/org/example/Peer",
        {{I, "Str", "si", e2e::ReplyString("ok")},
         {I, "Nothing", "", e2e::ReplyNothing()},
         {I, "Fails", "", e2e::ReplyError("org.example.Error.Bad", "went wrong")},
         {I, "VarString", "", [](const Message& c) { return variantReply(c, true); }},
         {I, "VarInt", "", [](const Message& c) { return variantReply(c, false); }}});
    auto call = [&](const std::string& member, const dlp::DBusArgs& args = {}) {
        return dlp::DBusCall("system", "org.example.Peer", "/org/example/Peer", I + "." + member,
                             args);
    };
    // Capturing starts before the first call because DBusCall prints the reply's string instead of
    // returning it.
    const dlp::ConsoleCapture console;
    EXPECT_TRUE(call("Str", {std::string("order"), int32_t{1}}));
    EXPECT_EQ(console.Stdout(), "Output parameter: ok\n");
    // Read before the other members are called, so that exactly one call is on record.
    auto calls = peer.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(*calls[0].args[0].AsString(), "order");

    EXPECT_EQ(call("Nothing").error().message,
              "wrong number of values in the reply: got 0, want 1");
    EXPECT_EQ(call("Fails").error().message, "went wrong");
    // A string inside a variant counts as the one string wanted; an int32 in the same wrapping is
    // refused below.
    EXPECT_TRUE(call("VarString"));
    EXPECT_EQ(call("VarInt").error().message, "type mismatch: the reply holds int32, want string");
    EXPECT_FALSE(call("Str"));  // wrong arguments: the peer's library refuses them

    // CallDBusMethod hands the string back as its value and words its errors differently from
    // DBusCall, so the same replies are checked again.
    auto method = [&](const std::string& member) {
        return dlp::CallDBusMethod("system", "org.example.Peer", "/org/example/Peer",
                                   I + "." + member, {});
    };
    EXPECT_EQ(method("VarString").value(), "zh_CN.UTF-8");
    // The empty argument list does not match "si".
    EXPECT_EQ(method("Str").error().message, "DBus call failed: Invalid type / number of args");
    EXPECT_EQ(method("VarInt").error().message, "unexpected return type: int32");
    EXPECT_EQ(
        method("Nothing").error().message,
        "failed to unpack DBus return value: wrong number of values in the reply: got 0, want 1");
    // No peer is set up under this name. Only the prefix is compared, leaving the rest of the text
    // open.
    auto absent = dlp::CallDBusMethod("system", "org.example.Absent", "/x", "org.example.I.M", {});
    EXPECT_TRUE(absent.error().message.starts_with("DBus call failed: ")) << absent.error().message;
}

TEST(CallDBus, ErrorTextsOfAnyBytesReachTheCaller) {
    // libdbus aborts the process on an error text that is no UTF-8 (a file name can
    // hold any bytes): the server repairs it instead.
    E2E_SANDBOX(box);
    const std::string I = "org.example.Peer";
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The colon also ends the second hex
    // escape, which would swallow a following hex digit.
    e2e::FakePeer peer(
        "org.example.Peer", "/org/example/Peer",
        {{I, "Fails", "",
          e2e::ReplyError("org.example.Error.Bad", "open /media/x\xff\xfe: denied")}});
    auto r = e2e::Call("org.example.Peer", "/org/example/Peer", I, "Fails");
    ASSERT_FALSE(r);
    // EF BF BD is U+FFFD in UTF-8. The search stops after the first one, so it holds whether the
    // two bad bytes become one replacement or two.
    EXPECT_NE(r.error().message.find("open /media/x\xEF\xBF\xBD"), std::string::npos)
        << r.error().message;
}
