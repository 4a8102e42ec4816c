// The inflate engine's own behaviour: the ZipStream operations, the header
// checks, stored blocks, dynamic headers, the delivery of bytes and the
// engine's answers to corrupt data. Hand-made streams that zlib accepts are
// checked against zlib as well.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <utility>

#include "support/error_codes.h"
#include "tests/common/test_support.h"
#include "tests/zip/bit_writer.h"
#include "tests/zip/zip_test_data.h"
#include "zip/inflate.h"
#include "zip/inflater.h"
#include "zip/zip_stream.h"

namespace {

using zip_testing::BitWriter;
using zip_testing::Bytes;

// An engine over one input and one output buffer, run at the engine's level so
// that its own negative answers show.
class Engine {
 public:
  explicit Engine(const Bytes& input, size_t outputSize = 1 << 17) : input_(input), output_(outputSize) {
    EXPECT_EQ(InflateCreate(&zip_), 0);
    InflateSetInput(&zip_, input_.data(), static_cast<int32_t>(input_.size()));
    InflateSetOutput(&zip_, output_.data(), static_cast<int32_t>(output_.size()));
  }
  ~Engine() { InflateFree(&zip_); }

  int32_t Run() {
    int32_t result = InflateStreamRun(state());
    zip_.outCurrent = state()->outPos;
    return result;
  }
  InflateStream* state() { return static_cast<InflateStream*>(zip_.engine); }
  ZipStream& zip() { return zip_; }
  Bytes produced() const { return Bytes(zip_.outStart, zip_.outCurrent); }

