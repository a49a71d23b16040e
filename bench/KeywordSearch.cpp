// Keyword search: 1,000 keywords drawn from the text's own vocabulary over 100 MiB
// of UTF-8 text. Our two engines (Vectorscan, our own automaton) beside `grep -F -f` on the same
// files in the same run, and beside the one-scan-per-keyword loop.
//
// Every keyword but the last is a vocabulary word followed by a byte pair the text
// never holds, so prefixes match all the time but the keywords do not; the last
// keyword occurs only near the end. Both searches must read the whole text.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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
    const double mb = static_cast<double>(text.size()) / 1e6;

    // Ours, both engines: build and one pass.
    using Engine = dlp::doctotext::KeywordMatcher::Engine;
    struct Figure {
        const char* name;
        double buildMs = 0, mbps = 0;
    } engines[] = {{"vectorscan"}, {"automaton"}};
    for (int e = 0; e < 2; ++e) {
        auto t0 = Clock::now();
        const dlp::doctotext::KeywordMatcher matcher(keywords,
                                                     e == 0 ? Engine::Fastest : Engine::Automaton);
        auto t1 = Clock::now();
        const auto hit = matcher.FindFirst(text);
        auto t2 = Clock::now();
        if (!hit || *hit != kKeywords - 1) {
            std::fprintf(stderr, "wrong result\n");
            return 1;
        }
        if (e == 0 && !matcher.UsesVectorscan()) engines[0].name = "automaton (no vectorscan)";
        engines[e].buildMs = Seconds(t0, t1) * 1e3;
        engines[e].mbps = mb / Seconds(t1, t2);
    }
    const double ours = engines[0].mbps;

    // grep -F -f on the same files (warm cache): counts matching lines, whole file.
    const std::string cmd =
        "LC_ALL=C grep -F -c -f '" + kwPath + "' '" + textPath + "' > /dev/null";
    auto g0 = Clock::now();
    const int rc = std::system(cmd.c_str());
    auto g1 = Clock::now();
    const double grep = mb / Seconds(g0, g1);

    // The loop of one scan per keyword, on a slice (the whole text would take minutes).
    const std::string_view slice(text.data(), kNaiveSliceBytes);
    auto n0 = Clock::now();
    size_t found = 0;
    for (const std::string& k : keywords) found += slice.find(k) != std::string_view::npos;
    auto n1 = Clock::now();
    const double naive = static_cast<double>(kNaiveSliceBytes) / 1e6 / Seconds(n0, n1);

    std::filesystem::remove_all(dir);
    std::printf("keyword search, %zu keywords over %.1f MB of UTF-8 text\n", keywords.size(), mb);
    for (const Figure& f : engines)
        std::printf("  ours, %-26s %8.1f MB/s   (build %.1f ms)\n", f.name, f.mbps, f.buildMs);
    std::printf("  grep -F -f (status %d)           %8.1f MB/s   time ratio ours/grep = %.3f\n", rc,
                grep, grep / ours);
    std::printf("  one scan per keyword (%zu hits) %8.1f MB/s   ours/naive = %.1fx\n", found, naive,
                ours / naive);
    return 0;
}
