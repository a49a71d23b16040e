#pragma once
// RAII messages over libdbus-1 and typed reading and writing of their arguments.
#include <dbus/dbus.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/Error.hpp"

namespace dlp::dbus {

// One argument of an outgoing call, sent with its own D-Bus type.
using Arg = std::variant<std::string, int32_t, uint32_t, int64_t, uint64_t, bool, double,
                         std::vector<std::string>>;

// A D-Bus value read from a message, kept as its signature and, for the simple
// types that callers here look at, its content.
struct Value {
    std::string signature;  // e.g. "s", "i", "as", "(ssas)"
    std::variant<std::monostate, std::string, int64_t, uint64_t, double, bool,
                 std::vector<Value>>
        content;  // containers hold their elements (struct fields, array items)

    const std::string* AsString() const { return std::get_if<std::string>(&content); }
};

// The name of a D-Bus type signature for messages: "string", "int32", "array of string"...
std::string TypeName(std::string_view signature);

class Message {
  public:
    Message() = default;
    explicit Message(DBusMessage* adopted) : m_(adopted) {}  // takes the reference
    Message(const Message& o) : m_(o.m_ ? dbus_message_ref(o.m_) : nullptr) {}
    Message(Message&& o) noexcept : m_(o.m_) { o.m_ = nullptr; }
    Message& operator=(Message o) noexcept {
        std::swap(m_, o.m_);
        return *this;
    }
    ~Message() {
        if (m_) dbus_message_unref(m_);
    }

    static Message MethodCall(const std::string& dest, const std::string& path,
                              const std::string& iface, const std::string& member);
    static Message MethodReturn(const Message& call);
    static Message ErrorReply(const Message& call, const std::string& name,
                              const std::string& text);

    DBusMessage* get() const { return m_; }
    explicit operator bool() const { return m_ != nullptr; }

    std::string Signature() const;
    std::string Interface() const;
    std::string Member() const;
    std::string Path() const;
    std::string Sender() const;
    bool IsError() const;
    std::string ErrorName() const;

    // Appending arguments.
    Message& Append(const Arg& arg);
    Message& Append(const std::vector<Arg>& args) {
        for (const auto& a : args) Append(a);
        return *this;
    }
    // A struct of strings and string arrays, e.g. (ssas) or (ss).
    Message& AppendStruct(const std::vector<Arg>& fields);

    // All argument values in order.
    std::vector<Value> Read() const;

  private:
    DBusMessage* m_ = nullptr;
};

}  // namespace dlp::dbus
