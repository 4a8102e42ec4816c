// The fast path of the inflater, kept apart from the state machine. It runs
// while at least eight input bytes remain and the window has room for one
// more match with its overshoot, so that a refill never reads past the input
// and a copy never touches a byte still to be delivered. It applies the
// delivery rule after every literal and match exactly as the state machine
// does, and leaves every symbol it cannot finish (a code no symbol has, the
// symbols 286 and 287, the distance codes 30 and 31) to the state machine,
// unconsumed, so the two decode every stream alike.
//
// Bytes go to `out` in the window; `stop` is the first position at which the
// window wraps or the bytes waiting reach the limit of the delivery rule, so
// that the literals between two refills cost one comparison.
//
// `bitCount` keeps the true count in its low 6 bits only: a slot is
// subtracted whole (its low 6 bits are the bits it drops), and the bits above
// are never read.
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

// The base of a length or distance slot plus its extra bits, which follow the
// code in `bits`.
inline uint32_t BasePlusExtra(uint32_t slot, uint64_t bits) {
  uint32_t dropped = slot & 0x1F;
  uint32_t codeLength = (slot >> 8) & 0x0F;
  return (slot >> 16) + static_cast<uint32_t>((bits & ((uint64_t{1} << dropped) - 1)) >> codeLength);
}

// Copies a match whose source and destination lie whole inside the window,
// with room for the overshoot behind both.
inline void CopyInside(uint8_t* to, const uint8_t* source, uint32_t distance, uint32_t length) {
  uint8_t* const end = to + length;
  if (distance < 8) {
    // A short distance repeats its bytes: copy the first bytes one by one up
    // to a multiple of the distance of at least 8, and the rest word by word
    // from that far behind, which repeats the same bytes.
    uint32_t stride = distance * ((8 + distance - 1) / distance);
    uint8_t* const head = to + std::min(length, stride);
    while (to < head) *to++ = *source++;
    if (to >= end) return;
    source = to - stride;
  }
  // Word by word: each word read was written before it, or lies ahead of the
  // bytes written; the overshoot lands where no distance reaches.
  CopyWord(to, source);
  CopyWord(to + 8, source + 8);
  to += 16;
  source += 16;
  while (to < end) {
    CopyWord(to, source);
    to += 8;
    source += 8;
  }
}

}  // namespace

