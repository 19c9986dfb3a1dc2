// The host program's command line: options whose values become the filter interface's fields.

#include <gtest/gtest.h>

#include "command_line.h"

namespace vx::app {
namespace {

// The signature is the four bytes as given, first in the highest byte; a byte above 127 (a
// UTF-8 letter's) stays itself instead of spreading its sign over the bytes before it.
TEST(CommandLine, HostSignatureIsItsFourBytes) {
  const struct {
    std::string text;
    FourCC expected;
  } cases[] = {{"8BIM", 0x3842494Du}, {"ab\xC3\xA9", 0x6162C3A9u}, {"\xFF\x01\x02\x03", 0xFF010203u}};
  for (const auto& c : cases) {
    CommandLine line;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"apply", "in.png", "out.png", "--host-signature", c.text}, line, error)) << error;
    EXPECT_EQ(line.hostSignature, c.expected) << c.text;
  }
  CommandLine line;
  std::string error;
  EXPECT_FALSE(ParseCommandLine({"apply", "in.png", "out.png", "--host-signature", "abc"}, line, error));
  EXPECT_NE(error.find("--host-signature"), std::string::npos) << error;
}

}  // namespace
}  // namespace vx::app
