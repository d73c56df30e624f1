// laygps_paths: the converter with a choice of fix-search path, for the comparison test and the
// benchmark. The converter itself always takes the indexed path.
// Usage: laygps_paths --indexed|--rescan [--fail-pos-at OFFSET] [--index-budget BYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/conversion_loop.h"

int main(int argc, char** argv) {
    SearchPath path = SearchPath::indexed;
    int64_t fail_at = -1, budget = -1;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--indexed") path = SearchPath::indexed;
        else if (a == "--rescan") path = SearchPath::rescan;
        else if (a == "--fail-pos-at" && i + 1 < argc) fail_at = std::atoll(argv[++i]);
        else if (a == "--index-budget" && i + 1 < argc) budget = std::atoll(argv[++i]);
        else {
            std::fprintf(stderr, "usage: laygps_paths --indexed|--rescan [--fail-pos-at OFFSET] [--index-budget BYTES]\n");
            return 2;
        }
    }
    run_converter(path, fail_at, budget);
}
