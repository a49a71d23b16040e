#pragma once
// The frame's ending of the three Detail methods: the stored record, or its read error.
#include <source_location>
#include <string>

#include "Interface/Controllers/MethodFrame.hpp"
#include "Interface/Logger/GlobalLogger.hpp"
#include "Interface/Repositories/FileConfig.hpp"

namespace dlp {

template <class Record>
Reply<Record> ReadStrategyDetail(const std::string& path,
                                 std::source_location caller = std::source_location::current()) {
    Record r;
    if (auto read = ReadFromJSONFile(path, r); !read) {
        LogError("查询敏感规则失败：" + read.error().message, caller);
        return ErrorReply(read.error().message);
    }
    LogDebug("查询敏感规则成功: " + EncodeCompact(r), caller);
    return r;
}

}  // namespace dlp
