// Throughput of the binary Office readers (.doc, .xls, .ppt through the library's
// document extractors) beside catdoc, xls2csv and catppt on the same files in the
// same run. The LibreOffice fixtures are copied until about 200 MiB (a third per
// kind); the peers get the files in batches on one command line each, so that
// process start-up does not dominate their figure.
//   BinaryOfficeReaders [fixtures/office dir] [total MiB]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "doctotext/docextractor/TextExtractorFactory.hpp"
#include "doctotext/extractor_interface/MimeTypes.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kDefaultMiB = 200;
constexpr size_t kPeerBatch = 400;

struct Kind {
    const char* fixture;
    std::string_view mime;
    std::vector<std::string> peer;  // the command before the file names
};

std::string defaultFixtures() {
    return (fs::path(__FILE__).parent_path().parent_path() / "tests/fixtures/office").string();
}

int runBatch(std::vector<std::string> argv) {
    std::fflush(stdout);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
        if (!std::freopen("/dev/null", "w", stderr)) ::_exit(126);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string fixtures = argc > 1 && argv[1][0] ? argv[1] : defaultFixtures();
    const double totalMiB = argc > 2 ? std::atof(argv[2]) : kDefaultMiB;
    const Kind kinds[] = {
        {"report.doc", dlp::doctotext::mime::kOleStorage, {"catdoc", "-d", "utf-8"}},
        {"cells.xls", dlp::doctotext::mime::kExcel, {"xls2csv", "-d", "utf-8"}},
        {"slides.ppt", dlp::doctotext::mime::kPowerPoint, {"catppt", "-d", "utf-8"}},
    };
    char tmpl[] = "/tmp/office-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    std::printf("%-6s %8s %7s %12s %12s %12s %7s\n", "kind", "files", "MiB", "ours MiB/s", "peer",
                "peer MiB/s", "ratio");
    int rc = 0;
    for (const auto& k : kinds) {
        const fs::path src = fs::path(fixtures) / k.fixture;
        std::error_code ec;
        const auto size = fs::file_size(src, ec);
        if (ec || size == 0) {
            std::fprintf(stderr, "missing fixture %s\n", src.c_str());
            rc = 1;
            continue;
        }
        const size_t copies =
            static_cast<size_t>(totalMiB / 3 * 1024 * 1024 / static_cast<double>(size)) + 1;
        std::vector<std::string> files;
        for (size_t i = 0; i < copies; ++i) {
            fs::path p = dir / (std::to_string(i) + "-" + k.fixture);
            fs::copy_file(src, p, ec);
            files.push_back(p.string());
        }
        const double mib = static_cast<double>(size) * copies / (1024 * 1024);

        const auto& x = dlp::doctotext::TextExtractorFactory(k.mime);
        size_t chars = 0;
        auto t0 = Clock::now();
        for (const auto& f : files)
            chars += x.GetTextFromFile(f, static_cast<int64_t>(size), k.mime, 1).text.size();
        const double ours = std::chrono::duration<double>(Clock::now() - t0).count();

        t0 = Clock::now();
        for (size_t i = 0; i < files.size(); i += kPeerBatch) {
            std::vector<std::string> cmd = k.peer;
            for (size_t j = i; j < files.size() && j < i + kPeerBatch; ++j) cmd.push_back(files[j]);
            runBatch(std::move(cmd));
        }
        const double peer = std::chrono::duration<double>(Clock::now() - t0).count();

        std::printf("%-6s %8zu %7.1f %12.1f %12s %12.1f %7.2f\n",
                    k.fixture + std::string(k.fixture).find('.') + 1, copies, mib, mib / ours,
                    k.peer[0].c_str(), mib / peer, peer / ours);
        if (chars == 0) {
            std::fprintf(stderr, "no text from %s\n", k.fixture);
            rc = 1;
        }
        for (const auto& f : files) fs::remove(f, ec);
    }
    fs::remove_all(dir);
    std::printf("ratio = peer time / our time on the same files (above 1: we are faster)\n");
    return rc;
}