 private:
  Bytes input_;
  Bytes output_;
  ZipStream zip_{};
};

Bytes ZlibStream(const Bytes& deflateBody, const Bytes& data) {
  return zip_testing::WithAdler32(deflateBody, data);
}

// Canonical codes (most significant bit first) of lengths indexed by symbol.
std::vector<uint32_t> CanonicalCodes(const std::vector<uint32_t>& lengths) {
  std::vector<uint32_t> codes(lengths.size());
  uint32_t code = 0;
  for (uint32_t length = 1; length <= 15; ++length, code <<= 1)
    for (size_t symbol = 0; symbol < lengths.size(); ++symbol)
      if (lengths[symbol] == length) codes[symbol] = code++;
  return codes;
}

// A dynamic block header: the code-length code (lengths by symbol 0 to 18),
// then the code-length symbols as given, each with its extra bits.
struct LengthSymbol {
  uint32_t symbol;
  uint32_t extra = 0;
};
void DynamicHeader(BitWriter& writer, bool final, uint32_t hlit, uint32_t hdist, const std::array<uint32_t, 19>& codeLengthLengths,
                   const std::vector<LengthSymbol>& sequence) {
  static const uint32_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  uint32_t hclen = 19;
  while (hclen > 4 && codeLengthLengths[kOrder[hclen - 1]] == 0) --hclen;
  writer.BlockHeader(final, 2);
  writer.Bits(hlit - 257, 5);
  writer.Bits(hdist - 1, 5);
  writer.Bits(hclen - 4, 4);
  for (uint32_t index = 0; index < hclen; ++index) writer.Bits(codeLengthLengths[kOrder[index]], 3);
  std::vector<uint32_t> lengths(codeLengthLengths.begin(), codeLengthLengths.end());
  std::vector<uint32_t> codes = CanonicalCodes(lengths);
  for (const LengthSymbol& item : sequence) {
    writer.Code(codes[item.symbol], lengths[item.symbol]);
    if (item.symbol == 16) writer.Bits(item.extra, 2);
    if (item.symbol == 17) writer.Bits(item.extra, 3);
    if (item.symbol == 18) writer.Bits(item.extra, 7);
  }
}

// The code-length code used by the hand-made dynamic blocks: 0, 2, 16 and 18,
// two bits each.
constexpr std::array<uint32_t, 19> kSmallCodeLengthCode = {2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2};

// Zeros for `count` symbols with codes 18 (and 0 for what is left).
void Zeros(std::vector<LengthSymbol>& sequence, uint32_t count) {
  while (count >= 11) {
    uint32_t run = std::min<uint32_t>(count, 138);
    sequence.push_back({18, run - 11});
    count -= run;
  }
  while (count--) sequence.push_back({0});
}

// Literal/length lengths of 2 bits for 'a', 'b', 256 and 257, in 258 symbols;
// the distance lengths follow as the test gives them.
std::vector<LengthSymbol> LiteralLengthsAbEndAndThree(bool lastAsRepeat) {
  std::vector<LengthSymbol> sequence;
  Zeros(sequence, 'a');
  sequence.push_back({2});
  sequence.push_back({2});
  Zeros(sequence, 256 - 'c');
  sequence.push_back({2});
  if (!lastAsRepeat) sequence.push_back({2});
  return sequence;
}

// The literal/length code above: a 00, b 01, end of block 10, length 3 11;
// distance codes 0 to 3 of 2 bits: distance 1 is 00.
void AbData(BitWriter& writer) {
  writer.Code(0b00, 2);  // a
  writer.Code(0b01, 2);  // b
  writer.Code(0b11, 2);  // length 3
  writer.Code(0b00, 2);  // distance 1
  writer.Code(0b10, 2);  // end of block
}
const Bytes kAbData = {'a', 'b', 'b', 'b', 'b'};

TEST(InflateStream, OperationsWithoutAnEngineDoNothing) {
  ZipStream zip{};
  uint8_t buffer[4];
  InflateSetOutput(&zip, buffer, 4);
  InflateSetInput(&zip, buffer, 4);
  EXPECT_EQ(zip.outStart, nullptr);
  EXPECT_EQ(zip.inData, nullptr);
  EXPECT_EQ(InflateRun(&zip), kQelNoEngine);
  EXPECT_EQ(InflateFree(&zip), 0);
}

TEST(InflateStream, SingleStoredBlockOfThreeBytesEndsWithoutLookingAtTheTrailer) {
  BitWriter writer;
  writer.Stored(true, {'P', 'N', 'G'});
  zip_testing::Inflated inflated = zip_testing::InflateInOneRun(writer.Finish(), 3);
  EXPECT_EQ(inflated.result, kZipStreamEnd);
  EXPECT_EQ(inflated.bytes, (Bytes{'P', 'N', 'G'}));
}

TEST(InflateStream, HeaderChecksComeInTheirOrder) {
  struct Case {
    Bytes header;
    int32_t expected;
  };
  const Case cases[] = {
      {{0x78, 0x9D}, kInflateBadHeaderCheck},
      {{0x77, 0x09}, kInflateBadMethod},       // method 7, check bits right
      {{0x78, 0xBB}, kInflatePresetDictionary},  // FDICT, check bits right
      {{0x77, 0x0A}, kInflateBadHeaderCheck},  // method and check bits both wrong: the check bits first
      {{0x77, 0x28}, kInflateBadMethod},       // method wrong and FDICT set: the method first
  };
  for (const Case& c : cases) {
    ASSERT_EQ((c.header[0] * 256 + c.header[1]) % 31 == 0, c.expected != kInflateBadHeaderCheck);
    Engine engine(c.header);
    EXPECT_EQ(engine.Run(), c.expected) << int(c.header[0]) << " " << int(c.header[1]);
    ZipStream zip{};
    ASSERT_EQ(InflateCreate(&zip), 0);
    InflateSetInput(&zip, c.header.data(), 2);
    uint8_t out[8];
    InflateSetOutput(&zip, out, 8);
    EXPECT_EQ(InflateRun(&zip), kQelEngineFailed);
    InflateFree(&zip);
  }
}

TEST(InflateStream, CorruptBlocksAnswerTheirCodes) {
  struct Case {
    const char* name;
    std::function<void(BitWriter&)> write;
    int32_t expected;
  };
  const Case cases[] = {
      {"block type 3", [](BitWriter& w) { w.BlockHeader(true, 3); }, kInflateBadBlockType},
      {"NLEN not the complement of LEN",
       [](BitWriter& w) {
         w.BlockHeader(true, 0);
         w.AlignToByte();
         w.Bits(0x0005, 16);
         w.Bits(0xFFFB, 16);
       },
       kInflateBadStoredLength},
      {"fixed distance code 30",
       [](BitWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedSymbol('x');
         w.FixedSymbol(257);
         w.FixedDistanceCode(30);
       },
       kInflateBadCode},
      {"fixed distance code 31",
       [](BitWriter& w) {
         w.BlockHeader(true, 1);
         w.FixedSymbol('x');
         w.FixedSymbol(257);
         w.FixedDistanceCode(31);
       },
       kInflateBadCode},
      {"length symbol 286", [](BitWriter& w) { w.BlockHeader(true, 1), w.FixedSymbol(286); }, kInflateBadCode},
      {"length symbol 287", [](BitWriter& w) { w.BlockHeader(true, 1), w.FixedSymbol(287); }, kInflateBadCode},
      {"over-subscribed code-length code",
       [](BitWriter& w) {
         w.BlockHeader(true, 2);
         w.Bits(0, 5), w.Bits(0, 5), w.Bits(0, 4);
         for (int i = 0; i < 4; ++i) w.Bits(1, 3);  // four codes of one bit
       },
       kInflateBadLengths},
      {"over-subscribed literal/length lengths",
       [](BitWriter& w) {
         std::vector<LengthSymbol> sequence = {{2}, {2}, {2}, {2}, {2}};  // five codes of two bits
         Zeros(sequence, 257 + 1 - 5);
         DynamicHeader(w, true, 257, 1, kSmallCodeLengthCode, sequence);
       },
       kInflateBadLengths},
      {"more lengths than announced",
       [](BitWriter& w) {
         std::vector<LengthSymbol> sequence = LiteralLengthsAbEndAndThree(false);
         sequence.push_back({18, 0});  // 11 zeros where 4 distance lengths are left
         DynamicHeader(w, true, 258, 4, kSmallCodeLengthCode, sequence);
       },
       kInflateBadCode},
      {"a code that no symbol has",
       [](BitWriter& w) {
         // Literal/length code 'a' 00, end of block 01; 1x reaches nothing.
         std::vector<LengthSymbol> sequence;
         Zeros(sequence, 'a');
         sequence.push_back({2});
         Zeros(sequence, 256 - 'b');
         sequence.push_back({2});
         sequence.push_back({0});  // the one distance length
         DynamicHeader(w, true, 257, 1, kSmallCodeLengthCode, sequence);
         w.Code(0b00, 2);
         w.Code(0b11, 2);
       },
       kInflateBadCode},
      {"a length without distance codes",
       [](BitWriter& w) {
         std::vector<LengthSymbol> sequence = LiteralLengthsAbEndAndThree(false);
         Zeros(sequence, 4);
         DynamicHeader(w, true, 258, 4, kSmallCodeLengthCode, sequence);
         w.Code(0b00, 2);
         w.Code(0b11, 2);
       },
       kInflateBadCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter writer;
    c.write(writer);
    Bytes stream = writer.Finish();
    // In one run, where the fast path sees the symbols (padding behind them),
    // and byte by byte, where the state machine does.
    Bytes padded = stream;
    padded.resize(stream.size() + 64, 0);
    Engine whole(padded);
    EXPECT_EQ(whole.Run(), c.expected);
    EXPECT_EQ(whole.Run(), c.expected) << "a failed stream keeps its answer";
    zip_testing::Inflated byByte = zip_testing::InflateByteByByte(stream);
    EXPECT_EQ(byByte.result, kQelEngineFailed);
  }
}

TEST(InflateStream, EndIsAnsweredAgainWithNothingWritten) {
  Bytes data = zip_testing::Text(1000);
  Engine engine(zip_testing::ZlibCompress(data, 6));
  EXPECT_EQ(engine.Run(), kZipStreamEnd);
  EXPECT_EQ(engine.produced(), data);
  uint8_t more[16];
  InflateSetOutput(&engine.zip(), more, 16);
  EXPECT_EQ(engine.Run(), kZipStreamEnd);
  EXPECT_EQ(engine.produced().size(), 0u);
}

TEST(InflateStream, RunThatFillsTheOutputExactlyAnswersTwoThenTheEnd) {
  for (size_t size : {size_t{3}, size_t{1000}, size_t{40000}}) {
    Bytes data = zip_testing::RandomBytes(size, 3);
    for (int level : {0, 6}) {
      Engine engine(zip_testing::ZlibCompress(data, level), size);
      EXPECT_EQ(engine.Run(), kZipOutputFull) << size;
      Bytes first = engine.produced();
      uint8_t more[16];
      InflateSetOutput(&engine.zip(), more, 16);
      EXPECT_EQ(engine.Run(), kZipStreamEnd) << size;
      EXPECT_EQ(engine.produced().size(), 0u);
      if (size <= 32768) {
        EXPECT_EQ(first, data);
      }
    }
  }
}

TEST(InflateStream, OutputWrittenBeforeAFailureIsShown) {
  BitWriter writer;
  writer.BlockHeader(true, 1);
  for (char c : std::string("seven b")) writer.FixedSymbol(static_cast<uint8_t>(c));
  writer.FixedSymbol(286);
  writer.FixedSymbol(256);
  Bytes stream = writer.Finish();
  // Output of 4 bytes: the first four are delivered (2), the next three wait
  // in the window when the corrupt symbol comes.
  ZipStream zip{};
  ASSERT_EQ(InflateCreate(&zip), 0);
  uint8_t out[4];
  InflateSetInput(&zip, stream.data(), static_cast<int32_t>(stream.size()));
  InflateSetOutput(&zip, out, 4);
  EXPECT_EQ(InflateRun(&zip), kZipOutputFull);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{'s', 'e', 'v', 'e'}));
  InflateSetOutput(&zip, out, 4);
  EXPECT_EQ(InflateRun(&zip), kQelEngineFailed);
  EXPECT_EQ(zip.outCurrent, zip.outStart);
  InflateFree(&zip);
  // With room for all of it, nothing is delivered before the failure either.
  Engine engine(stream, 64);
  EXPECT_EQ(engine.Run(), kInflateBadCode);
  EXPECT_EQ(engine.produced().size(), 0u);
}

