#pragma once
// The built-in rule records of the member filters. They are fixed values of the
// program: nothing loads, edits or reloads them while it runs. The filters take a
// rule as a parameter (defaulted to the built-in one) so other rules can be tried.
#include <cstdint>
#include <string>
#include <vector>

namespace dlp::doctotext::compress {

struct FilepathFilterRuleObject {
    std::string StartsWithList;  // path prefixes, separated by ";"
    std::string EndsWithList;    // path suffixes, separated by ";"
};
struct FilepathFilterRule {
    FilepathFilterRuleObject Body;
};

struct FilesizeFilterRuleObject {
    std::string Mimetype;       // the rule applies to this type only; empty: every type
    std::string Condition;      // decimal byte counts, separated by ","
    int64_t ConditionType = 0;  // comparison operator, 1 to 10
};
struct FilesizeFilterRule {
    FilesizeFilterRuleObject Body;
};

struct FiletypeFilterRuleObject {
    std::string MimetypeList;   // not consulted by any filter
    std::string ExtensionList;  // not consulted by any filter
    bool Exception = false;     // true: no type rule in force, every type is inspected
};
struct FiletypeObject {
    std::string Extension;  // with its leading dot
    std::string Mimetype;
    std::string MimetypeAliases;  // further types, separated by ", "
};
struct FiletypeFilterRule {
    FiletypeFilterRuleObject Summary;
    std::vector<FiletypeObject> Body;
};

// Size operators of FilesizeFilterRuleObject::ConditionType.
enum SizeOperator : int64_t {
    kSizeEqual = 1,
    kSizeNotEqual = 2,
    kSizeGreater = 3,
    kSizeGreaterOrEqual = 4,
    kSizeLess = 5,
    kSizeLessOrEqual = 6,
    kSizeBetween = 7,
    kSizeOutside = 8,
    kSizeOneOf = 9,
    kSizeNoneOf = 10,
};

// Members of this many bytes or more are passed over by the built-in size rule.
inline constexpr int64_t kMaxInspectedMemberSize = 1073741824;

const FilepathFilterRule& BuiltinFilepathRule();
const FilesizeFilterRule& BuiltinFilesizeRule();
const FiletypeFilterRule& BuiltinFiletypeRule();

}  // namespace dlp::doctotext::compress
