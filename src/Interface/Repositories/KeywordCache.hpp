#pragma once
// The burn keywords the sensitive check matches against, kept for the process and
// filled from the burn strategy file by the first check that needs them. The cached
// list follows the file: when its identity, size or times change (a BurnStrategy call
// replaces it), the next check reads it again. A file that cannot be read, or holds no
// "Keywords" list, leaves an unfilled cache unfilled and a filled one as it was.
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "doctotext/keywords/KeywordMatcher.hpp"

namespace dlp {

class KeywordCache {
public:
    explicit KeywordCache(std::string path) : path_(std::move(path)) {}

    // The current matcher, or null while no list could be read.
    std::shared_ptr<const doctotext::KeywordMatcher> Get();

    // The process-wide cache of the burn strategy file.
    static KeywordCache& Burn();

private:
    struct Identity {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        int64_t mtimeNs = 0, ctimeNs = 0;
        bool operator==(const Identity&) const = default;
    };

    std::string path_;
    std::mutex mu_;
    Identity identity_;
    std::shared_ptr<const doctotext::KeywordMatcher> matcher_;
};

}  // namespace dlp
