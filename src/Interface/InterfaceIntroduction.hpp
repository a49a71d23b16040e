#pragma once
// The fixed introspection document returned by Introspect.
#include <string_view>

namespace dlp {

extern const std::string_view kInterfaceIntroduction;

}  // namespace dlp
