// InternetSetFilePointer on a URL the cache serves: an http: stream moves as
// a file does. A transfer on the network cannot be positioned.
#include <cstring>

#include "tests/common/test_servers.h"
#include "tests/internet/internet_library.h"

namespace internet_testing {
namespace {

using testing_support::ServerKind;
using testing_support::TestServer;

class InternetSeek : public InternetTest {
 protected:
  void SetUp() override {
    InternetTest::SetUp();
    server_ = std::make_unique<TestServer>(ServerKind::kHttp, root_);
    ASSERT_TRUE(server_->Running());
    ASSERT_EQ(FetchOnline(server_->Url("data.bin")), data_);
    url_ = OpenUrl(Offline(), server_->Url("data.bin"));
    ASSERT_TRUE(url_);
  }

  // What the next read of count bytes gives, against the file's bytes from `at`.
  void ExpectReadAt(uint64_t at, uint32_t count) {
    std::vector<uint8_t> buffer(count);
    uint32_t done = 0;
    ASSERT_TRUE(Layer().read(url_, buffer.data(), count, &done));
    const uint64_t left = at < data_.size() ? data_.size() - at : 0;
    ASSERT_EQ(done, std::min<uint64_t>(count, left));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + done,
                           data_.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(at, data_.size()))));
  }

  std::unique_ptr<TestServer> server_;
  InternetHandle url_ = nullptr;
};

TEST_F(InternetSeek, MovesFromTheStartThePositionAndTheEnd) {
  const uint32_t size = static_cast<uint32_t>(data_.size());
  struct Step {
    int32_t distance;
    uint32_t method;
    uint32_t position;  // kInvalidSetFilePointer: refused, the position kept
  };
  // Each step is followed by a read of 1000 bytes (which moves on by what it read).
  const Step steps[] = {
      {0, kFileBegin, 0},
      {500, kFileBegin, 500},
      {0, kFileCurrent, 1500},
      {-1000, kFileCurrent, 1500},
      {-10, kFileEnd, size - 10},                // the read gives the last 10
      {0, kFileEnd, size},                       // at the end: reads give 0 bytes
      {4000, kFileEnd, size + 4000},             // beyond the end, as a file may
      {-1, kFileBegin, kInvalidSetFilePointer},  // before the start: refused
      {-(static_cast<int32_t>(size) + 1), kFileEnd, kInvalidSetFilePointer},
      {99999, 7, kInvalidSetFilePointer},  // no such method
      {12345, kFileBegin, 12345},
      {-13346, kFileCurrent, kInvalidSetFilePointer},
      {-14345, kFileCurrent, 0},
  };
  uint64_t position = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.distance << " from " << step.method);
    const uint32_t answer = Layer().setFilePointer(url_, step.distance, nullptr, step.method, 0);
    EXPECT_EQ(answer, step.position);
    if (answer != kInvalidSetFilePointer) position = answer;
    ExpectReadAt(position, 1000);
    position = std::min<uint64_t>(position + 1000, std::max<uint64_t>(position, data_.size()));
  }
}

TEST_F(InternetSeek, TheHighHalfMakesTheMoveAndTheAnswer64Bits) {
  int32_t high = 0;
  EXPECT_EQ(Layer().setFilePointer(url_, 100, &high, kFileBegin, 0), 100u);
  EXPECT_EQ(high, 0);
  // -10 from the end as a 64-bit distance.
  high = -1;
  EXPECT_EQ(Layer().setFilePointer(url_, -10, &high, kFileEnd, 0), data_.size() - 10);
  EXPECT_EQ(high, 0);
  ExpectReadAt(data_.size() - 10, 100);
  // 4 GiB + 7: beyond what 32 bits can say, so only with the high half.
  high = 1;
  EXPECT_EQ(Layer().setFilePointer(url_, 7, &high, kFileBegin, 0), 7u);
  EXPECT_EQ(high, 1);
  ExpectReadAt(data_.size(), 10);
  EXPECT_EQ(Layer().setFilePointer(url_, 0, nullptr, kFileCurrent, 0), kInvalidSetFilePointer)
      << "the position does not fit 32 bits";
  high = 0;
  EXPECT_EQ(Layer().setFilePointer(url_, 0, &high, kFileCurrent, 0), 7u);
  EXPECT_EQ(high, 1);
  // Without the high half, 0xFFFFFFFE is the last position: 0xFFFFFFFF is the failure.
  EXPECT_EQ(Layer().setFilePointer(url_, INT32_MAX, nullptr, kFileBegin, 0), 0x7FFFFFFFu);
  EXPECT_EQ(Layer().setFilePointer(url_, INT32_MAX, nullptr, kFileCurrent, 0), 0xFFFFFFFEu);
  EXPECT_EQ(Layer().setFilePointer(url_, 1, nullptr, kFileCurrent, 0), kInvalidSetFilePointer);
  EXPECT_EQ(Layer().setFilePointer(url_, 3, nullptr, kFileBegin, 0), 3u);
}

// The reads a PNG reader makes: the signature, back to the start, a skip
// forward, and the end found by moving there.
TEST_F(InternetSeek, AnImageIsReadAsAFileIs) {
  ASSERT_EQ(FetchOnline(server_->Url("image.png")), image_);
  InternetHandle image = OpenUrl(Offline(), server_->Url("image.png"));
  ASSERT_TRUE(image);
  uint8_t signature[8];
  uint32_t done = 0;
  ASSERT_TRUE(Layer().read(image, signature, 8, &done));
  EXPECT_EQ(std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(Layer().setFilePointer(image, 0, nullptr, kFileEnd, 0), image_.size());
  EXPECT_EQ(Layer().setFilePointer(image, 0, nullptr, kFileBegin, 0), 0u);
  EXPECT_EQ(ReadToEnd(image, 8192), image_);
  EXPECT_EQ(Layer().setFilePointer(image, 33, nullptr, kFileBegin, 0), 33u);
  std::optional<std::vector<uint8_t>> rest = ReadToEnd(image, 100);
  EXPECT_EQ(rest, std::vector<uint8_t>(image_.begin() + 33, image_.end()));
  Layer().close(image);
}

TEST_F(InternetSeek, ATransferOnTheNetworkCannotBePositioned) {
  // A URL the cache holds nothing of: a stored one could be confirmed by a 304.
  InternetHandle streaming = OpenUrl(Online(), server_->Url("image.png"));
  ASSERT_TRUE(streaming);
  EXPECT_EQ(Layer().setFilePointer(streaming, 0, nullptr, kFileBegin, 0), kInvalidSetFilePointer);
  EXPECT_EQ(Layer().setFilePointer(streaming, 0, nullptr, kFileEnd, 0), kInvalidSetFilePointer);
  EXPECT_EQ(ReadToEnd(streaming), image_) << "the refused moves changed nothing";
  Layer().close(streaming);
}

}  // namespace
}  // namespace internet_testing
