#include <charconv>
#include <optional>

#include "common/Error.hpp"
#include "common/TextFields.hpp"
#include "doctotext/compressextractor/fileattrfilter/FileAttrFilter.hpp"
#include "doctotext/ctrlledprint/DebugPrint.hpp"

namespace dlp::doctotext::compress {
namespace {

constexpr std::string_view kConversionError = "文件大小过滤规则操作符转换错误:";

// A signed 64-bit decimal integer: an optional sign, digits, nothing around them.
Result<int64_t> ParseSize(const std::string& s) {
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    const auto invalid = [&] { return Fail("parsing \"" + s + "\": invalid syntax"); };
    if (digits.empty()) return invalid();
    // Spaces are refused as well, so the second value of "10, 20" is invalid.
    for (char c : digits)
        if (c < '0' || c > '9') return invalid();
    // Magnitude as unsigned so that the most negative value parses.
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
    // out of range without one.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    // The digits were checked above, so a from_chars error here means that the number does not fit
    // in 64 bits.
    if (ec != std::errc() || end != digits.data() + digits.size() || magnitude > limit)
        return Fail("parsing \"" + s + "\": value out of range");
    // Negated while unsigned, because the magnitude of the lowest value has no positive int64_t: 5
    // becomes ~5 + 1, which converts to -5.
    return negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
}

// s is the member's size and x the rule's value, so kSizeGreater means that the member is larger
// than the rule's value.
bool OneValue(int64_t op, int64_t x, int64_t s) {
    switch (op) {
        case kSizeEqual:
            return s == x;
        case kSizeNotEqual:
            return s != x;
        case kSizeGreater:
            return s > x;
        case kSizeGreaterOrEqual:
            return s >= x;
        case kSizeLess:
            return s < x;
        case kSizeLessOrEqual:
            return s <= x;
        default:
            return false;
    }
}

// Operators 9 and 10 over any number of values, parsed one at a time up to the
// first that equals the size.
bool Membership(int64_t op, const std::vector<std::string>& values, int64_t s) {
    // With values 10, 20, x and size 20, kSizeOneOf is true before x is parsed. With size 30 the
    // walk reaches x and the result is false for both operators.
    for (const std::string& v : values) {
        auto x = ParseSize(v);
        if (!x) {
            DebugPrint(kConversionError, x.error());
            return false;
        }
        if (*x == s) return op == kSizeOneOf;
    }
    return op == kSizeNoneOf;
}

}  // namespace

bool conditionFilter(int64_t op, const std::vector<std::string>& values, int64_t size) {
    switch (values.size()) {
        case 0:
            DebugPrint("文件大小过滤规则有误，请检查！");
            return false;
        case 1: {
            auto x = ParseSize(values[0]);
            if (!x) {
                DebugPrint(kConversionError, x.error());
                return false;
            }
            return OneValue(op, *x, size);
        }
        case 2: {
            auto lo = ParseSize(values[0]);
            auto hi = ParseSize(values[1]);
            if (!lo || !hi) {
                DebugPrint(kConversionError, lo, hi);
                return false;
            }
            switch (op) {
                case kSizeBetween:
                    return *lo <= size && size <= *hi;
                case kSizeOutside:
                    return size < *lo || size > *hi;
                case kSizeOneOf:
                    return size == *lo || size == *hi;
                case kSizeNoneOf:
                    return size != *lo && size != *hi;
                default:
                    return false;
            }
        }
        default:
            if (op != kSizeOneOf && op != kSizeNoneOf) return false;
            return Membership(op, values, size);
    }
}

bool FilterExcludeFilesize(std::string_view mimeType, int64_t size,
                           const FilesizeFilterRule& rule) {
    DebugPrint("过滤文件大小...");
    const std::vector<std::string> parts = SplitAll(rule.Body.Condition, ",");
    bool excluded;
    // A rule without a MIME type applies to all members. Otherwise the type must be equal, and on
    // a mismatch the condition is not evaluated.
    if (rule.Body.Mimetype.empty()) {
        excluded = conditionFilter(rule.Body.ConditionType, parts, size);
    } else {
        excluded =
            mimeType == rule.Body.Mimetype && conditionFilter(rule.Body.ConditionType, parts, size);
    }
    if (excluded)
        DebugPrint("文件大小:", size, "触发文件大小例外规则，将对其进行放行处理，不做内容检测！");
    return excluded;
}

}  // namespace dlp::doctotext::compress
