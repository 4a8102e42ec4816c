// A host and the driver meeting on the RAM disk: the host puts an image into
// memory and the driver reads it from its mem:// name, and the driver writes
// an image to a mem:// name that the host then takes out of memory, judged by
// independent readers (libpng natively, a reader on zlib on both targets).
// The driver loads the RAM disk from its own folder; this host links the
// same library, so both see the same files.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dazevud.h"
#include "support/error_codes.h"
#include "tests/common/driver_fixture.h"
#include "tests/common/driver_session.h"
#include "tests/common/png_builder.h"
#include "tests/common/test_support.h"
#include "tests/common/zlib_png_reader.h"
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

}  // namespace
