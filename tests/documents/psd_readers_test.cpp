// Readers that people use open the exported documents: psd-tools sees one layer "layer 1" of
// the right size and depth whose pixels are the filter's final render, ImageMagick's identify
// reads the 8 and 16-bit documents, and exiftool finds the metadata. Each test skips only when
// its tool is absent.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codecs/metadata.h"
#include "documents/psd_export.h"
#include "driver/plugin_state.h"
#include "tests/documents/export_run.h"
#include "tests/documents/psd_file.h"
#include "tests/util/temp_folder.h"

#ifndef VX_READ_PSD_SCRIPT
#error "VX_READ_PSD_SCRIPT must name tests/documents/read_psd.py"
#endif

namespace vx {
namespace {

using testing::SampleAt;
using testing::TestHost;
using testing::TestImage;

constexpr char kDebianPython[] = "/usr/bin/python3";

bool HavePsdTools() {
  const std::string probe =
      std::string(kDebianPython) + " -c 'import psd_tools, numpy' >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

bool HaveIdentify() { return std::system("identify -version >/dev/null 2>&1") == 0; }
bool HaveExiftool() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

// Runs a command and returns its standard output; `status` receives its exit status.
std::string Output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

// A picture with colour everywhere and an opacity that runs from 0 on the left to full on the
// right, so that the layer's transparency matters.
TestImage Source(int32_t w, int32_t h, int32_t depth) {
  const double full = depth == 8 ? 255 : depth == 16 ? 32768 : 1.0;
  TestImage image = TestImage::Filled(w, h, 4, depth, 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      image.SetSample(x, y, 0, full * (0.2 + 0.6 * x / w));
      image.SetSample(x, y, 1, full * (0.1 + 0.3 * y / h));
      image.SetSample(x, y, 2, full * 0.45);
      image.SetSample(x, y, 3, full * x / (w - 1));
    }
  }
  return image;
}

uint32_t Encoded(double hostSample, int32_t depth) {
  if (depth == 8) return static_cast<uint32_t>(hostSample);
  if (depth == 16) return Psd16(static_cast<uint32_t>(hostSample));
  const float f = static_cast<float>(hostSample);
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

class PsdReadersTest : public vx::testing::TempFolderTest {
 protected:
  // Exports a w x h document of the depth to `name` and returns the final render of the same
  // picture. The starbright glue leaves the layer transparent where the rendering is dark.
  TestImage Export(const std::string& name, int32_t w, int32_t h, int32_t depth) {
    constexpr int32_t kStarbright = 63;
    const TestImage source = Source(w, h, depth);
    TestHost host;
    host.SetImage(source, true);
    {
      vx::testing::ModuleRun run(host);
      EXPECT_EQ(run.prepared, noErr);
      gSettings->glueMode = kStarbright;
      EXPECT_EQ(ExportPsd(Path(name)), PsdExportResult::kWritten);
    }
    return vx::testing::FinalRender(source, true, kStarbright);
  }
};

TEST_F(PsdReadersTest, PsdToolsSeesOneLayerHoldingTheFinalRender) {
  if (!HavePsdTools()) GTEST_SKIP() << "psd-tools (Debian's python3-psd-tools) is not installed";
  const int32_t w = 150, h = 90;
  for (int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    const std::string name = "d" + std::to_string(depth);
    const TestImage rendered = Export(name + ".psd", w, h, depth);
    int status = 0;
    const std::string report =
        Output(std::string(kDebianPython) + " " + VX_READ_PSD_SCRIPT + " '" + Path(name + ".psd") +
                   "' '" + Path(name + ".raw") + "' '" + Path(name + ".png") + "' 2>&1",
               &status);
    ASSERT_EQ(status, 0) << report;
    // The composite that viewers show is opaque: at 8 and 16 bits the layer stands over the
    // checkerboard, and the 32-bit render is opaque.
    EXPECT_EQ(
        report,
        "{\"channels\": " + std::to_string(depth == 8 ? 3 : 4) +
            ", \"composite_alpha\": [255, 255]" + ", \"depth\": " + std::to_string(depth) +
            ", \"height\": 90, \"layers\": [{\"height\": 90, \"left\": 0, \"name\": "
            "\"layer 1\", \"top\": 0, \"visible\": true, \"width\": 150}], \"width\": 150}\n");

    const testing::Bytes samples = ReadAll(Path(name + ".raw"));
    const int32_t b = depth / 8;
    ASSERT_EQ(samples.size(), static_cast<size_t>(w) * h * 4 * static_cast<size_t>(b));
    int differing = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        for (int32_t c = 0; c < 4; ++c) {
          const uint64_t i = (static_cast<uint64_t>(y) * w + x) * 4 + static_cast<uint64_t>(c);
          differing += SampleAt(samples, i, b) != Encoded(rendered.Sample(x, y, c), depth);
        }
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_FALSE(ReadAll(Path(name + ".png")).empty());  // psd-tools composited the document
  }
}

TEST_F(PsdReadersTest, IdentifyReadsTheEightAndSixteenBitDocuments) {
  if (!HaveIdentify()) GTEST_SKIP() << "ImageMagick's identify is not installed";
  for (int32_t depth : {8, 16}) {
    SCOPED_TRACE(depth);
    const std::string path = Path("i" + std::to_string(depth) + ".psd");
    Export("i" + std::to_string(depth) + ".psd", 120, 60, depth);
    int status = 0;
    const std::string report =
        Output("identify -format '%m %w %h %z|' '" + path + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << report;
    // The composite first, then the layer.
    const std::string frame = "PSD 120 60 " + std::to_string(depth) + "|";
    EXPECT_EQ(report, frame + frame);
  }
}

TEST_F(PsdReadersTest, ExiftoolFindsTheMetadata) {
  if (!HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
  struct Case {
    int32_t depth;
    std::string keywords;
  };
  for (const Case& c : {Case{8, "Vellastrix, starbright"},
                        Case{32, "Vellastrix, HDR, high dynamic range, starbright"}}) {
    SCOPED_TRACE(c.depth);
    const std::string path = Path("x" + std::to_string(c.depth) + ".psd");
    Export("x" + std::to_string(c.depth) + ".psd", 30, 20, c.depth);
    int status = 0;
    const std::string report =
        Output("exiftool -S -Keywords -Software -Caption-Abstract -URL -XResolution -BitDepth '" +
                   path + "' 2>&1",
               &status);
    ASSERT_EQ(status, 0) << report;
    EXPECT_EQ(report, "Keywords: " + c.keywords +
                          "\nSoftware: Vellastrix\nCaption-Abstract: Made with Vellastrix\n" +
                          "URL: " + MakerUrl() +
                          "\nXResolution: 72\nBitDepth: " + std::to_string(c.depth) + "\n");
  }
}

}  // namespace
}  // namespace vx
