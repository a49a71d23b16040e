#pragma once
// Declarative validation of parameter records: each checked field carries a rule
// string such as "integer||in=0,1"; the rules are separated by "||" and checked in order.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dlp {

struct FieldRule {
    std::string_view field;
    int64_t value;
    std::string_view rule;
};

// The first failing rule's message ("Status is not in params [0 1]"), also printed as
// "err: <message>" on standard output; nothing when every rule holds.
std::optional<std::string> ValidateRules(const std::vector<FieldRule>& rules);

template <class Record>
std::optional<std::string> Validator(const Record& record) {
    return ValidateRules(record.Rules());
}

}  // namespace dlp
