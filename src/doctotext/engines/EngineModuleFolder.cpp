#include "doctotext/engines/EngineModuleFolder.hpp"

#include <filesystem>
#include <system_error>

#include "common/PrivateFiles.hpp"
#include "engine-api/OcrRecognizer.hpp"
#include "engine-api/PdfEngine.hpp"

namespace dlp::doctotext {
namespace {

namespace fs = std::filesystem;

std::string FindFolder() {
    for (const char* module : {engines::kPdfModuleName, engines::kOcrModuleName})
        if (const std::string path = FindPrivateFile(module); !path.empty())
            return fs::path(path).parent_path().string();
    // Neither is there: where an installed tree would hold them (the load then fails,
    // naming this place).
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return (exe.parent_path() / kPrivateFolder).lexically_normal().string();
}

}  // namespace

const std::string& EngineModuleFolder() {
    static const std::string folder = FindFolder();
    return folder;
}

}  // namespace dlp::doctotext
