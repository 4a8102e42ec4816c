// The inflate decoder's state machine. Every state that waits for bits sets
// itself as the state before it asks and consumes nothing until it has them,
// so a run that stops for input (1) or output (2) resumes in the same state.
// Decoded bytes wait in the window and are delivered when as many wait as the
// output can take or as the window may hold (the delivery rule), and at the
// end of each block. The bulk of a Huffman block's symbols is decoded by the
// fast path (inflate_fast.cpp); the states below decode the rest, bit by bit.
//
// The states and where they lead:
//   Init -> ZlibHeader -> BlockHeader -> StoredLength | Symbol (fixed) | DynamicHeader
//   StoredLength -> StoredCheck -> StoredCopy <-> Flush; StoredCopy -> BlockEnd
//   DynamicHeader -> CodeLenLengths -> LitLengths <-> LitRepeat, LitZeros, LitZerosLong
//     -> DistLengths <-> DistRepeat, DistZeros, DistZerosLong -> Symbol
//   Symbol -> LengthExtra -> Distance -> DistanceExtra -> Copy -> Symbol
//   Symbol, Copy -> Flush -> Symbol (the delivery rule); Symbol -> BlockEnd
//   BlockEnd -> Release -> BlockHeader, or the end of the stream, or (when the
//     caller asked for the check) Trailer -> Done
#include "zip/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "support/error_codes.h"
#include "zip/adler32.h"
#include "zip/deflate_format.h"
#include "zip/huffman.h"
#include "zip/inflate_fast.h"
#include "zip/inflate_window.h"
#include "zip/zip_stream.h"

namespace {

// The bit buffer and the input, held apart from the stream by a loop that
// would otherwise store them back at every step; written back before anything
// else reads them.
struct HeldBits {
  uint64_t buffer;
  uint32_t count;
  const uint8_t* in;
  int32_t remaining;

