#include "documents/psd_writer.h"

#include <cstring>
#include <vector>

#include "codecs/metadata.h"
#include "image/image_pyramid.h"
#include "image/pixel_codec.h"

namespace vx {

namespace {

constexpr uint32_t kMaxSide = 30000;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;

// Colour mode data of a 32-bit document: the HDR toning block.
constexpr uint8_t kHdrToning[74] = {
    0x68, 0x64, 0x72, 0x74, 0x00, 0x00, 0x00, 0x03, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x00, 0x00, 0x00, 0x08, 0x00, 0x44, 0x00, 0x65, 0x00, 0x66, 0x00, 0x61, 0x00, 0x75,
    0x00, 0x6c, 0x00, 0x74, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
    0xff, 0x00, 0xff, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x80,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x3f, 0x80, 0x00, 0x00};

// Resource 1001: the print record, sixty 16-bit words.
constexpr uint16_t kPrintRecord[60] = {
    0x0028, 0x0000, 0x0048, 0x0048, 0x0000, 0x0000, 0x02e7, 0x0252, 0xfff7, 0xfff7, 0x030f, 0x025b,
    0x2002, 0x0528, 0x03fc, 0x0000, 0x0000, 0x0168, 0x0168, 0x0000, 0x0000, 0x0e83, 0x0b9a, 0x0174,
    0x0032, 0x0b9a, 0x48a8, 0x004b, 0x0001, 0x0101, 0x0000, 0x0001, 0x270f, 0x0001, 0x0001, 0x0000,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0001, 0x0064, 0x0300,
    0x0000, 0x0000, 0x0000, 0x0203, 0x20b1, 0x0400, 0x1200, 0x0300, 0x4500, 0x0000, 0x3644, 0x6120};

// Resource 1005: 72 pixels per inch (16.16 fixed point), shown in inches, both directions.
constexpr uint8_t kResolution[16] = {0x00, 0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01,
                                     0x00, 0x48, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01};

// Resource 1011: print flags.
constexpr uint8_t kPrintFlags[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};

// Resource 1016: one transfer function (curve 0, eleven unset points, 1000; no override), four
// times.
constexpr uint16_t kTransferFunction[14] = {0,      0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                                            0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 1000,   0};

// Resource 1069: the selected layer (count 1, identifier 12).
constexpr uint8_t kLayerSelection[6] = {0, 1, 0, 0, 0, 12};

// Layer channels in the order of the record (alpha, red, green, blue) as components of the
// image's pixels (red, green, blue, alpha).
constexpr int kLayerChannels[4] = {3, 0, 1, 2};
constexpr int16_t kLayerChannelIds[4] = {-1, 0, 1, 2};

constexpr char kLayerName[] = "layer 1";
constexpr uint8_t kBlendingRange[8] = {0, 0, 255, 255, 0, 0, 255, 255};

// Matte values of the composite's checkerboard.
constexpr uint32_t kLight8 = 255, kDark8 = 204;
constexpr uint32_t kLight16 = 32640, kDark16 = 26112;

uint64_t SamplesPerChannel(const PsdDescriptor& d) {
  return static_cast<uint64_t>(d.width) * static_cast<uint64_t>(d.height);
}

uint64_t ChannelBytes(const PsdDescriptor& d) {
  return SamplesPerChannel(d) * static_cast<uint64_t>(d.bytesPerChannel);
}

uint64_t RoundUp4(uint64_t n) { return (n + 3) & ~uint64_t{3}; }

// Calls visit(x, pixel address) for every pixel of row y of level 0, a tile span at a time.
template <typename Visit>
void ForEachPixel(const ImagePyramid& image, int32_t y, Visit visit) {
  const int32_t width = image.Width();
  const int32_t step = image.BytesPerPixel();
  for (int32_t x0 = 0; x0 < width; x0 += kPyramidTileWidth) {
    const int32_t end = x0 + kPyramidTileWidth < width ? x0 + kPyramidTileWidth : width;
    const uint8_t* p = image.PixelAddress(0, x0, y);
    for (int32_t x = x0; x < end; ++x, p += step) visit(x, p);
  }
}

uint32_t FloatBits(const uint8_t* pixel, int component) {
  uint32_t bits;
  std::memcpy(&bits, pixel + 4 * component, 4);
  return bits;
}

uint32_t Component16(const uint8_t* pixel, int component) {
  uint16_t v;
  std::memcpy(&v, pixel + 2 * component, 2);
  return v;
}

// A 16-bit component kept within full scale (32768).
uint32_t FullScaleAtMost(uint32_t v) { return v < 32768 ? v : 32768; }

uint32_t Component8(const uint8_t* pixel, int component) {
  return (LoadWord(pixel) >> (24 - 8 * component)) & 0xFF;
}

// One sample of a component in the file's encoding for the document's depth.
void LayerSample(PsdOutput& out, int32_t bytesPerChannel, const uint8_t* pixel, int component) {
  switch (bytesPerChannel) {
    case 1: out.Byte(Component8(pixel, component)); break;
    case 2: out.Word16(Psd16(Component16(pixel, component))); break;
    default: out.Word32(FloatBits(pixel, component)); break;
  }
}

// --- Header and colour mode data -----------------------------------------------------------------

void Header(PsdOutput& out, const PsdDescriptor& d) {
  out.Bytes("8BPS", 4);
  out.Word16(1);
  out.Zeros(6);
  // The 8-bit composite is opaque: red, green and blue. Deeper documents mark their composite
  // as transparent (the "Mt16" and "Mt32" blocks), so the alpha plane is counted with it.
  out.Word16(d.bytesPerChannel == 1 ? 3 : 4);
  out.Word32(static_cast<uint32_t>(d.height));
  out.Word32(static_cast<uint32_t>(d.width));
  out.Word16(static_cast<uint32_t>(8 * d.bytesPerChannel));
  out.Word16(3);  // RGB
}

void ColourModeData(PsdOutput& out, const PsdDescriptor& d) {
  if (d.bytesPerChannel == 4) {
    out.Word32(sizeof kHdrToning);
    out.Bytes(kHdrToning, sizeof kHdrToning);
  } else {
    out.Word32(0);
  }
}

// --- Image resources -----------------------------------------------------------------------------

struct Resource {
  uint16_t number;
  std::vector<uint8_t> data;
};

std::vector<uint8_t> Words(const uint16_t* words, size_t count, int repeat = 1) {
  std::vector<uint8_t> bytes;
  for (int r = 0; r < repeat; ++r) {
    for (size_t i = 0; i < count; ++i) {
      bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
      bytes.push_back(static_cast<uint8_t>(words[i]));
    }
  }
  return bytes;
}

std::vector<uint8_t> Copy(const void* data, size_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + count);
}

// The resource blocks in the order they are written. Every block's data is followed by a zero
// byte when its size is odd, so that the next block starts on an even offset as readers expect.
std::vector<Resource> ResourceList(const PsdDescriptor& d, const PsdResources& r) {
  constexpr int kBlockHeader = 12;  // "8BIM", number, empty name, size
  const uint32_t layers = static_cast<uint32_t>(d.layerCount);
  std::vector<Resource> list;
  list.push_back({1001, Words(kPrintRecord, 60)});
  list.push_back({1005, Copy(kResolution, sizeof kResolution)});
  list.push_back({1011, Copy(kPrintFlags, sizeof kPrintFlags)});
  list.push_back({1016, Words(kTransferFunction, 14, 4)});
  list.push_back({1035, Copy(MakerUrl(), std::strlen(MakerUrl()))});
  if (r.icc != nullptr && r.iccSize > 0) list.push_back({1039, Copy(r.icc, r.iccSize)});
  // The metadata builds the IPTC block as a complete resource block of number 1028: its data
  // follows the 12-byte block header.
  if (r.iptc != nullptr && r.iptcSize > kBlockHeader) {
    list.push_back(
        {1028, Copy(r.iptc + kBlockHeader, static_cast<size_t>(r.iptcSize - kBlockHeader))});
  }
  if (r.exif != nullptr && r.exifSize > 0) {
    list.push_back({1058, Copy(r.exif, static_cast<size_t>(r.exifSize))});
  }
  if (d.bytesPerChannel == 4) {
    list.push_back({1069, Copy(kLayerSelection, sizeof kLayerSelection)});
    list.push_back({1072, std::vector<uint8_t>(layers, 1)});
  }
  list.push_back({1024, {static_cast<uint8_t>(layers >> 8), static_cast<uint8_t>(layers)}});
  list.push_back({1026, std::vector<uint8_t>(2 * layers, 0)});
  return list;
}

void ResourceBlocks(PsdOutput& out, const std::vector<Resource>& list) {
  for (const Resource& resource : list) {
    out.Bytes("8BIM", 4);
    out.Word16(resource.number);
    out.Word16(0);  // empty name
    out.Word32(static_cast<uint32_t>(resource.data.size()));
    out.Bytes(resource.data.data(), resource.data.size());
    if (resource.data.size() % 2 != 0) out.Byte(0);
  }
}

void ImageResources(PsdOutput& out, const PsdDescriptor& d, const PsdResources& r) {
  const std::vector<Resource> list = ResourceList(d, r);
  PsdOutput counter;
  ResourceBlocks(counter, list);
  out.Word32(static_cast<uint32_t>(counter.Count()));
  ResourceBlocks(out, list);
}

// --- Layer and mask information ------------------------------------------------------------------

void LayerRecord(PsdOutput& out, const PsdDescriptor& d) {
  out.Word32(0);
  out.Word32(0);
  out.Word32(static_cast<uint32_t>(d.height));
  out.Word32(static_cast<uint32_t>(d.width));
  out.Word16(4);
  for (int16_t id : kLayerChannelIds) {
    out.Word16(static_cast<uint16_t>(id));
    out.Word32(static_cast<uint32_t>(ChannelBytes(d) + 2));
  }
  out.Bytes("8BIM", 4);
  out.Bytes("norm", 4);
  out.Byte(255);                              // opacity
  out.Byte(0);                                // clipping
  out.Byte(d.bytesPerChannel == 4 ? 8 : 40);  // flags
  out.Byte(0);
  out.Word32(56);  // extra data: mask length, blending ranges, name
  out.Word32(0);   // no layer mask
  out.Word32(5 * sizeof kBlendingRange);
  for (int range = 0; range < 5; ++range) out.Bytes(kBlendingRange, sizeof kBlendingRange);
  const uint64_t nameBytes = 1 + std::strlen(kLayerName);
  out.Byte(static_cast<uint32_t>(nameBytes - 1));
  out.Bytes(kLayerName, nameBytes - 1);
  out.Zeros(RoundUp4(nameBytes) - nameBytes);
}

void ChannelData(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image) {
  for (int component : kLayerChannels) {
    out.Word16(0);  // raw
    if (out.Counting()) {
      out.Counted(ChannelBytes(d));
      continue;
    }
    for (int32_t y = 0; y < d.height; ++y) {
      ForEachPixel(*image, y, [&](int32_t, const uint8_t* p) {
        LayerSample(out, d.bytesPerChannel, p, component);
      });
      out.RowWritten();
    }
  }
}

// The layer info without its length field; `fill` runs before the channel data is written.
void LayerInfoBody(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image,
                   const std::function<void()>& fill) {
  out.Word16(static_cast<uint32_t>(d.layerCount));
  LayerRecord(out, d);
  if (!out.Counting() && fill) fill();
  ChannelData(out, d, image);
}

uint64_t LayerInfoLength(const PsdDescriptor& d) {
  PsdOutput counter;
  LayerInfoBody(counter, d, nullptr, {});
  return counter.Count();
}

void LayerInfo(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image,
               const std::function<void()>& fill) {
  out.Word32(static_cast<uint32_t>(LayerInfoLength(d)));
  LayerInfoBody(out, d, image, fill);
}

void TaggedBlockHeader(PsdOutput& out, const char* key, uint64_t length) {
  out.Bytes("8BIM", 4);
  out.Bytes(key, 4);
  out.Word32(static_cast<uint32_t>(length));
}

void LayerAndMask(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image,
                  const std::function<void()>& fill) {
  const uint64_t length = LayerInfoLength(d);
  if (d.bytesPerChannel == 1) {
    out.Word32(static_cast<uint32_t>(4 + length + 4));
    LayerInfo(out, d, image, fill);
    out.Word32(0);  // no global layer mask info
    return;
  }
  // Deeper documents keep the layer in a tagged block; the plain layer info stays empty.
  const uint64_t padded = RoundUp4(4 + length);
  const bool thirtyTwo = d.bytesPerChannel == 4;
  out.Word32(static_cast<uint32_t>(padded + (thirtyTwo ? 68 : 28)));
  out.Word32(0);  // layer info
  out.Word32(0);  // global layer mask info
  TaggedBlockHeader(out, thirtyTwo ? "Mt32" : "Mt16", 0);
  out.Bytes("8BIM", 4);
  out.Bytes(thirtyTwo ? "Lr32" : "Lr16", 4);
  LayerInfo(out, d, image, fill);
  out.Zeros(padded - (4 + length));
  if (thirtyTwo) {
    TaggedBlockHeader(out, "LMsk", 14);
    out.Word16(0);  // colour space
    out.Word16(65535);
    out.Zeros(6);      // colour components
    out.Word16(50);    // opacity
    out.Byte(128);     // kind
    out.Zeros(1 + 2);  // filler, then padding
    TaggedBlockHeader(out, "Pat3", 0);
  }
}

// --- Merged image data ---------------------------------------------------------------------------

void MergedPlanes8(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image) {
  for (int plane = 0; plane < 4; ++plane) {
    for (int32_t y = 0; y < d.height; ++y) {
      ForEachPixel(*image, y, [&](int32_t x, const uint8_t* p) {
        const uint32_t m = PsdLightSquare(x, y) ? kLight8 : kDark8;
        const uint32_t a = Component8(p, 3);
        const uint32_t v = Component8(p, plane);  // plane 3: the alpha itself
        out.Byte((m * (255 - a) + v * a) / 255);
      });
      out.RowWritten();
    }
  }
}

void MergedPlanes16(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image) {
  for (int plane = 0; plane < 3; ++plane) {
    for (int32_t y = 0; y < d.height; ++y) {
      ForEachPixel(*image, y, [&](int32_t x, const uint8_t* p) {
        const uint32_t m = PsdLightSquare(x, y) ? kLight16 : kDark16;
        const uint32_t a = FullScaleAtMost(Component16(p, 3));
        const uint32_t v = FullScaleAtMost(Component16(p, plane));
        out.Word16(Psd16((v * a + m * (32768 - a)) >> 15));
      });
      out.RowWritten();
    }
  }
  for (uint64_t i = 0; i < 2 * SamplesPerChannel(d); ++i) out.Word16(65535);
}

void MergedPlanesFloat(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image) {
  for (int plane = 0; plane < 4; ++plane) {
    for (int32_t y = 0; y < d.height; ++y) {
      ForEachPixel(*image, y, [&](int32_t, const uint8_t* p) { out.Word32(FloatBits(p, plane)); });
      out.RowWritten();
    }
  }
}

void MergedImage(PsdOutput& out, const PsdDescriptor& d, const ImagePyramid* image) {
  out.Word16(0);  // raw
  const uint64_t planes = d.bytesPerChannel == 2 ? 5 : 4;
  if (out.Counting()) {
    out.Counted(planes * ChannelBytes(d));
    return;
  }
  switch (d.bytesPerChannel) {
    case 1: MergedPlanes8(out, d, image); break;
    case 2: MergedPlanes16(out, d, image); break;
    default: MergedPlanesFloat(out, d, image); break;
  }
}

void Document(PsdOutput& out, const PsdDescriptor& d, const PsdResources& resources,
              const ImagePyramid* image, const std::function<void()>& fill) {
  Header(out, d);
  ColourModeData(out, d);
  ImageResources(out, d, resources);
  LayerAndMask(out, d, image, fill);
  MergedImage(out, d, image);
}

}  // namespace

