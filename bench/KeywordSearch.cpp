// Keyword search: 1,000 keywords drawn from the text's own vocabulary over 100 MiB
// of UTF-8 text. Our two engines (Vectorscan, our own automaton) beside `grep -F -f` on the same
// files in the same run, and beside the one-scan-per-keyword loop. Folded matching (NFKC and
// case folding) on both engines beside `grep -F -i -f`, and as a time ratio to exact matching
// on the same engine. Then the whole command as a user runs it: `dlp-extract --keywords` (in its
// own process, and with the file read in a confined extraction worker) beside `grep -F -f`, each
// started anew, alternating, the median of 5 rounds, on the text without its one hit (both read
// all of it); both must name the same keyword in the text with the hit.
//
// Every keyword but the last is a vocabulary word followed by a byte pair the text
// never holds, so prefixes match all the time but the keywords do not; the last
// keyword occurs only near the end. Both searches must read the whole text.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "doctotext/keywords/KeywordMatcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kTextBytes = 100u << 20;
constexpr size_t kKeywords = 1000;
constexpr size_t kNaiveSliceBytes = 4u << 20;

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::vector<std::string> Vocabulary(std::mt19937& rng) {
    const std::vector<std::string> han = {
        "机", "密", "文", "件", "计", "划", "项", "目", "数", "据", "安", "全", "管", "控",
        "刻", "录", "内", "容", "检", "查", "系", "统", "用", "户", "网", "络", "信", "息"};
    const std::string latin = "abcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> words;
    for (int i = 0; i < 3000; ++i) {
        std::string w;
        if (i % 2 == 0) {
            const size_t n = 2 + rng() % 3;
            for (size_t k = 0; k < n; ++k) w += han[rng() % han.size()];
        } else {
            const size_t n = 3 + rng() % 7;
            for (size_t k = 0; k < n; ++k) w += latin[rng() % latin.size()];
        }
        words.push_back(w);
    }
    return words;
}

// A JSON string of UTF-8 text that holds no control character, quote or backslash.
std::string JsonString(const std::string& s) {
    return "\"" + s + "\"";
}

// The keyword a whole command names for a file: what follows the tab on the line
// dlp-extract prints, or grep -o's first line.
std::string NamedKeyword(const std::string& out, bool afterTab) {
    std::string line = out.substr(0, out.find('\n'));
    if (afterTab)
        line = line.find('\t') == std::string::npos ? "" : line.substr(line.find('\t') + 1);
    return line;
}

}  // namespace

