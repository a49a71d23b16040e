/*
 * Builds and reads D-Bus messages through libdbus iterators. On the way out, Append and
 * AppendStruct place an iterator at the end of the message and appendBasic picks the wire type
 * from the variant's alternative; strings pass through a repair step first. On the way in, Read
 * walks the top-level arguments and readValue descends into containers, giving a tree of Value
 * nodes that each carry their own signature. Message holds one libdbus reference, which the
 * factories here hand to it.
 */
#include "dbus/Message.hpp"

#include "common/Utf8.hpp"

namespace dlp::dbus {
namespace {

// D-Bus strings must be valid UTF-8 without NUL (libdbus aborts the process on
// anything else); anything else is repaired, not dropped.
std::string ValidDBusString(const std::string& s) {
    // IsValidUtf8 accepts NUL as plain ASCII, so it needs a test of its own.
    if (s.find('\0') == std::string::npos && IsValidUtf8(s)) return s;
    std::string fixed = ToValidUtf8(s);
    // Has to be done as well as the repair, which keeps NUL: "a", NUL, "b" comes out as "ab".
    std::erase(fixed, '\0');
    return fixed;
}

void appendString(DBusMessageIter* it, const std::string& s) {
    const std::string valid = ValidDBusString(s);
    const char* p = valid.c_str();
    // For strings libdbus wants the address of the char pointer, not the pointer itself. It copies
    // the text, so valid need only live until this returns.
    dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &p);
}

void appendStringArray(DBusMessageIter* it, const std::vector<std::string>& items) {
    DBusMessageIter sub;
    // The element type is stated up front, so an empty vector still goes out as "as".
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING_AS_STRING, &sub);
    for (const auto& s : items) appendString(&sub, s);
    dbus_message_iter_close_container(it, &sub);
}

void appendBasic(DBusMessageIter* it, const Arg& arg) {
    // The wire type follows the alternative held, not the value: an int64_t of 5 goes out as "x",
    // never "i". The last branch takes the string vector, so a new alternative in Arg needs a
    // branch of its own.
    std::visit(
        [it](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                appendString(it, v);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                dbus_int32_t x = v;
                dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &x);
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                dbus_uint32_t x = v;
                dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &x);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                dbus_int64_t x = v;
                dbus_message_iter_append_basic(it, DBUS_TYPE_INT64, &x);
            } else if constexpr (std::is_same_v<T, uint64_t>) {
                dbus_uint64_t x = v;
                dbus_message_iter_append_basic(it, DBUS_TYPE_UINT64, &x);
            } else if constexpr (std::is_same_v<T, bool>) {
                // dbus_bool_t is 32 bits wide and libdbus reads that many through the pointer, so
                // the address of a C++ bool would not do.
                dbus_bool_t x = v ? TRUE : FALSE;
                dbus_message_iter_append_basic(it, DBUS_TYPE_BOOLEAN, &x);
            } else if constexpr (std::is_same_v<T, double>) {
                double x = v;
                dbus_message_iter_append_basic(it, DBUS_TYPE_DOUBLE, &x);
            } else {
                appendStringArray(it, v);
            }
        },
        arg);
}

// Reads the value under the iterator without moving it; advancing is the caller's job, here and in
// the recursion below.
Value readValue(DBusMessageIter* it) {
    Value v;
    char* sig = dbus_message_iter_get_signature(it);
    v.signature = sig ? sig : "";
    // The signature string is allocated by libdbus for the caller, so it is freed once copied.
    dbus_free(sig);
    int type = dbus_message_iter_get_arg_type(it);
    switch (type) {
        case DBUS_TYPE_STRING:
        case DBUS_TYPE_OBJECT_PATH:
        case DBUS_TYPE_SIGNATURE: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(it, &s);
            // s points into the message, so the text is copied to let the Value outlive it.
            v.content = std::string(s ? s : "");
            break;
        }
        case DBUS_TYPE_BOOLEAN: {
            dbus_bool_t b = FALSE;
            dbus_message_iter_get_basic(it, &b);
            v.content = b != FALSE;
            break;
        }
        case DBUS_TYPE_BYTE: {
            unsigned char x = 0;
            dbus_message_iter_get_basic(it, &x);
            // Widened to uint64_t like the other unsigned types; a consumer tells a byte from a
            // uint64 by the signature, "y" or "t".
            v.content = static_cast<uint64_t>(x);
            break;
        }
        case DBUS_TYPE_INT16:
        case DBUS_TYPE_INT32:
        case DBUS_TYPE_INT64: {
            DBusBasicValue x{};
            dbus_message_iter_get_basic(it, &x);
            // The union member must match the wire type, since libdbus fills only that many bytes.
            // Sign is kept: an int16 of -1 becomes an int64_t of -1.
            v.content = type == DBUS_TYPE_INT16   ? static_cast<int64_t>(x.i16)
                        : type == DBUS_TYPE_INT32 ? static_cast<int64_t>(x.i32)
                                                  : static_cast<int64_t>(x.i64);
            break;
        }
        case DBUS_TYPE_UINT16:
        case DBUS_TYPE_UINT32:
        case DBUS_TYPE_UINT64:
        case DBUS_TYPE_UNIX_FD: {
            DBusBasicValue x{};
            dbus_message_iter_get_basic(it, &x);
            v.content = type == DBUS_TYPE_UINT16   ? static_cast<uint64_t>(x.u16)
                        : type == DBUS_TYPE_UINT64 ? static_cast<uint64_t>(x.u64)
                                                   : static_cast<uint64_t>(x.u32);
            break;
        }
        case DBUS_TYPE_DOUBLE: {
            double x = 0;
            dbus_message_iter_get_basic(it, &x);
            v.content = x;
            break;
        }
        case DBUS_TYPE_ARRAY:
        case DBUS_TYPE_STRUCT:
        case DBUS_TYPE_DICT_ENTRY:
        case DBUS_TYPE_VARIANT: {
            std::vector<Value> items;
            DBusMessageIter sub;
            dbus_message_iter_recurse(it, &sub);
            // An empty array shows DBUS_TYPE_INVALID at once and yields an empty vector. A variant
            // yields one item: a variant of "hi" has signature "v" and holds a Value with
            // signature "s".
            while (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) {
                items.push_back(readValue(&sub));
                dbus_message_iter_next(&sub);
            }
            v.content = std::move(items);
            break;
        }
        // Content stays std::monostate, so AsString gives null, while the signature is still
        // recorded.
        default:
            break;
    }
    return v;
}

}  // namespace

