#pragma once
// Text of words in several scripts, chosen by a seeded generator: it deflates to a
// few tenths of its size, neither trivially nor not at all.
#include <random>
#include <string>

namespace dlp::testing {

inline std::string Words(size_t n, unsigned seed) {
    static const char* const kWords[] = {"alpha ", "机密 ", "beta\n", "gamma ", "δέλτα ", "x "};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += kWords[rng() % 6];
    return s;
}

}  // namespace dlp::testing