  explicit HeldBits(const InflateStream* stream)
      : buffer(stream->bitBuffer), count(stream->bitCount), in(stream->inPos), remaining(stream->inRemaining) {}
  void WriteBack(InflateStream* stream) const {
    stream->bitBuffer = buffer;
    stream->bitCount = static_cast<uint8_t>(count);
    stream->inPos = in;
    stream->inRemaining = remaining;
  }
  void Drop(uint32_t n) {
    buffer >>= n;
    count -= n;
  }
};

// The last few input bytes, one at a time.
__attribute__((noinline)) void FillBitsByBytes(HeldBits& bits) {
  while (bits.count + 8u < kInflateBitBufferBits && bits.remaining > 0) {
    bits.buffer |= static_cast<uint64_t>(*bits.in++) << bits.count;
    --bits.remaining;
    bits.count += 8;
  }
}

// Moves whole input bytes into the bit buffer while they fit. The word path
// is inlined into the loop that holds the bits, so that they stay in registers.
__attribute__((always_inline)) inline void FillBits(HeldBits& bits) {
  constexpr uint32_t kWordBytes = kInflateBitBufferBits / 8;
  if (bits.remaining >= static_cast<int32_t>(kWordBytes)) [[likely]] {
    // A word at once, the bytes that fit counted and the rest cut off again.
    size_t word;
    std::memcpy(&word, bits.in, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
      if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
      else word = __builtin_bswap32(word);
    }
    const uint32_t bytes = (kInflateBitBufferBits - 1 - bits.count) / 8;
    bits.buffer |= static_cast<uint64_t>(word) << bits.count;
    bits.count += 8 * bytes;
    bits.buffer &= ~uint64_t{0} >> (64 - bits.count);
    bits.in += bytes;
    bits.remaining -= static_cast<int32_t>(bytes);
    return;
  }
  FillBitsByBytes(bits);
}

void FillBits(InflateStream* stream) {
  HeldBits bits(stream);
  FillBits(bits);
  bits.WriteBack(stream);
}

// 0 when the bit buffer holds n bits, once it has taken what input there is;
// 1 when the input ran out first. Nothing is consumed.
int32_t NeedBits(InflateStream* stream, uint32_t n) {
  if (stream->bitCount >= n) return 0;
  FillBits(stream);
  return stream->bitCount >= n ? 0 : kZipNeedsInput;
}

uint32_t PeekBits(const InflateStream* stream, uint32_t n) {
  return static_cast<uint32_t>(stream->bitBuffer) & kBitMasks[n];
}

void DropBits(InflateStream* stream, uint32_t n) {
  stream->bitBuffer >>= n;
  stream->bitCount = static_cast<uint8_t>(stream->bitCount - n);
}

// The slot of the next code of a table, once all the bits it needs are in
// the bit buffer: 0, or 1 (needs input). Nothing is consumed.
int32_t NextCode(InflateStream* stream, const uint32_t* slots, uint32_t tableBits, SlotFound* found) {
  for (;;) {
    *found = FindSlot(slots, tableBits, stream->bitBuffer);
    if (found->bits <= stream->bitCount) return 0;
    if (stream->inRemaining == 0) return kZipNeedsInput;
    FillBits(stream);
  }
}

// The same for the literal/length table, where a run's first literal is taken
// alone, with the bits of its own code.
int32_t NextLiteralLengthCode(InflateStream* stream, SlotFound* found) {
  for (;;) {
    *found = FindSlot(stream->litSlots, stream->literalTableBits, stream->bitBuffer);
    if (SlotIsRun(found->slot)) found->bits = stream->codeLengths[SlotRunFirstLiteral(found->slot)];
    if (found->bits <= stream->bitCount) return 0;
    if (stream->inRemaining == 0) return kZipNeedsInput;
    FillBits(stream);
  }
}

int32_t Fail(InflateStream* stream, int32_t failure) {
  stream->state = kInflateFailed;
  stream->failure = failure;
  return failure;
}

// Moves the window's last bytes to its start (inflate_window.h).
void Slide(InflateStream* stream) {
  const uint32_t shift = WindowSlide(stream->window, stream->writePos);
  stream->writePos -= shift;
  stream->readPos -= shift;
}

void PutByte(InflateStream* stream, uint8_t byte) {
  stream->window[stream->writePos] = byte;
  ++stream->pending;
  if (++stream->writePos == stream->windowSize) Slide(stream);
}

// The delivery rule: as many bytes wait as the output can take, or as many as
// may wait at all.
bool DeliveryDue(const InflateStream* stream) {
  return static_cast<int32_t>(stream->pending) >= std::min<int32_t>(stream->outRemaining, stream->pendingLimit);
}

// Copies waiting bytes to the output, as far as the output allows: 2 when the
// output is then full, else 0.
int32_t Deliver(InflateStream* stream) {
  uint32_t room = stream->outRemaining > 0 ? static_cast<uint32_t>(stream->outRemaining) : 0;
  uint32_t count = std::min<uint32_t>(stream->pending, room);
  std::memcpy(stream->outPos, stream->window + stream->readPos, count);
  if (stream->checkTrailer) stream->adler = Adler32Update(stream->adler, stream->outPos, count);
  stream->readPos += count;
  stream->outPos += count;
  stream->outRemaining -= static_cast<int32_t>(count);
  stream->pending = static_cast<uint16_t>(stream->pending - count);
  stream->deliveredBytes = static_cast<uint16_t>(std::min<uint32_t>(stream->deliveredBytes + count, kMaxMatchDistance));
  return stream->outRemaining <= 0 ? kZipOutputFull : 0;
}

// Lengths of the one sequence of hlit literal/length and hdist distance code
// lengths: a run of repeats may cross from the first part into the second.
int32_t AddLengths(InflateStream* stream, uint8_t length, uint32_t count) {
  if (static_cast<int64_t>(stream->litIndex) + stream->distIndex + count > static_cast<int64_t>(stream->hlit) + stream->hdist)
    return kInflateBadCode;
  const uint32_t literalLengths = std::min<uint32_t>(count, static_cast<uint32_t>(stream->hlit - stream->litIndex));
  if (literalLengths > 0) {
    std::memset(stream->codeLengths + stream->litIndex, length, literalLengths);
    stream->litIndex += static_cast<int32_t>(literalLengths);
    stream->prevLitLength = length;
  }
  if (const uint32_t distanceLengths = count - literalLengths; distanceLengths > 0) {
    std::memset(stream->codeLengths + stream->hlit + stream->distIndex, length, distanceLengths);
    stream->distIndex += static_cast<int32_t>(distanceLengths);
    stream->prevDistLength = length;
  }
  return 0;
}

// The wide first level and runs of symbols cost a pass over its slots each:
// a block gets them once it has this much input ahead, which a short block or
// stream never has (its narrow table is made in an eighth of the time).
constexpr int32_t kWideInputAhead = 4096;

void AddRunsOnceWorthIt(InflateStream* stream) {
  if (!stream->runsWanted || stream->inRemaining < kWideInputAhead) return;
  stream->runsWanted = 0;
  if (stream->literalTableBits != kLiteralTableBits) {
    // The lengths built a table before, so they build this one too.
    BuildLiteralTable(stream->codeLengths, static_cast<uint32_t>(stream->hlit), kLiteralTableBits, stream->litSlots);
    stream->literalTableBits = kLiteralTableBits;
  }
  if (!LiteralRunsPayOff(stream->codeLengths, static_cast<uint32_t>(stream->hlit))) return;
  AddLiteralRuns(stream->litSlots, stream->codeLengths, static_cast<uint32_t>(stream->hlit));
  stream->literalRuns = 1;
}

void StartFixedBlock(InflateStream* stream) {
  if (!stream->fixedTables) CopyFixedTables(stream->litSlots, stream->distSlots);
  stream->fixedTables = 1;
  stream->literalTableBits = kNarrowLiteralTableBits;
  stream->literalRuns = 0;  // the fixed code's literals are too long for runs
  stream->runsWanted = 0;
}

// The stored bytes: first the whole bytes still held in the bit buffer, then
// bytes from the input, each put into the window like a literal. 0 when the
// state has changed, else the run's answer.
int32_t CopyStored(InflateStream* stream) {
  while (stream->storedLeft > 0) {
    if (stream->bitCount >= 8) {
      PutByte(stream, static_cast<uint8_t>(PeekBits(stream, 8)));
      DropBits(stream, 8);
      --stream->storedLeft;
    } else if (stream->inRemaining > 0) {
      // As many bytes at once as byte by byte would take before the delivery
      // rule applies: at least one.
      int32_t untilDelivery =
          std::min<int32_t>(stream->outRemaining, stream->pendingLimit) - static_cast<int32_t>(stream->pending);
      uint32_t count = std::max<int32_t>(untilDelivery, 1);
      count = std::min<uint32_t>({count, stream->storedLeft, static_cast<uint32_t>(stream->inRemaining),
                                  static_cast<uint32_t>(stream->windowSize - stream->writePos)});
      std::memcpy(stream->window + stream->writePos, stream->inPos, count);
      stream->writePos += count;
      stream->pending = static_cast<uint16_t>(stream->pending + count);
      if (stream->writePos == stream->windowSize) Slide(stream);
      stream->inPos += count;
      stream->inRemaining -= static_cast<int32_t>(count);
      stream->storedLeft = static_cast<uint16_t>(stream->storedLeft - count);
    } else {
      return kZipNeedsInput;
    }
    if (DeliveryDue(stream)) {
      stream->state = kInflateFlush;
      return 0;
    }
  }
  stream->state = kInflateBlockEnd;
  return 0;
}

// The code-length codes of LitLengths or DistLengths, until the part's lengths
// are complete or a repeat code whose count bits are still to come sends the
// stream to `repeatState` and the two zero-run states after it. 0 when the
// state has changed, else the run's answer.
int32_t DecodeLengths(InflateStream* stream, bool literalPart, InflateState repeatState) {
  // The count bits and base of the repeat codes 16, 17 and 18.
  static constexpr uint8_t kRepeatBits[3] = {2, 3, 7};
  static constexpr uint8_t kRepeatBase[3] = {3, 3, 11};
  // A code-length code and its count bits take at most 7 + 7 bits.
  constexpr uint32_t kLongestItem = kCodeLenTableBits + 7;
  // The bit buffer is held for the loop, and refilled where FillBits would
  // refill the stream's. So are the part's place and last length, which the
  // stream gets back before anything else reads them: a store of a length
  // could be a store into the stream for all the compiler knows, and would
  // have it load them again at every step.
  HeldBits bits(stream);
  uint8_t* const lengths = stream->codeLengths + (literalPart ? 0 : stream->hlit);
  const int32_t end = literalPart ? stream->hlit : stream->hdist;
  int32_t index = literalPart ? stream->litIndex : stream->distIndex;
  uint8_t previous = literalPart ? stream->prevLitLength : stream->prevDistLength;
  const auto writeBack = [&] {
    bits.WriteBack(stream);
    (literalPart ? stream->litIndex : stream->distIndex) = index;
    (literalPart ? stream->prevLitLength : stream->prevDistLength) = previous;
  };
  while (index < end) {
    if (bits.count < kLongestItem) FillBits(bits);
    SlotFound code = FindSlot(stream->codeLenSlots, kCodeLenTableBits, bits.buffer);
    if (code.bits > bits.count) {
      writeBack();
      if (int32_t result = NextCode(stream, stream->codeLenSlots, kCodeLenTableBits, &code)) return result;
      bits = HeldBits(stream);
    }
    if (code.slot & kSlotLeftToStateMachine) {
      writeBack();
      return Fail(stream, kInflateBadCode);
    }
    bits.Drop(code.bits);
    const uint32_t symbol = SlotValue(code.slot);
    if (symbol < 16) {
      // One length, for the part the loop is in: it always has room.
      lengths[index++] = static_cast<uint8_t>(symbol);
      previous = static_cast<uint8_t>(symbol);
      continue;
    }
    const uint32_t countBits = kRepeatBits[symbol - 16], countBase = kRepeatBase[symbol - 16];
    if (bits.count >= countBits) {
      // The count is here too: the repeat is taken as its state would take it.
      const uint8_t length = symbol > 16 ? 0 : previous;
      const uint32_t count = (static_cast<uint32_t>(bits.buffer) & kBitMasks[countBits]) + countBase;
      bits.Drop(countBits);
      writeBack();
      if (int32_t result = AddLengths(stream, length, count)) return Fail(stream, result);
      // A repeat may reach into the distance part: the loop's part is read again.
      index = literalPart ? stream->litIndex : stream->distIndex;
      previous = literalPart ? stream->prevLitLength : stream->prevDistLength;
      continue;
    }
    writeBack();
    stream->repeatBits = static_cast<uint8_t>(countBits);
    stream->repeatBase = static_cast<uint8_t>(countBase);
    stream->state = repeatState + static_cast<int32_t>(symbol - 16);
    return 0;
  }
  writeBack();
  if (literalPart) {
    const uint32_t tableBits = stream->inRemaining >= kWideInputAhead ? kLiteralTableBits : kNarrowLiteralTableBits;
    if (int32_t result =
            BuildLiteralTable(stream->codeLengths, static_cast<uint32_t>(stream->hlit), tableBits, stream->litSlots))
      return Fail(stream, result);
    stream->literalTableBits = static_cast<uint8_t>(tableBits);
    // Runs are weighed once the block shows input enough (the lengths stay).
    stream->literalRuns = 0;
    stream->runsWanted = 1;
    // Code 16 at the start of the distance lengths repeats the last literal/length length.
    if (stream->distIndex == 0) stream->prevDistLength = stream->prevLitLength;
    stream->state = kInflateDistLengths;
  } else {
    if (int32_t result = BuildDistanceTable(stream->codeLengths + stream->hlit, static_cast<uint32_t>(stream->hdist),
                                            stream->distSlots))
      return Fail(stream, result);
    stream->state = kInflateSymbol;
  }
  return 0;
}

// LitRepeat, DistRepeat and the zero runs: the count bits, then the lengths.
int32_t RepeatLength(InflateStream* stream, uint8_t length, uint32_t countBits, uint32_t countBase, InflateState back) {
  if (int32_t result = NeedBits(stream, countBits)) return result;
  uint32_t count = PeekBits(stream, countBits) + countBase;
  DropBits(stream, countBits);
  if (int32_t result = AddLengths(stream, length, count)) return Fail(stream, result);
  stream->state = back;
  return 0;
}

// The index of a length symbol or distance code from the base its slot
// carries (the bases grow strictly).
template <size_t kCount>
uint32_t IndexOfBase(const uint16_t (&bases)[kCount], uint32_t base) {
  return static_cast<uint32_t>(std::lower_bound(bases, bases + kCount, base) - bases);
}

}  // namespace