std::string TypeName(std::string_view sig) {
    // Names only the first type of the signature: "si" gives "string".
    if (sig.empty()) return "nothing";
    switch (sig[0]) {
        case 'y':
            return "byte";
        case 'b':
            return "bool";
        case 'n':
            return "int16";
        case 'q':
            return "uint16";
        case 'i':
            return "int32";
        case 'u':
            return "uint32";
        case 'x':
            return "int64";
        case 't':
            return "uint64";
        case 'd':
            return "float64";
        case 's':
            return "string";
        case 'o':
            return "object path";
        case 'g':
            return "signature";
        case 'h':
            return "unix fd";
        case 'v':
            return "variant";
        case 'a':
            // Recurses on the element type, so "aas" becomes "array of array of string".
            return "array of " + TypeName(sig.substr(1));
        default:
            // Anything else is shown with its signature, as in "struct (ss)".
            return "struct " + std::string(sig);
    }
}

Message Message::MethodCall(const std::string& dest, const std::string& path,
                            const std::string& iface, const std::string& member) {
    // libdbus takes null for an absent destination or interface; an empty string is not a valid
    // name for either.
    return Message(dbus_message_new_method_call(dest.empty() ? nullptr : dest.c_str(), path.c_str(),
                                                iface.empty() ? nullptr : iface.c_str(),
                                                member.c_str()));
}

Message Message::MethodReturn(const Message& call) {
    // libdbus copies the call's serial and sender into the reply, which is how the answer finds
    // its caller.
    return Message(dbus_message_new_method_return(call.get()));
}

Message Message::ErrorReply(const Message& call, const std::string& name, const std::string& text) {
    // Only the text is repaired; name must already be a valid D-Bus error name.
    return Message(dbus_message_new_error(call.get(), name.c_str(), ValidDBusString(text).c_str()));
}

static std::string orEmpty(const char* s) {
    // libdbus returns null for a header field the message lacks. The getters below turn that into
    // "", so absent and empty look the same to callers.
    return s ? s : "";
}

std::string Message::Signature() const {
    return orEmpty(dbus_message_get_signature(m_));
}
std::string Message::Interface() const {
    return orEmpty(dbus_message_get_interface(m_));
}
std::string Message::Member() const {
    return orEmpty(dbus_message_get_member(m_));
}
std::string Message::Path() const {
    return orEmpty(dbus_message_get_path(m_));
}
std::string Message::Sender() const {
    return orEmpty(dbus_message_get_sender(m_));
}
bool Message::IsError() const {
    return dbus_message_get_type(m_) == DBUS_MESSAGE_TYPE_ERROR;
}
std::string Message::ErrorName() const {
    return orEmpty(dbus_message_get_error_name(m_));
}

Message& Message::Append(const Arg& arg) {
    DBusMessageIter it;
    // Starts after the arguments already there, so chained calls add up in order.
    dbus_message_iter_init_append(m_, &it);
    appendBasic(&it, arg);
    return *this;
}

Message& Message::AppendStruct(const std::vector<Arg>& fields) {
    DBusMessageIter it, sub;
    dbus_message_iter_init_append(m_, &it);
    // Struct containers take a null signature, as libdbus works it out from the fields: two
    // strings give (ss).
    dbus_message_iter_open_container(&it, DBUS_TYPE_STRUCT, nullptr, &sub);
    for (const auto& f : fields) appendBasic(&sub, f);
    dbus_message_iter_close_container(&it, &sub);
    return *this;
}

std::vector<Value> Message::Read() const {
    std::vector<Value> out;
    DBusMessageIter it;
    // False when the message has no arguments, which leaves the result empty.
    if (!dbus_message_iter_init(m_, &it)) return out;
    // The iterator already stands on the first argument, so it is read before moving on.
    do {
        out.push_back(readValue(&it));
    } while (dbus_message_iter_next(&it));
    return out;
}

}  // namespace dlp::dbus
