// The fast path of the inflater, kept apart from the state machine.
//
// It decodes in steps: a group of literals, or one match. A step begins with
// a refilled bit buffer and the slot of its first code looked up, and ends
// with a refill and the next slot looked up, so that the lookups of a group of
// literals follow each other without waiting for input. While the input holds
// the bytes of a step and the window the room of the largest one (a match of
// 258 bytes and its copy's overshoot) before its end and before the limit of
// the delivery rule, steps run with one check of each ("bulk" steps). Nearer
// to the window's end or the limit, each step decodes one symbol and looks at
// the room after it ("exact" steps), so that the delivery rule applies after
// every literal and match exactly as in the state machine. Every symbol it
// cannot finish (a code no symbol has, the symbols 286 and 287, the distance
// codes 30 and 31) it leaves to the state machine unconsumed, so the two
// decode every stream alike.
//
// `bitCount` keeps the true count in its low bits only (6 of them on 64 bits,
// 5 on 32): a slot is subtracted whole (its low bits are the bits it drops),
// and the bits above are never read.
#include "zip/inflate_fast.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "zip/deflate_format.h"
#include "zip/inflate_window.h"

namespace {

using BitWord = size_t;
constexpr uint32_t kWordBits = sizeof(BitWord) * 8;
constexpr uint32_t kCountMask = kWordBits - 1;
constexpr uint32_t kRefilledBits = kWordBits - 8;  // at least this many after a refill
static_assert(kWordBits == kInflateBitBufferBits);

// The most bits of a length and of a distance code, each with its extra bits.
constexpr uint32_t kMaxLengthBits = 15 + 5;
constexpr uint32_t kMaxDistanceBits = 15 + 13;
// On 64 bits one refill holds a length and its distance; on 32 bits the
// distance takes a refill of its own, and one more behind the first level of
// a long distance code.
constexpr bool kMatchInOneRefill = kRefilledBits >= kMaxLengthBits + kMaxDistanceBits;
static_assert(kRefilledBits >= kMaxLengthBits && kRefilledBits >= kDistanceTableBits + 13);
static_assert(kFastInputMargin == (kMatchInOneRefill ? 1 : 3) * static_cast<int32_t>(sizeof(BitWord)));
// Literal slots per refill: each drops at most the first level's bits, and the
// slot looked up behind the last of them must still find its bits there.
constexpr uint32_t kLiteralsPerRefill = (kRefilledBits - kLiteralTableBits) / kLiteralTableBits;
static_assert(kLiteralsPerRefill >= 1);

constexpr BitWord kLiteralMask = (1u << kLiteralTableBits) - 1;
constexpr BitWord kDistanceMask = (1u << kDistanceTableBits) - 1;

// A match copy writes up to this many bytes past its end.
constexpr uint32_t kOvershoot = 16;
// The most room a bulk step takes: a match of 258 bytes and its overshoot.
constexpr uint32_t kBulkStepRoom = kMaxMatchLength + kOvershoot;

constexpr int32_t kGoOn = -1;  // a step's answer when decoding goes on
using Bulk = std::false_type;
using Exact = std::true_type;

inline BitWord LoadWord(const uint8_t* bytes) {
  BitWord word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
    else word = __builtin_bswap32(word);
  }
  return word;
}

inline void CopyWord(uint8_t* to, const uint8_t* from) {
  uint64_t word;
  std::memcpy(&word, from, sizeof word);
  std::memcpy(to, &word, sizeof word);
}

// The base of a length or distance slot plus its extra bits, which follow the
// code in `bits`.
inline uint32_t BasePlusExtra(uint32_t slot, BitWord bits) {
  const BitWord codeAndExtra = bits & ((BitWord{1} << SlotDropBits(slot)) - 1);
  return SlotValue(slot) + static_cast<uint32_t>(codeAndExtra >> SlotCodeBits(slot));
}

// Copies a match whose source and destination lie whole inside the window,
// with room for the overshoot behind both.
inline void CopyMatchInside(uint8_t* to, const uint8_t* from, uint32_t distance, uint32_t length) {
  uint8_t* const end = to + length;
  if (distance >= 8) [[likely]] {
    // Word by word: each word read was written before it, or lies ahead of the
    // bytes written; the overshoot lands where no distance reaches.
    CopyWord(to, from);
    CopyWord(to + 8, from + 8);
    to += 16;
    from += 16;
    while (to < end) {
      CopyWord(to, from);
      to += 8;
      from += 8;
    }
    return;
  }
  if (distance == 1) {
    const uint64_t repeated = *from * uint64_t{0x0101010101010101};
    do {
      std::memcpy(to, &repeated, sizeof repeated);
      to += 8;
    } while (to < end);
    return;
  }
  // A short distance repeats its bytes: copy the first bytes one by one up to
  // a multiple of the distance of at least 8, and the rest word by word from
  // that far behind, which repeats the same bytes.
  const uint32_t stride = distance * ((8 + distance - 1) / distance);
  uint8_t* const head = to + std::min(length, stride);
  while (to < head) *to++ = *from++;
  for (from = to - stride; to < end; to += 8, from += 8) CopyWord(to, from);
}