TEST(InflateStream, StoredBlockLongerThanTheOutputGoesOnAfterEveryFlush) {
  Bytes data = zip_testing::RandomBytes(20000, 11);
  BitWriter writer;
  writer.Stored(true, data);
  for (size_t outPiece : {size_t{1}, size_t{7}, size_t{8192}}) {
    zip_testing::Inflated inflated = zip_testing::InflateInPieces(writer.Finish(), 1 << 20, outPiece);
    EXPECT_EQ(inflated.result, kZipStreamEnd) << outPiece;
    EXPECT_TRUE(inflated.bytes == data) << outPiece;
  }
}

TEST(InflateStream, EmptyStoredBlocksOfSyncFlushesCopyNothing) {
  Bytes first = zip_testing::Text(5000), second = zip_testing::RandomBytes(3000, 5);
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, 6), Z_OK);
  Bytes stream(20000);
  z.next_out = stream.data();
  z.avail_out = static_cast<uInt>(stream.size());
  z.next_in = first.data();
  z.avail_in = static_cast<uInt>(first.size());
  ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  uint8_t one = 'x';
  z.next_in = &one;
  z.avail_in = 1;
  ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);  // each flush ends with an empty stored block
  z.next_in = second.data();
  z.avail_in = static_cast<uInt>(second.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  stream.resize(z.total_out);
  deflateEnd(&z);
  const uint8_t emptyStored[] = {0x00, 0x00, 0xFF, 0xFF};
  EXPECT_NE(std::search(stream.begin(), stream.end(), emptyStored, emptyStored + 4), stream.end());
  Bytes expected = first;
  expected.push_back('x');
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_TRUE(zip_testing::InflateInOneRun(stream, expected.size()).bytes == expected);
  EXPECT_TRUE(zip_testing::InflateByteByByte(stream).bytes == expected);
}

