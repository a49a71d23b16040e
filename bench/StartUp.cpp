// Start-up of dlp-extract beside `file --mime-type`, each run on a one-line text
// file in the same run: `dlp-extract --identify` (its content sniffer) against file's
// own identification, and `dlp-extract --keywords` (a burn strategy of one keyword,
// no hit) beside them, in its own process and through an extraction worker (started,
// confined and handed the file: what the daemon pays when it replaces a worker), and
// the worker alone (`--probe thread`: started and confined, then one thread). Each program is
// started and waited for `runs` times a round, the programs alternating, five rounds; the figures
// are the medians of the rounds' mean times per run, and the ratio is ours over file's. Nearly all
// of either program's time here is the start: the loader mapping its libraries, then the first
// bytes read. The PDF and OCR engines are modules loaded on first use, so none of
// these runs maps poppler or Tesseract.
//   StartUp [runs per round] [dlp-extract to time, by default the build's]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "support/PeerTools.hpp"

using namespace dlp::bench;

namespace {

constexpr int kRounds = 5;
constexpr int kDefaultRuns = 200;

// Mean milliseconds per run of argv, `runs` runs one after the other; -1 when a run
// fails.
double MeanMs(const std::vector<std::string>& argv, int runs, int okStatus) {
    const auto start = Clock::now();
    for (int i = 0; i < runs; ++i)
        if (Wait(Spawn(argv, true)) != okStatus) return -1;
    return Seconds(start) * 1000 / runs;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    if (!dlp::testing::HaveTool("file")) {
        std::fprintf(stderr, "StartUp: the peer `file` is not installed\n");
        return 1;
    }
    const auto dir = GeneratedDir("startup");
    const std::string text = (dir / "small.txt").string();
    const std::string strategy = (dir / "strategy.json").string();
    std::ofstream(text) << "one line of plain text\n";
    std::ofstream(strategy) << R"({"Keywords": ["secret"]})";
    const std::string extract = argc > 2 ? argv[2] : DLP_BINARY_DIR "/dlp-extract";

    const std::vector<std::string> identify{extract, "--identify", text};
    const std::vector<std::string> keywords{extract, "--keywords", strategy, "--in-process", text};
    const std::vector<std::string> isolated{extract, "--keywords", strategy, "--isolate", text};
    const std::vector<std::string> worker{DLP_BINARY_DIR "/dlp-extract-worker", "--probe",
                                          "thread"};
    const std::vector<std::string> peer{"file", "--mime-type", text};
    // The worker confines itself only when started as root: otherwise its figures are
    // not those of a confined worker, and are left out.
    const bool root = ::geteuid() == 0;
    std::vector<double> ours, check, checkIsolated, workerStart, theirs, ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double a = MeanMs(identify, runs, 0);
        const double b = MeanMs(peer, runs, 0);
        const double c = MeanMs(keywords, runs, 0);
        const double d = root ? MeanMs(isolated, runs, 0) : 0;
        const double e = root ? MeanMs(worker, runs, 1) : 0;  // "allowed": exit status 1
        if (a < 0 || b < 0 || c < 0 || d < 0 || e < 0) {
            std::fprintf(stderr, "StartUp: a run failed\n");
            return 1;
        }
        ours.push_back(a);
        theirs.push_back(b);
        check.push_back(c);
        checkIsolated.push_back(d);
        workerStart.push_back(e);
        ratios.push_back(a / b);
    }
    std::printf("start-up on a one-line file, %d runs a round, median of %d rounds\n", runs,
                kRounds);
    std::printf("  dlp-extract --identify   %7.2f ms a run\n", Median(ours));
    std::printf("  dlp-extract --keywords   %7.2f ms a run (in-process)\n", Median(check));
    if (root) {
        std::printf("  dlp-extract --keywords   %7.2f ms a run (--isolate)\n",
                    Median(checkIsolated));
        std::printf("  dlp-extract-worker       %7.2f ms a run (started and confined)\n",
                    Median(workerStart));
    }
    std::printf("  file --mime-type (peer)  %7.2f ms a run\n", Median(theirs));
    std::printf("  ratio identify / file    %7.2f\n", Median(ratios));
    return 0;
}