int32_t InflateStreamRun(InflateStream* stream) {
  for (;;) {
    switch (stream->state) {
      case kInflateInit:
        stream->pendingLimit = kInflatePendingLimit;
        stream->windowSize = kInflateWindowSize;
        stream->state = kInflateZlibHeader;
        break;

      case kInflateZlibHeader: {
        if (int32_t result = NeedBits(stream, 16)) return result;
        uint32_t cmf = PeekBits(stream, 8);
        uint32_t flg = (stream->bitBuffer >> 8) & 0xFF;
        if ((cmf * 256 + flg) % 31 != 0) return Fail(stream, kInflateBadHeaderCheck);
        if ((cmf & 0x0F) != 8) return Fail(stream, kInflateBadMethod);
        stream->windowBits = static_cast<uint8_t>(cmf >> 4);
        if (flg & 0x20) return Fail(stream, kInflatePresetDictionary);
        DropBits(stream, 16);
        stream->state = kInflateBlockHeader;
        break;
      }

      case kInflateBlockHeader: {
        if (int32_t result = NeedBits(stream, 3)) return result;
        stream->finalBlock = PeekBits(stream, 1);
        stream->blockType = static_cast<uint8_t>(PeekBits(stream, 3) >> 1);
        DropBits(stream, 3);
        if (stream->blockType == 0) {
          DropBits(stream, stream->bitCount % 8);
          stream->state = kInflateStoredLength;
        } else if (stream->blockType == 1) {
          StartFixedBlock(stream);
          stream->state = kInflateSymbol;
        } else if (stream->blockType == 2) {
          stream->state = kInflateDynamicHeader;
        } else {
          return Fail(stream, kInflateBadBlockType);
        }
        break;
      }

      case kInflateStoredLength:
        if (int32_t result = NeedBits(stream, 16)) return result;
        stream->storedLeft = static_cast<uint16_t>(PeekBits(stream, 16));
        DropBits(stream, 16);
        stream->state = kInflateStoredCheck;
        break;

      case kInflateStoredCheck:
        if (int32_t result = NeedBits(stream, 16)) return result;
        if (PeekBits(stream, 16) != (~stream->storedLeft & 0xFFFFu)) return Fail(stream, kInflateBadStoredLength);
        DropBits(stream, 16);
        stream->state = kInflateStoredCopy;
        break;

      case kInflateStoredCopy:
        if (int32_t result = CopyStored(stream)) return result;
        break;

      case kInflateDynamicHeader: {
        if (int32_t result = NeedBits(stream, 14)) return result;
        uint32_t header = PeekBits(stream, 14);
        stream->hlit = static_cast<int32_t>(header & 0x1F) + 257;
        stream->hdist = static_cast<int32_t>((header >> 5) & 0x1F) + 1;
        stream->hclen = static_cast<int32_t>(header >> 10) + 4;
        DropBits(stream, 14);
        // The block's tables are rebuilt from here on.
        stream->fixedTables = 0;
        std::memset(stream->codeLenLengths, 0, sizeof stream->codeLenLengths);
        stream->hclenRead = 0;
        stream->litIndex = 0;
        stream->distIndex = 0;
        stream->prevLitLength = 0;
        stream->prevDistLength = 0;
        stream->state = kInflateCodeLenLengths;
        break;
      }

      case kInflateCodeLenLengths:
        while (stream->hclenRead < stream->hclen) {
          if (int32_t result = NeedBits(stream, 3)) return result;
          stream->codeLenLengths[kCodeLengthOrder[stream->hclenRead]] = static_cast<uint8_t>(PeekBits(stream, 3));
          DropBits(stream, 3);
          ++stream->hclenRead;
        }
        if (int32_t result = BuildCodeLenTable(stream->codeLenLengths, stream->codeLenSlots)) return Fail(stream, result);
        stream->state = kInflateLitLengths;
        break;

      case kInflateLitLengths:
        if (int32_t result = DecodeLengths(stream, true, kInflateLitRepeat)) return result;
        break;
      case kInflateLitRepeat:
        if (int32_t result = RepeatLength(stream, stream->prevLitLength, 2, 3, kInflateLitLengths)) return result;
        break;
      case kInflateLitZeros:
      case kInflateLitZerosLong:
        if (int32_t result = RepeatLength(stream, 0, stream->repeatBits, stream->repeatBase, kInflateLitLengths))
          return result;
        break;

      case kInflateDistLengths:
        if (int32_t result = DecodeLengths(stream, false, kInflateDistRepeat)) return result;
        break;
      case kInflateDistRepeat:
        if (int32_t result = RepeatLength(stream, stream->prevDistLength, 2, 3, kInflateDistLengths)) return result;
        break;
      case kInflateDistZeros:
      case kInflateDistZerosLong:
        if (int32_t result = RepeatLength(stream, 0, stream->repeatBits, stream->repeatBase, kInflateDistLengths))
          return result;
        break;

      case kInflateSymbol: {
        if (stream->inRemaining >= kFastInputMargin) {
          AddRunsOnceWorthIt(stream);
          InflateFast(stream);
          if (stream->state != kInflateSymbol) break;
        }
        SlotFound code;
        if (int32_t result = NextLiteralLengthCode(stream, &code)) return result;
        if (SlotFlags(code.slot) & kSlotLeftToStateMachine) return Fail(stream, kInflateBadCode);
        DropBits(stream, code.bits);
        if (code.slot & (kSlotLiteralCount | kSlotLeadingLiteral)) {
          PutByte(stream, static_cast<uint8_t>(SlotRunFirstLiteral(code.slot)));  // the first of a run
          if (DeliveryDue(stream)) stream->state = kInflateFlush;
        } else if (code.slot & kSlotEndOfBlock) {
          stream->state = kInflateBlockEnd;
        } else {
          uint32_t index = IndexOfBase(kLengthBase, SlotLengthBase(code.slot));
          stream->symbol = static_cast<int32_t>(kFirstLengthSymbol + index);
          if (kLengthExtraBits[index]) {
            stream->state = kInflateLengthExtra;
          } else {
            stream->matchLength = kLengthBase[index];
            stream->state = kInflateDistance;
          }
        }
        break;
      }

      case kInflateLengthExtra: {
        uint32_t index = static_cast<uint32_t>(stream->symbol) - kFirstLengthSymbol;
        uint32_t extraBits = kLengthExtraBits[index];
        if (int32_t result = NeedBits(stream, extraBits)) return result;
        stream->matchLength = static_cast<uint16_t>(kLengthBase[index] + PeekBits(stream, extraBits));
        DropBits(stream, extraBits);
        stream->state = kInflateDistance;
        break;
      }

      case kInflateDistance: {
        uint32_t code = 0;
        if (stream->blockType == 1) {
          if (int32_t result = NeedBits(stream, 5)) return result;
          code = ReverseBits(PeekBits(stream, 5), 5);
          DropBits(stream, 5);
          if (code > kLastDistanceCode) return Fail(stream, kInflateBadCode);
        } else {
          SlotFound found;
          if (int32_t result = NextCode(stream, stream->distSlots, kDistanceTableBits, &found)) return result;
          if (found.slot & kSlotLeftToStateMachine) return Fail(stream, kInflateBadCode);
          DropBits(stream, found.bits);
          code = IndexOfBase(kDistanceBase, SlotValue(found.slot));
        }
        stream->symbol = static_cast<int32_t>(code);
        if (kDistanceExtraBits[code]) {
          stream->state = kInflateDistanceExtra;
        } else {
          stream->matchDistance = kDistanceBase[code];
          stream->state = kInflateCopy;
        }
        break;
      }

      case kInflateDistanceExtra: {
        uint32_t code = static_cast<uint32_t>(stream->symbol);
        uint32_t extraBits = kDistanceExtraBits[code];
        if (int32_t result = NeedBits(stream, extraBits)) return result;
        stream->matchDistance = static_cast<uint16_t>(kDistanceBase[code] + PeekBits(stream, extraBits));
        DropBits(stream, extraBits);
        stream->state = kInflateCopy;
        break;
      }

      case kInflateCopy: {
        const uint32_t distance = stream->matchDistance, length = stream->matchLength;
        if (!WindowHasRoom(stream->writePos, length)) Slide(stream);
        if (WindowReachesBeforeStart(distance, stream->deliveredBytes + stream->pending)) {
          WindowCopyFromBeforeStart(stream->window, stream->writePos, distance, length);
        } else {
          WindowCopyMatch(stream->window + stream->writePos, distance, length);
        }
        stream->writePos += length;
        stream->pending = static_cast<uint16_t>(stream->pending + length);
        stream->state = DeliveryDue(stream) ? kInflateFlush : kInflateSymbol;
        break;
      }

      case kInflateFlush:
        // Back to the state that applied the rule: a stored block's copy or the symbols.
        if (Deliver(stream) == kZipOutputFull) return kZipOutputFull;
        stream->state = stream->blockType == 0 ? kInflateStoredCopy : kInflateSymbol;
        break;

      case kInflateBlockEnd:
        if (stream->pending > 0 && Deliver(stream) == kZipOutputFull) return kZipOutputFull;
        stream->state = kInflateRelease;
        break;

      case kInflateRelease:
        // The block's tables live in the stream: nothing to release.
        if (stream->finalBlock && !stream->checkTrailer) return kZipStreamEnd;
        stream->state = stream->finalBlock ? kInflateTrailer : kInflateBlockHeader;
        break;

      case kInflateTrailer:
        // The last block ends inside a byte; the Adler-32 starts at the next,
        // most significant byte first. Whole bytes stay whole in the bit
        // buffer, so the drop does nothing when the state resumes.
        DropBits(stream, stream->bitCount % 8);
        while (stream->trailerBytesRead < 4) {
          if (int32_t result = NeedBits(stream, 8)) return result;
          stream->storedAdler = (stream->storedAdler << 8) | PeekBits(stream, 8);
          DropBits(stream, 8);
          ++stream->trailerBytesRead;
        }
        if (stream->storedAdler != stream->adler) return Fail(stream, kInflateBadCheck);
        stream->state = kInflateDone;
        break;

      case kInflateDone:
        return kZipStreamEnd;

      case kInflateFailed:
        return stream->failure;

      default:
        return Fail(stream, kInflateBadCode);
    }
  }
}
