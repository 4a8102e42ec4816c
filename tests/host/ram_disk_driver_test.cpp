// A host and the driver meeting on the RAM disk: the host puts an image into
// memory and the driver reads it from its mem:// name, and the driver writes
// an image to a mem:// name that the host then takes out of memory, judged by
// independent readers (libpng natively, a reader on zlib on both targets).
// The driver loads the RAM disk from its own folder; this host links the
// same library, so both see the same files.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/dazevud.h"
#include "support/error_codes.h"
#include "support/stream_modes.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"
#include "tests/common/zlib_png_reader.h"
#include "tests/host/windows_two_opens.h"
#if defined(QEL_HAVE_LIBPNG)
#include "tests/common/libpng_reader.h"
#endif

namespace {

using namespace testing_support;

// Passes PNG files between host and driver through RAM disk names, in both directions. Put and
// Taken are the host's side, while Decode and WriteImage go through the driver. Every document
// opened and every name used is noted in docs_ and names_, and TearDown releases them even when a
// test stops early.
class RamDiskWithDriver : public LoadedDriver {
 protected:
  void TearDown() override {
    // Documents go before the files they may still hold open, and the base class comes last
    // because ops() is needed for freeing them.
    for (PngDocument* doc : docs_) ops().Free(doc);
    // The result is ignored, so a name that is listed twice or was never created does not fail the
    // test.
    for (const std::string& name : names_) RamDiskRemoveFile(name.c_str());
    LoadedDriver::TearDown();
  }
  void Put(const std::string& name, const Bytes& file) {
    // Noted before the attempt, so a failed put is cleaned up too.
    names_.push_back(name);
    ASSERT_EQ(RamDiskPutFile(name.c_str(), file.data(), static_cast<uint32_t>(file.size())), 0);
  }
  Bytes Taken(const std::string& name) {
    // A null buffer of size 0 asks for the size alone; a negative result is an error code.
    int32_t size = RamDiskGetFile(name.c_str(), nullptr, 0);
    if (size < 0) {
      // Assertions that return cannot be used in a function with a result, so the failure is
      // recorded and an empty file handed back.
      ADD_FAILURE() << name << " is not in memory: " << size;
      return {};
    }
    Bytes file(static_cast<size_t>(size));
    EXPECT_EQ(RamDiskGetFile(name.c_str(), file.data(), static_cast<uint32_t>(size)), size);
    return file;
  }

  // The picture fields are filled only once document and page have opened; a later read failure
  // sets status but leaves them in place.
  struct Decoded {
    int32_t status = 0;
    int32_t width = 0, height = 0, bits = 0, samples = 0, photometric = 0;
    Bytes rows;
  };
  // The image of name as the driver delivers it, in pieces of 1000 bytes.
  Decoded Decode(const std::string& name) {
    Decoded decoded;
    OpenedImage opened = OpenForReading(ops(), name);
    // Noted before the status is looked at, so a document whose opening failed is freed as well.
    docs_.push_back(opened.doc);
    decoded.status = opened.docStatus ? opened.docStatus : opened.pageStatus;
    if (decoded.status) return decoded;
    TagSet tags = ops().PageTags(opened.page);
    decoded.width = LongOf(tags, kTagImageWidth);
    decoded.height = LongOf(tags, kTagImageLength);
    decoded.bits = LongOf(tags, kTagBitsPerSample);
    decoded.samples = LongOf(tags, kTagSamplesPerPixel);
    decoded.photometric = LongOf(tags, kTagPhotometric);
    ReadBack back = ReadAll(ops(), opened.doc, opened.page, 1000);
    decoded.status = back.failure;
    decoded.rows = std::move(back.bytes);
    return decoded;
  }