TEST(InflateStream, StoredBytesFromTheBitBufferStopAtTheBlockLength) {
  // A one-byte stored block, then a fixed block: the bit buffer holds the
  // bytes after the stored one when the stored block is copied.
  BitWriter writer;
  writer.Stored(false, {'X'});
  writer.BlockHeader(true, 1);
  writer.FixedSymbol('Y');
  writer.FixedSymbol('Z');
  writer.FixedSymbol(256);
  Bytes expected = {'X', 'Y', 'Z'};
  Bytes stream = ZlibStream(writer.Finish(), expected);
  Bytes reference;
  ASSERT_EQ(zip_testing::ZlibInflateStatus(stream, reference), Z_STREAM_END);
  ASSERT_EQ(reference, expected);
  EXPECT_EQ(zip_testing::InflateInOneRun(stream, 3).bytes, expected);
  EXPECT_EQ(zip_testing::InflateByteByByte(stream).bytes, expected);
}

TEST(InflateStream, CompressedBlockRefersBackIntoAStoredBlock) {
  BitWriter writer;
  writer.BlockHeader(false, 1);
  for (char c : std::string("abc")) writer.FixedSymbol(static_cast<uint8_t>(c));
  writer.FixedSymbol(256);
  writer.Stored(false, {'S', 'T', 'O', 'R', 'E', 'D'});
  writer.BlockHeader(true, 1);
  writer.FixedSymbol(259);  // length 5
  writer.FixedDistanceCode(5);  // distances 7 and 8: one extra bit
  writer.Bits(1, 1);       // 8: from "cSTOR"... eight bytes back is 'b'
  writer.FixedSymbol(256);
  Bytes expected = {'a', 'b', 'c', 'S', 'T', 'O', 'R', 'E', 'D', 'b', 'c', 'S', 'T', 'O'};
  Bytes stream = ZlibStream(writer.Finish(), expected);
  Bytes reference;
  ASSERT_EQ(zip_testing::ZlibInflateStatus(stream, reference), Z_STREAM_END);
  ASSERT_EQ(reference, expected);
  EXPECT_EQ(zip_testing::InflateInOneRun(stream, expected.size()).bytes, expected);
  EXPECT_EQ(zip_testing::InflateByteByByte(stream).bytes, expected);
}

