#pragma once
// The strategy files: one JSON object per file, written two-space indented with one
// member and one array element per line, read back with keys matched regardless of case.
#include <string>
#include <string_view>

#include "Interface/Requests/Parameters.hpp"
#include "common/Error.hpp"

namespace dlp {

// The burn strategy file, kBurnStrategyFile, belongs to BurnConfig.
inline constexpr const char* kPrintStrategyFile = "/opt/print-control/data.json";
inline constexpr const char* kWatermarkStrategyFile = "/opt/watermark-control/data.json";

// The file layout of a record.
std::string EncodeIndented(const KeywordStrategy& r);
std::string EncodeIndented(const WatermarkStrategyParameter& r);
// The compact form used in log lines ({"KeywordsId":"k1",...}).
std::string EncodeCompact(const KeywordStrategy& r);
std::string EncodeCompact(const WatermarkStrategyParameter& r);

// Decodes one JSON object into r: unknown keys ignored, a wrong type or trailing data
// is an error, the literal null gives an empty record.
Status DecodeRecord(std::string_view text, KeywordStrategy& r);
Status DecodeRecord(std::string_view text, WatermarkStrategyParameter& r);

// Replaces the file with the record. Writes to one path are serialized, and the new
// text is renamed over the old file, so readers see the old or the new record whole.
Status WriteToJSONFile(const KeywordStrategy& r, const std::string& path);
Status WriteToJSONFile(const WatermarkStrategyParameter& r, const std::string& path);
Status ReadFromJSONFile(const std::string& path, KeywordStrategy& r);
Status ReadFromJSONFile(const std::string& path, WatermarkStrategyParameter& r);

}  // namespace dlp
