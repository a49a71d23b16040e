/*
 * Converts decimal text to integers and draws random strings from one generator shared by all
 * callers. The conversion keeps no state; the generator is seeded from the clock on first use and
 * then guarded by a mutex, since each draw changes it.
 */
#include "Interface/Components/Tools.hpp"

#include <charconv>
#include <ctime>
#include <mutex>
#include <random>

namespace dlp {

Result<int64_t> StringToInt(std::string_view text) {
    bool pattern = !text.empty();
    // A '*' passes here but not from_chars, so "12*" ends as "invalid syntax" and not as
    // non-numeric text.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '*')) pattern = false;
    if (!pattern) return Fail("字符串非数字格式");

    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    std::string reason;
    if (ec == std::errc::result_out_of_range)
        reason = "value out of range";
    else if (ec != std::errc() || end != text.data() + text.size())
        reason = "invalid syntax";
    if (!reason.empty())
        return Fail("格式转换失败: parsing \"" + std::string(text) + "\": " + reason);
    return value;
}

std::string GetRandomString(int n) {
    static std::mutex mu;
    static std::mt19937_64 gen = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return std::mt19937_64(static_cast<uint64_t>(ts.tv_sec) * 1000000000ULL +
                               static_cast<uint64_t>(ts.tv_nsec));
    }();
    std::string out;
    out.reserve(n > 0 ? n : 0);
    std::lock_guard lk(mu);
    for (int i = 0; i < n; ++i) {
        // The alphabet has 63 characters: a draw of 130 gives index 4, which is '5'.
        uint32_t r31 = static_cast<uint32_t>(gen() >> 33);  // a 31-bit number
        out.push_back(kRandomAlphabet[r31 % kRandomAlphabet.size()]);
    }
    return out;
}

}  // namespace dlp
