#pragma once

// JPEG streams in memory, through libjpeg: encoding from and decoding into an ImagePyramid
// with the program's own quantisation tables and header markers, JPEG files with metadata and
// the thumbnail block of settings files. A library error ends the operation cleanly; warnings
// are ignored.

#include <cstddef>
#include <cstdint>

#include "codecs/metadata.h"
#include "core/geometry.h"
#include "image/image_pyramid.h"
#include "util/file_io.h"

namespace vx {

constexpr int kJpegStagingBytes = 4096;   // the chunk size between the library and memory
constexpr int kJpegMaxMarkerData = 65533;  // longer marker data is not written
constexpr int kThumbnailQuality = 80;

// The program's quantisation table for a quality decile (0..9, clamped) and slot (0 luminance,
// 1 chrominance), 64 values in natural row-by-row order.
const uint16_t* JpegQuantTable(int decile, int slot);

// The encoded width or height of a rectangle side: the side, raised to 16 when smaller.
int32_t JpegEncodedSide(int32_t side);

// Encodes the rectangle of level 0 of the image (any pixel type) as a three-component JPEG at
// the given quality (clamped to 0..99). Sides below 16 are raised to 16; pixels outside the
// image repeat its nearest edge pixel. The EXIF block goes into an APP1 marker and the IPTC
// block into an APP13 marker when given (their JPEG forms, built with the prefix). Returns the
// number of bytes written to `out`, or 0 when the encoding failed or did not fit `capacity`.
size_t EncodeJpeg(const ImagePyramid& image, const Rect& rect, uint8_t* out, size_t capacity,
                  int quality, const MetadataBlock* exif, const MetadataBlock* iptc);

// Results of DecodeJpeg.
constexpr int kJpegDecoded = 0;       // the whole stream was read
constexpr int kJpegNoPixels = 1;      // the image has no pixels; nothing was read
constexpr int kJpegDecodeFailed = -1;  // the stream ended in an error; what was stored stays

// Decodes a one- or three-component stream into level 0 of the image: stream pixel (x, y)
// goes to (rect.left + x, rect.top + y) when it lies inside both the rectangle and the image,
// and is dropped otherwise. Grey streams store (v, v, v, 1); colour streams (r, g, b, 1).
// Streams with another component count store nothing. Never reads past `length` bytes.
int DecodeJpeg(ImagePyramid& image, const Rect& rect, const uint8_t* data, size_t length);

// Writes the whole image as a JPEG file with the EXIF and IPTC blocks of the record (none
// when it is null) into an open file, then cuts the file at its position. The file stays open.
// kFileWriteFailed, with nothing written, when the encoding buffer cannot be had or the
// encoding fails.
int WriteJpegFile(const ImagePyramid& image, FileHandle file, int quality,
                  const MetadataRecord* record);

// Writes the thumbnail block of a settings file: the values 1, width, height and the length N
// of the stream, then the N bytes of the image encoded at quality 80 without metadata; or the
// single value 0 when there is no image or it cannot be encoded.
int WriteThumbnailBlock(FileHandle file, const ImagePyramid* thumbnail);

}  // namespace vx
