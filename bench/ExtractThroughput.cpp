// dlp-extract throughput on generated plain text, HTML, XML and JSON of about
// 100 MiB each, beside a peer reading the same file in the same run: `cat` for
// text (the I/O ceiling), Python's html.parser, expat (pyexpat) and json modules
// collecting the same text for the others. "tags" is HTML of short runs between
// tags and no character reference, where a tokenizer that looks ahead past the
// run for the next '&' turns quadratic.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBytes = 100u << 20;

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

double Run(const std::string& cmd) {
    auto a = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    return std::chrono::duration<double>(Clock::now() - a).count();
}

}  // namespace

int main() {
    const std::string tool = std::string(DLP_BINARY_DIR) + "/dlp-extract";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("extractbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::mt19937 rng(7);
    const char* kHtmlPeer =
        "python3 -c \"import sys,html.parser as h\nclass P(h.HTMLParser):\n def __init__(s): "
        "super().__init__(); s.t=[]\n def handle_data(s,d): s.t.append(d.strip())\np=P(); "
        "p.feed(open(sys.argv[1],encoding='utf-8').read()); p.close(); sys.stdout.write(' "
        "'.join(p.t))\" '%s' > /dev/null";
    const struct {
        const char* kind;
        const char* peerName;
        const char* peer;  // %s: the file
    } cases[] = {
        {"text", "cat", "cat '%s' > /dev/null"},
        {"html", "python3 html.parser", kHtmlPeer},
        {"tags", "python3 html.parser", kHtmlPeer},
        {"xml", "python3 pyexpat",
         "python3 -c \"import sys,xml.parsers.expat as e\nt=[]\np=e.ParserCreate(); "
         "p.CharacterDataHandler=t.append; p.ParseFile(open(sys.argv[1],'rb')); "
         "sys.stdout.write(''.join(t))\" '%s' > /dev/null"},
        {"json", "python3 json",
         "python3 -c \"import sys,json\nout=[]\ndef w(v):\n if isinstance(v,dict): [w(x) for x in "
         "v.values()]\n elif isinstance(v,list): [w(x) for x in v]\n elif isinstance(v,str): "
         "out.append(v+' ')\nw(json.load(open(sys.argv[1],encoding='utf-8'))); "
         "sys.stdout.write(''.join(out))\" '%s' > /dev/null"},
    };
    std::printf("dlp-extract throughput (MB/s), ~100 MiB per kind\n");
    for (const auto& c : cases) {
        const std::string path = (dir / (std::string("data.") + c.kind)).string();
        const std::string data = Make(c.kind, rng);
        std::ofstream(path, std::ios::binary)
            .write(data.data(), static_cast<std::streamsize>(data.size()));
        const double mb = static_cast<double>(data.size()) / 1e6;
        Run("cat '" + path + "' > /dev/null");  // warm the page cache
        const double ours = mb / Run("'" + tool + "' '" + path + "' > /dev/null");
        char peer[2048];
        std::snprintf(peer, sizeof peer, c.peer, path.c_str());
        const double theirs = mb / Run(peer);
        std::printf("  %-5s ours %8.1f   %-20s %8.1f   ratio %.2fx\n", c.kind, ours, c.peerName,
                    theirs, ours / theirs);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
    return 0;
}
