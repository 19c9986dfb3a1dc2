#pragma once

// The metadata blocks of PNG, JPEG and WebP files and the raw XMP and IPTC of TIFF files,
// read from a file's bytes and put into freshly encoded bytes. The image library decodes the
// pixels; these blocks are carried as the file holds them, so that nothing in them is lost or
// rewritten on the way from INPUT to OUTPUT.
//
// Readers take whatever they recognise and skip the rest; damaged blocks are left out, never
// fatal (the pixels decide whether a file is readable). Compressed text is inflated to at most
// kMaxBlockBytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image.h"

namespace vx::app {

constexpr size_t kMaxBlockBytes = size_t{16} << 20;

using Bytes = std::span<const uint8_t>;

void ReadPngMetadata(Bytes file, ImageMetadata& metadata);
void ReadJpegMetadata(Bytes file, ImageMetadata& metadata);
void ReadWebpMetadata(Bytes file, ImageMetadata& metadata);
// XMP (tag 700) and IPTC (tag 33723) of a TIFF file's first directory.
void ReadTiffBlocks(Bytes file, ImageMetadata& metadata);

// The encoded file with the metadata's blocks put in. Blocks a format cannot hold are left
// out, each with a line added to `dropped` ("IPTC", "XMP larger than 64 KiB" ...).
std::vector<uint8_t> PutPngMetadata(Bytes file, const ImageMetadata& metadata,
                                    std::vector<std::string>& dropped);
std::vector<uint8_t> PutJpegMetadata(Bytes file, const ImageMetadata& metadata,
                                     std::vector<std::string>& dropped);
std::vector<uint8_t> PutWebpMetadata(Bytes file, const ImageMetadata& metadata, bool hasAlpha,
                                     std::vector<std::string>& dropped);

// The orientation tag (0x0112) of an EXIF block's first directory, 1 when there is none.
int ExifOrientation(Bytes exif);
// Sets that tag where the block has it; false when it has none.
bool SetExifOrientation(std::vector<uint8_t>& exif, int orientation);

}  // namespace vx::app
