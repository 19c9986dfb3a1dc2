#include "util/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <io.h>
#include <process.h>
#endif

#include <filesystem>

#include "platform/file.h"
#include "temp_folder.h"
#include "util/path.h"

namespace vx {
namespace {

using Bytes = std::vector<uint8_t>;

class FileIoTest : public testing::TempFolderTest {
 protected:
  // Opens `name` for writing, runs `write` and closes the file; returns the bytes on disk.
  template <typename Write>
  Bytes Written(const std::string& name, Write write) {
    FileHandle file = kNoFile;
    EXPECT_EQ(OpenForWriting(Path(name), &file), kFileOk);
    write(file);
    Close(&file);
    return ReadAll(Path(name));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : os::ListFolder(folder_.c_str())) names.push_back(entry.name);
    return names;
  }
};

TEST_F(FileIoTest, WritesAreBigEndianAndExact) {
  const Bytes bytes = Written("w", [](FileHandle f) {
    EXPECT_EQ(Write32(f, 50), kFileOk);
    EXPECT_EQ(Write16(f, static_cast<uint32_t>(-1)), kFileOk);
    EXPECT_EQ(Write32(f, 0x81020304u), kFileOk);
    EXPECT_EQ(Write16(f, 0x12345), kFileOk);  // only the low 16 bits
    EXPECT_EQ(WriteByte(f, 0x1AB), kFileOk);
    EXPECT_EQ(WriteZeros(f, 3), kFileOk);
    EXPECT_EQ(WriteZeros(f, 0), kFileOk);
    EXPECT_EQ(WriteZeros(f, -4), kFileOk);
    EXPECT_EQ(WriteText(f, "ab"), kFileOk);
    EXPECT_EQ(WriteText(f, nullptr), kFileCannotOpen);
    const uint8_t raw[2] = {0xFE, 0x00};
    EXPECT_EQ(WriteBytes(f, raw, 2), kFileOk);
  });
  EXPECT_EQ(bytes, (Bytes{0x00, 0x00, 0x00, 0x32, 0xFF, 0xFF, 0x81, 0x02, 0x03, 0x04, 0x23, 0x45,
                          0xAB, 0x00, 0x00, 0x00, 'a', 'b', 0xFE, 0x00}));
}

TEST_F(FileIoTest, WriteZerosLongerThanOneBlock) {
  EXPECT_EQ(Written("z", [](FileHandle f) { WriteZeros(f, 700); }), Bytes(700, 0));
}

TEST_F(FileIoTest, ReadsSkipsAndShortReads) {
  Bytes content(600);
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
  content[0] = 0xDE; content[1] = 0xAD; content[2] = 0xBE; content[3] = 0xEF;
  WriteAll(Path("r"), content);

  FileHandle file = kNoFile;
  ASSERT_EQ(OpenForReading(Path("r"), &file), kFileOk);
  uint32_t value = 0;
  EXPECT_EQ(Read32(file, &value), kFileOk);
  EXPECT_EQ(value, 0xDEADBEEFu);
  EXPECT_EQ(Skip(file, 300), kFileOk);  // one 256-byte block and 44 single bytes
  uint8_t byte = 0;
  EXPECT_EQ(ReadByte(file, &byte), kFileOk);
  EXPECT_EQ(byte, content[304]);
  EXPECT_EQ(Skip(file, 0), kFileOk);
  EXPECT_EQ(Skip(file, 293), kFileOk);  // now two bytes are left
  EXPECT_EQ(Read32(file, &value), kFileReadFailed);
  EXPECT_EQ(value, static_cast<uint32_t>(content[598]) << 24 | content[599] << 16);
  EXPECT_EQ(ReadByte(file, &byte), kFileReadFailed);
  EXPECT_EQ(byte, 0);
  EXPECT_EQ(Skip(file, 10), kFileReadFailed);
  Close(&file);
  EXPECT_EQ(file, kNoFile);
}

TEST_F(FileIoTest, OpeningRules) {
  FileHandle file = kNoFile;
  EXPECT_EQ(OpenForReading(Path("missing"), &file), kFileCannotOpen);
  EXPECT_EQ(file, kNoFile);
  EXPECT_EQ(OpenForWriting(Path("no/such/folder"), &file), kFileCannotOpen);
  EXPECT_EQ(OpenForWriting(folder_, &file), kFileCannotOpen);  // a folder is not a file
  EXPECT_EQ(OpenForReading(folder_, &file), kFileCannotOpen);
#ifndef _WIN32
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);  // would block a plain open
  EXPECT_EQ(OpenForReading(Path("pipe"), &file), kFileCannotOpen);
  EXPECT_EQ(OpenForWriting(Path("pipe"), &file), kFileCannotOpen);
#else
  EXPECT_EQ(OpenForReading("NUL", &file), kFileCannotOpen);  // a device is no file
  EXPECT_EQ(OpenForWriting("NUL", &file), kFileCannotOpen);
#endif
  EXPECT_EQ(OpenForWriting(Path("new"), &file), kFileOk);  // created when absent
  Close(&file);
  EXPECT_TRUE(os::FileExists(Path("new").c_str()));
}

