#include "params/settings_codec.h"

#include <algorithm>
#include <climits>

namespace vx {

namespace {

constexpr int32_t kMarkerValue = 1;

// Slot numbers that the upgrade rules compute from.
constexpr int kSlotExtraValue1 = 11;
constexpr int kSlotTexture = 25;
constexpr int kSlotExtraValue14 = 42;
constexpr int kSlotExtraValue17 = 49;

// Truncation toward zero into the int32 range; NaN becomes 0 and values beyond the range
// stop at its ends instead of being undefined.
int32_t TruncateToInt32(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// 32-bit arithmetic as the stored numbers wrap, without signed overflow.
int32_t WrapSubtract(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t ClampSide(int32_t v) { return std::clamp(v, 0, kThumbnailSide); }

// Slots 2 to 69 in file order, each with the first version that has it. The writer and the
// reader both walk this one list. Words() and Direction() cover three slots each.
template <typename S, typename Visitor>
void VisitSlots(S& s, Visitor& v) {
  v.Words(1, s.colourA1);        // 2-4
  v.Words(1, s.colourA2);        // 5-7
  v.Words(1, s.extraColour[1]);  // 8-10
  for (int i = 1; i <= 4; ++i) v.Value(1, s.extraValue[i]);  // 11-14
  v.Value(1, s.a);                                           // 15
  v.Value(1, s.density);                                     // 16
  for (int i = 5; i <= 8; ++i) v.Value(1, s.extraValue[i]);  // 17-20
  v.Value(1, s.brightness);                                  // 21
  v.Value(1, s.extraValue[9]);                               // 22
  v.Value(1, s.extraValue[10]);                              // 23
  v.Value(1, s.nebulaScale);                                 // 24
  v.Value(1, s.texture);                                     // 25
  v.Value(1, s.contrast);                                    // 26
  v.Value(1, s.starScale);                                   // 27
  v.Value(1, s.fibrousness);                                 // 28
  v.Value(1, s.extraValue[11]);                              // 29
  v.Value(1, s.extraValue[12]);                              // 30
  v.Words(1, s.extraColour[2]);  // 31-33
  v.Words(1, s.extraColour[2]);  // 34-36: the same colour again; on reading the second wins
  v.Words(2, s.extraColour[3]);  // 37-39
  v.Value(2, s.extraValue[13]);  // 40
  v.Value(2, s.depth);           // 41
  v.Value(2, s.extraValue[14]);  // 42
  v.Value(3, s.glueMode);        // 43
  v.Marker(3);                   // 44
  v.Value(4, s.extraValue[15]);  // 45
  v.Value(4, s.opacity);         // 46
  v.Value(4, s.extraValue[16]);  // 47
  v.Value(5, s.color);           // 48
  v.Value(5, s.extraValue[17]);  // 49
  v.Direction(8, s.direction1);  // 50-52
  v.Direction(8, s.direction2);  // 53-55
  v.Value(12, s.randomSeed);     // 56
  v.Value(14, s.b);              // 57
  v.Marker(16);                  // 58
  v.Value(17, s.extraValue[18]); // 59
  v.Words(18, s.colourB2);       // 60-62
  v.Words(18, s.colourB1);       // 63-65
  v.LegacyThumbnail(22);         // 66
  v.Words(23, s.extraColour[4]); // 67-69
}

constexpr int32_t kThumbnailBlockSince = 40;

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

struct SlotWriter {
  std::vector<uint8_t>& out;
  void Value(int32_t, int32_t v) { Append32(out, static_cast<uint32_t>(v)); }
  void Word(uint16_t w) { Append32(out, w); }
  void Words(int32_t, const Colour& c) {
    Word(c.red);
    Word(c.green);
    Word(c.blue);
  }
  void Direction(int32_t, const float (&d)[3]) {
    for (float c : d) Append32(out, static_cast<uint32_t>(TruncateToInt32(c * 100.0)));
  }
  void Marker(int32_t) { Append32(out, kMarkerValue); }
  void LegacyThumbnail(int32_t) { Append32(out, 0); }
};

// Walks the slots of one file. `slot` counts every slot of the list whether the version has
// it or not, so that a slot number names the same field in every version.
struct SlotReader {
  const uint8_t* data;
  size_t size;
  int32_t version;  // already limited to 1..50
  ParsedSettings& parsed;
  size_t pos = 4;
  int slot = 1;
  int firstMissing = INT_MAX;  // the first slot that the version has but the bytes lack

  bool Raw(uint32_t* v) {
    if (size - pos < 4) return false;
    const uint8_t* p = data + pos;
    *v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    pos += 4;
    return true;
  }
  // Steps to the next slot; true with its value when the version has it and it was read.
  bool Next(int32_t since, uint32_t* v) {
    ++slot;
    if (version < since) return false;
    if (Raw(v)) return true;
    firstMissing = std::min(firstMissing, slot);
    return false;
  }
  bool Read(int slotNumber) const { return slotNumber < firstMissing; }

  void Value(int32_t since, int32_t& field) {
    uint32_t v;
    if (Next(since, &v)) field = static_cast<int32_t>(v);
  }
  void Word(int32_t since, uint16_t& field) {
    uint32_t v;
    if (Next(since, &v)) field = static_cast<uint16_t>(v & 0xFFFF);
  }
  void Words(int32_t since, Colour& c) {
    Word(since, c.red);
    Word(since, c.green);
    Word(since, c.blue);
  }
  void Direction(int32_t since, float (&d)[3]) {
    for (float& c : d) {
      uint32_t v;
      if (Next(since, &v)) c = static_cast<float>(static_cast<int32_t>(v) * 0.01);
    }
  }
  void Marker(int32_t since) {
    uint32_t ignored;
    Next(since, &ignored);
  }
  // Flag; when nonzero the width W, the height (ignored) and W x W x 3 pixel bytes.
  void LegacyThumbnail(int32_t since) {
    ++slot;
    if (version < since) return;
    ThumbnailBlock& b = parsed.legacy;
    b.begun = true;
    uint32_t v;
    if (!Raw(&v)) {
      firstMissing = std::min(firstMissing, slot);
      return;
    }
    b.hasFlag = true;
    b.flag = static_cast<int32_t>(v);
    if (b.flag == 0 || !Raw(&v)) return;
    b.hasSize = true;
    b.width = ClampSide(static_cast<int32_t>(v));
    Raw(&v);  // the height: the picture is always W x W
    const size_t bytes = static_cast<size_t>(b.width) * static_cast<size_t>(b.width) * 3;
    b.dataOffset = pos;
    b.dataAvailable = std::min(bytes, size - pos);
    pos += b.dataAvailable;
  }

  // Flag; when nonzero the width, the height, the length N and N data bytes.
  void ThumbnailBlockFields() {
    ThumbnailBlock& b = parsed.jpeg;
    b.begun = true;
    uint32_t flag, width, height, length;
    if (!Raw(&flag)) return;
    b.hasFlag = true;
    b.flag = static_cast<int32_t>(flag);
    if (b.flag == 0) return;
    if (!Raw(&width) || !Raw(&height) || !Raw(&length)) return;
    b.hasSize = true;
    b.width = ClampSide(static_cast<int32_t>(width));
    b.height = ClampSide(static_cast<int32_t>(height));
    b.length = static_cast<int32_t>(length);
    b.dataOffset = pos;
    b.dataAvailable = b.length > 0 ? std::min(static_cast<size_t>(b.length), size - pos) : 0;
    pos += b.dataAvailable;
  }
};

// The rules that bring the fields of an older version to their present meaning.
void Upgrade(const SlotReader& r, Settings& s) {
  const int32_t v = r.version;
  if (v < 15 && r.Read(kSlotTexture)) s.texture = WrapSubtract(100, s.texture);
  if (v >= 2 && v < 11 && r.Read(kSlotExtraValue14)) {
    s.extraValue[14] = WrapAdd(s.extraValue[14], 1);
  }
  if (v < 25) s.extraValue[16] = 0;
  if (v >= 5 && v <= 12 && r.Read(kSlotExtraValue17)) {
    s.extraValue[17] = WrapSubtract(100, s.extraValue[17]);
  }
  if (v < 7) {
    s.extraColour[2] = s.colourA1;
    s.color = 100;
    s.brightness = 50;
  }
  if (v < 19) s.density = 57;
  if (v < 20) s.contrast = 0;
  if (v < 21) s.extraValue[13] = 50;
  if (v < 24) {
    s.extraValue[15] = 0;
    if (r.Read(kSlotExtraValue1)) s.extraValue[1] = TruncateToInt32(s.extraValue[1] / 0.3);
  }
}

}  // namespace

std::vector<uint8_t> EncodeSettings(const Settings& settings, const EncodedThumbnail* thumbnail) {
  std::vector<uint8_t> out;
  out.reserve(kSettingsSlotBytes + 16 + (thumbnail != nullptr ? thumbnail->jpeg.size() : 0));
  Append32(out, kSettingsFileVersion);
  SlotWriter writer{out};
  VisitSlots(settings, writer);
  if (thumbnail == nullptr || thumbnail->jpeg.empty()) {
    Append32(out, 0);
    return out;
  }
  Append32(out, 1);
  Append32(out, static_cast<uint32_t>(thumbnail->width));
  Append32(out, static_cast<uint32_t>(thumbnail->height));
  Append32(out, static_cast<uint32_t>(thumbnail->jpeg.size()));
  out.insert(out.end(), thumbnail->jpeg.begin(), thumbnail->jpeg.end());
  return out;
}

ParsedSettings ParseSettings(const uint8_t* data, size_t size, Settings& settings) {
  ParsedSettings parsed;
  if (data == nullptr || size < 4) return parsed;
  const int32_t stored = static_cast<int32_t>((uint32_t{data[0]} << 24) |
                                              (uint32_t{data[1]} << 16) |
                                              (uint32_t{data[2]} << 8) | data[3]);
  parsed.hasVersion = true;
  parsed.version = stored;
  // Slots 2..36 are read for every version, and no rule tells versions below 1 from 1 or
  // versions above 50 from 50.
  SlotReader reader{data, size, std::clamp(stored, 1, kSettingsFileVersion), parsed};
  VisitSlots(settings, reader);
  Upgrade(reader, settings);
  if (reader.version >= kThumbnailBlockSince) reader.ThumbnailBlockFields();
  return parsed;
}

std::vector<uint8_t> EncodeDotDirectory(const int32_t (&filled)[kDotCount]) {
  std::vector<uint8_t> out;
  out.reserve(kDotDirectoryBytes);
  Append32(out, kSettingsFileVersion);
  for (int32_t flag : filled) Append32(out, static_cast<uint32_t>(flag));
  return out;
}

void ParseDotDirectory(const uint8_t* data, size_t size, int32_t (&filled)[kDotCount]) {
  for (int32_t& flag : filled) flag = 0;
  if (data == nullptr) return;
  for (int i = 0; i < kDotCount; ++i) {
    const size_t at = 4 + 4 * static_cast<size_t>(i);
    if (size < at + 4) break;
    const uint8_t* p = data + at;
    filled[i] = static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) |
                                     (uint32_t{p[2]} << 8) | p[3]);
  }
}

}  // namespace vx
