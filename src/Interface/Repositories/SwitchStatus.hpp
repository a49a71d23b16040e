#pragma once
// The channel switches: one decimal digit per file under /opt (the saved state),
// and for the USB check and the burner the kernel module's control files. Only the
// first byte of a switch file counts; switch files are never created here.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Error.hpp"

namespace dlp {

inline constexpr const char* kUsbSavedFile = "/opt/vudiv-control/usb_check_status";
inline constexpr const char* kUsbKernelFile = "/sys/kernel/security/dlp/usb_check_status";
inline constexpr const char* kBurnSavedFile = "/opt/burn-control/burn_switch_status";
inline constexpr const char* kBurnKernelFile = "/sys/kernel/security/dlp/burner_check_status";
inline constexpr const char* kPrinterFile = "/opt/print-control/printer_switch_status";
inline constexpr const char* kWatermarkFile = "/opt/watermark-control/watermark_status";
inline constexpr const char* kScreenRecordingScript =
    "/opt/screen-recording-control/modules/test.py";

// The value of a switch file, checked against allowed (empty: 0 and 1).
Result<int64_t> ReadFileContent(const std::string& path, const std::vector<int64_t>& allowed);
// Overwrites an existing file with content in one write; never creates it.
Status ModifyFileContent(const std::string& path, const std::string& content);

Result<int64_t> GetSwitch(const std::string& kernelFile = kUsbKernelFile);
Status UpdateStatus(int64_t status, const std::string& savedFile = kUsbSavedFile,
                    const std::string& kernelFile = kUsbKernelFile);
Result<int64_t> GetBurnSwitchStatus(const std::string& path = kBurnSavedFile);
Result<int64_t> GetPrinterSwitchStatus(const std::string& path = kPrinterFile);
Result<int64_t> GetWatermarkSwitchStatus(const std::string& path = kWatermarkFile);
Status SetBurnStatus(int64_t status, const std::string& path = kBurnSavedFile);
Status SetPrinterStatus(int64_t status, const std::string& path = kPrinterFile);
Status SetWatermarkStatus(int64_t status, const std::string& path = kWatermarkFile);
Status ScreenRecordingStatus(int64_t value, const std::string& script = kScreenRecordingScript);

// Pushes a saved switch state into its kernel control file when the two differ.
Status resetKMStatus(const std::string& kernelFile, const std::string& savedFile);
Status resetKMUSBStatus();
Status resetKMBurnerStatus();

// Both resets, always; one error naming each half's outcome when either failed.
struct ResetFiles {
    std::string usbKernel = kUsbKernelFile, usbSaved = kUsbSavedFile;
    std::string burnKernel = kBurnKernelFile, burnSaved = kBurnSavedFile;
};
Status ResetStatus(const ResetFiles& files = {});

}  // namespace dlp