void InflateFast(InflateStream* stream) {
  const uint32_t deliveryLimit =
      static_cast<uint32_t>(std::max<int32_t>(std::min<int32_t>(stream->outRemaining, stream->pendingLimit), 0));
  // Past kFastPendingMax bytes waiting, the state machine takes the symbols up
  // to the delivery rule.
  const uint32_t limit = std::min<uint32_t>(deliveryLimit, kFastPendingMax + 1);
  const uint8_t* in = stream->inPos;
  const uint8_t* const inEnd = in + stream->inRemaining;
  uint64_t bitBuffer = stream->bitBuffer;
  uint32_t bitCount = stream->bitCount;
  uint8_t* const window = stream->window;
  const uint32_t windowSize = stream->windowSize;
  uint8_t* const windowEnd = window + windowSize;
  uint8_t* out = stream->window + stream->writePos;
  uint8_t* counted = out;  // the bytes from `counted` to `out` are not yet in `pending`
  uint32_t pending = stream->pending;
  uint8_t* stop;
  const uint32_t* const litSlots = stream->fastLitTable;
  const uint32_t* const distSlots = stream->fastDistTable;
  constexpr uint64_t kLitMask = (1u << kFastLiteralBits) - 1;
  constexpr uint64_t kDistMask = (1u << kFastDistanceBits) - 1;
  int32_t next = kInflateSymbol;

  auto setStop = [&] {
    uint32_t untilLimit = limit > pending ? limit - pending : 0;
    stop = out + std::min<size_t>(untilLimit, static_cast<size_t>(windowEnd - out));
  };
  // At `stop` or past it: counts the bytes written, wraps the window, and
  // answers whether the bytes waiting have reached the limit.
  auto limitReached = [&] {
    pending += static_cast<uint32_t>(out - counted);
    if (out == windowEnd) out = window;
    counted = out;
    if (pending >= limit) return true;
    setStop();
    return false;
  };
  auto canRefill = [&] { return inEnd - in >= kFastInputMargin; };
  // At least 56 bits: a length code, a distance code and their extra bits take
  // at most 48. All 64 bits of the buffer are input bits then; those above the
  // whole bytes counted are loaded again by the next refill.
  auto refill = [&] {
    bitBuffer |= LoadLittleEndian64(in) << (bitCount & 63);
    in += 7 - ((bitCount >> 3) & 7);
    bitCount |= 56;
  };
  auto drop = [&](uint32_t slot) {
    bitBuffer >>= slot & 63;
    bitCount -= slot;
  };

  setStop();
  if (canRefill() && pending <= kFastPendingMax) {
    refill();
    uint32_t slot = litSlots[bitBuffer & kLitMask];
    for (;;) {
      if (slot & kFastLiteral) {
        // Up to three literals per refill: they take at most 45 of the 56 bits,
        // and the bits looked up after them are input bits all the same.
        if (stop - out >= 3) {
          drop(slot);
          *out++ = static_cast<uint8_t>(slot >> 16);
          slot = litSlots[bitBuffer & kLitMask];
          if (slot & kFastLiteral) {
            drop(slot);
            *out++ = static_cast<uint8_t>(slot >> 16);
            slot = litSlots[bitBuffer & kLitMask];
            if (slot & kFastLiteral) {
              drop(slot);
              *out++ = static_cast<uint8_t>(slot >> 16);
              slot = litSlots[bitBuffer & kLitMask];
              if (out >= stop && limitReached()) break;
            }
          }
        } else {
          drop(slot);
          *out++ = static_cast<uint8_t>(slot >> 16);
          if (out >= stop && limitReached()) break;
          slot = litSlots[bitBuffer & kLitMask];
        }
        if (!canRefill()) break;
        refill();
        continue;
      }

      const uint64_t bitsBefore = bitBuffer;
      const uint32_t countBefore = bitCount;
      if (slot & (kFastSubtable | kFastEndOfBlock | kFastSlow)) {
        if (slot & (kFastEndOfBlock | kFastSlow)) {
          if (slot & kFastEndOfBlock) {
            drop(slot);
            next = kInflateBlockEnd;
          }
          break;
        }
        drop(slot);
        slot = litSlots[(slot >> 16) + (bitBuffer & ((1u << ((slot >> 8) & 0x0F)) - 1))];
        if (slot & kFastLiteral) {
          drop(slot);
          *out++ = static_cast<uint8_t>(slot >> 16);
          if (out >= stop && limitReached()) break;
          if (!canRefill()) break;
          refill();
          slot = litSlots[bitBuffer & kLitMask];
          continue;
        }
        if (slot & (kFastEndOfBlock | kFastSlow)) {
          if (slot & kFastEndOfBlock) {
            drop(slot);
            next = kInflateBlockEnd;
          } else {
            bitBuffer = bitsBefore;
            bitCount = countBefore;
          }
          break;
        }
      }

      uint32_t length = BasePlusExtra(slot, bitBuffer);
      drop(slot);
      const uint64_t lengthDone = bitBuffer;
      const uint32_t lengthDoneCount = bitCount;
      slot = distSlots[bitBuffer & kDistMask];
      if (slot & kFastSubtable) {
        drop(slot);
        slot = distSlots[(slot >> 16) + (bitBuffer & ((1u << ((slot >> 8) & 0x0F)) - 1))];
      }
      if (slot & kFastSlow) {
        // The distance code is the state machine's, from its first bit.
        bitBuffer = lengthDone;
        bitCount = lengthDoneCount;
        stream->matchLength = static_cast<uint16_t>(length);
        next = kInflateDistance;
        break;
      }
      uint32_t distance = BasePlusExtra(slot, bitBuffer);
      drop(slot);

      const bool more = canRefill();
      if (more) {
        refill();
        slot = litSlots[bitBuffer & kLitMask];
      }
      uint32_t writePos = static_cast<uint32_t>(out - window);
      uint32_t from = writePos >= distance ? writePos - distance : writePos + windowSize - distance;
      if (writePos + length + kFastOvershoot <= windowSize && from + length + kFastOvershoot <= windowSize) [[likely]] {
        CopyInside(out, window + from, distance, length);
        out += length;
      } else {
        pending += static_cast<uint32_t>(out - counted) + length;
        WindowCopyMatch(window, windowSize, writePos, distance, length);
        out = counted = window + writePos;
        setStop();
      }
      if (out >= stop && limitReached()) break;
      if (!more) break;
    }
  }

  pending += static_cast<uint32_t>(out - counted);
  if (out == windowEnd) out = window;
  if (next == kInflateSymbol && pending >= deliveryLimit) next = kInflateFlush;
  bitCount &= 63;
  stream->bitBuffer = bitBuffer & ((uint64_t{1} << bitCount) - 1);
  stream->bitCount = static_cast<uint8_t>(bitCount);
  stream->inPos = in;
  stream->inRemaining = static_cast<int32_t>(inEnd - in);
  stream->writePos = static_cast<uint16_t>(out - window);
  stream->pending = static_cast<uint16_t>(pending);
  stream->state = next;
}
