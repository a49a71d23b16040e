#pragma once
// The names of the daemon's D-Bus service that its clients use: where it is, its
// methods, the error it answers with, and the records it sends and takes. The daemon
// and dlpctl both include this header, so the two cannot drift apart.
#include <string_view>

namespace dlp {

inline constexpr const char* kBusName = "com.tarvo.dlp.TransControl";
inline constexpr const char* kObjectPath = "/com/tarvo/dlp/TransControl";
inline constexpr const char* kControlInterface = "com.tarvo.dlp.TransControlInterface";
// The error every failed or refused call is answered with; its text is the reason.
inline constexpr const char* kErrorType = "com.tarvo.dlp.TransControl.ErrorType";

// The methods of the control interface.
namespace method {
inline constexpr const char* kConfigPolicy = "ConfigPolicy";
inline constexpr const char* kGetConfig = "GetConfig";
inline constexpr const char* kSetConfig = "SetConfig";
inline constexpr const char* kGetDevicesList = "GetDevicesList";
inline constexpr const char* kGetPrinterSwitch = "GetPrinterSwitch";
inline constexpr const char* kSetPrinterSwitch = "SetPrinterSwitch";
inline constexpr const char* kPrinterStrategy = "PrinterStrategy";
inline constexpr const char* kPrinterStrategyDetail = "PrinterStrategyDetail";
inline constexpr const char* kPrinterConfirm = "PrinterConfirm";
inline constexpr const char* kGetWatermarkSwitch = "GetWatermarkSwitch";
inline constexpr const char* kSetWatermarkSwitch = "SetWatermarkSwitch";
inline constexpr const char* kWatermarkStrategy = "WatermarkStrategy";
inline constexpr const char* kWatermarkStrategyDetail = "WatermarkStrategyDetail";
inline constexpr const char* kSetScreenRecordingSwitch = "SetScreenRecordingSwitch";
inline constexpr const char* kGetBurnSwitch = "GetBurnSwitch";
inline constexpr const char* kSetBurnSwitch = "SetBurnSwitch";
inline constexpr const char* kBurnStrategy = "BurnStrategy";
inline constexpr const char* kBurnStrategyDetail = "BurnStrategyDetail";
inline constexpr const char* kSensitiveInformationCheck = "SensitiveInformationCheck";
}  // namespace method

// The strategy records the Detail methods answer, as D-Bus structs, and their field
// names, which are also the keys of their JSON form (the strategy files, dlpctl's
// output).
inline constexpr std::string_view kKeywordStrategySignature = "(ssas)";
inline constexpr std::string_view kWatermarkStrategySignature = "(ss)";
namespace field {
inline constexpr std::string_view kKeywordsId = "KeywordsId";
inline constexpr std::string_view kKeywordsName = "KeywordsName";
inline constexpr std::string_view kKeywords = "Keywords";
inline constexpr std::string_view kWatermarkId = "WatermarkId";
inline constexpr std::string_view kWatermarkText = "WatermarkText";
}  // namespace field

}  // namespace dlp
