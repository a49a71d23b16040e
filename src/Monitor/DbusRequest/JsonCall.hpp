#pragma once
// The one step both senders share: a call with one JSON string argument on a
// private system-bus connection of its own, closed on every way out. The reply
// and any error of the call are ignored; only a failure to connect is reported.
#include <string>
#include <string_view>

#include "common/Error.hpp"

namespace dlp {

struct JsonEndpoint {
    std::string_view busName;
    std::string_view path;
    std::string_view interface;
    std::string_view member;
};

// Connects to the system bus and calls the endpoint with json; an error only when
// the connection could not be opened.
Status CallWithJson(const JsonEndpoint& endpoint, const std::string& json);

}  // namespace dlp