void PsdOutput::Bytes(const void* data, uint64_t count) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < count; ++i) Byte(bytes[i]);
}

void PsdOutput::Zeros(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) Byte(0);
}

PsdDescriptor DescribePsd(int32_t width, int32_t height, int32_t bytesPerChannel) {
  PsdDescriptor d;
  d.width = width;
  d.height = height;
  d.bytesPerChannel = bytesPerChannel;
  return d;
}

int32_t PsdPixelType(int32_t bytesPerChannel) {
  return bytesPerChannel == 1 ? kPixel8 : bytesPerChannel == 2 ? kPixel16 : kPixelFloat;
}

bool PsdFits(const PsdDescriptor& d) {
  if (d.width <= 0 || d.height <= 0) return false;
  if (static_cast<uint32_t>(d.width) > kMaxSide || static_cast<uint32_t>(d.height) > kMaxSide) {
    return false;
  }
  // The largest length field is the layer and mask section's.
  return RoundUp4(4 + LayerInfoLength(d)) + 68 <= kMax32;
}

void WritePsd(PsdOutput& out, const PsdDescriptor& d, const PsdResources& resources,
              const ImagePyramid& image, const std::function<void()>& fill) {
  Document(out, d, resources, &image, fill);
}

uint64_t PsdLength(const PsdDescriptor& d, const PsdResources& resources) {
  PsdOutput counter;
  Document(counter, d, resources, nullptr, {});  // counting reads no pixels
  return counter.Count();
}

}  // namespace vx
