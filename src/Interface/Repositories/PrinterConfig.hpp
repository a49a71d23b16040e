#pragma once
// Print confirmation: the user's answer to a held print job goes to the print control
// component over that job's Unix stream socket, ended by closing the connection.
#include <cstdint>
#include <string>

#include "common/Error.hpp"

namespace dlp {

inline constexpr const char* kPrintJobSocketPrefix = "/opt/print-control/pipes/print_job_";
// The longest the connect or the write to a job's socket may wait.
inline constexpr int kPrinterPipeDeadlineSeconds = 3;

// Sends "yes" (auditType 1), "no" (0) or nothing (any other value) to the job's socket.
Status PrinterConfirmPipe(int64_t auditType, const std::string& printId,
                          const std::string& socketPrefix = kPrintJobSocketPrefix);

}  // namespace dlp
