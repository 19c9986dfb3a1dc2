#include "metadata_blocks.h"

#include "metadata_bytes.h"

namespace vx::app {

BlockSplicer::BlockSplicer(Kind kind, const ImageMetadata& metadata, Send send, std::vector<std::string>& dropped)
    : kind_(kind), metadata_(metadata), send_(std::move(send)) {
  blocks_ = kind == Kind::kPng ? PngBlocks(metadata, dropped) : JpegBlocks(metadata, dropped);
}

bool BlockSplicer::Pass(Bytes bytes) {
  if (!bytes.empty() && ok_) ok_ = send_(bytes);
  return ok_;
}

bool BlockSplicer::Finish() {
  if (kind_ == Kind::kJpeg && stage_ != Stage::kPassing) Pass(head_);  // no scan: left as it was
  std::vector<uint8_t>().swap(head_);
  return ok_;
}

namespace {

std::vector<uint8_t> Spliced(BlockSplicer::Kind kind, Bytes file, const ImageMetadata& m,
                             std::vector<std::string>& dropped) {
  std::vector<uint8_t> out;
  BlockSplicer splicer(kind, m, [&](Bytes bytes) { Append(out, bytes); return true; }, dropped);
  splicer.Write(file);
  splicer.Finish();
  return out;
}

}  // namespace

std::vector<uint8_t> PutPngMetadata(Bytes file, const ImageMetadata& m, std::vector<std::string>& dropped) {
  return Spliced(BlockSplicer::Kind::kPng, file, m, dropped);
}

std::vector<uint8_t> PutJpegMetadata(Bytes file, const ImageMetadata& m, std::vector<std::string>& dropped) {
  return Spliced(BlockSplicer::Kind::kJpeg, file, m, dropped);
}

}  // namespace vx::app
