// laygps_paths: the converter with a choice of fix-search path, for the comparison test and the
// benchmark. The converter itself always takes the indexed path.
// Usage: laygps_paths --indexed|--rescan [--fail-pos-at OFFSET] [--index-budget BYTES]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "os/files.h"
#include "run/conversion_loop.h"

namespace {

// --fail-pos-at: the position file reads as itself up to the offset, then reports a read error
// there, however it is read or positioned.
int64_t fail_at = -1;
int64_t at = 0;  // the file's own position

long failing_read(TextStream& s, unsigned char* dst, size_t cap) {
    long n = file_read(s.fd, dst, cap);
    if (n <= 0) return n;
    if (at + n > fail_at) {
        n = static_cast<long>(fail_at - at);
        if (n <= 0) return -1;
    }
    at += n;
    return n;
}

bool failing_seek(TextStream& s, int64_t offset) {
    if (!file_seek(s.fd, offset)) return false;
    at = offset;
    return true;
}

const SourceOps kFailingFile = {failing_read, failing_seek};

void fail_part_way(TextStream& s) { s.ops = &kFailingFile; }

}  // namespace

int main(int argc, char** argv) {
    SearchPath path = SearchPath::indexed;
    int64_t budget = -1;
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
    run_converter(path, fail_at >= 0 ? fail_part_way : nullptr, budget);
}
