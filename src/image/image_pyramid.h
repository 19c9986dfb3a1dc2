#pragma once

// The filter's one image class: a full-size image (level 0) with a chain of halved levels down
// to 1 x 1, at most 20 levels, every level stored in tiles 512 pixels wide and up to 512 rows
// high. Pixel types: 3 (8-bit RGBA packed in one 32-bit word, red in the top byte), 4 (four
// 16-bit words, full scale 32768) and 9 (four floats).
//
// The reduced levels are computed by BuildLevelRect, one rectangle of a level at a time, so
// that the caller can spread the work over threads (the render driver runs it as jobs of kind
// -1000). Nothing in this library starts threads.

#include <cstdint>
#include <functional>

#include "core/geometry.h"
#include "core/rgba.h"

namespace vx {

constexpr int kPyramidMaxLevels = 20;
constexpr int kPyramidTileShift = 9;
constexpr int32_t kPyramidTileWidth = 1 << kPyramidTileShift;  // pixels per tile row, always
constexpr int32_t kPyramidTileMask = kPyramidTileWidth - 1;
constexpr int32_t kLevelJobSize = 128;  // destination pixels per side of one level-building job

enum PixelTypeCode : int32_t {
  kPixel8 = 3,       // 8-bit RGBA packed in 32 bits, full scale 255
  kPixel16 = 4,      // 16-bit RGBA, full scale 32768
  kPixelFloatAlt = 5,  // never created; counts as float where pixels are tested for range
  kPixelFloat = 9,   // float RGBA, full scale 1.0
};

// True for the pixel types that hold floats (high dynamic range): 5 and 9.
inline bool IsFloatPixelType(int32_t type) { return type == kPixelFloatAlt || type == kPixelFloat; }

// Pyramid states.
enum PyramidState : int32_t {
  kPyramidAllocated = 0,
  kPyramidLoaded = 1,  // level 0 filled from the host
  kPyramidBuilt = 2,   // reduced levels computed
};

// One entry of the tile table. A fresh entry has tag 0, no data and -1 in the integers.
struct PyramidTile {
  int64_t tag = 0;  // -1 once the tile is allocated
  void* data = nullptr;  // bytes per pixel x rows x 512 bytes, 512 pixels per row
  int32_t yOrigin = -1;
  int32_t xOrigin = -1;
  int32_t rows = -1;
};

// The resampling kernel: 128 phases of five taps, as floats summing to 1, as 11-bit fixed point
// summing to 2048 and as 15-bit fixed point summing to 32768. Indexed [tap][phase].
constexpr int kKernelPhases = 128;
constexpr int kKernelTaps = 5;
struct KernelTable {
  float weight[kKernelTaps][kKernelPhases];
  int32_t weight11[kKernelTaps][kKernelPhases];
  int32_t weight15[kKernelTaps][kKernelPhases];
};

// The kernel table every pyramid samples with, built once for the process.
const KernelTable& SharedKernelTable();

// Fills the kernel table (a box-filtered Lanczos-2 window). Done once per pyramid object.
void BuildKernelTable(KernelTable& table);

class ImagePyramid;

// Builds one area of level sourceLevel + 1 from level sourceLevel. A runner may split the area
// into disjoint rectangles and run BuildLevelRect for each on any thread; it must return only
// when the whole area is built.
using LevelJobRunner = std::function<void(ImagePyramid& pyramid, int sourceLevel, const Rect& levelArea)>;

// The runner that builds the whole area on the calling thread.
void RunLevelJobsSerially(ImagePyramid& pyramid, int sourceLevel, const Rect& levelArea);

class ImagePyramid {
 public:
  ImagePyramid();  // initialised with no owner
  ~ImagePyramid();  // releases the tiles
  ImagePyramid(const ImagePyramid&) = delete;
  ImagePyramid& operator=(const ImagePyramid&) = delete;

  // Attaches the owner, builds the kernel table and marks the object as having no tiles
  // (tiles of an earlier Create are freed first).
  void Initialise(void* owner);

  // Fills the geometry and allocates the tile table and every tile of every level. False, with
  // nothing allocated, when a size is not positive, the type is not 3, 4 or 9, or memory runs
  // out. Tiles of an earlier Create are freed first. Tile contents are not cleared.
  bool Create(int32_t width, int32_t height, int32_t pixelType, int32_t buildControl = 0);

  // Frees every tile and the tile table.
  void Release();

  // Level l pixel, clamped to the level; channels divided by the full scale. All 0 without tiles.
  Rgba ReadPixel(int level, int32_t x, int32_t y) const;
  // Stores a pixel (channels times the full scale, truncated); dropped outside the level.
  void WritePixel(int level, int32_t x, int32_t y, const Rgba& pixel);

