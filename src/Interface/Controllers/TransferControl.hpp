#pragma once
// The exported control object. It holds no state: everything lives in files and in
// GlobalLogger. Each method runs the common frame around its back-end.
#include <cstdint>
#include <string>
#include <vector>

#include "Interface/Controllers/MethodFrame.hpp"
#include "Interface/Requests/Parameters.hpp"

namespace dlp {

struct TransferControl {
    // DLPController: USB check, approved transfer, devices, screen recording.
    Reply<std::string> ConfigPolicy(const std::string& orderNo, const std::string& filePath,
                                    const std::string& fileHash, const std::string& dest,
                                    int32_t transferChanel) const;
    Reply<int32_t> GetConfig() const;
    Reply<std::vector<std::string>> GetDevicesList(int32_t transferChanel) const;
    Reply<std::string> SetConfig(int32_t status) const;
    Reply<std::string> SetScreenRecordingSwitch(int32_t screenRecordingSwitch) const;

    // PrinterManage
    Reply<int32_t> GetPrinterSwitch() const;
    Reply<std::string> SetPrinterSwitch(int32_t status) const;
    Reply<std::string> PrinterStrategy(const std::string& keywordsId,
                                       const std::string& keywordsName,
                                       const std::vector<std::string>& keywords) const;
    Reply<PrinterStrategyParameter> PrinterStrategyDetail() const;
    Reply<std::string> PrinterConfirm(int32_t auditType, const std::string& printId) const;

    // WatermarkManage
    Reply<int32_t> GetWatermarkSwitch() const;
    Reply<std::string> SetWatermarkSwitch(int32_t status) const;
    Reply<std::string> WatermarkStrategy(const std::string& watermarkId,
                                         const std::string& watermarkText) const;
    Reply<WatermarkStrategyParameter> WatermarkStrategyDetail() const;

    // BurnManage
    Reply<std::string> SetBurnSwitch(int32_t status) const;
    Reply<int32_t> GetBurnSwitch() const;
    Reply<std::string> BurnStrategy(const std::string& keywordsId, const std::string& keywordsName,
                                    const std::vector<std::string>& keywords) const;
    Reply<BurnStrategyParameter> BurnStrategyDetail() const;
    // sender: the caller's bus name; files are read with its identity ("" reads as root).
    Reply<int32_t> SensitiveInformationCheck(const std::string& orderNo,
                                             const std::vector<std::string>& filePathGroup,
                                             const std::string& sender = "") const;
};

}  // namespace dlp