template <bool kPairs>
void DecodeFast(InflateStream* stream) {
  const uint32_t deliveryLimit =
      static_cast<uint32_t>(std::max<int32_t>(std::min<int32_t>(stream->outRemaining, stream->pendingLimit), 0));
  if (stream->pending >= deliveryLimit) return;  // the state machine applies the delivery rule

  const uint8_t* in = stream->inPos;
  const uint8_t* const inEnd = in + stream->inRemaining;
  const uint8_t* const inStepEnd = inEnd - (kFastInputMargin - 1);  // a step begins before it
  BitWord bits = static_cast<BitWord>(stream->bitBuffer);
  uint32_t bitCount = stream->bitCount;
  uint8_t* const window = stream->window;
  uint8_t* const windowEnd = window + kInflateWindowSize;
  uint8_t* out = window + stream->writePos;
  // The bytes waiting: `pendingBase`, and those from `counted` up to `out`.
  uint32_t pendingBase = stream->pending;
  uint8_t* counted = out;
  const uint32_t deliveredBytes = stream->deliveredBytes;
  const uint32_t* const litSlots = stream->litSlots;
  const uint32_t* const distSlots = stream->distSlots;
  uint8_t* stop;      // an exact step's room: up to the window's end or the delivery limit
  uint8_t* bulkEnd;   // a bulk step begins before it
  uint32_t slot;      // the slot of the next code

  auto pendingNow = [&] { return pendingBase + static_cast<uint32_t>(out - counted); };
  auto aim = [&] {
    const ptrdiff_t untilLimit = deliveryLimit - pendingNow();
    const ptrdiff_t untilEnd = windowEnd - out;
    stop = out + std::min(untilLimit, untilEnd);
    const ptrdiff_t bulkRoom = std::min<ptrdiff_t>(untilEnd - kBulkStepRoom + 1, untilLimit - kMaxMatchLength);
    bulkEnd = out + std::max<ptrdiff_t>(bulkRoom, 0);
  };
  // Whole bytes while they fit. All bits of the word are input bits then;
  // those above the bytes counted are loaded again by the next refill.
  auto refill = [&] {
    bits |= LoadWord(in) << (bitCount & kCountMask);
    in += (kCountMask - (bitCount & kCountMask)) >> 3;
    bitCount |= kRefilledBits;
  };
  auto drop = [&](uint32_t slotOrCount) {
    bits >>= slotOrCount & kCountMask;
    bitCount -= slotOrCount;
  };
  auto nextSlot = [&] { slot = litSlots[bits & kLiteralMask]; };
  auto putLiterals = [&](uint32_t literals) {
    out[0] = static_cast<uint8_t>(literals >> 16);
    if constexpr (kPairs) {
      out[1] = static_cast<uint8_t>(literals >> 24);
      out += 1 + ((literals & kSlotPair) >> 14);
    } else {
      ++out;
    }
  };
  auto copyMatch = [&](auto exact, uint32_t distance, uint32_t length) {
    const uint32_t writePos = static_cast<uint32_t>(out - window);
    uint32_t from = writePos - distance;
    if (distance > writePos) {
      // Back over the window's start: into the stretch before its end, or
      // before the stream's first byte.
      if (WindowReachesBeforeStart(distance, deliveredBytes + pendingNow()))
        WindowClearUnwritten(window, kInflateWindowSize, writePos);
      from += kInflateWindowSize;
    }
    // Word copies need the overshoot's room behind the source and the
    // destination, clear of the bytes still to be delivered; a bulk step has
    // it at the destination.
    bool inside = from + length + kOvershoot <= kInflateWindowSize;
    if constexpr (decltype(exact)::value)
      inside = inside && writePos + length + kOvershoot <= kInflateWindowSize &&
               pendingNow() + length + kOvershoot <= kInflateWindowSize;
    if (inside) [[likely]] {
      CopyMatchInside(out, window + from, distance, length);
      out += length;
      return;
    }
    pendingBase = pendingNow() + length;
    uint32_t at = writePos;
    WindowCopyMatch(window, kInflateWindowSize, at, distance, length);
    out = counted = window + at;
  };

  // One step: kGoOn, or the state to leave the stream in.
  auto step = [&](auto exact) -> int32_t {
    constexpr bool kExact = decltype(exact)::value;
    if (slot & kSlotLiteral) {
      if constexpr (kExact) {
        if (kPairs && (slot & kSlotPair) && stop - out < 2) {
          *out++ = static_cast<uint8_t>(slot >> 16);
          drop(SlotCodeBits(slot));
        } else {
          putLiterals(slot);
          drop(slot);
        }
        nextSlot();
      } else {
        // The lookup, the shift and the next lookup are the path every
        // literal waits on; the rest runs beside it.
        putLiterals(slot);
        drop(slot);
        nextSlot();
        for (uint32_t more = 1; more < kLiteralsPerRefill && (slot & kSlotLiteral); ++more) {
          putLiterals(slot);
          drop(slot);
          nextSlot();
        }
      }
      refill();
      return kGoOn;
    }

    uint32_t lengthSlot = slot;
    if (slot & (kSlotSubtable | kSlotEndOfBlock | kSlotLeftToStateMachine)) [[unlikely]] {
      if (slot & kSlotSubtable) {
        lengthSlot = litSlots[SlotValue(slot) + ((bits >> kLiteralTableBits) & ((1u << SlotCodeBits(slot)) - 1))];
        if (lengthSlot & kSlotLeftToStateMachine) return kInflateSymbol;
        drop(kLiteralTableBits);
        if (lengthSlot & kSlotLiteral) {
          *out++ = static_cast<uint8_t>(lengthSlot >> 16);
          drop(lengthSlot);
          refill();
          nextSlot();
          return kGoOn;
        }
      }
      if (lengthSlot & kSlotEndOfBlock) {
        drop(lengthSlot);
        return kInflateBlockEnd;
      }
      if (lengthSlot & kSlotLeftToStateMachine) return kInflateSymbol;
    }

    const uint32_t length = BasePlusExtra(lengthSlot, bits);
    drop(lengthSlot);
    if constexpr (!kMatchInOneRefill) refill();
    uint32_t distanceSlot = distSlots[bits & kDistanceMask];
    if (distanceSlot & (kSlotSubtable | kSlotLeftToStateMachine)) [[unlikely]] {
      if (distanceSlot & kSlotSubtable) {
        const uint32_t below =
            distSlots[SlotValue(distanceSlot) + ((bits >> kDistanceTableBits) & ((1u << SlotCodeBits(distanceSlot)) - 1))];
        if (!(below & kSlotLeftToStateMachine)) {
          drop(kDistanceTableBits);
          if constexpr (!kMatchInOneRefill) refill();
        }
        distanceSlot = below;
      }
      if (distanceSlot & kSlotLeftToStateMachine) {
        // The distance code is the state machine's, from its first bit.
        stream->matchLength = static_cast<uint16_t>(length);
        return kInflateDistance;
      }
    }
    const uint32_t distance = BasePlusExtra(distanceSlot, bits);
    drop(distanceSlot);
    copyMatch(exact, distance, length);
    refill();
    nextSlot();
    return kGoOn;
  };

  refill();
  nextSlot();
  aim();
  const int32_t next = [&]() -> int32_t {
    for (;;) {
      while (out < bulkEnd && in < inStepEnd)
        if (int32_t left = step(Bulk{}); left != kGoOn) return left;
      if (in >= inStepEnd) return kInflateSymbol;
      if (int32_t left = step(Exact{}); left != kGoOn) return left;
      if (out == windowEnd) {
        pendingBase = pendingNow();
        out = counted = window;
      }
      if (pendingNow() >= deliveryLimit) return kInflateFlush;
      aim();
    }
  }();

  bitCount &= kCountMask;
  stream->bitBuffer = bits & ((BitWord{1} << bitCount) - 1);
  stream->bitCount = static_cast<uint8_t>(bitCount);
  stream->inPos = in;
  stream->inRemaining = static_cast<int32_t>(inEnd - in);
  stream->pending = static_cast<uint16_t>(pendingNow());
  stream->writePos = static_cast<uint16_t>(out - window);
  stream->state = next;
}

}  // namespace

void InflateFast(InflateStream* stream) {
  if (stream->literalPairs) {
    DecodeFast<true>(stream);
  } else {
    DecodeFast<false>(stream);
  }
}