TEST(InflateStream, RepeatCodeRunsFromLiteralLengthsIntoDistanceLengths) {
  // Two cases RFC 1951 allows and zlib inflates: a code 16 read before the
  // last literal/length length that runs on into the distance lengths, and one
  // that begins the distance lengths and repeats the last literal/length one.
  for (bool lastAsRepeat : {true, false}) {
    SCOPED_TRACE(lastAsRepeat ? "repeat crosses the boundary" : "repeat begins the distance lengths");
    std::vector<LengthSymbol> sequence = LiteralLengthsAbEndAndThree(lastAsRepeat);
    sequence.push_back({16, lastAsRepeat ? 2u : 1u});  // 5 or 4 more lengths of 2
    BitWriter writer;
    DynamicHeader(writer, true, 258, 4, kSmallCodeLengthCode, sequence);
    AbData(writer);
    Bytes stream = ZlibStream(writer.Finish(), kAbData);
    Bytes reference;
    ASSERT_EQ(zip_testing::ZlibInflateStatus(stream, reference), Z_STREAM_END);
    ASSERT_EQ(reference, kAbData);
    EXPECT_EQ(zip_testing::InflateInOneRun(stream, kAbData.size()).bytes, kAbData);
    zip_testing::Inflated byByte = zip_testing::InflateByteByByte(stream);
    EXPECT_EQ(byByte.result, kZipStreamEnd);
    EXPECT_EQ(byByte.bytes, kAbData);
  }
}

TEST(InflateStream, RepeatCodeAtTheStartOfABlockRepeatsZeroAndNotTheLastBlocksLength) {
  // zlib refuses a code 16 with no length before it; this decoder repeats 0,
  // in every dynamic block afresh.
  BitWriter writer;
  std::vector<LengthSymbol> first = LiteralLengthsAbEndAndThree(false);
  for (int i = 0; i < 4; ++i) first.push_back({2});
  DynamicHeader(writer, false, 258, 4, kSmallCodeLengthCode, first);
  AbData(writer);
  // Lengths 0 to 2 by a repeat of 0, 94 zeros by code 18, then as before.
  std::vector<LengthSymbol> second = {{16, 0}, {18, 'a' - 3 - 11}, {2}, {2}};
  Zeros(second, 256 - 'c');
  second.push_back({2});
  second.push_back({2});
  for (int i = 0; i < 4; ++i) second.push_back({2});
  DynamicHeader(writer, true, 258, 4, kSmallCodeLengthCode, second);
  writer.Code(0b01, 2);  // b
  writer.Code(0b00, 2);  // a
  writer.Code(0b10, 2);
  Bytes expected = kAbData;
  expected.push_back('b');
  expected.push_back('a');
  Bytes stream = ZlibStream(writer.Finish(), expected);
  EXPECT_EQ(zip_testing::InflateInOneRun(stream, expected.size()).bytes, expected);
  zip_testing::Inflated byByte = zip_testing::InflateByteByByte(stream);
  EXPECT_EQ(byByte.result, kZipStreamEnd);
  EXPECT_EQ(byByte.bytes, expected);
}

TEST(InflateStream, DistanceOf32768ReachesTheOldestByteOfTheWindow) {
  Bytes history = zip_testing::RandomBytes(32768, 29);
  BitWriter writer;
  writer.Stored(false, history);
  writer.BlockHeader(true, 1);
  writer.FixedSymbol(285);  // length 258
  writer.FixedDistanceCode(29);
  writer.Bits(0x1FFF, 13);  // 24577 + 8191 = 32768
  writer.FixedSymbol(256);
  Bytes expected = history;
  expected.insert(expected.end(), history.begin(), history.begin() + 258);
  Bytes stream = ZlibStream(writer.Finish(), expected);
  Bytes reference;
  ASSERT_EQ(zip_testing::ZlibInflateStatus(stream, reference), Z_STREAM_END);
  ASSERT_TRUE(reference == expected);
  EXPECT_TRUE(zip_testing::InflateInOneRun(stream, expected.size()).bytes == expected);
  EXPECT_TRUE(zip_testing::InflateInPieces(stream, 3, 5).bytes == expected);
}

