#pragma once

// A strict reader of the PSD documents the export writes, for the tests: it walks the file by
// its own length fields and fails on any length that does not land where the next part begins.

#include <cstdint>
#include <string>
#include <vector>

namespace vx::testing {

using Bytes = std::vector<uint8_t>;

struct PsdLayer {
  int32_t top = 0, left = 0, bottom = 0, right = 0;
  std::vector<int16_t> channelIds;
  std::vector<uint32_t> channelLengths;
  std::string blendSignature, blendMode;
  int opacity = 0, clipping = 0, flags = 0;
  uint32_t extraLength = 0, maskLength = 0, rangesLength = 0;
  Bytes ranges;
  std::string name;
  std::vector<uint16_t> compression;  // per channel
  std::vector<Bytes> channels;        // per channel, the samples after the compression code
};

struct PsdTaggedBlock {
  std::string key;
  uint32_t length = 0;
  Bytes data;  // `length` bytes
};

struct PsdResource {
  uint16_t id = 0;
  Bytes data;
};

struct PsdFile {
  std::string error;  // empty when the whole file was read
  uint16_t version = 0, channels = 0, depth = 0, mode = 0;
  uint32_t height = 0, width = 0;
  Bytes colourModeData;
  std::vector<PsdResource> resources;
  uint32_t layerSectionLength = 0;
  uint32_t plainLayerInfoLength = 0;   // the section's own layer info length field
  uint32_t layerInfoLength = 0;        // L, wherever the layer info is
  std::vector<PsdTaggedBlock> blocks;  // the tagged blocks of 16- and 32-bit documents
  PsdLayer layer;
  uint64_t mergedOffset = 0;
  uint16_t mergedCompression = 0;
  Bytes merged;  // every byte after the compression code up to the end of the file

  const PsdResource* Resource(uint16_t id) const {
    for (const PsdResource& r : resources) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }
  std::vector<uint16_t> ResourceIds() const {
    std::vector<uint16_t> ids;
    for (const PsdResource& r : resources) ids.push_back(r.id);
    return ids;
  }
  std::vector<std::string> BlockKeys() const {
    std::vector<std::string> keys;
    for (const PsdTaggedBlock& b : blocks) keys.push_back(b.key);
    return keys;
  }
};

PsdFile ParsePsd(const Bytes& bytes);

// Big-endian sample i of a plane of 1, 2 or 4-byte samples.
uint32_t SampleAt(const Bytes& plane, uint64_t i, int bytesPerSample);

}  // namespace vx::testing
