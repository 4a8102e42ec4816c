// The compressor through its ZipStream operations: the exact streams of the
// vectors, the same stream whatever the pieces of input and output, block
// cutting, the run results at the edges, and what a stream holds and frees.

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "support/error_codes.h"
#include "tests/common/test_support.h"
#include "tests/zip/deflate_drive.h"
#include "tests/zip/deflate_reference.h"
#include "tests/zip/zip_test_data.h"
#include "zip/adler32.h"
#include "zip/deflate.h"
#include "zip/deflater.h"
#include "zip/zip_stream.h"

namespace {

using deflate_testing::Bytes;
using deflate_testing::DeflateInPieces;
using deflate_testing::DeflateWhole;
using deflate_testing::DeflateWithPieces;
using deflate_testing::FirstBlockHeader;
using deflate_testing::ZlibBlockSizes;

// Each name stands for two files, the input with .in and the expected stream with .zlib.
const char* const kVectors[] = {"empty",        "one-byte",   "basn0g08-rows", "basn2c08-rows",
                                "mixed-32769",  "mixed-65536", "run-100000",    "text-20000"};

Bytes Vector(const std::string& name, const char* extension) {
  return testing_support::ReadFileBytes(testing_support::DataPath("vectors/deflate/" + name + extension));
}

// adler32 with a null buffer gives zlib's starting value, 1, which is also the result for empty
// data.
uint32_t ZlibAdler(const Bytes& data) {
  return static_cast<uint32_t>(adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

// Every 1500 bytes a stretch of the text is overwritten, by the generator's choice either with 400
// equal bytes or with 300 random ones; the text between stays as it is.
Bytes Mixed(size_t size, uint32_t seed) {
  // Text, runs and noise in turn: literals, short and long matches.
  Bytes text = zip_testing::Text(size);
  // The standard fixes the output of mt19937, so a seed gives the same choices on every platform.
  std::mt19937 random(seed);
  // The margin of 600 keeps both kinds of stretch inside the data. Sizes up to 600 are therefore
  // plain text, whatever the seed.
  for (size_t at = 0; at + 600 < size; at += 1500) {
    if (random() % 2) std::fill(text.begin() + static_cast<ptrdiff_t>(at), text.begin() + static_cast<ptrdiff_t>(at + 400), static_cast<uint8_t>(random()));
    else for (size_t i = at; i < at + 300; ++i) text[i] = static_cast<uint8_t>(random());
  }
  return text;
}

TEST(DeflateVectors, StreamsAreTheVectorsByteForByte) {
  for (const char* name : kVectors) {
    Bytes input = Vector(name, ".in");
    Bytes expected = Vector(name, ".zlib");
    // Even empty input has a stream with a header and a trailer, so an empty expectation cannot be
    // a real vector.
    ASSERT_FALSE(expected.empty()) << name;
    EXPECT_EQ(DeflateWhole(input), expected) << name;
  }
}

TEST(DeflateVectors, PiecesOfInputAndOutputDoNotChangeTheStream) {
  struct Pieces {
    std::vector<size_t> input;
    int32_t output;
  };
  // Input piece sizes, used in turn, then the output size. An output of 2 bytes is the smallest a
  // run accepts; 32769 is one byte more than a block holds, and 65536 is two blocks handed over at
  // once.
  const Pieces cases[] = {{{1}, 2}, {{2305}, 2}, {{7, 1, 4000, 3}, 3}, {{32769}, 5}, {{65536}, 8192}, {{13}, 8}};
  for (const char* name : kVectors) {
    Bytes input = Vector(name, ".in");
    Bytes expected = Vector(name, ".zlib");
    for (const Pieces& pieces : cases) {
      auto made = DeflateWithPieces(input, pieces.input, pieces.output);
      EXPECT_EQ(made.result, kZipStreamEnd) << name;
      // The pieces may change how many runs it takes, but not one byte: block cuts and matches
      // must not depend on where an input piece ends.
      EXPECT_EQ(made.stream, expected) << name << " in pieces of " << pieces.input[0] << ", output " << pieces.output;
    }
  }
}

TEST(DeflateStream, StartsWithTheHeaderAndEndsWithTheAdler32OfTheInput) {
  // The small sizes surround the shortest match, 3 bytes; 5552 and 5553 surround the longest
  // stretch zlib's Adler-32 sums before it reduces.
  for (size_t size : {0u, 1u, 2u, 3u, 5u, 6u, 100u, 5552u, 5553u, 40000u}) {
    Bytes input = Mixed(size, static_cast<uint32_t>(size));
    Bytes stream = DeflateWhole(input);
    // Two header bytes, four of checksum and at least two of block; this also keeps the trailer's
    // address below inside the stream.
    ASSERT_GE(stream.size(), 8u);
    EXPECT_EQ(stream[0], 0x78);
    EXPECT_EQ(stream[1], 0x9C);
    uint32_t adler = ZlibAdler(input);
    const uint8_t* trailer = &stream[stream.size() - 4];
    // The zlib format stores the checksum with its most significant byte first, unlike the bit
    // order of the blocks.
    EXPECT_EQ((uint32_t{trailer[0]} << 24) | (uint32_t{trailer[1]} << 16) | (uint32_t{trailer[2]} << 8) | trailer[3], adler)
        << size;
    Bytes back;
    // zlib checks the trailer against its own output too, so the end status confirms data and
    // checksum together.
    EXPECT_EQ(zip_testing::ZlibInflateStatus(stream, back), Z_STREAM_END) << size;
    EXPECT_EQ(back, input) << size;
  }
}

TEST(DeflateStream, BlocksHold32768BytesAndTheFinalOneTheRest) {
  // An exact multiple gets no empty block after it: 65536 makes two blocks, not three. The final
  // bit comes first in a block, so a full block has to be held back until more input or the end
  // request shows which it is.
  const std::pair<size_t, std::vector<size_t>> cases[] = {
      {0, {0}},
      {1, {1}},
      {32767, {32767}},
      {32768, {32768}},
      {32769, {32768, 1}},
      {65536, {32768, 32768}},
      {65537, {32768, 32768, 1}},
      {100000, {32768, 32768, 32768, 1696}},
  };
  for (const auto& [size, blocks] : cases) {
    Bytes input = Mixed(size, 3);
    Bytes stream = DeflateWhole(input);
    EXPECT_EQ(ZlibBlockSizes(stream), blocks) << size;
    EXPECT_EQ(FirstBlockHeader(stream).type, 2u) << "dynamic";
    // Only a stream of one block may have the final bit in its first header.
    EXPECT_EQ(FirstBlockHeader(stream).final, blocks.size() == 1 ? 1u : 0u) << size;
  }
}

TEST(DeflateStream, OneByteIsAFinalBlockOfALiteralAndTheEndOfBlock) {
  Bytes stream = DeflateWhole({'Q'});
  auto header = FirstBlockHeader(stream);
  EXPECT_EQ(header.final, 1u);
  // 256 literals and the end-of-block code: no length code is sent when there is no match.
  EXPECT_EQ(header.hlit, 257u);
  EXPECT_EQ(header.hdist, 1u) << "one distance length, 0";
  Bytes back;
  EXPECT_EQ(zip_testing::ZlibInflateStatus(stream, back), Z_STREAM_END);
  EXPECT_EQ(back, Bytes{'Q'});
}

// Never given a byte, the end request still makes a whole stream: one final
// block with only the end-of-block code, and the Adler-32 of nothing.
TEST(DeflateStream, AnEndRequestWithoutInputWritesAWholeEmptyStream) {
  ZipStream zip{};
  ASSERT_EQ(DeflateCreate(&zip), 0);
  Bytes buffer(8192);
  DeflateSetOutput(&zip, buffer.data(), 8192);
  // Null with length 0 is the end request, not a refused input; null with any other length is
  // refused.
  DeflateSetInput(&zip, nullptr, 0);
  EXPECT_EQ(DeflateRun(&zip), kZipStreamEnd);
  Bytes stream(zip.outStart, zip.outCurrent);
  EXPECT_EQ(stream, Vector("empty", ".zlib"));
  // Starts with a byte in it, so that finding it empty shows the helper has set the result and not
  // merely left it alone.
  Bytes back{1};
  EXPECT_EQ(zip_testing::ZlibInflateStatus(stream, back), Z_STREAM_END);
  EXPECT_TRUE(back.empty());
  // The Adler-32 of no data is 1, here in its stored byte order.
  EXPECT_EQ(Bytes(stream.end() - 4, stream.end()), (Bytes{0, 0, 0, 1}));
  DeflateFree(&zip);
}

TEST(DeflateStream, AStreamThatEndedAnswers3AgainAndWritesNothing) {
  ZipStream zip{};
  ASSERT_EQ(DeflateCreate(&zip), 0);
  Bytes buffer(8192);
  Bytes input = zip_testing::Text(5000);
  DeflateSetOutput(&zip, buffer.data(), 8192);
  DeflateSetInput(&zip, input.data(), static_cast<int32_t>(input.size()));
  // 5000 bytes do not fill a block, so the run takes them in and asks for more.
  EXPECT_EQ(DeflateRun(&zip), kZipNeedsInput);
  DeflateSetInput(&zip, nullptr, 0);
  ASSERT_EQ(DeflateRun(&zip), kZipStreamEnd);
  // Remembered because the output is not set anew before the repeated runs: any byte written would
  // move outCurrent.
  uint8_t* end = zip.outCurrent;
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(DeflateRun(&zip), kZipStreamEnd);
    EXPECT_EQ(zip.outCurrent, end);
  }
  // The same again with an empty buffer, so that the silence above cannot come from a lack of
  // room.
  DeflateSetOutput(&zip, buffer.data(), 8192);
  EXPECT_EQ(DeflateRun(&zip), kZipStreamEnd);
  EXPECT_EQ(zip.outCurrent, zip.outStart);
  DeflateFree(&zip);
}

// A run that fills the output with the stream's last byte answers 2; the
// next run, after new output, answers 3 and writes nothing.
TEST(DeflateStream, ARunThatFillsTheOutputExactlyStillAnswers2) {
  for (size_t size : {0u, 1u, 777u, 32769u}) {
    Bytes input = Mixed(size, 5);
    Bytes whole = DeflateWhole(input);
    ZipStream zip{};
    ASSERT_EQ(DeflateCreate(&zip), 0);
    // Exactly as long as the whole stream, so the last byte of the checksum is the one that fills
    // it.
    Bytes buffer(whole.size());
    DeflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(buffer.size()));
    // Nothing is given for size 0, since a zero-length input would already be the end request.
    if (size) {
      DeflateSetInput(&zip, input.data(), static_cast<int32_t>(input.size()));
      ASSERT_EQ(DeflateRun(&zip), kZipNeedsInput) << size;
    }
    DeflateSetInput(&zip, nullptr, 0);
    // The answer 2 says only that the buffer is full, not that bytes are still to come: the stream
    // is already complete here, and only the next run tells.
    EXPECT_EQ(DeflateRun(&zip), kZipOutputFull) << size;
    EXPECT_EQ(Bytes(zip.outStart, zip.outCurrent), whole) << size;
    DeflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(DeflateRun(&zip), kZipStreamEnd) << size;
    EXPECT_EQ(zip.outCurrent, zip.outStart) << size;
    DeflateFree(&zip);
  }
}

// A non-final block that ends with all input consumed, its end-of-block code
// filling the output: 2, then a 1 that writes nothing, then the stream goes
// on with the input given after that.
TEST(DeflateStream, ANonFinalBlockWhoseEndFillsTheOutputStillAsksForInput) {
  // One byte beyond a block, so that the first block is known not to be the last and can be
  // written before the end request.
  Bytes first = Mixed(32769, 11);
  Bytes rest = zip_testing::Text(3000);
  Bytes all = first;
  all.insert(all.end(), rest.begin(), rest.end());
  // The same bytes compressed without the awkward buffer, the measure for the stream pieced
  // together below.
  Bytes whole = DeflateWhole(all);

  // Where the first block's end-of-block code ends, in bits, from zlib.
  z_stream z{};
  ASSERT_EQ(inflateInit(&z), Z_OK);
  Bytes out(70000);
  z.next_in = const_cast<uint8_t*>(whole.data());
  z.avail_in = static_cast<uInt>(whole.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // With Z_BLOCK inflate stops after the header and then at each block's end, so two calls stand
  // at the end of the first block.
  ASSERT_EQ(inflate(&z, Z_BLOCK), Z_OK);  // the zlib header
  ASSERT_EQ(inflate(&z, Z_BLOCK), Z_OK);  // the first block
  ASSERT_EQ(z.total_out, 32768u);
  // The low three bits of data_type count the unused bits in the last byte taken. With 100 bytes
  // taken and 3 bits unused the block ends at bit 797, and 99 bytes are whole.
  const uint64_t endBit = uint64_t{z.total_in} * 8 - (z.data_type & 7);
  inflateEnd(&z);
  // The bytes stored once that code is put; it must complete the last of them.
  const size_t filled = static_cast<size_t>(endBit / 8);
  ASSERT_GT(filled, 2u);

  ZipStream zip{};
  ASSERT_EQ(DeflateCreate(&zip), 0);
  Bytes buffer(filled);
  // The buffer holds just the whole bytes up to that end; the bits left over stay in the engine
  // for the next output.
  DeflateSetOutput(&zip, buffer.data(), static_cast<int32_t>(filled));
  DeflateSetInput(&zip, first.data(), static_cast<int32_t>(first.size()));
  ASSERT_EQ(DeflateRun(&zip), kZipOutputFull);
  // It was the end-of-block code that filled it: the block is finished.
  const auto* engine = static_cast<const DeflateStream*>(zip.engine);
  EXPECT_EQ(engine->topState, DeflateTopState::AnswerNeedsInput);
  EXPECT_EQ(engine->blockStep, DeflateBlockStep::Analyse);
  // Copied before the output is set anew, which moves outStart and outCurrent to the other buffer.
  Bytes stream(zip.outStart, zip.outCurrent);
  Bytes more(8192);
  DeflateSetOutput(&zip, more.data(), 8192);
  // No input was set since the last run: this answer is only the one still due.
  EXPECT_EQ(DeflateRun(&zip), kZipNeedsInput) << "the 1 the block owed";
  EXPECT_EQ(zip.outCurrent, zip.outStart) << "and nothing written";
  DeflateSetInput(&zip, rest.data(), static_cast<int32_t>(rest.size()));
  EXPECT_EQ(DeflateRun(&zip), kZipNeedsInput);
  DeflateSetInput(&zip, nullptr, 0);
  EXPECT_EQ(DeflateRun(&zip), kZipStreamEnd);
  // None of the three runs filled the 8192 bytes, so they wrote one after another into the same
  // buffer and one append takes it all.
  stream.insert(stream.end(), zip.outStart, zip.outCurrent);
  EXPECT_EQ(stream, whole);
  DeflateFree(&zip);
}

TEST(DeflateStream, OutCurrentCountsTheBytesOfEachRunSinceTheOutputWasSet) {
  Bytes input = Mixed(50000, 2);
  ZipStream zip{};
  ASSERT_EQ(DeflateCreate(&zip), 0);
  Bytes buffer(1000);
  DeflateSetOutput(&zip, buffer.data(), 1000);
  // Setting output and input only fills in the record; nothing is compressed before the first run.
  EXPECT_EQ(zip.outCurrent, buffer.data());
  EXPECT_EQ(zip.outLength, 1000);
  DeflateSetInput(&zip, input.data(), static_cast<int32_t>(input.size()));
  EXPECT_EQ(zip.inData, input.data());
  EXPECT_EQ(zip.inLength, 50000);
  Bytes stream;
  int32_t result;
  while ((result = DeflateRun(&zip)) == kZipOutputFull) {
    // At an answer 2 the buffer is full to its last byte, so a caller may take it whole.
    EXPECT_EQ(zip.outCurrent - zip.outStart, 1000);
    stream.insert(stream.end(), zip.outStart, zip.outCurrent);
    DeflateSetOutput(&zip, buffer.data(), 1000);
  }
  EXPECT_EQ(result, kZipNeedsInput);
  EXPECT_EQ(zip.inData, input.data()) << "the record's input is never advanced";
  // At an answer 1 the buffer is only partly filled; outCurrent marks the end of what may be
  // taken.
  stream.insert(stream.end(), zip.outStart, zip.outCurrent);
  DeflateSetOutput(&zip, buffer.data(), 1000);
  DeflateSetInput(&zip, nullptr, 0);
  while ((result = DeflateRun(&zip)) == kZipOutputFull) {
    stream.insert(stream.end(), zip.outStart, zip.outCurrent);
    DeflateSetOutput(&zip, buffer.data(), 1000);
  }
  EXPECT_EQ(result, kZipStreamEnd);
  stream.insert(stream.end(), zip.outStart, zip.outCurrent);
  EXPECT_EQ(stream, DeflateWhole(input));
  DeflateFree(&zip);
}

TEST(DeflateStream, ARecordWithoutAnEngineOnlyAnswersMinus4501) {
  ZipStream zip{};
  uint8_t buffer[16];
  // Without an engine both setters leave the record as it was, which the null pointers below
  // confirm.
  DeflateSetOutput(&zip, buffer, 16);
  DeflateSetInput(&zip, buffer, 16);
  EXPECT_EQ(zip.outStart, nullptr);
  EXPECT_EQ(zip.inData, nullptr);
  EXPECT_EQ(DeflateRun(&zip), kQelNoEngine);
  // Freeing answers 0 with no engine, before the first create as well as after an earlier free, so
  // a caller need not keep track.
  EXPECT_EQ(DeflateFree(&zip), 0);
  ASSERT_EQ(DeflateCreate(&zip), 0);
  EXPECT_NE(zip.engine, nullptr);
  EXPECT_EQ(DeflateFree(&zip), 0);
  EXPECT_EQ(zip.engine, nullptr);
  EXPECT_EQ(DeflateFree(&zip), 0);
}

// Output below 2 bytes, a negative input length and input without an address
// are refused before anything changes: with proper buffers the stream goes
// on as if unasked.
TEST(DeflateStream, RefusesUnusableBuffersAndLosesNothing) {
  Bytes input = Mixed(40000, 8);
  ZipStream zip{};
  ASSERT_EQ(DeflateCreate(&zip), 0);
  // The refusal comes as an answer and is not final: the same stream is used to its end below.
  EXPECT_EQ(DeflateRun(&zip), kQelEngineFailed) << "no output set";
  uint8_t tiny[1];
  DeflateSetOutput(&zip, tiny, 1);
  EXPECT_EQ(DeflateRun(&zip), kQelEngineFailed);
  // outCurrent still at the start shows that not even the header went into the one byte.
  EXPECT_EQ(zip.outCurrent, tiny);
  Bytes buffer(8192);
  DeflateSetOutput(&zip, buffer.data(), 8192);
  // The output is good from here on, so the next two refusals can only come from the input.
  DeflateSetInput(&zip, input.data(), -5);
  EXPECT_EQ(DeflateRun(&zip), kQelEngineFailed);
  EXPECT_EQ(zip.outCurrent, zip.outStart);
  DeflateSetInput(&zip, nullptr, 10);
  EXPECT_EQ(DeflateRun(&zip), kQelEngineFailed);
  EXPECT_EQ(zip.outCurrent, zip.outStart);
  // The good input replaces the refused one; had a refused run taken or written something, the
  // comparison at the end would fail.
  DeflateSetInput(&zip, input.data(), static_cast<int32_t>(input.size()));
  Bytes stream;
  int32_t result;
  while ((result = DeflateRun(&zip)) == kZipOutputFull) {
    stream.insert(stream.end(), zip.outStart, zip.outCurrent);
    DeflateSetOutput(&zip, buffer.data(), 8192);
  }
  ASSERT_EQ(result, kZipNeedsInput);
  stream.insert(stream.end(), zip.outStart, zip.outCurrent);
  // The partial output was taken just before, so replacing the buffer loses no bytes.
  DeflateSetOutput(&zip, tiny, 0);
  DeflateSetInput(&zip, nullptr, 0);
  EXPECT_EQ(DeflateRun(&zip), kQelEngineFailed) << "an empty buffer";
  // Only the output is set again. The end request given before the refusal still stands, and the
  // runs go on to 3.
  DeflateSetOutput(&zip, buffer.data(), 8192);
  while ((result = DeflateRun(&zip)) == kZipOutputFull) {
    stream.insert(stream.end(), zip.outStart, zip.outCurrent);
    DeflateSetOutput(&zip, buffer.data(), 8192);
  }
  EXPECT_EQ(result, kZipStreamEnd);
  stream.insert(stream.end(), zip.outStart, zip.outCurrent);
  EXPECT_EQ(stream, DeflateWhole(input));
  DeflateFree(&zip);
}

// Freed at any point, a stream releases all it holds (the sanitizer build
// checks that nothing leaks): before its first run, while it waits for input,
// in the middle of a block's header or tokens, at its end.
TEST(DeflateStream, FreeReleasesEverythingWhereverTheStreamStands) {
  Bytes input = Mixed(70000, 4);
  // A run that answers 2 gives two bytes, so 400 runs stop within the first 800 or so bytes of the
  // stream. 0 frees a stream that never ran, and 100000 is more than this input needs to reach its
  // end.
  for (int stopAfterRuns : {0, 1, 2, 5, 40, 400, 5000, 100000}) {
    ZipStream zip{};
    ASSERT_EQ(DeflateCreate(&zip), 0);
    uint8_t buffer[2];
    DeflateSetOutput(&zip, buffer, 2);
    DeflateSetInput(&zip, input.data(), static_cast<int32_t>(input.size()));
    bool ending = false;
    for (int run = 0; run < stopAfterRuns; ++run) {
      int32_t result = DeflateRun(&zip);
      if (result == kZipOutputFull) {
        DeflateSetOutput(&zip, buffer, 2);
      } else if (result == kZipNeedsInput) {
        // The input was given in one piece, so the first request for more is the time to ask for
        // the end.
        DeflateSetInput(&zip, nullptr, 0);
        ending = true;
      } else {
        EXPECT_EQ(result, kZipStreamEnd);
        // The end may be answered only after it was asked for, however much input was taken.
        EXPECT_TRUE(ending);
        break;
      }
    }
    EXPECT_EQ(DeflateFree(&zip), 0);
    // The cleared pointer keeps a later free or run from touching the released engine.
    EXPECT_EQ(zip.engine, nullptr);
  }
}

TEST(Adler32, AgreesWithZlibAcrossItsReductionPoints) {
  Bytes data = zip_testing::RandomBytes(100000, 17);
  std::fill(data.begin() + 50000, data.begin() + 70000, 0xFF);  // the largest sums
  // Lengths about 4, about 5552 and at twice 5552 (11104) end just before, on and just after a
  // step or a reduction.
  for (size_t size : {0u, 1u, 3u, 4u, 5u, 5551u, 5552u, 5553u, 11104u, 65536u, 100000u}) {
    Bytes part(data.begin(), data.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_EQ(Adler32Update(kAdler32Initial, part.data(), part.size()), ZlibAdler(part)) << size;
  }
  // In stretches, as the compressor updates it while copying.
  uint32_t adler = kAdler32Initial;
  // The result of one call is the start of the next. 43 stretches of 2305 make 99115 bytes and the
  // last one has 885, hence the min.
  for (size_t at = 0; at < data.size(); at += 2305) adler = Adler32Update(adler, &data[at], std::min<size_t>(2305, data.size() - at));
  EXPECT_EQ(adler, ZlibAdler(data));
}

TEST(Adler32, AgreesWithZlibAtEveryAlignmentFromTheLargestSums) {
  // Bytes of 0xFF from sums just below the modulus are the largest the
  // unreduced stretches ever hold; runs of any length from any alignment
  // cover the wide steps, the bytes after them and the reductions between.
  const Bytes ones(3 * 5552 + 100, 0xFF);
  const Bytes random = zip_testing::RandomBytes(3 * 5552 + 100, 29);
  for (const Bytes* data : {&ones, &random}) {
    // Each half of the value is one of the two sums; 0xFFF0 is 65520, one below the modulus 65521.
    // The halves are tried at their largest together and one at a time.
    for (uint32_t initial : {kAdler32Initial, 0xFFF0FFF0u, 0x0000FFF0u, 0xFFF00000u}) {
      for (size_t offset = 0; offset < 32; offset += 7) {
        // 31 to 33 lie about one 32-byte step, and 5535 and 5536 about 173 of them; the larger
        // sizes pass one or more reductions.
        for (size_t size : {31u, 32u, 33u, 95u, 5535u, 5536u, 5552u, 5553u, 5600u, 11104u, 11137u, 16700u}) {
          const uint8_t* at = data->data() + offset;
          const uint32_t expected = static_cast<uint32_t>(adler32(initial, at, static_cast<uInt>(size)));
          EXPECT_EQ(Adler32Update(initial, at, size), expected) << std::hex << initial << std::dec << " " << offset << " " << size;
        }
      }
    }
  }
}

TEST(Deflater, MakesTheStreamTheOperationsMake) {
  for (size_t size : {0u, 1u, 40000u}) {
    Bytes input = Mixed(size, 21);
    Bytes made;
    EXPECT_EQ(zip::DeflateAll(input, made), 0);
    EXPECT_EQ(made, DeflateWhole(input)) << size;
  }
  Bytes input = Mixed(70000, 22);
  // A 2-byte buffer makes the class empty it again and again within one call, the hardest case for
  // its loop.
  zip::Deflater deflater(2);
  ASSERT_EQ(deflater.status(), 0);
  Bytes made;
  // To the engine a zero-length input is the end request, so an empty write must not be passed on
  // or the stream would end before its data.
  EXPECT_EQ(deflater.Write({}, made), 0);
  EXPECT_TRUE(made.empty()) << "empty input runs nothing";
  // 23 pieces of 3001 bytes and a last one of 977; each call adds its output to the end of made.
  for (size_t at = 0; at < input.size(); at += 3001)
    ASSERT_EQ(deflater.Write(std::span(input).subspan(at, std::min<size_t>(3001, input.size() - at)), made), 0);
  ASSERT_EQ(deflater.Finish(made), 0);
  EXPECT_EQ(made, DeflateWhole(input));
  // The constructor reports a refused buffer size through status(), so a caller has to ask before
  // the first write.
  EXPECT_EQ(zip::Deflater(1).status(), kQelEngineFailed) << "a 1-byte buffer";
}

}  // namespace
