// The fast path of the inflater, kept apart from the state machine. It runs
// while at least eight input bytes remain and the window has room for one
// more match with a word of overshoot, so that a refill never reads past the
// input and a copy never touches a byte still to be delivered. It applies the
// delivery rule after every literal and match exactly as the state machine
// does, and leaves every symbol it cannot finish (a code no symbol has, the
// symbols 286 and 287, the distance codes 30 and 31) to the state machine,
// unconsumed, so the two decode every stream alike.
#include "zip/inflate_fast.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "zip/inflate_window.h"

namespace {

inline uint64_t LoadLittleEndian64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

inline void CopyWord(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  std::memcpy(to, &word, sizeof word);
}

// The slot of a wide table for the bits at the bottom of `bits`, through the
// subtable when the code is longer than the first level.
inline uint32_t Lookup(const uint32_t* slots, uint64_t bits, uint32_t firstBits) {
  uint32_t slot = slots[bits & kBitMasks[firstBits]];
  if (slot & kFastSubtable) slot = slots[(slot >> 16) + ((bits >> firstBits) & kBitMasks[(slot >> 8) & 0x0F])];
  return slot;
}

// The base of a length or distance slot plus its extra bits, which follow the
// code in `bits`.
inline uint32_t BasePlusExtra(uint32_t slot, uint64_t bits) {
  uint32_t dropped = slot & 0x1F;
  uint32_t codeLength = (slot >> 8) & 0x0F;
  return (slot >> 16) + static_cast<uint32_t>((bits & ((uint64_t{1} << dropped) - 1)) >> codeLength);
}

}  // namespace

void InflateFast(InflateStream* stream) {
  const uint8_t* in = stream->inPos;
  const uint8_t* const inEnd = in + stream->inRemaining;
  uint64_t bitBuffer = stream->bitBuffer;
  uint32_t bitCount = stream->bitCount;
  uint8_t* const window = stream->window;
  const uint32_t windowSize = stream->windowSize;
  uint32_t writePos = stream->writePos;
  uint32_t pending = stream->pending;
  const uint32_t deliveryLimit =
      static_cast<uint32_t>(std::max<int32_t>(std::min<int32_t>(stream->outRemaining, stream->pendingLimit), 0));
  const uint32_t* const litSlots = stream->fastLitTable;
  const uint32_t* const distSlots = stream->fastDistTable;
  int32_t next = kInflateSymbol;

  while (inEnd - in >= kFastInputMargin && pending <= kFastPendingMax) {
    // At least 56 bits after a refill: a length code, a distance code and
    // their extra bits take at most 48. The bits loaded above the whole bytes
    // counted are the next input bits, loaded again by the next refill.
    bitBuffer |= LoadLittleEndian64(in) << bitCount;
    in += (63 - bitCount) >> 3;
    bitCount |= 56;

    uint32_t slot = Lookup(litSlots, bitBuffer, kFastLiteralBits);
    if (slot & kFastLiteral) {
      bitBuffer >>= slot & 0x1F;
      bitCount -= slot & 0x1F;
      window[writePos] = static_cast<uint8_t>(slot >> 16);
      if (++writePos == windowSize) writePos = 0;
      if (++pending >= deliveryLimit) {
        next = kInflateFlush;
        break;
      }
      continue;
    }
    if (slot & (kFastEndOfBlock | kFastSlow)) {
      if (slot & kFastEndOfBlock) {
        bitBuffer >>= slot & 0x1F;
        bitCount -= slot & 0x1F;
        next = kInflateBlockEnd;
      }
      break;
    }

    uint32_t length = BasePlusExtra(slot, bitBuffer);
    bitBuffer >>= slot & 0x1F;
    bitCount -= slot & 0x1F;

    slot = Lookup(distSlots, bitBuffer, kFastDistanceBits);
    if (slot & kFastSlow) {
      stream->matchLength = static_cast<uint16_t>(length);
      next = kInflateDistance;
      break;
    }
    uint32_t distance = BasePlusExtra(slot, bitBuffer);
    bitBuffer >>= slot & 0x1F;
    bitCount -= slot & 0x1F;

    uint32_t from = writePos >= distance ? writePos - distance : writePos + windowSize - distance;
    if (writePos + length + 8 <= windowSize && from + length + 8 <= windowSize) {
      uint8_t* to = window + writePos;
      const uint8_t* source = window + from;
      if (distance >= 8) {
        // Word by word: each word read was written before, or lies ahead of
        // the bytes written; the overshoot lands where no distance reaches.
        uint8_t* const end = to + length;
        do {
          CopyWord(to, source);
          to += 8;
          source += 8;
        } while (to < end);
      } else if (distance == 1) {
        std::memset(to, *source, length);
      } else {
        for (uint32_t index = 0; index < length; ++index) to[index] = source[index];
      }
      writePos += length;
    } else {
      WindowCopyMatch(window, windowSize, writePos, distance, length);
    }
    pending += length;
    if (pending >= deliveryLimit) {
      next = kInflateFlush;
      break;
    }
  }

  stream->bitBuffer = bitBuffer & ((uint64_t{1} << bitCount) - 1);
  stream->bitCount = static_cast<uint8_t>(bitCount);
  stream->inPos = in;
  stream->inRemaining = static_cast<int32_t>(inEnd - in);
  stream->writePos = static_cast<uint16_t>(writePos);
  stream->pending = static_cast<uint16_t>(pending);
  stream->state = next;
}