TEST_F(FileIoTest, WritingIntoALongerFileKeepsItsLengthUntilCut) {
  const Bytes old(100, 0x55);
  for (const bool cut : {false, true}) {
    WriteAll(Path("long"), old);
    const Bytes bytes = Written("long", [&](FileHandle f) {
      WriteBytes(f, Bytes(10, 0xAA).data(), 10);
      if (cut) {
        EXPECT_EQ(Cut(f), kFileOk);
      }
    });
    ASSERT_EQ(bytes.size(), cut ? 10u : 100u);
    EXPECT_EQ(bytes[9], 0xAA);
    if (!cut) {
      EXPECT_EQ(bytes[10], 0x55);
    }
  }
}

TEST_F(FileIoTest, BufferedWriterWritesIn400ByteBlocks) {
  FileHandle file = kNoFile;
  ASSERT_EQ(OpenForWriting(Path("b"), &file), kFileOk);
  BufferedWriter writer;
  StartBuffer(&writer, file);
  for (int i = 0; i < 399; ++i) PutByte(&writer, static_cast<uint32_t>(i));
  EXPECT_EQ(ReadAll(Path("b")).size(), 0u);
  PutByte(&writer, 399);
  EXPECT_EQ(ReadAll(Path("b")).size(), 400u);
  Put16(&writer, 0xFFFF1234);
  Put32(&writer, 0x01020304);
  EXPECT_EQ(ReadAll(Path("b")).size(), 400u);
  EXPECT_EQ(FlushBuffer(&writer), kFileOk);
  EXPECT_EQ(FlushBuffer(&writer), kFileOk);  // nothing more
  Close(&file);
  const Bytes bytes = ReadAll(Path("b"));
  ASSERT_EQ(bytes.size(), 406u);
  EXPECT_EQ(bytes[399], static_cast<uint8_t>(399));
  EXPECT_EQ(Bytes(bytes.begin() + 400, bytes.end()), (Bytes{0x12, 0x34, 1, 2, 3, 4}));
}

TEST_F(FileIoTest, BufferedWriterReportsAFailedWrite) {
  FileHandle file = kNoFile;
  WriteAll(Path("ro"), {});
  ASSERT_EQ(OpenForReading(Path("ro"), &file), kFileOk);  // writes to it fail
  BufferedWriter writer;
  StartBuffer(&writer, file);
  PutByte(&writer, 1);
  EXPECT_EQ(FlushBuffer(&writer), kFileWriteFailed);
  EXPECT_EQ(writer.result, kFileWriteFailed);
  EXPECT_EQ(Write32(file, 1), kFileWriteFailed);
  Close(&file);
}