int main() {
    std::mt19937 rng(20240601);
    const std::vector<std::string> vocab = Vocabulary(rng);
    std::string text;
    text.reserve(kTextBytes + 64);
    while (text.size() < kTextBytes) {
        text += vocab[rng() % vocab.size()];
        text += (rng() % 12 == 0) ? "\n" : " ";
    }
    std::vector<std::string> keywords;
    for (size_t i = 0; i + 1 < kKeywords; ++i)
        keywords.push_back(vocab[rng() % vocab.size()] + "#~");
    keywords.push_back("终点标记");
    const size_t noHitBytes = text.size();
    text += "\n终点标记\n";

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kwbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string textPath = (dir / "text.txt").string();
    const std::string kwPath = (dir / "keywords.txt").string();
    std::ofstream(textPath, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    {
        std::ofstream kw(kwPath, std::ios::binary);
        for (const std::string& k : keywords) kw << k << '\n';
    }
    const std::string noHitPath = (dir / "nohit.txt").string();
    const std::string strategyPath = (dir / "strategy.json").string();
    std::ofstream(noHitPath, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(noHitBytes));
    {
        std::ofstream strategy(strategyPath, std::ios::binary);
        strategy << "{\"Keywords\": [";
        for (size_t i = 0; i < keywords.size(); ++i)
            strategy << (i ? ", " : "") << JsonString(keywords[i]);
        strategy << "]}";
    }
    const double mb = static_cast<double>(text.size()) / 1e6;

    // Ours, both engines, exact and folded: build, then one pass each in turn, the best of
    // five rounds (the rounds take turns, so that a busy moment costs them all alike).
    using dlp::doctotext::KeywordMatch;
    using dlp::doctotext::KeywordMatcher;
    using Engine = KeywordMatcher::Engine;
    struct Figure {
        const char* name;
        KeywordMatch match;
        Engine engine;
        double buildMs = 0, mbps = 0;
        std::unique_ptr<const KeywordMatcher> matcher{};
    } engines[] = {{"vectorscan", KeywordMatch::Exact, Engine::Fastest},
                   {"automaton", KeywordMatch::Exact, Engine::Automaton},
                   {"vectorscan, folded", KeywordMatch::Folded, Engine::Fastest},
                   {"automaton, folded", KeywordMatch::Folded, Engine::Automaton}};
    for (Figure& f : engines) {
        auto t0 = Clock::now();
        f.matcher = std::make_unique<const KeywordMatcher>(keywords, f.match, f.engine);
        f.buildMs = Seconds(t0, Clock::now()) * 1e3;
        if (f.engine == Engine::Fastest && !f.matcher->UsesVectorscan())
            f.name = f.match == KeywordMatch::Exact ? "automaton (no vectorscan)"
                                                    : "automaton (no vectorscan), folded";
    }
    for (int round = 0; round < 5; ++round) {
        for (Figure& f : engines) {
            auto t0 = Clock::now();
            const auto hit = f.matcher->FindFirst(text);
            auto t1 = Clock::now();
            if (!hit || *hit != kKeywords - 1) {
                std::fprintf(stderr, "wrong result\n");
                return 1;
            }
            f.mbps = std::max(f.mbps, mb / Seconds(t0, t1));
        }
    }
    const double ours = engines[0].mbps, oursFolded = engines[2].mbps;

    // grep -F -f on the same files (warm cache): counts matching lines, whole file.
    const std::string cmd =
        "LC_ALL=C grep -F -c -f '" + kwPath + "' '" + textPath + "' > /dev/null";
    auto g0 = Clock::now();
    const int rc = std::system(cmd.c_str());
    auto g1 = Clock::now();
    const double grep = mb / Seconds(g0, g1);
    // grep -F -i -f, in the C locale as above: it folds ASCII's case only (in a UTF-8
    // locale it folds all of Unicode's, at under 1 MB/s on this text).
    const std::string foldCmd =
        "LC_ALL=C grep -F -i -c -f '" + kwPath + "' '" + textPath + "' > /dev/null";
    auto f0 = Clock::now();
    const int foldRc = std::system(foldCmd.c_str());
    auto f1 = Clock::now();
    const double grepFolded = mb / Seconds(f0, f1);

    // The loop of one scan per keyword, on a slice (the whole text would take minutes).
    const std::string_view slice(text.data(), kNaiveSliceBytes);
    auto n0 = Clock::now();
    size_t found = 0;
    for (const std::string& k : keywords) found += slice.find(k) != std::string_view::npos;
    auto n1 = Clock::now();
    const double naive = static_cast<double>(kNaiveSliceBytes) / 1e6 / Seconds(n0, n1);

    // A text file is read in 1 MiB pieces, each searched on one core: exact and folded on
    // Vectorscan, the best of three rounds.
    constexpr size_t kPiece = size_t{1} << 20;
    double piecesMbps[2] = {0, 0};
    for (int round = 0; round < 3; ++round) {
        for (int e = 0; e < 2; ++e) {
            auto t0 = Clock::now();
            dlp::doctotext::KeywordScan scan(*engines[e == 0 ? 0 : 2].matcher);
            for (size_t at = 0; at < text.size(); at += kPiece)
                scan.Feed(std::string_view(text).substr(at, kPiece));
            const auto hit = scan.Found();
            auto t1 = Clock::now();
            if (!hit || *hit != kKeywords - 1) {
                std::fprintf(stderr, "wrong result\n");
                return 1;
            }
            piecesMbps[e] = std::max(piecesMbps[e], mb / Seconds(t0, t1));
        }
    }

    // Chinese text as written has full-width punctuation, which the folded path cannot copy
    // a block at a time ("，" folds to ","): the same text with every fourth space a
    // full-width comma, exact and folded on Vectorscan, the best of three rounds.
    std::string punctuated;
    punctuated.reserve(text.size() + text.size() / 16);
    size_t spaces = 0;
    for (char c : text) {
        if (c == ' ' && ++spaces % 4 == 0)
            punctuated += "，";
        else
            punctuated += c;
    }
    double punctuatedMbps[2] = {0, 0};
    for (int round = 0; round < 3; ++round) {
        for (int e = 0; e < 2; ++e) {
            auto t0 = Clock::now();
            const auto hit = engines[e == 0 ? 0 : 2].matcher->FindFirst(punctuated);
            auto t1 = Clock::now();
            if (!hit || *hit != kKeywords - 1) {
                std::fprintf(stderr, "wrong result\n");
                return 1;
            }
            punctuatedMbps[e] = std::max(
                punctuatedMbps[e], static_cast<double>(punctuated.size()) / 1e6 / Seconds(t0, t1));
        }
    }

    // The whole command, started anew each time: dlp-extract in its own process and with
    // an extraction worker (confined only as root), and grep -F -f, in turns.
    const std::string extract = DLP_BINARY_DIR "/dlp-extract";
    const auto command = [&](const char* where, const std::string& file) {
        return std::vector<std::string>{extract, "--keywords", strategyPath, where, file};
    };
    const auto grepCommand = [&](const std::string& file, bool only) {
        return std::vector<std::string>{"grep", "-F", only ? "-o" : "-c", "-f", kwPath, file};
    };
    ::setenv("LC_ALL", "C", 1);
    const std::string hitWord = keywords.back();
    const std::string oursHit =
        NamedKeyword(dlp::bench::Output(command("--in-process", textPath)), true);
    const std::string isolatedHit =
        NamedKeyword(dlp::bench::Output(command("--isolate", textPath)), true);
    const std::string grepHit =
        NamedKeyword(dlp::bench::Output(grepCommand(textPath, true)), false);
    if (oursHit != hitWord || isolatedHit != hitWord || grepHit != hitWord) {
        std::fprintf(stderr, "whole commands disagree on the hit: '%s', '%s', grep '%s'\n",
                     oursHit.c_str(), isolatedHit.c_str(), grepHit.c_str());
        return 1;
    }
    std::vector<double> wholeOurs, wholeIsolated, wholeGrep;
    int statusOurs = 0, statusIsolated = 0, statusGrep = 0;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        statusOurs = dlp::bench::Run(command("--in-process", noHitPath));
        auto t1 = Clock::now();
        statusGrep = dlp::bench::Run(grepCommand(noHitPath, false));
        auto t2 = Clock::now();
        statusIsolated = dlp::bench::Run(command("--isolate", noHitPath));
        auto t3 = Clock::now();
        wholeOurs.push_back(Seconds(t0, t1));
        wholeGrep.push_back(Seconds(t1, t2));
        wholeIsolated.push_back(Seconds(t2, t3));
    }
    // No hit: dlp-extract says 0, grep 1 (no line selected).
    if (statusOurs != 0 || statusIsolated != 0 || statusGrep != 1) {
        std::fprintf(stderr, "whole commands failed on the text with no hit: %d, %d, grep %d\n",
                     statusOurs, statusIsolated, statusGrep);
        return 1;
    }
    const double mOurs = dlp::bench::Median(wholeOurs),
                 mIsolated = dlp::bench::Median(wholeIsolated),
                 mGrep = dlp::bench::Median(wholeGrep);

    std::filesystem::remove_all(dir);
    std::printf("keyword search, %zu keywords over %.1f MB of UTF-8 text\n", keywords.size(), mb);
    for (const Figure& f : engines)
        std::printf("  ours, %-26s %8.1f MB/s   (build %.1f ms)\n", f.name, f.mbps, f.buildMs);
    std::printf("  grep -F -f (status %d)           %8.1f MB/s   time ratio ours/grep = %.3f\n", rc,
                grep, grep / ours);
    std::printf(
        "  grep -F -i -f (status %d)        %8.1f MB/s   time ratio ours folded/grep = %.3f\n",
        foldRc, grepFolded, grepFolded / oursFolded);
    std::printf("  time ratio folded/exact: vectorscan %.2f, automaton %.2f\n", ours / oursFolded,
                engines[1].mbps / engines[3].mbps);
    std::printf("  in 1 MiB pieces: vectorscan %.1f MB/s, folded %.1f MB/s, time ratio %.2f\n",
                piecesMbps[0], piecesMbps[1], piecesMbps[0] / piecesMbps[1]);
    std::printf(
        "  with full-width commas: vectorscan %.1f MB/s, folded %.1f MB/s, time ratio %.2f\n",
        punctuatedMbps[0], punctuatedMbps[1], punctuatedMbps[0] / punctuatedMbps[1]);
    std::printf("  one scan per keyword (%zu hits) %8.1f MB/s   ours/naive = %.1fx\n", found, naive,
                ours / naive);
    std::printf("whole command, %.1f MB with no hit (median of 5; both agree on the hit: %s)\n",
                static_cast<double>(noHitBytes) / 1e6, hitWord.c_str());
    std::printf("  dlp-extract --keywords --in-process %8.1f ms   time ratio ours/grep = %.3f\n",
                mOurs * 1e3, mOurs / mGrep);
    std::printf("  dlp-extract --keywords --isolate    %8.1f ms   time ratio ours/grep = %.3f%s\n",
                mIsolated * 1e3, mIsolated / mGrep,
                ::geteuid() == 0 ? "" : " (not root: the worker is not confined)");
    std::printf("  grep -F -c -f                       %8.1f ms\n", mGrep * 1e3);
    return 0;
}
