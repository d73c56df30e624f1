// A text stream over bytes in memory that fails part way, as a file with a read error does: its
// bytes come through SourceOps, so the streams' own reads know nothing of it.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <vector>

#include "test_support.h"
#include "textio/text_stream.h"

namespace {

// The bytes of a stream that fails part way, and where its reads stand.
struct FailingBytes {
    std::vector<unsigned char> bytes;
    int64_t fail_at = 0, at = 0;
};

long failing_bytes_read(TextStream& s, unsigned char* dst, size_t cap) {
    FailingBytes& f = *static_cast<FailingBytes*>(s.source);
    if (f.at >= f.fail_at) return -1;
    size_t n = std::min(cap, static_cast<size_t>(f.fail_at - f.at));
    n = std::min(n, f.bytes.size() - static_cast<size_t>(f.at));
    std::memcpy(dst, f.bytes.data() + f.at, n);
    f.at += static_cast<int64_t>(n);
    return static_cast<long>(n);
}

bool failing_bytes_seek(TextStream& s, int64_t offset) {
    FailingBytes& f = *static_cast<FailingBytes*>(s.source);
    if (offset < 0 || offset > static_cast<int64_t>(f.bytes.size())) return false;
    f.at = offset;
    return true;
}

const SourceOps kFailingBytes = {failing_bytes_read, failing_bytes_seek};

}  // namespace

void fail_stream_at(TextStream& s, int64_t offset) {
    static std::deque<FailingBytes> held;  // as long as the test program runs
    held.emplace_back();
    FailingBytes& f = held.back();
    f.bytes.assign(s.buf.begin(), s.buf.begin() + static_cast<std::ptrdiff_t>(s.len));
    f.fail_at = offset;
    s.kind = SourceKind::file;
    s.fd = -1;
    s.buf.clear();
    s.pos = s.len = 0;
    s.ops = &kFailingBytes;
    s.source = &f;
}
