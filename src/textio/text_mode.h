// The text-mode rules of the converter's input files, stated once: a CR byte is dropped wherever it
// stands, a 0x1A byte ends the data exactly as if the file ended there, and every other byte is
// itself. The text streams, their in-place views and the scanner's quick ways all read by these.
#pragma once

constexpr unsigned char kDataEnd = 0x1A;

// A byte the text leaves out.
constexpr bool text_drops(unsigned char c) { return c == '\r'; }
// A byte that ends the data.
constexpr bool text_ends(unsigned char c) { return c == kDataEnd; }
// A byte that is itself in the text.
constexpr bool text_plain(unsigned char c) { return !text_drops(c) && !text_ends(c); }
