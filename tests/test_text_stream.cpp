// The text-mode rules of the input streams, the byte positions, save and restore, and the CR LF
// output.
#include <string>

#include <gtest/gtest.h>

#include "os/files.h"
#include "textio/text_stream.h"
#include "test_support.h"

namespace {

std::string read_all(TextStream& s) {
    std::string out;
    for (int c = ts_getc(s); c != END_OF_DATA; c = ts_getc(s)) out.push_back(static_cast<char>(c));
    return out;
}

// Each case runs over a memory stream and a file stream.
void for_both(const std::string& bytes, void (*check)(TextStream&)) {
    TextStream m;
    ts_open_memory(m, bytes);
    check(m);
    TempDir dir;
    dir.write("f.txt", bytes);
    TextStream f;
    ts_open_fd(f, SourceKind::file, file_open_read(dir.path("f.txt")));
    check(f);
    ts_close(f);
}

TEST(TextStream, CrDroppedAndCtrlZEndsTheData) {
    for (const char* bytes : {"a,1\nb,2\n", "a,1\r\nb,2\r\n\x1a", "a,1\r\nb,2\r\n\x1atrailing", "a,\r1\nb,2\n"}) {
        SCOPED_TRACE(bytes);
        for_both(bytes, [](TextStream& s) {
            EXPECT_EQ(read_all(s), "a,1\nb,2\n");
            EXPECT_TRUE(s.eof);
            EXPECT_FALSE(s.error);
        });
    }
}

TEST(TextStream, EndOfFileSetExactlyWhenAReadFindsNoMoreData) {
    for_both("ab\n", [](TextStream& s) {
        std::string line;
        EXPECT_TRUE(ts_read_line(s, line));
        EXPECT_EQ(line, "ab\n");
        EXPECT_FALSE(s.eof) << "a line with its line end leaves the state clear";
        EXPECT_FALSE(ts_read_line(s, line));
        EXPECT_TRUE(s.eof);
    });
    for_both("ab", [](TextStream& s) {
        std::string line;
        EXPECT_TRUE(ts_read_line(s, line));
        EXPECT_EQ(line, "ab");
        EXPECT_TRUE(s.eof) << "a last line without its line end sets the state while being read";
    });
}

TEST(TextStream, PositionsCountCrBytes) {
    for_both("ab\r\ncd\r\n", [](TextStream& s) {
        std::string line;
        ts_read_line(s, line);
        EXPECT_EQ(ts_tell(s), 4);
        ts_read_line(s, line);
        EXPECT_EQ(ts_tell(s), 8);
    });
    // After a line end the position is just past its LF, even when a CR follows.
    for_both("ab\n\rcd\n", [](TextStream& s) {
        std::string line;
        ts_read_line(s, line);
        EXPECT_EQ(ts_tell(s), 3);
        EXPECT_EQ(ts_getc(s), 'c');
        EXPECT_EQ(ts_tell(s), 5);
    });
}

TEST(TextStream, PushbackAndRestoreAfterTheEnd) {
    for_both("12\r\n34\r\n", [](TextStream& s) {
        EXPECT_EQ(ts_getc(s), '1');
        EXPECT_EQ(ts_getc(s), '2');
        int c = ts_getc(s);
        EXPECT_EQ(c, '\n');
        ts_ungetc(s, c);
        EXPECT_EQ(ts_tell(s), 2) << "a character given back counts as unread, with the CR before it";
        int64_t saved = ts_tell(s);
        EXPECT_EQ(read_all(s), "\n34\n");
        EXPECT_TRUE(s.eof);
        ASSERT_TRUE(ts_seek(s, saved));
        EXPECT_FALSE(s.eof);
        EXPECT_EQ(read_all(s), "\n34\n");
    });
}

TEST(TextStream, ReadErrorIsNotEndOfFile) {
    TextStream s;
    ts_open_memory(s, "abcdef");
    fail_stream_at(s, 3);
    EXPECT_EQ(read_all(s), "abc");
    EXPECT_TRUE(s.error);
    EXPECT_FALSE(s.eof);
}

// A view of the bytes in memory hands out the same characters as the stream and, once committed,
// leaves the stream exactly where the same reads would have: random reads and give-backs over
// random bytes, after a random start through the stream itself.
TEST(TextStream, SpanReadsLikeTheStream) {
    uint64_t seed = 42;
    auto next = [&seed](uint64_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return (seed >> 33) % n;
    };
    const char alphabet[] = {'a', '1', '\r', '\n', '\x1a', ' '};
    int committed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (uint64_t n = next(14); n > 0; --n) bytes.push_back(alphabet[next(sizeof alphabet)]);
        TextStream a, b;
        ts_open_memory(a, bytes);
        ts_open_memory(b, bytes);
        if (next(4) == 0) {
            int64_t fail = static_cast<int64_t>(next(bytes.size() + 1));
            fail_stream_at(a, fail);
            fail_stream_at(b, fail);
        }
        // some reads through the stream first, so the view may start on a character given back
        int last_a = END_OF_DATA, last_b = END_OF_DATA;
        for (uint64_t n = next(4); n > 0; --n) {
            if (next(3) == 0) {
                ts_ungetc(a, last_a);
                ts_ungetc(b, last_b);
            } else {
                last_a = ts_getc(a);
                last_b = ts_getc(b);
            }
        }
        StreamSpan span;
        if (!ts_span_open(b, span)) continue;
        int64_t start = ts_tell(b);
        std::string seen_a, seen_b;
        for (uint64_t n = 1 + next(12); n > 0 && !span.failed; --n) {
            if (next(3) == 0) {
                ts_ungetc(a, last_a);
                span.unget(last_b);
            } else {
                last_a = ts_getc(a);
                last_b = span.get();
                if (!span.failed) {
                    seen_a.push_back(static_cast<char>(last_a));
                    seen_b.push_back(static_cast<char>(last_b));
                }
            }
        }
        if (span.failed) {
            EXPECT_EQ(ts_tell(b), start) << "a failed view leaves the stream alone";
            continue;
        }
        ++committed;
        ts_span_commit(b, span);
        ASSERT_EQ(seen_a, seen_b);
        ASSERT_EQ(ts_tell(a), ts_tell(b));
        ts_ungetc(a, last_a);
        ts_ungetc(b, last_b);
        ASSERT_EQ(ts_tell(a), ts_tell(b)) << "the position of the character given back";
        ASSERT_EQ(read_all(a), read_all(b));
        ASSERT_EQ(a.eof, b.eof);
        ASSERT_EQ(a.error, b.error);
    }
    EXPECT_GT(committed, 5000);
}

TEST(OutStream, LineEndsWrittenAsCrLf) {
    TempDir dir;
    OutStream out;
    os_open_fd(out, file_create(dir.path("o.txt")), "o.txt");
    EXPECT_TRUE(os_write(out, "a\nb\r\n"));
    EXPECT_TRUE(os_close(out));
    EXPECT_EQ(dir.read("o.txt"), "a\r\nb\r\r\n");
    OutStream never_opened;  // takes the text in its buffer, and fails when it writes it out
    EXPECT_FALSE(os_write(never_opened, std::string(3 * 65536, 'x'))) << "ends, its first block failed";
    EXPECT_FALSE(os_flush(never_opened));
}

}  // namespace