  // The fixture owns these documents; a test must not free one itself, or TearDown would free it
  // again.
  std::vector<PngDocument*> docs_;
  std::vector<std::string> names_;
};

class ImagesPutInByTheHost : public RamDiskWithDriver, public ::testing::WithParamInterface<const char*> {};

TEST_P(ImagesPutInByTheHost, ReadAsTheSameFileReadsFromDisk) {
  const std::string path = DataPath(GetParam());
  const std::string name = std::string("mem://host-put/") + GetParam();
  Put(name, ReadFileBytes(path));
  Decoded fromDisk = Decode(path);
  Decoded fromMemory = Decode(name);
  ASSERT_EQ(fromDisk.status, 0);
  ASSERT_EQ(fromMemory.status, 0);
  // Two empty results would also be equal, so the comparison below needs this check.
  EXPECT_GT(fromMemory.rows.size(), 0u);
  EXPECT_EQ(fromMemory.rows, fromDisk.rows);
  EXPECT_EQ(fromMemory.width, fromDisk.width);
  EXPECT_EQ(fromMemory.height, fromDisk.height);
  EXPECT_EQ(fromMemory.bits, fromDisk.bits);
  EXPECT_EQ(fromMemory.samples, fromDisk.samples);
  EXPECT_EQ(fromMemory.photometric, fromDisk.photometric);
}

INSTANTIATE_TEST_SUITE_P(Files, ImagesPutInByTheHost,
                         ::testing::Values("pngsuite/basn0g01.png", "pngsuite/basn3p04.png", "pngsuite/basn2c08.png",
                                           "pngsuite/basn6a08.png", "kodak/kodim23.png"));

TEST_F(RamDiskWithDriver, ABackslashedMemNameReadsTheFileOfItsSlashedForm) {
  Put("mem://host-put/back.png", ReadFileBytes(DataPath("pngsuite/basn0g08.png")));
  // Once the C++ escapes are resolved, two backslashes follow the colon, while the later slash
  // stays as it is.
  EXPECT_EQ(Decode("mem:\\\\host-put/back.png").status, 0);
}

TEST_F(RamDiskWithDriver, AMissingMemImageFailsToOpenWith4515) {
  OpenedImage opened = OpenForReading(ops(), "mem://host-put/none.png");
  docs_.push_back(opened.doc);
  EXPECT_EQ(opened.docStatus, kQelOpenFailed);
}

TEST_F(RamDiskWithDriver, AnImageWrittenToAMemNameIsTakenOutByTheHostAsASoundPng) {
  const std::string name = "mem://driver-written/out.png";
  // The driver creates this file, not Put, so the name has to be noted by hand.
  names_.push_back(name);
  ImageLayout layout;
  layout.width = 61;
  layout.height = 37;
  layout.samplesPerPixel = 3;
  layout.photometric = 2;
  Bytes rows(static_cast<size_t>(RowBytesOf(layout)) * 37);
  // Each row starts 118 higher than the one above, modulo 256: byte 183 is 183 * 37 + 3 = 6774,
  // which leaves 118. Swapped or repeated neighbouring rows therefore show up.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 37 + i / 61);
  // Rows are 183 bytes long, so calls of 500 bytes end inside rows.
  WriteOutcome written = WriteImage(ops(), name, layout, rows, 500);
  docs_.push_back(written.doc);
  ASSERT_EQ(written.docStatus, 0);
  ASSERT_EQ(written.pageStatus, 0);
  ASSERT_EQ(written.writeFailure, 0);
  ASSERT_EQ(written.closeStatus, 0);
  // Closing does not free the document; TearDown still does that through docs_.
  ASSERT_EQ(ops().DocClose(written.doc), 0);

  const Bytes file = Taken(name);
  ZlibPngImage byZlib = ReadPngWithZlib(file);
  ASSERT_EQ(byZlib.error, "");
  EXPECT_EQ(byZlib.width, 61u);
  EXPECT_EQ(byZlib.height, 37u);
  EXPECT_EQ(byZlib.colourType, 2);
  EXPECT_EQ(byZlib.rows, rows);
#if defined(QEL_HAVE_LIBPNG)
  LibpngImage byLibpng = ReadPngWithLibpng(file, true);
  ASSERT_EQ(byLibpng.error, "");
  EXPECT_EQ(byLibpng.rows, rows);
#endif

  // And the driver reads it back from memory on a new instance.
  Decoded back = Decode(name);
  ASSERT_EQ(back.status, 0);
  EXPECT_EQ(back.rows, rows);
}

TEST_F(RamDiskWithDriver, AnImageOfTheSameNameIsReplacedByTheNextWrite) {
  const std::string name = "mem://driver-written/again.png";
  names_.push_back(name);
  // The old content is far longer than a PNG of 3 by 2 pixels, so a write that only replaced the
  // beginning would leave a tail of 0xAB bytes.
  Put(name, Bytes(100000, 0xAB));
  ImageLayout layout;
  layout.width = 3;
  layout.height = 2;
  const Bytes rows = {1, 2, 3, 4, 5, 6};
  WriteOutcome written = WriteImage(ops(), name, layout, rows, 6);
  docs_.push_back(written.doc);
  ASSERT_EQ(written.closeStatus, 0);
  ASSERT_EQ(ops().DocClose(written.doc), 0);
  ZlibPngImage image = ReadPngWithZlib(Taken(name));
  ASSERT_EQ(image.error, "") << "nothing of the old file is left behind the new one";
  EXPECT_EQ(image.rows, rows);
}

// What two streams open on one file answer, in turn, through the default
// stream functions, written as kWindowsTwoOpens writes it. Writes are where a
// stream asked for with write access takes it.
std::string OpenTwice(const IOFns& io, const std::string& name, int32_t firstMode, int32_t secondMode) {
  const int32_t first = io.open(name.c_str(), 0, 0, 0, firstMode);
  EXPECT_GT(first, 0) << name << " mode " << firstMode;
  const int32_t second = io.open(name.c_str(), 0, 0, 0, secondMode);
  const bool both = second > 0;
  auto throughSecond = [&](auto call) { return both ? std::to_string(call()) : std::string("-"); };
  const int32_t firstWrite = io.write(first, "a", 1);
  const std::string secondWrite = throughSecond([&] { return io.write(second, "b", 1); });
  const int32_t firstWriteAgain = io.write(first, "c", 1);
  char byte = 0;
  io.seek(first, 0, 0);
  const int32_t firstRead = io.read(first, &byte, 1);
  const std::string secondRead = throughSecond([&] {
    io.seek(second, 0, 0);
    return io.read(second, &byte, 1);
  });
  if (both) {
    EXPECT_EQ(io.close(second), 0);
  }
  EXPECT_EQ(io.close(first), 0);
  return "open " + std::to_string(both ? 1 : second) + ", write " + std::to_string(firstWrite) + " " + secondWrite +
         " " + std::to_string(firstWriteAgain) + ", read " + std::to_string(firstRead) + " " + secondRead;
}

class RamDiskAgainstPlainFiles : public RamDiskWithDriver {
 protected:
  void SetUp() override {
    RamDiskWithDriver::SetUp();
    PngDocument* doc = NewInstance(ops(), "unused", kModeReadWrite);
    docs_.push_back(doc);
    ASSERT_EQ(ops().GetIOFns(doc, &io_), 0);
  }
  IOFns io_ = {};
};

// A plain file and a mem:// name, each opened twice in every pair of the
// twelve modes (access read, write or both; sharing of both, none, reading or
// writing), answer as Windows' file calls answer for a plain file: write
// access is taken at the first write, and sharing is checked against what the
// other stream holds by then.
TEST_F(RamDiskAgainstPlainFiles, TwoOpensOfOneFileAnswerAsWindowsAnswersInAll144PairsOfModes) {
  const std::string path = ScratchFile("shared.bin");
  const std::string name = "mem://sharing/shared.bin";
  names_.push_back(name);
  for (const TwoOpensAnswer& expected : kWindowsTwoOpens) {
    WriteFileBytes(path, {'x', 'y', 'z'});
    ASSERT_EQ(RamDiskPutFile(name.c_str(), "xyz", 3), 0);
    const std::string modes = "modes " + std::to_string(expected.firstMode) + " then " +
                              std::to_string(expected.secondMode);
    EXPECT_EQ(OpenTwice(io_, path, expected.firstMode, expected.secondMode), expected.answers) << "plain file, " << modes;
    EXPECT_EQ(OpenTwice(io_, name, expected.firstMode, expected.secondMode), expected.answers) << "mem:// name, " << modes;
  }
}

// The twelve modes of an open: access read, write or both (mode bits 0 and
// 1), each with sharing of both, none, reading or writing (bits 4 to 7).
std::vector<int32_t> OpenModes() {
  std::vector<int32_t> modes;
  for (int32_t access : {0, 1, 2})
    for (int32_t share : {0x00, 0x10, 0x20, 0x30}) modes.push_back(access | share);
  return modes;
}

// A create (which replaces the file) and a delete while a stream of each mode
// has the file open, and then the stream's write and read: a plain file and
// a mem:// name answer alike.
TEST_F(RamDiskAgainstPlainFiles, ReplacingAndDeletingAnOpenFileAnswerAsForAPlainFile) {
  auto replaceWhileOpen = [&](const std::string& file, int32_t mode) {
    const int32_t stream = io_.open(file.c_str(), 0, 0, 0, mode);
    const int32_t created = io_.create(file.c_str(), 0, 0, 0, 0);
    std::string answers = "create " + std::to_string(created > 0 ? 1 : created);
    answers += ", delete " + std::to_string(io_.remove(file.c_str(), 0));
    answers += ", write " + std::to_string(io_.write(stream, "a", 1));
    char byte = 0;
    io_.seek(stream, 0, 0);
    answers += ", read " + std::to_string(io_.read(stream, &byte, 1));
    if (created > 0) io_.close(created);
    io_.close(stream);
    return answers;
  };
  for (int32_t mode : OpenModes()) {
    const std::string leaf = "file" + std::to_string(mode) + ".bin";
    const std::string path = ScratchFile(leaf);
    const std::string name = "mem://sharing/" + leaf;
    names_.push_back(name);
    WriteFileBytes(path, {'x', 'y', 'z'});
    ASSERT_EQ(RamDiskPutFile(name.c_str(), "xyz", 3), 0);
    EXPECT_EQ(replaceWhileOpen(name, mode), replaceWhileOpen(path, mode)) << "mode " << mode;
  }
}

// A file created read-only, opened in each mode, written twice and read, then
// replaced and deleted, answers as the file functions answer for a file with
// the read-only attribute: an open that asks for write access opens for
// reading, its first write answers -4505 and later ones -4513; a create over
// it and a delete are refused with -4513.
TEST_F(RamDiskAgainstPlainFiles, AReadOnlyFileAnswersAsAPlainOneWithTheReadOnlyAttribute) {
  auto readOnly = [&](const std::string& file, int32_t mode) {
    const int32_t created = io_.create(file.c_str(), 0, 0, 0, kCreateReadOnly);
    std::string answers = "create " + std::to_string(created > 0 ? 1 : created);
    answers += ", write " + std::to_string(io_.write(created, "a", 1));
    io_.close(created);
    const int32_t stream = io_.open(file.c_str(), 0, 0, 0, mode);
    answers += ", open " + std::to_string(stream > 0 ? 1 : stream);
    answers += ", write " + std::to_string(io_.write(stream, "a", 1));
    answers += " " + std::to_string(io_.write(stream, "a", 1));
    char byte = 0;
    answers += ", read " + std::to_string(io_.read(stream, &byte, 1));
    io_.close(stream);
    const int32_t replaced = io_.create(file.c_str(), 0, 0, 0, 0);
    if (replaced > 0) io_.close(replaced);
    answers += ", delete " + std::to_string(io_.remove(file.c_str(), 0));
    return std::make_pair(answers, replaced);
  };
  // Wine keeps the attribute in the Unix permission bits, which do not stop
  // root: there a plain file cannot show it.
  std::string probe = ScratchFile("probe.bin");
  const int32_t probeCreated = io_.create(probe.c_str(), 0, 0, 0, kCreateReadOnly);
  io_.close(probeCreated);
  const int32_t probeReplaced = io_.create(probe.c_str(), 0, 0, 0, 0);
  const bool plainFilesShowIt = probeReplaced < 0;
  if (probeReplaced > 0) io_.close(probeReplaced);

  for (int32_t mode : OpenModes()) {
    const std::string leaf = "read-only" + std::to_string(mode) + ".bin";
    const std::string name = "mem://sharing/" + leaf;
    names_.push_back(name);  // the host takes it out after the case
    const bool writes = (mode & 3) != 0;
    const std::string expected = std::string("create 1, write -4513, open 1, write ") +
                                 (writes ? "-4505" : "-4513") + " -4513, read 0, delete -4513";
    const auto memory = readOnly(name, mode);
    EXPECT_EQ(memory.first, expected) << "mem:// name, mode " << mode;
#if defined(_WIN32)
    // The driver answers a failed create of a stream driver library from the
    // thread's last error, which the Linux port keeps per module: there it
    // cannot see the RAM disk's and answers -4508.
    EXPECT_EQ(memory.second, kStreamAccessDenied) << "mem:// name, mode " << mode;
#else
    EXPECT_LT(memory.second, 0) << "mem:// name, mode " << mode;
#endif
    if (plainFilesShowIt) {
      const auto plain = readOnly(ScratchFile(leaf), mode);
      EXPECT_EQ(plain.first, expected) << "plain file, mode " << mode;
      EXPECT_EQ(plain.second, kStreamAccessDenied) << "plain file, mode " << mode;
    }
  }
  if (!plainFilesShowIt)
    std::printf("plain files were left out: the read-only attribute does not hold here (Wine as root)\n");
}

// A host's put over a file that the driver is writing is refused: it would
// leave the driver to finish its image over other contents, with success.
TEST_F(RamDiskWithDriver, APutOverAnImageTheDriverIsWritingIsRefusedAndTheImageComesOutWhole) {
  const std::string name = "mem://driver-written/busy.png";
  names_.push_back(name);
  ImageLayout layout;
  layout.width = 40;
  layout.height = 30;
  Bytes rows(40 * 30);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7 + i / 40);
  PngDocument* doc = NewInstance(ops(), name, kModeCreateAnew);
  docs_.push_back(doc);
  PutLong(ops().DocTags(doc), kTagFormatCode, static_cast<int32_t>(kPngFormatCode));
  ASSERT_EQ(ops().DocOpen(doc), 0);
  PngPage* page = nullptr;
  ASSERT_EQ(ops().PageOpen(doc, &page, 1, 1), 0);
  ASSERT_EQ(PutImageTags(ops().PageTags(page), layout), 0);
  ASSERT_GE(ops().PageWrite(page, rows.data(), 600), 0);
  const Bytes other(5000, 0x5A);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), other.data(), static_cast<uint32_t>(other.size())), kStreamCreateFailed);
  ASSERT_GE(ops().PageWrite(page, rows.data() + 600, 600), 0);
  ASSERT_EQ(ops().PageClose(page), 0);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), other.data(), static_cast<uint32_t>(other.size())), kStreamCreateFailed)
      << "the document still has it open";
  ASSERT_EQ(ops().DocClose(doc), 0);

  ZlibPngImage image = ReadPngWithZlib(Taken(name));
  ASSERT_EQ(image.error, "");
  EXPECT_EQ(image.rows, rows);
  EXPECT_EQ(RamDiskPutFile(name.c_str(), other.data(), static_cast<uint32_t>(other.size())), 0) << "closed now";
  EXPECT_EQ(Taken(name), other);
}

}  // namespace