TEST_F(FileIoTest, ReplaceFileSwapsInTheNewContents) {
  WriteAll(Path("t.q9r"), Bytes(50, 1));
#ifndef _WIN32
  chmod(Path("t.q9r").c_str(), 0640);
#endif
  EXPECT_EQ(ReplaceFile(Path("t.q9r"), [](FileHandle f) { return Write32(f, 7); }), kFileOk);
  EXPECT_EQ(ReadAll(Path("t.q9r")), (Bytes{0, 0, 0, 7}));
#ifndef _WIN32
  // The permissions stay the old file's.
  struct stat info {};
  ASSERT_EQ(stat(Path("t.q9r").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
  EXPECT_EQ(Names(), std::vector<std::string>{"t.q9r"});

  // A target that did not exist yet is created.
  EXPECT_EQ(ReplaceFile(Path("fresh"), [](FileHandle f) { return WriteText(f, "x"); }), kFileOk);
  EXPECT_EQ(ReadAll(Path("fresh")), Bytes{'x'});
}

TEST_F(FileIoTest, FailedReplacementLeavesTheOldFile) {
  const Bytes old(50, 1);
  WriteAll(Path("t"), old);
  // The writer fails midway.
  EXPECT_EQ(ReplaceFile(Path("t"),
                        [](FileHandle f) {
                          Write32(f, 9);
                          return kFileWriteFailed;
                        }),
            kFileWriteFailed);
  EXPECT_EQ(ReadAll(Path("t")), old);

  // The caller marks the replacement failed after writing.
  os::FileReplacement replacement;
  ASSERT_TRUE(os::BeginReplace(Path("t"), &replacement));
  Write32(replacement.file, 9);
  replacement.failed = true;
  EXPECT_FALSE(os::CommitReplace(&replacement));
  EXPECT_EQ(ReadAll(Path("t")), old);

  // A folder is not replaced.
  std::filesystem::create_directory(Path("dir"));
  WriteAll(Path("dir/inner"), old);
  EXPECT_EQ(ReplaceFile(Path("dir"), [](FileHandle f) { return Write32(f, 9); }),
            kFileCannotOpen);
  EXPECT_EQ(ReadAll(Path("dir/inner")), old);

  // No fresh file is left behind.
  EXPECT_EQ(Names(), (std::vector<std::string>{"dir", "t"}));
  EXPECT_FALSE(os::BeginReplace(Path("no/such/folder/t"), &replacement));
}

#ifndef _WIN32
// A file is replaced where its name leads: through links, which stay links, and a character
// device is written in place (a device node once became a regular file, a link to a document
// was replaced by the new document while its target stayed old). Folders, links to them and
// read-only files are refused before anything is written.
TEST_F(FileIoTest, ReplacementFollowsLinksAndWritesDevicesInPlace) {
  WriteAll(Path("real.q9r"), Bytes(5, 1));
  symlink("real.q9r", Path("link.q9r").c_str());
  symlink(Path("link.q9r").c_str(), Path("chain.q9r").c_str());
  std::filesystem::create_directory(Path("dir"));
  symlink("dir", Path("folder-link.q9r").c_str());
  WriteAll(Path("locked.q9r"), Bytes(5, 1));
  chmod(Path("locked.q9r").c_str(), 0444);
  // Device nodes of their own, as the null and full devices (only root may make them).
  const bool devices = mknod(Path("null.q9r").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                       mknod(Path("full.q9r").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  struct Case {
    std::string name;
    int result;
    bool device;
  };
  const Case cases[] = {
      {"link.q9r", kFileOk, false},          {"chain.q9r", kFileOk, false},
      {"dir", kFileCannotOpen, false},       {"folder-link.q9r", kFileCannotOpen, false},
      {"locked.q9r", kFileCannotOpen, false}, {"null.q9r", kFileOk, true},
      {"full.q9r", kFileWriteFailed, true},
  };
  for (const Case& c : cases) {
    if (c.device && !devices) continue;
    WriteAll(Path("real.q9r"), Bytes(5, 1));
    EXPECT_EQ(ReplaceFile(Path(c.name), [](FileHandle f) { return Write32(f, 7); }), c.result) << c.name;
    struct stat info {};
    ASSERT_EQ(lstat(Path(c.name).c_str(), &info), 0) << c.name;
    if (c.device) {
      EXPECT_TRUE(S_ISCHR(info.st_mode)) << c.name;
    }
    const bool wroteThrough = c.result == kFileOk && !c.device;
    EXPECT_EQ(ReadAll(Path("real.q9r")), wroteThrough ? (Bytes{0, 0, 0, 7}) : Bytes(5, 1)) << c.name;
  }
  for (const char* link : {"link.q9r", "chain.q9r", "folder-link.q9r"}) {
    struct stat info {};
    ASSERT_EQ(lstat(Path(link).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_EQ(ReadAll(Path("locked.q9r")), Bytes(5, 1));
  if (!devices) GTEST_SKIP() << "device nodes cannot be made here; the links and refusals passed";
}

// A run killed while it writes leaves nothing beside the target: the fresh file has no name
// until it replaces the target. Leftovers with our unique names from processes that no longer
// exist are removed by the next replacement; those of a live process stay.
TEST_F(FileIoTest, KilledWritersLeaveNoTemporaryFiles) {
  WriteAll(Path("t"), Bytes(50, 1));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::FileReplacement replacement;
    if (os::BeginReplace(Path("t"), &replacement)) Write32(replacement.file, 9);
    _exit(0);  // dies before committing, as kill -9 would leave it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(Names(), std::vector<std::string>{"t"});
  EXPECT_EQ(ReadAll(Path("t")), Bytes(50, 1));

  WriteAll(Path("t.2147480000-0.tmp"), Bytes(3, 0));                              // no such process
  WriteAll(Path("t." + std::to_string(getppid()) + "-5.tmp"), Bytes(3, 0));        // alive
  WriteAll(Path("t.notes.tmp"), Bytes(3, 0));                                      // not ours
  EXPECT_EQ(ReplaceFile(Path("t"), [](FileHandle f) { return Write32(f, 7); }), kFileOk);
  EXPECT_EQ(Names(), (std::vector<std::string>{"t", "t." + std::to_string(getppid()) + "-5.tmp",
                                               "t.notes.tmp"}));
}

#else
// A read-only file is refused before anything is written; a device is written in place, so
// that no file of that name appears.
TEST_F(FileIoTest, ReadOnlyFilesAreRefusedAndDevicesWrittenInPlace) {
  WriteAll(Path("locked.q9r"), Bytes(5, 1));
  ASSERT_EQ(chmod(Path("locked.q9r").c_str(), _S_IREAD), 0);
  EXPECT_EQ(ReplaceFile(Path("locked.q9r"), [](FileHandle f) { return Write32(f, 7); }), kFileCannotOpen);
  EXPECT_EQ(ReadAll(Path("locked.q9r")), Bytes(5, 1));
  chmod(Path("locked.q9r").c_str(), _S_IREAD | _S_IWRITE);
  EXPECT_EQ(ReplaceFile("NUL", [](FileHandle f) { return Write32(f, 7); }), kFileOk);
  EXPECT_EQ(Names(), std::vector<std::string>{"locked.q9r"});
}

// The system has no file without a name, so a run killed while it writes leaves its fresh
// file; the next replacement removes those of processes that no longer run, and keeps those of
// a live one and names that are not ours.
TEST_F(FileIoTest, LeftoversOfEndedRunsAreRemoved) {
  WriteAll(Path("t"), Bytes(50, 1));
  const std::string live = "t." + std::to_string(_getpid()) + "-5.tmp";
  WriteAll(Path("t.2147480000-0.tmp"), Bytes(3, 0));  // no such process
  WriteAll(Path(live), Bytes(3, 0));
  WriteAll(Path("t.notes.tmp"), Bytes(3, 0));
  EXPECT_EQ(ReplaceFile(Path("t"), [](FileHandle f) { return Write32(f, 7); }), kFileOk);
  EXPECT_EQ(ReadAll(Path("t")), (Bytes{0, 0, 0, 7}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"t", live, "t.notes.tmp"}));
}
#endif

TEST_F(FileIoTest, FolderServices) {
  CreateFolder(folder_ + "/", "sub");
  CreateFolder(folder_ + "/", "sub");  // an existing folder is not an error
  WriteAll(Path("b.q9r"), {1});
  WriteAll(Path("a.q9r"), {1});
  const auto entries = os::ListFolder(folder_.c_str());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a.q9r");
  EXPECT_FALSE(entries[0].isFolder);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].isFolder);
  EXPECT_TRUE(os::ListFolder(Path("missing").c_str()).empty());

  EXPECT_TRUE(os::RenameFile(Path("a.q9r").c_str(), Path("sub/c.q9r").c_str()));
  EXPECT_FALSE(os::FileExists(Path("a.q9r").c_str()));
  EXPECT_TRUE(os::FileExists(Path("sub/c.q9r").c_str()));

  EXPECT_FALSE(os::IsReadOnly(Path("b.q9r").c_str()));
  chmod(Path("b.q9r").c_str(), 0444);
  EXPECT_TRUE(os::IsReadOnly(Path("b.q9r").c_str()));
  EXPECT_FALSE(os::IsReadOnly(Path("missing").c_str()));
}

}  // namespace
}  // namespace vx
