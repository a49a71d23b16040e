// dlp-extract throughput on generated plain text, HTML, XML and JSON of about
// 100 MiB each, beside a peer reading the same file in the same run: `cat` for
// text (the I/O ceiling), `html2text -utf8`, `xmllint --stream --noout` (parse
// only) and `jq -r '.. | strings'`. "tags" is HTML of short runs between
// tags and no character reference, where a tokenizer that looks ahead past the
// run for the next '&' turns quadratic. The JSON is also checked for keywords
// none of it holds (`dlp-extract --keywords`, in its own process and through an
// extraction worker when run as root), beside `jq -r '.. | strings' | grep -F -q -f`,
// with the command's peak memory (its worker's included).
//   ExtractThroughput [KIND...]   (text, html, tags, xml, json; all by default)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.hpp"

namespace {

using dlp::bench::Clock;
constexpr size_t kBytes = 100u << 20;
constexpr int kRounds = 5;

std::string Word(std::mt19937& rng) {
    static const char* words[] = {"机密",    "文件",   "plan", "report", "数据",  "安全",
                                  "meeting", "budget", "项目", "季度",   "alpha", "内容"};
    return words[rng() % (sizeof words / sizeof words[0])];
}

std::string Make(const std::string& kind, std::mt19937& rng) {
    std::string s;
    s.reserve(kBytes + 1024);
    if (kind == "html" || kind == "tags")
        s += "<!DOCTYPE html><html><head><title>t</title></head><body>\n";
    if (kind == "xml") s += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>\n";
    if (kind == "json") s += "{\"rows\": [\n";
    bool first = true;
    while (s.size() < kBytes) {
        std::string line;
        for (int i = 0; i < 8; ++i) line += Word(rng) + " ";
        if (kind == "text")
            s += line + "\n";
        else if (kind == "html")
            s += "<p class=\"x\">" + line + "&amp; more</p><div><b>" + Word(rng) + "</b></div>\n";
        else if (kind == "tags")
            s += "<b>" + Word(rng) + "</b><i>" + Word(rng) + "</i>\n";
        else if (kind == "xml")
            s += "<row id=\"1\"><c>" + line + "</c><d>" + Word(rng) + "</d></row>\n";
        else {
            s += first ? "" : ",\n";
            s += "{\"text\": \"" + line + "\", \"n\": 12345, \"tags\": [\"" + Word(rng) +
                 "\", true]}";
            first = false;
        }
    }
    if (kind == "html" || kind == "tags") s += "</body></html>\n";
    if (kind == "xml") s += "</root>\n";
    if (kind == "json") s += "]}\n";
    return s;
}

// Wall seconds and peak resident MiB (of the program and the children it waited for).
std::pair<double, double> RunMeasured(std::vector<std::string> argv) {
    auto a = Clock::now();
    const pid_t pid = dlp::bench::Spawn(std::move(argv), true);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "the keyword check failed or found a keyword\n");
    return {std::chrono::duration<double>(Clock::now() - a).count(),
            static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double Run(const std::string& cmd) {
    auto a = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> only(argv + 1, argv + argc);
    const std::string tool = std::string(DLP_BINARY_DIR) + "/dlp-extract";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("extractbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::mt19937 rng(7);
    // The peers the work is measured against (scripts/install-deps.sh --bench).
    const struct {
        const char* kind;
        const char* peerName;
        const char* peer;  // %s: the file
    } cases[] = {
        {"text", "cat", "cat '%s' > /dev/null"},
        {"html", "html2text -utf8", "html2text -utf8 '%s' > /dev/null"},
        {"tags", "html2text -utf8", "html2text -utf8 '%s' > /dev/null"},
        {"xml", "xmllint --stream", "xmllint --stream --noout '%s'"},
        {"json", "jq '.. | strings'", "jq -r '.. | strings' '%s' > /dev/null"},
    };
    std::printf("dlp-extract throughput (MB/s), ~100 MiB per kind\n");
    for (const auto& c : cases) {
        if (!only.empty() && std::find(only.begin(), only.end(), c.kind) == only.end()) continue;
        const std::string path = (dir / (std::string("data.") + c.kind)).string();
        std::string data = Make(c.kind, rng);
        std::ofstream(path, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        const double mb = static_cast<double>(data.size()) / 1e6;
        // Not held while the commands run: a child forked from a process holding it
        // would count it in its peak memory.
        std::string().swap(data);
        Run("cat '" + path + "' > /dev/null");  // warm the page cache
        char peer[2048];
        std::snprintf(peer, sizeof peer, c.peer, path.c_str());
        std::vector<double> oursTimes, peerTimes;
        for (int r = 0; r < kRounds; ++r) {
            oursTimes.push_back(Run("'" + tool + "' '" + path + "' > /dev/null"));
            peerTimes.push_back(Run(peer));
        }
        const double ours = mb / dlp::bench::Median(oursTimes);
        const double theirs = mb / dlp::bench::Median(peerTimes);
        std::printf("  %-5s ours %8.1f   %-20s %8.1f   ratio %.2f\n", c.kind, ours, c.peerName,
                    theirs, theirs / ours);
        if (std::string(c.kind) == "json") {
            const std::string strategy = (dir / "strategy.json").string();
            const std::string words = (dir / "words.txt").string();
            std::ofstream(strategy) << R"({"Keywords": ["绝密计划", "top-secret-7", "无此词"]})";
            std::ofstream(words) << "绝密计划\ntop-secret-7\n无此词\n";
            const std::string grepPeer =
                "jq -r '.. | strings' '" + path + "' | grep -F -q -f '" + words + "'; true";
            std::vector<double> inProcess, isolated, peerCheck;
            double peakIn = 0, peakIsolated = 0;
            for (int r = 0; r < kRounds; ++r) {
                auto [t, peak] = RunMeasured({tool, "--keywords", strategy, "--in-process", path});
                inProcess.push_back(t);
                peakIn = std::max(peakIn, peak);
                if (::geteuid() == 0) {
                    auto [ti, pi] = RunMeasured({tool, "--keywords", strategy, "--isolate", path});
                    isolated.push_back(ti);
                    peakIsolated = std::max(peakIsolated, pi);
                }
                peerCheck.push_back(Run(grepPeer));
            }
            const double peer = dlp::bench::Median(peerCheck);
            std::printf(
                "        keyword check: in-process %.3f s (peak %.0f MiB), ratio %.3f of jq | grep "
                "-F -q -f (%.2f s)\n",
                dlp::bench::Median(inProcess), peakIn, dlp::bench::Median(inProcess) / peer, peer);
            if (!isolated.empty())
                std::printf(
                    "        keyword check through a worker: %.3f s (peak %.0f MiB), ratio %.3f\n",
                    dlp::bench::Median(isolated), peakIsolated,
                    dlp::bench::Median(isolated) / peer);
        }
        if (std::string(c.kind) == "text") {
            // Identification (the character set's detection included) of this file beside
            // that of a one-line file: what detection adds, against the whole extraction.
            const std::string tiny = (dir / "tiny.txt").string();
            std::ofstream(tiny) << "one line\n";
            std::vector<double> big, small;
            for (int r = 0; r < kRounds; ++r) {
                big.push_back(Run("'" + tool + "' --identify '" + path + "' > /dev/null"));
                small.push_back(Run("'" + tool + "' --identify '" + tiny + "' > /dev/null"));
            }
            const double added = dlp::bench::Median(big) - dlp::bench::Median(small);
            std::printf(
                "        identification: %.1f ms, a one-line file's %.1f ms; detection "
                "adds %.1f%% of the extraction\n",
                dlp::bench::Median(big) * 1e3, dlp::bench::Median(small) * 1e3,
                100 * added / dlp::bench::Median(oursTimes));
        }
        std::filesystem::remove(path);
    }
    std::printf(
        "median of %d alternating rounds; ratio = our time / the peer's time (below 1: we are "
        "faster)\n",
        kRounds);
    std::filesystem::remove_all(dir);
    return 0;
}
