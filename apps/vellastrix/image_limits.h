#pragma once

// What a file may make the program allocate, checked from its header before anything is
// allocated: a header is believed only as far as the file's size can back it, and an image
// that cannot fit the memory left to the program is refused up front, naming what it needs.
//
// Every function returns an empty text when all is well, else the reason.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx::app {

// PNG: every chunk lies within the file, so no chunk's length can make the decoder reserve
// room for data that is not there.
std::string CheckPngChunks(std::span<const uint8_t> file);

// OpenEXR: every attribute of the headers lies within the file (the library reserves what an
// attribute's size claims before reading it).
std::string CheckExrHeaders(std::span<const uint8_t> file);

// JPEG: the frame header against the file's size. Huffman coding spends at least one bit on
// every 8x8 block of a component it codes, so a file with fewer bits than the blocks of its
// least-sampled component is truncated or damaged; arithmetic coding gets 64 blocks a bit.
// `frame` receives the image's shape and what the decoder holds besides the image: the
// coefficients of every block, which a progressive file keeps until its last scan (the library
// reserves them as it opens the file, so the memory check comes before the open).
struct JpegFrame {
  int32_t width = 0, height = 0, components = 0, depth = 8;  // all 0 without a frame header
  uint64_t decoderBytes = 0;
};
std::string CheckJpegFrame(std::span<const uint8_t> file, JpegFrame& frame);

// TIFF with JPEG compression: each strip or tile is a JPEG stream whose component at full
// resolution has a block for every 8x8 pixels, so the file holds at least a bit for each (a
// 64th of one where a frame marker of arithmetic coding appears anywhere in the file).
std::string CheckJpegCodedPixels(uint64_t width, uint64_t height, std::span<const uint8_t> file);

// TIFF and OpenEXR: the samples a header promises against what the file's size can hold
// under its compression (as the image library names it: "none", "zip", "lzw", "packbits",
// "rle", "piz"...). Compressions without a known bound (JPEG, fax) are not checked.
std::string CheckCompressedSize(std::string_view compression, uint64_t sampleBytes, uint64_t fileBytes);

// The bytes this process can still have: the least of the system's available memory, the
// address space and data limits (setrlimit) and the memory limit of its control group.
uint64_t AvailableMemory();

// "the 20000x20000 image needs 3.1 GiB of memory; 1.9 GiB are available" when `needed` is more
// than `available`.
std::string CheckMemory(const std::string& what, uint64_t needed, uint64_t available);

// The memory a run over an image of this shape takes beside the image itself: the filter's
// copy of it with its halved levels (4, 8 or 16 bytes a pixel for 8-bit, 16-bit and float
// images, a third more for the levels), and OUTPUT encoded whole before it is written (at most
// its samples) when `outputHeldWhole` (WebP; the other kinds are written as they are encoded).
uint64_t RunMemory(int32_t width, int32_t height, int32_t channels, int32_t depth, bool outputHeldWhole);

// "1.9 GiB", "512 MiB".
std::string MemorySize(uint64_t bytes);

}  // namespace vx::app
