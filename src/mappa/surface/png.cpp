/*
 * Builds a PNG in memory without compressing it, and turns bytes into base64 text. png_bytes
 * checks the image, then writes the signature and the chunks in order; the pixel rows pass through
 * a zlib stream of stored blocks. Each chunk carries a CRC-32, and the zlib stream ends with an
 * Adler-32 of its own.
 */
#include "mappa/surface/png.h"

#include <array>

namespace {

// The CRC-32 table of the reflected polynomial 0xEDB88320, one entry a byte value.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}();

// Most significant byte first, the order that both PNG's fields and the Adler-32 at the end of a
// zlib stream need.
void put_u32(std::string& out, uint32_t v) {
    out += static_cast<char>(v >> 24);
    out += static_cast<char>(v >> 16);
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v);
}

// A chunk: its data's length, its type, the data, and the CRC of type and data.
void put_chunk(std::string& out, const char type[4], std::string_view data) {
    put_u32(out, static_cast<uint32_t>(data.size()));
    // Marks where the type begins, because the CRC covers type and data but not the length before
    // them.
    const size_t from = out.size();
    out.append(type, 4);
    out.append(data);
    put_u32(out, crc32_of(std::string_view(out).substr(from)));
}

size_t bytes_per_pixel(PngColour c) { return c == PngColour::rgb ? 3 : c == PngColour::rgba ? 4 : 1; }

// The zlib stream of the filtered rows: header 78 01 (deflate, 32 KiB window, no dictionary,
// its check bits right), the rows in stored blocks of at most 65,535 bytes (a byte 0 or 1 for
// the last, then the length and its complement, little-endian), then the rows' Adler-32.
std::string zlib_stored(const PngImage& image) {
    const size_t row = image.width * bytes_per_pixel(image.colour);
    // Each row has one byte more than its pixels, for its filter type.
    const size_t raw = (row + 1) * image.height;
    std::string z;
    // Room for 5 bytes of header a full block, and 16 for the stream's header, a last partial
    // block's header and the checksum, which need 11.
    z.reserve(raw + raw / 65535 * 5 + 16);
    z += '\x78';
    z += '\x01';
    uint32_t adler = 1;
    size_t in_block = 0, left = raw;
    // Blocks and rows do not line up: a row may run over into the next block, so each piece is cut
    // to what the open block still takes. With 70,000 bytes in all, the first block holds 65,535
    // and is marked 0, the second holds 4,465 and is marked 1.
    auto put = [&](const char* p, size_t n) {
        while (n > 0) {
            if (in_block == 0) {
                const size_t block = left < 65535 ? left : 65535;
                z += static_cast<char>(left == block ? 1 : 0);
                z += static_cast<char>(block & 0xff);
                z += static_cast<char>(block >> 8);
                z += static_cast<char>(~block & 0xff);
                z += static_cast<char>((~block >> 8) & 0xff);
                in_block = block;
            }
            const size_t take = n < in_block ? n : in_block;
            z.append(p, take);
            // The checksum runs over the rows alone, never over the block headers.
            adler = adler32_of(std::string_view(p, take), adler);
            p += take;
            n -= take;
            in_block -= take;
            left -= take;
        }
    };
    const char none = 0;
    const char* pixels = reinterpret_cast<const char*>(image.pixels.data());
    for (uint32_t y = 0; y < image.height; ++y) {
        // Filter type 0, so the row's bytes stand as they are.
        put(&none, 1);
        put(pixels + y * row, row);
    }
    put_u32(z, adler);
    return z;
}

}  // namespace

uint32_t crc32_of(std::string_view bytes, uint32_t crc) {
    // Inverting on the way in undoes the inversion on the way out, so the result for one piece can
    // be passed in to go on with the next.
    uint32_t c = ~crc;
    for (unsigned char b : bytes) c = kCrcTable[(c ^ b) & 0xff] ^ (c >> 8);
    return ~c;
}

uint32_t adler32_of(std::string_view bytes, uint32_t adler) {
    constexpr uint32_t kBase = 65521;
    // The low half is the sum of the bytes, the high half the sum of those sums. A fresh checksum
    // starts from 1, and an earlier result can be continued.
    uint32_t a = adler & 0xffff, b = adler >> 16;
    size_t i = 0;
    while (i < bytes.size()) {
        // 5,552 bytes at most before the sums are reduced: b stays below 2^32.
        const size_t end = bytes.size() - i < 5552 ? bytes.size() : i + 5552;
        for (; i < end; ++i) {
            a += static_cast<unsigned char>(bytes[i]);
            b += a;
        }
        a %= kBase;
        b %= kBase;
    }
    return (b << 16) | a;
}

std::string png_bytes(const PngImage& image) {
    const size_t palette_colours = image.palette.size() / 3;
    if (image.width == 0 || image.height == 0 || image.width > (1u << 24) || image.height > (1u << 24)) return "";
    // The pixels must fill the image exactly, without padding between rows: 10 by 4 in rgb needs
    // 120 bytes. A mismatch gives an empty string, and the row pointers in zlib_stored rely on
    // this.
    if (image.pixels.size() != size_t{image.width} * image.height * bytes_per_pixel(image.colour)) return "";
    if (image.colour == PngColour::indexed) {
        if (image.palette.size() % 3 != 0 || palette_colours < 1 || palette_colours > 256) return "";
        // Fewer opacities than colours are allowed, as PNG takes the remaining palette entries for
        // opaque.
        if (image.opacity.size() > palette_colours) return "";
        for (uint8_t index : image.pixels)
            if (index >= palette_colours) return "";
    }
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, image.width);
    put_u32(header, image.height);
    header += '\x08';                                  // 8 bits a sample
    // The enumerator's number is written as it is, so the values of PngColour must be PNG's own
    // colour type codes.
    header += static_cast<char>(image.colour);
    header.append(3, '\0');                            // deflate, adaptive filters, no interlace
    put_chunk(out, "IHDR", header);
    if (image.colour == PngColour::indexed) {
        // PNG requires the palette before the opacities, and both before the image data.
        put_chunk(out, "PLTE", std::string_view(reinterpret_cast<const char*>(image.palette.data()), image.palette.size()));
        if (!image.opacity.empty())
            put_chunk(out, "tRNS", std::string_view(reinterpret_cast<const char*>(image.opacity.data()), image.opacity.size()));
    }
    put_chunk(out, "IDAT", zlib_stored(image));
    put_chunk(out, "IEND", "");
    return out;
}

std::string base64_text(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Going through unsigned char keeps a byte of 128 or more from being sign-extended over
        // its neighbours' bits.
        const uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One byte left gives two digits and "==", two give three digits and "=". "Ma" becomes
        // "TWE=", its last digit filled up with zero bits.
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += rest == 2 ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}