  // (0, 0, height, width) of level l when l <= top level, else the empty rectangle.
  Rect LevelRectangle(int level) const;
  bool SameSize(const ImagePyramid& other) const;

  // Copies level 0 into the destination (pixel by pixel when the sizes are equal, resampled
  // otherwise), then builds the destination's levels with the runner.
  void CopyInto(ImagePyramid& destination, const LevelJobRunner& run = RunLevelJobsSerially) const;

  // Marks level 0 as filled from the host.
  void MarkLoaded() { g_.state = kPyramidLoaded; }

  // Geometry.
  int32_t Width() const { return g_.levelWidth[0]; }
  int32_t Height() const { return g_.levelHeight[0]; }
  int32_t LevelWidth(int level) const { return InLevels(level) ? g_.levelWidth[level] : 0; }
  int32_t LevelHeight(int level) const { return InLevels(level) ? g_.levelHeight[level] : 0; }
  float LevelWidthF(int level) const { return InLevels(level) ? g_.levelWidthF[level] : 0.0f; }
  float LevelHeightF(int level) const { return InLevels(level) ? g_.levelHeightF[level] : 0.0f; }
  int32_t LastColumn(int level) const { return InLevels(level) ? g_.lastColumn[level] : -1; }
  int32_t LastRow(int level) const { return InLevels(level) ? g_.lastRow[level] : -1; }
  float ReciprocalWidth(int level) const { return InLevels(level) ? g_.reciprocalWidth[level] : 0.0f; }
  float ReciprocalHeight(int level) const { return InLevels(level) ? g_.reciprocalHeight[level] : 0.0f; }
  float XScale(int level) const { return InLevels(level) ? g_.xScale[level] : 0.0f; }
  float YScale(int level) const { return InLevels(level) ? g_.yScale[level] : 0.0f; }
  float IdealWidth(int level) const { return InLevels(level) ? g_.idealWidth[level] : 0.0f; }
  float IdealHeight(int level) const { return InLevels(level) ? g_.idealHeight[level] : 0.0f; }
  int32_t TopLevel() const { return g_.topLevel; }
  int32_t TopLevelMinusThree() const { return g_.topLevelMinusThree; }
  // height / width, width / height, 0.5 / width, 0.5 / height of level 0.
  const float* Aspect() const { return g_.aspect; }
  float AspectFactorX() const { return g_.aspectFactor[0]; }  // width / height when wider, else 1
  float AspectFactorY() const { return g_.aspectFactor[1]; }  // height / width when taller, else 1

  // Pixel format.
  int32_t PixelType() const { return g_.pixelType; }
  int32_t BytesPerPixel() const { return g_.bytesPerPixel; }
  int32_t Channels() const { return g_.channels; }
  int32_t BytesPerChannel() const { return g_.bytesPerChannel; }
  float FullScale() const { return g_.fullScale; }
  float ReciprocalFullScale() const { return g_.reciprocalFullScale; }
  bool IsHighDynamicRange() const { return IsFloatPixelType(g_.pixelType); }
  int64_t TotalBytes() const { return g_.totalBytes; }

  // Tiles. Tiles of a level follow each other row by row; pixel (x, y) of level l lies at
  // element (y % 512) * 512 + (x % 512) of tile FirstTile(l) + TileColumns(l) * (y / 512) + x / 512.
  bool HasTiles() const { return tileCount_ > 0; }
  bool Released() const { return released_; }
  int32_t TileCount() const { return tileCount_; }
  int32_t FirstTile(int level) const { return InLevels(level) ? g_.firstTile[level] : 0; }
  int32_t LastTile(int level) const { return InLevels(level) ? g_.lastTile[level] : -1; }
  int32_t TileColumns(int level) const { return InLevels(level) ? g_.tileColumns[level] : 0; }
  const PyramidTile& TileAt(int32_t index) const { return tiles_[index]; }
  PyramidTile& TileAt(int32_t index) { return tiles_[index]; }
  // Start of row `row` of a tile's data; the row holds 512 pixels.
  void* TileRow(int32_t index, int32_t row) {
    return static_cast<uint8_t*>(tiles_[index].data) +
           static_cast<int64_t>(row) * kPyramidTileWidth * g_.bytesPerPixel;
  }

  // Run state and members kept for the owner.
  int32_t State() const { return g_.state; }
  int32_t BuildControl() const { return g_.buildControl; }
  void* Owner() const { return owner_; }
  double RandomPhase() const { return g_.randomPhase; }
  const KernelTable& Kernel() const { return SharedKernelTable(); }

