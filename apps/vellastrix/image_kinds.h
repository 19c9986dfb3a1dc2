#pragma once

// The kinds of image file the program reads and writes: one row each (signature, extensions,
// depths, where metadata goes), and the checks that need no image library. The program and
// the image module both use them.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image.h"
#include "image_io.h"
#include "metadata_blocks.h"

namespace vx::app {

enum class MetadataHome { kBlocks, kAttributes };

struct FileKind {
  const char* name;        // also the image library's format name, but for "exr"
  const char* title;       // for messages
  const char* library;     // the image library's name of the format
  std::array<const char*, 3> extensions;
  bool (*signature)(Bytes head);
  bool holds8, holds16, holdsFloat, holdsAlpha;
  MetadataHome metadata;
  std::array<const char*, 5> compressions;  // the first is the default; empty: not chosen
  int32_t maxSide;                          // the longest side its writer takes
};

bool IsPng(Bytes h);
bool IsJpeg(Bytes h);
bool IsTiff(Bytes h);
bool IsExr(Bytes h);
bool IsWebp(Bytes h);

inline constexpr FileKind kKinds[] = {
    {"png", "PNG", "png", {"png", nullptr, nullptr}, IsPng, true, true, false, true, MetadataHome::kBlocks,
     {"deflate", "none", nullptr, nullptr, nullptr}, 1000000},
    {"jpeg", "JPEG", "jpeg", {"jpg", "jpeg", "jpe"}, IsJpeg, true, false, false, false, MetadataHome::kBlocks, {}, 65500},
    {"tiff", "TIFF", "tiff", {"tif", "tiff", nullptr}, IsTiff, true, true, true, true, MetadataHome::kAttributes,
     {"deflate", "none", "lzw", "packbits", nullptr}, kMaxImageSide},
    {"exr", "OpenEXR", "openexr", {"exr", nullptr, nullptr}, IsExr, false, false, true, true, MetadataHome::kAttributes,
     {"zip", "none", "piz", "rle", nullptr}, kMaxImageSide},
    {"webp", "WebP", "webp", {"webp", nullptr, nullptr}, IsWebp, true, false, false, true, MetadataHome::kBlocks, {}, 16383},
};

const FileKind* FindKind(std::string_view nameOrExtension);

// The compression a writer uses: a name of the kind's list, deflate with its level (1 to 9,
// "deflate:9"; zlib's default without one).
struct Compression {
  std::string name;
  int level = 6;
};
// The compression that `options` ask of `kind` (its default when they name none); false when
// the kind has no such compression or level.
bool ParseCompression(const FileKind& kind, const WriteOptions& options, Compression& compression);
// That compression of options already checked by CheckWritable.
Compression ChosenCompression(const FileKind& kind, const WriteOptions& options);
const FileKind* KindForOutput(const std::string& path, const Image& image, const WriteOptions& options);
// Tells options.note which of the metadata's blocks the kind could not hold.
void NoteLeftOut(const FileKind& kind, const std::vector<std::string>& dropped, const WriteOptions& options);
// The time of writing that TIFF and OpenEXR files hold, "YYYY:MM:DD HH:MM:SS" in local time;
// SOURCE_DATE_EPOCH (seconds since 1970, as reproducible builds set it) gives another, in UTC,
// so that a run can be repeated byte for byte.
std::string TimeOfWriting();
// One attribute of an OpenEXR header.
struct ExrHeaderAttribute {
  std::string name, type;
  std::vector<uint8_t> value;
};
// The attributes held one after another as an OpenEXR header holds them (name and type each
// ended by a zero byte, the value's size, the value), up to the zero byte that ends the header
// or a damaged attribute.
std::vector<ExrHeaderAttribute> ParseExrAttributes(Bytes bytes);
// Appends the attribute as the header holds it.
void PutExrAttribute(const ExrHeaderAttribute& attribute, std::vector<uint8_t>& out);
// "PNG, JPEG, ...", for messages.
std::string KnownKinds();

// How the image's samples become the file's: depth, channels, alpha.
struct Layout {
  int depth = 8;
  int channels = 3;
  bool dropAlpha = false;  // flattened onto white
};

// The file's layout for the image, or why the kind cannot hold it.
std::string PlanLayout(const FileKind& kind, const Image& image, const WriteOptions& o, Layout& layout);

// A sample of the image as a number from 0 to 1 (float samples as they are).
double SampleValue(const Image& image, size_t index);

// Row y of the image in the file's layout; `buffer` holds it when it is not the image's own.
const void* FileRow(const Image& image, const Layout& layout, int32_t y, std::vector<uint8_t>& buffer);
// The same for one row of samples of a picture shaped as `header` (its size, channels and
// depth; its samples may be elsewhere), with the file's own samples of a 16-bit row read from a
// file (`originals`, or null).
const void* FileRowOf(const Image& header, const uint8_t* samples, const uint16_t* originals, const Layout& layout,
                      std::vector<uint8_t>& buffer);

}  // namespace vx::app