TEST(InflateStream, DistanceBeyondTheDataDecodedReadsZeros) {
  // Distances are not checked against the data decoded so far.
  BitWriter writer;
  writer.BlockHeader(true, 1);
  writer.FixedSymbol('q');
  writer.FixedSymbol(258);       // length 4
  writer.FixedDistanceCode(4);   // distances 5 and 6
  writer.Bits(0, 1);
  writer.FixedSymbol(256);
  Bytes expected = {'q', 0, 0, 0, 0};
  EXPECT_EQ(zip_testing::InflateInOneRun(writer.Finish(), 5).bytes, expected);
}

TEST(InflateStream, DistanceBeyondTheDataReadsZerosWhateverTheWindowHeldBefore) {
  // The window is not cleared when the engine is made: a match that reaches
  // before the stream's first byte clears what was never written, in the
  // fast path (the stream padded) and in the state machine (byte by byte),
  // after the fast path's word copies have written past their matches.
  BitWriter writer;
  writer.BlockHeader(true, 1);
  Bytes expected;
  for (int index = 0; index < 200; ++index) {
    writer.FixedSymbol('a' + index % 7);
    expected.push_back(static_cast<uint8_t>('a' + index % 7));
    if (index % 50 == 49) {
      writer.FixedSymbol(265);  // length 11, with one extra bit: 12
      writer.Bits(1, 1);
      writer.FixedDistanceCode(3);  // distance 4
      expected.insert(expected.end(), expected.end() - 4, expected.end());
      for (int repeat = 0; repeat < 2; ++repeat) expected.insert(expected.end(), expected.end() - 4, expected.end());
    }
  }
  writer.FixedSymbol(285);       // length 258
  writer.FixedDistanceCode(25);  // distances 6145 to 8192: 11 extra bits
  writer.Bits(1000, 11);         // 7145, far beyond the 236 bytes decoded
  expected.insert(expected.end(), 258, 0);
  writer.FixedSymbol(256);
  Bytes stream = writer.Finish();
  for (bool byteByByte : {false, true}) {
    SCOPED_TRACE(byteByByte ? "byte by byte" : "in one run");
    Bytes padded = stream;
    if (!byteByByte) padded.resize(stream.size() + 64, 0);
    Engine engine(padded);
    std::memset(engine.state()->window, 0xA5, sizeof engine.state()->window);
    int32_t result;
    if (byteByByte) {
      InflateSetInput(&engine.zip(), padded.data(), 0);
      size_t given = 0;
      while ((result = engine.Run()) == kZipNeedsInput && given < padded.size())
        InflateSetInput(&engine.zip(), padded.data() + given++, 1);
    } else {
      result = engine.Run();
    }
    EXPECT_EQ(result, kZipStreamEnd);
    EXPECT_EQ(engine.produced(), expected);
  }
}

// A fixed block of `count` literals.
Bytes FixedLiterals(size_t count, bool final) {
  BitWriter writer;
  writer.BlockHeader(final, 1);
  for (size_t index = 0; index < count; ++index) writer.FixedSymbol(static_cast<uint8_t>(index * 7));
  writer.FixedSymbol(256);
  return writer.Finish();
}

TEST(InflateStream, BytesAreDeliveredOnlyWhenTheOutputOrTheWindowLimitFills) {
  // 40000 literals of 8 bits; the input stops after about 35000 of them.
  Bytes stream = FixedLiterals(40000, true);
  Bytes cut(stream.begin(), stream.begin() + 35000);
  struct Case {
    size_t outputSize;
    size_t deliveredAtNeedsInput;  // in the last output buffer given
  };
  // A large buffer takes the window's 32768 bytes at once; a smaller one fills
  // and is given again, and the bytes after its last fill wait in the window.
  const Case cases[] = {{100000, 32768}, {8192, 0}, {5000, 0}, {32768, 0}};
  // The literals whose codes lie whole in the cut: after the two header bytes
  // and the block's three bits.
  size_t literalsInCut = 0;
  for (size_t bits = 16 + 3;; ++literalsInCut) {
    bits += literalsInCut * 7 % 256 < 144 ? 8 : 9;
    if (bits > cut.size() * 8) break;
  }
  ASSERT_GT(literalsInCut, 32768u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outputSize);
    for (size_t inPiece : {cut.size(), size_t{1}, size_t{9}}) {
      ZipStream zip{};
      ASSERT_EQ(InflateCreate(&zip), 0);
      Bytes out(c.outputSize);
      InflateSetOutput(&zip, out.data(), static_cast<int32_t>(out.size()));
      size_t given = 0, full = 0;
      int32_t result;
      for (;;) {
        result = InflateRun(&zip);
        if (result == kZipOutputFull) {
          ++full;
          InflateSetOutput(&zip, out.data(), static_cast<int32_t>(out.size()));
        } else if (result == kZipNeedsInput && given < cut.size()) {
          size_t piece = std::min(inPiece, cut.size() - given);
          InflateSetInput(&zip, cut.data() + given, static_cast<int32_t>(piece));
          given += piece;
        } else {
          break;
        }
      }
      EXPECT_EQ(result, kZipNeedsInput);
      EXPECT_EQ(static_cast<size_t>(zip.outCurrent - zip.outStart), c.deliveredAtNeedsInput) << inPiece;
      EXPECT_EQ(full, c.outputSize <= 32768 ? literalsInCut / c.outputSize : 0) << inPiece;
      InflateFree(&zip);
    }
  }
}

