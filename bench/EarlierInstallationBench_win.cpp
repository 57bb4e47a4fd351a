// What a setup's look for an earlier installation of its product costs before it asks for an
// administrator's rights: its script read from the end of its file, and both lists of
// installed programs asked for the product's entry.
// Usage: earlier_installation_bench SETUP [ROUNDS]   (median milliseconds; nine rounds)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/EarlierInstallation_win.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: earlier_installation_bench SETUP [ROUNDS]\n");
        return 2;
    }
    const std::string setup = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        kolvane::ScopeToFollow(setup);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("looking for the earlier installation: %.2f ms (target: 20 ms at most; %d rounds)\n",
                times[times.size() / 2], rounds);
    return 0;
}
