/*
 * Walks a PSD document from its signature to its last byte and copies the parts into a PsdFile. A
 * cursor checks every read against the end of the data, and each section's end, worked out from
 * its length field, is compared with where reading stopped. Any mismatch throws inside the walk,
 * and ParsePsd turns the exception into the `error` text. SampleAt then picks single samples out
 * of the channel data.
 */
#include "tests/documents/psd_file.h"

#include <stdexcept>

namespace vx::testing {

namespace {

// Keeps a reference, so the bytes must outlive it. A copy shares the bytes but moves on its own,
// which allows looking ahead.
class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
  uint64_t Position() const { return at_; }
  uint64_t Size() const { return bytes_.size(); }
  void Need(uint64_t n) const {
    // Lengths from the file have at most 32 bits and the sum is made in 64, so a huge length
    // cannot wrap round and pass.
    if (at_ + n > bytes_.size()) {
      throw std::runtime_error("runs past the end at " + std::to_string(at_));
    }
  }
  uint32_t Number(int n) {
    Need(static_cast<uint64_t>(n));
    uint32_t v = 0;
    // Big-endian: the bytes 01 2C give 300. n may be at most 4, the width of the result.
    for (int i = 0; i < n; ++i) v = v << 8 | bytes_[at_++];
    return v;
  }
  uint32_t U8() { return Number(1); }
  uint32_t U16() { return Number(2); }
  uint32_t U32() { return Number(4); }
  Bytes Take(uint64_t n) {
    Need(n);
    Bytes out(bytes_.begin() + static_cast<ptrdiff_t>(at_),
              bytes_.begin() + static_cast<ptrdiff_t>(at_ + n));
    at_ += n;
    return out;
  }
  std::string Text(uint64_t n) {
    const Bytes b = Take(n);
    return std::string(b.begin(), b.end());
  }
  void ExpectAt(uint64_t position, const std::string& what) const {
    if (at_ != position) {
      throw std::runtime_error(what + " ends at " + std::to_string(at_) + ", its length says " +
                               std::to_string(position));
    }
  }

 private:
  const Bytes& bytes_;
  uint64_t at_ = 0;
};

// The layer info from its length field on; returns L.
uint32_t ReadLayerInfo(Reader& in, PsdLayer& layer) {
  const uint32_t length = in.U32();
  const uint64_t end = in.Position() + length;
  // Read as signed, because PSD also permits a negative count; -1 is refused here like any other
  // value but 1.
  if (static_cast<int16_t>(in.U16()) != 1) throw std::runtime_error("layer count is not 1");
  layer.top = static_cast<int32_t>(in.U32());
  layer.left = static_cast<int32_t>(in.U32());
  layer.bottom = static_cast<int32_t>(in.U32());
  layer.right = static_cast<int32_t>(in.U32());
  const uint32_t channels = in.U16();
  for (uint32_t c = 0; c < channels; ++c) {
    // The cast turns 0xFFFF into -1, the format's id for the transparency channel.
    layer.channelIds.push_back(static_cast<int16_t>(in.U16()));
    layer.channelLengths.push_back(in.U32());
  }
  layer.blendSignature = in.Text(4);
  layer.blendMode = in.Text(4);
  layer.opacity = static_cast<int>(in.U8());
  layer.clipping = static_cast<int>(in.U8());
  layer.flags = static_cast<int>(in.U8());
  in.U8();
  layer.extraLength = in.U32();
  const uint64_t extraEnd = in.Position() + layer.extraLength;
  layer.maskLength = in.U32();
  in.Take(layer.maskLength);
  layer.rangesLength = in.U32();
  layer.ranges = in.Take(layer.rangesLength);
  const uint32_t nameLength = in.U8();
  layer.name = in.Text(nameLength);
  // The length byte and the name together fill a multiple of 4: "layer 1" takes 1 + 7 = 8 and
  // needs no padding, a name of 4 letters needs 3 bytes.
  in.Take((4 - (1 + nameLength) % 4) % 4);
  in.ExpectAt(extraEnd, "the layer's extra data");
  for (uint32_t c = 0; c < channels; ++c) {
    layer.compression.push_back(static_cast<uint16_t>(in.U16()));
    // The stored length includes the 2-byte compression code just read: 2402 leaves 2400 sample
    // bytes. A length below 2 wraps to about 4 billion and fails in Need.
    layer.channels.push_back(in.Take(layer.channelLengths[c] - 2));
  }
  in.ExpectAt(end, "the layer info");
  return length;
}

}  // namespace