TEST(InflateStream, DeliveryRuleHoldsWhereLiteralsAndALongMatchMeetTheWindowLimit) {
  // Units of three literals and two matches of 258 bytes at distance 1,
  // behind literals that shift them past every alignment with the 32768
  // bytes that may wait: the fast path decodes the literals and the first
  // match in one step, and must still stop where the delivery rule applies.
  for (uint32_t shift = 0; shift < 519; ++shift) {
    BitWriter writer;
    writer.BlockHeader(true, 1);
    Bytes expected;
    for (uint32_t index = 0; index < shift; ++index) {
      const uint8_t literal = static_cast<uint8_t>(index * 11);
      writer.FixedSymbol(literal);
      expected.push_back(literal);
    }
    for (uint32_t unit = 0; expected.size() < 40000; ++unit) {
      for (uint32_t index = 0; index < 3; ++index) {
        const uint8_t literal = static_cast<uint8_t>(unit * 7 + index * 3 + 1);
        writer.FixedSymbol(literal);
        expected.push_back(literal);
      }
      for (int match = 0; match < 2; ++match) {
        writer.FixedSymbol(285);  // length 258
        writer.FixedDistanceCode(0);
        expected.insert(expected.end(), 258, expected.back());
      }
    }
    writer.FixedSymbol(256);
    zip_testing::Inflated inflated = zip_testing::InflateInOneRun(writer.Finish(), expected.size());
    ASSERT_EQ(inflated.result, kZipStreamEnd) << shift;
    ASSERT_TRUE(inflated.bytes == expected) << "shift " << shift;
  }
}

TEST(InflateStream, WindowSlidesAlikeInEveryPieceSize) {
  // 200 KB make the window slide several times: in stored blocks, in the
  // state machine's literals and copies, and in the fast path.
  Bytes data = zip_testing::Text(70000);
  const Bytes noise = zip_testing::RandomBytes(60000, 8);
  data.insert(data.end(), noise.begin(), noise.end());
  data.insert(data.end(), 40000, 'z');
  data.insert(data.end(), data.begin() + 1000, data.begin() + 31000);
  for (int level : {0, 1, 6, 9}) {
    Bytes stream = zip_testing::ZlibCompress(data, level);
    const std::pair<size_t, size_t> pieces[] = {{1, 1}, {3, 7}, {1, 8192}, {8192, 1}, {13, 258}, {1 << 20, 1 << 20}};
    for (auto [inPiece, outPiece] : pieces) {
      zip_testing::Inflated inflated = zip_testing::InflateInPieces(stream, inPiece, outPiece);
      EXPECT_EQ(inflated.result, kZipStreamEnd) << level << ": " << inPiece << " " << outPiece;
      EXPECT_TRUE(inflated.bytes == data) << level << ": " << inPiece << " " << outPiece;
    }
  }
}

TEST(InflateStream, PiecesOfAnySizeGiveTheSameBytes) {
  const auto& inputs = zip_testing::ReferenceInputs();
  const Bytes& data = inputs[0].bytes;  // Kodak rows
  Bytes stream = zip_testing::ZlibCompress(data, 6);
  const std::pair<size_t, size_t> pieces[] = {{1, 8192}, {8192, 1}, {2, 2}, {7, 13}, {8192, 8192}, {100, 32768}, {3, 40000}};
  for (auto [inPiece, outPiece] : pieces) {
    zip_testing::Inflated inflated = zip_testing::InflateInPieces(stream, inPiece, outPiece);
    EXPECT_EQ(inflated.result, kZipStreamEnd) << inPiece << " " << outPiece;
    EXPECT_TRUE(inflated.bytes == data) << inPiece << " " << outPiece;
  }
}

