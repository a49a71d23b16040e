#pragma once
// Login names from the system's user database.
#include <string>

#include "common/Error.hpp"

namespace dlp {

// The login name of the account with this numeric uid (decimal text).
Result<std::string> getUsernameByUID(const std::string& uid);

}  // namespace dlp
