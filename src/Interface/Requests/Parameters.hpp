#pragma once
// The parameter records of the control interface's methods. The last three are
// also the strategy records kept in files and returned by the Detail methods.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Interface/Requests/Validator.hpp"

namespace dlp {

struct SwitchConfigParameter {
    int64_t Status = 0;
    std::vector<FieldRule> Rules() const { return {{"Status", Status, "integer||in=0,1"}}; }
};

struct PrinterSwitchParameter {
    int64_t Status = 0;
    std::vector<FieldRule> Rules() const { return {{"Status", Status, "integer||in=0,1,2"}}; }
};

struct ConfigPolicyParameter {
    std::string OrderNo, FilePath, FileHash, Dest;
    int64_t TransferChanel = 0;
    std::vector<FieldRule> Rules() const {
        return {{"TransferChanel", TransferChanel, "integer||in=1,2"}};
    }
};

struct PrinterConfirmParameter {
    std::string PrintId;
    int64_t AuditType = 0;
    std::vector<FieldRule> Rules() const { return {}; }
};

struct SensitiveInformationParamer {
    std::string OrderNo;
    std::vector<std::string> FilePathGroup;
    std::vector<FieldRule> Rules() const { return {}; }
};

struct WatermarkStrategyParameter {
    std::string WatermarkId, WatermarkText;
    std::vector<FieldRule> Rules() const { return {}; }
};

// Keywords is absent (written as null) when a file held no array for it.
struct KeywordStrategy {
    std::string KeywordsId, KeywordsName;
    std::optional<std::vector<std::string>> Keywords;
    std::vector<FieldRule> Rules() const { return {}; }
};
struct BurnStrategyParameter : KeywordStrategy {};
struct PrinterStrategyParameter : KeywordStrategy {};

}  // namespace dlp
