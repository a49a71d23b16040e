#include "doctotext/engines/EngineModuleFolder.hpp"

#include <filesystem>
#include <system_error>

#include "engine-api/OcrRecognizer.hpp"
#include "engine-api/PdfEngine.hpp"

namespace dlp::doctotext {
namespace {

namespace fs = std::filesystem;

std::string FindFolder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    const fs::path beside = exe.parent_path();
    if (fs::exists(beside / engines::kPdfModuleName, ec) ||
        fs::exists(beside / engines::kOcrModuleName, ec))
        return beside.string();
    return (beside / kInstalledModuleFolder).lexically_normal().string();
}

}  // namespace

const std::string& EngineModuleFolder() {
    static const std::string folder = FindFolder();
    return folder;
}

}  // namespace dlp::doctotext