PsdFile ParsePsd(const Bytes& bytes) {
  PsdFile f;
  Reader in(bytes);
  try {
    if (in.Text(4) != "8BPS") throw std::runtime_error("no signature");
    f.version = static_cast<uint16_t>(in.U16());
    in.Take(6);
    f.channels = static_cast<uint16_t>(in.U16());
    f.height = in.U32();
    f.width = in.U32();
    f.depth = static_cast<uint16_t>(in.U16());
    f.mode = static_cast<uint16_t>(in.U16());

    f.colourModeData = in.Take(in.U32());

    const uint32_t resourcesLength = in.U32();
    const uint64_t resourcesEnd = in.Position() + resourcesLength;
    while (in.Position() < resourcesEnd) {
      if (in.Text(4) != "8BIM") throw std::runtime_error("resource without 8BIM");
      PsdResource r;
      r.id = static_cast<uint16_t>(in.U16());
      if (in.U16() != 0) throw std::runtime_error("resource with a name");
      const uint32_t size = in.U32();
      r.data = in.Take(size);
      // Odd data is followed by a pad byte that its size leaves out: size 5 takes 6 bytes.
      if (size % 2 != 0) in.Take(1);
      f.resources.push_back(r);
    }
    in.ExpectAt(resourcesEnd, "the image resources");

    f.layerSectionLength = in.U32();
    const uint64_t sectionEnd = in.Position() + f.layerSectionLength;
    // At 8 bits the layer info stands directly in the section; at other depths it is looked for in
    // an Lr16 or Lr32 block.
    if (f.depth == 8) {
      f.layerInfoLength = ReadLayerInfo(in, f.layer);
      f.plainLayerInfoLength = f.layerInfoLength;
      if (in.U32() != 0) throw std::runtime_error("global layer mask info");
    } else {
      f.plainLayerInfoLength = in.U32();
      if (in.U32() != 0) throw std::runtime_error("global layer mask info");
      while (in.Position() < sectionEnd) {
        const uint64_t start = in.Position();
        if (in.Text(4) != "8BIM") throw std::runtime_error("tagged block without 8BIM");
        PsdTaggedBlock block;
        block.key = in.Text(4);
        if (block.key == "Lr16" || block.key == "Lr32") {
          // ReadLayerInfo reads the length field itself, so the length is taken through a copy
          // that leaves `in` in place.
          Reader copy = in;
          block.length = copy.U32();
          f.layerInfoLength = ReadLayerInfo(in, f.layer);
        } else {
          block.length = in.U32();
          block.data = in.Take(block.length);
        }
        // Padding counts from the block's signature: 12 bytes of header and 10 of data make 22, so
        // 2 are skipped.
        in.Take((4 - (in.Position() - start) % 4) % 4);
        f.blocks.push_back(block);
      }
    }
    in.ExpectAt(sectionEnd, "the layer and mask section");

    f.mergedOffset = in.Position();
    f.mergedCompression = static_cast<uint16_t>(in.U16());
    f.merged = in.Take(in.Size() - in.Position());
  } catch (const std::exception& e) {
    // Fields read before the failure keep their values, so callers check `error` first.
    f.error = e.what();
  }
  return f;
}

uint32_t SampleAt(const Bytes& plane, uint64_t i, int bytesPerSample) {
  uint32_t v = 0;
  for (int k = 0; k < bytesPerSample; ++k)
    v = v << 8 | plane[i * static_cast<uint64_t>(bytesPerSample) + static_cast<uint64_t>(k)];
  return v;
}

}  // namespace vx::testing