  // Address of pixel (x, y) of a level; x and y must lie inside the level.
  const uint8_t* PixelAddress(int level, int32_t x, int32_t y) const {
    const PyramidTile& t = tiles_[g_.firstTile[level] + g_.tileColumns[level] * (y >> kPyramidTileShift) +
                                  (x >> kPyramidTileShift)];
    const int64_t element = static_cast<int64_t>(y & kPyramidTileMask) * kPyramidTileWidth +
                            (x & kPyramidTileMask);
    return static_cast<const uint8_t*>(t.data) + element * g_.bytesPerPixel;
  }
  uint8_t* PixelAddress(int level, int32_t x, int32_t y) {
    return const_cast<uint8_t*>(static_cast<const ImagePyramid&>(*this).PixelAddress(level, x, y));
  }

 private:
  friend bool BuildLevels(ImagePyramid& pyramid, const LevelJobRunner& run);
  static bool InLevels(int level) { return level >= 0 && level < kPyramidMaxLevels; }

  // Everything that Create fills in; reset as a whole before each Create.
  struct Geometry {
    int32_t levelWidth[kPyramidMaxLevels] = {};
    int32_t levelHeight[kPyramidMaxLevels] = {};
    int32_t levelWidth2[kPyramidMaxLevels] = {};
    int32_t levelHeight2[kPyramidMaxLevels] = {};
    int32_t referenceWidth = 0;
    int32_t referenceHeight = 0;
    float lastColumnF[kPyramidMaxLevels] = {};
    float lastRowF[kPyramidMaxLevels] = {};
    int32_t lastColumn[kPyramidMaxLevels] = {};
    int32_t lastRow[kPyramidMaxLevels] = {};
    float levelWidthF[kPyramidMaxLevels] = {};
    float levelHeightF[kPyramidMaxLevels] = {};
    int32_t topLevel = 0;
    int32_t topLevelMinusThree = 0;
    int64_t totalBytes = 0;
    int32_t bytesPerPixel = 0;
    int32_t channels = 0;
    int32_t bytesPerChannel = 0;
    int32_t pixelType = 0;
    int32_t firstTile[kPyramidMaxLevels] = {};
    int32_t lastTile[kPyramidMaxLevels] = {};
    int32_t tileColumns[kPyramidMaxLevels] = {};
    float reciprocalWidth[kPyramidMaxLevels] = {};
    float reciprocalHeight[kPyramidMaxLevels] = {};
    float aspect[4] = {};
    float xScale[kPyramidMaxLevels] = {};
    float yScale[kPyramidMaxLevels] = {};
    float idealWidth[kPyramidMaxLevels] = {};
    float idealHeight[kPyramidMaxLevels] = {};
    int32_t buildControl = 0;
    double randomPhase = 0.0;
    int32_t state = kPyramidAllocated;
    float aspectFactor[2] = {};
    float reciprocalFullScale = 0.0f;
    float fullScale = 0.0f;
  };
  Geometry g_;
  int32_t tileCount_ = 0;
  PyramidTile* tiles_ = nullptr;
  bool released_ = false;
  void* owner_ = nullptr;
};

// The level sizes that Create gives a W x H image: level 0 is W x H; each further level halves
// the previous one (ceiling), raising odd results of 3 or more by 1; after 1 x 1 come 0 x 0.
// Writes kPyramidMaxLevels entries to each array.
void PyramidLevelSizes(int32_t width, int32_t height, int32_t* widths, int32_t* heights);

// Builds every level above 0, level after level, each level's area handed to the runner, then
// marks the levels built. False (nothing done) without tiles or when the build control is -1.
bool BuildLevels(ImagePyramid& pyramid, const LevelJobRunner& run = RunLevelJobsSerially);

// Computes the pixels of level sourceLevel + 1 inside destination (clipped to that level) from
// level sourceLevel. Reads only the source level and writes only the destination rectangle, so
// disjoint rectangles of one level may be built at the same time.
void BuildLevelRect(ImagePyramid& pyramid, int sourceLevel, const Rect& destination);

// Five-tap kernel sample of a level at (x, y), positions measured from pixel centres, in the
// level's own scale (0..255, 0..32768 or float). May leave the range slightly.
Rgba Sample(const ImagePyramid& pyramid, int level, float x, float y);
// The same with every tap read through the clamped per-pixel path (reference for Sample).
Rgba SampleClamped(const ImagePyramid& pyramid, int level, float x, float y);

// Sample at normalised (u, v) of level `level` (kept below the top level), blended with the
// next level by `fraction`, divided by the full scale.
Rgba SampleBetweenLevels(const ImagePyramid& pyramid, int level, float fraction, float u, float v);

}  // namespace vx