// The fast path decodes only while 16 bytes of input are ahead, so input
// given a byte at a time is all the state machine's. With the whole input at
// once the fast path does the most of it, in steps, and must stop at the
// delivery rule's symbol exactly as the state machine does: a stream cut
// anywhere gives the same bytes before its last answer of 1 both ways.
TEST(InflateStream, TheFastPathDeliversWhereTheStateMachineDoes) {
  // Rows with Sub applied, whose short codes make the first level's slots
  // hold runs of symbols; the rows as they are; text.
  Bytes rows = zip_testing::ReferenceInputs()[0].bytes;
  rows.resize(std::min<size_t>(rows.size(), 400000));
  Bytes sub = rows;
  for (size_t i = sub.size(); i-- > 3;) sub[i] = static_cast<uint8_t>(sub[i] - sub[i - 3]);
  const Bytes text = zip_testing::Text(150000);
  for (const Bytes* data : {&std::as_const(sub), &std::as_const(rows), &text}) {
    const Bytes stream = zip_testing::ZlibCompress(*data, 6);
    for (size_t cut : {stream.size() / 7, stream.size() / 3, stream.size() / 2 + 1, stream.size() - 5}) {
      const Bytes cutStream(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(cut));
      const zip_testing::Inflated fast = zip_testing::InflateInPieces(cutStream, cutStream.size(), 8192);
      const zip_testing::Inflated machine = zip_testing::InflateInPieces(cutStream, 1, 8192);
      ASSERT_EQ(fast.result, kZipNeedsInput) << "cut at " << cut;
      ASSERT_EQ(machine.result, kZipNeedsInput) << "cut at " << cut;
      ASSERT_EQ(fast.bytes.size(), machine.bytes.size()) << "cut at " << cut << " of " << stream.size();
      ASSERT_TRUE(fast.bytes == machine.bytes) << "cut at " << cut;
    }
  }
}

TEST(InflateStream, FreeReleasesAStreamAbandonedOrFailedInsideABlock) {
  // Run under the leak checker of the sanitizer build: a stream abandoned in
  // a dynamic block, and one that failed in it, leave nothing behind.
  Bytes data = zip_testing::Text(20000);
  Bytes stream = zip_testing::ZlibCompress(data, 9);
  ZipStream zip{};
  ASSERT_EQ(InflateCreate(&zip), 0);
  uint8_t out[100];
  InflateSetOutput(&zip, out, 100);
  InflateSetInput(&zip, stream.data(), 200);
  EXPECT_EQ(InflateRun(&zip), kZipOutputFull);
  const int32_t state = static_cast<InflateStream*>(zip.engine)->state;
  EXPECT_TRUE(state >= kInflateSymbol && state <= kInflateFlush) << state;
  EXPECT_EQ(InflateFree(&zip), 0);
  EXPECT_EQ(zip.engine, nullptr);

  Bytes corrupt = stream;
  corrupt[40] ^= 0xFF;
  ASSERT_EQ(InflateCreate(&zip), 0);
  InflateSetOutput(&zip, out, 100);
  InflateSetInput(&zip, corrupt.data(), static_cast<int32_t>(corrupt.size()));
  int32_t result;
  while ((result = InflateRun(&zip)) == kZipOutputFull) InflateSetOutput(&zip, out, 100);
  EXPECT_EQ(InflateFree(&zip), 0);
}

TEST(InflateStream, OurCompressorsVectorsInflateToTheirInputs) {
  for (const char* name : {"basn0g08-rows", "basn2c08-rows", "empty", "mixed-32769", "mixed-65536", "one-byte",
                           "run-100000", "text-20000"}) {
    Bytes input = testing_support::ReadFileBytes(testing_support::DataPath(std::string("vectors/deflate/") + name + ".in"));
    Bytes stream = testing_support::ReadFileBytes(testing_support::DataPath(std::string("vectors/deflate/") + name + ".zlib"));
    Bytes out;
    EXPECT_EQ(zip::InflateAll(stream, out), 0) << name;
    EXPECT_TRUE(out == input) << name;
    EXPECT_TRUE(zip_testing::InflateByteByByte(stream).bytes == input) << name;
  }
}

TEST(Inflater, InflateAllAnswersZeroOrTheFailure) {
  Bytes data = zip_testing::RandomBytes(200000, 1);
  Bytes stream = zip_testing::ZlibCompress(data, 1);
  Bytes out;
  EXPECT_EQ(zip::InflateAll(stream, out), 0);
  EXPECT_TRUE(out == data);
  EXPECT_EQ(zip::InflateAll(Bytes(stream.begin(), stream.end() - 20), out), kQelDataUsedUp);
  EXPECT_EQ(zip::InflateAll(Bytes{0x78, 0x9D, 0, 0}, out), kQelEngineFailed);
  EXPECT_EQ(zip::InflateAll(Bytes{}, out), kQelDataUsedUp);
}

}  // namespace
