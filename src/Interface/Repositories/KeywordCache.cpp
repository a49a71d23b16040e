/*
 * Keeps a keyword matcher for one strategy file and rebuilds it when the file's stat data differ
 * from those of the last successful load. A failure returns the previous matcher, which is null
 * before the first load.
 */
#include "Interface/Repositories/KeywordCache.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "Interface/Repositories/FileConfig.hpp"
#include "common/FileIO.hpp"
#include "doctotext/keywords/BurnKeywords.hpp"

namespace dlp {

std::shared_ptr<const doctotext::KeywordMatcher> KeywordCache::Get() {
    // Held through reading and parsing, so concurrent callers wait for one load.
    std::lock_guard lk(mu_);
    // Identity and content come from one open file, so they describe the same version.
    UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return matcher_;
    Identity id{st.st_dev, st.st_ino, st.st_size,
                int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
                int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
    if (matcher_ && id == identity_) return matcher_;

    auto text = ReadAll(fd.get(), path_);
    if (!text || text->empty()) return matcher_;
    auto list = doctotext::ParseBurnKeywords(*text);
    if (!list || !*list) return matcher_;
    matcher_ = std::make_shared<const doctotext::KeywordMatcher>(std::move(**list));
    // Stored only on success, so a file that failed to parse is tried again on the next call.
    identity_ = id;
    return matcher_;
}

KeywordCache& KeywordCache::Burn() {
    static KeywordCache cache(kBurnStrategyFile);
    return cache;
}

}  // namespace dlp
