// A PNG image written without a library: the signature, the header chunk, the pixels in one
// data chunk as a zlib stream of stored (not compressed) deflate blocks, each row led by filter
// byte 0, and the end chunk (PNG: ISO/IEC 15948; zlib: RFC 1950; deflate: RFC 1951).
// The bytes are plain, so that a page can carry the image in a data: URI (base64_text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class PngColour : uint8_t {
    rgb = 2,      // three bytes a pixel
    indexed = 3,  // one byte a pixel, an index into the palette
    rgba = 6,     // four bytes a pixel, the last its opacity (0 transparent)
};

// An image: width * height pixels, row by row from the top, in the colour's bytes.
struct PngImage {
    uint32_t width = 0, height = 0;
    PngColour colour = PngColour::rgb;
    std::vector<uint8_t> pixels;
    // For indexed images: up to 256 colours, three bytes (r, g, b) each, and the opacity of the
    // first ones (0 transparent, 255 opaque; those past its end opaque).
    std::vector<uint8_t> palette, opacity;
};

// The PNG file's bytes; "" for an image without pixels, larger than 2^24 pixels a side, whose
// pixels are not width * height of its colour, or indexed without a palette of 1 to 256 colours.
std::string png_bytes(const PngImage& image);

// The checks PNG and zlib use: CRC-32 (ISO 3309, as in PNG's chunks) and Adler-32 (RFC 1950),
// each continued from an earlier value over more bytes (the first call from the default).
uint32_t crc32_of(std::string_view bytes, uint32_t crc = 0);
uint32_t adler32_of(std::string_view bytes, uint32_t adler = 1);

// Bytes in base64 (RFC 4648, with = padding, no line breaks), as a data: URI holds them.
std::string base64_text(std::string_view bytes);
