// The fast path of the inflater, kept apart from the state machine.
//
// It decodes in steps: a group of literal slots, or literal slots and one
// match. A step begins with a refilled bit buffer and its first slot looked
// up, and ends with a refill and the next slot looked up, so that the lookups
// of a group of literals follow each other without waiting for input. A slot
// may hold a run of up to three literals, or a literal and a length
// (inflate_table.h), which one lookup decodes together. While the input holds
// the bytes of a step, and the window the room of the largest one before its
// end, steps run with one check of each ("bulk" steps); the window slides
// where its end comes near. A bulk step's literals stay short of the limit of
// the delivery rule, so that only its last symbol can reach it; the last few
// bytes before the limit are decoded a symbol at a time ("exact" steps), so
// that the rule applies after every literal and match exactly as in the state
// machine. Every symbol it cannot finish (a code no symbol has, the symbols
// 286 and 287, the distance codes 30 and 31) it leaves to the state machine
// unconsumed, so the two decode every stream alike.
//
// `bitCount` keeps the true count in its low bits only (6 of them on 64 bits,
// 5 on 32): a slot is subtracted whole (its low bits are the bits it drops),
// and the bits above are never read.
#include "zip/inflate_fast.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "zip/deflate_format.h"
#include "zip/inflate_window.h"

// Every helper of the loop is inlined: one that is called keeps the decoder's
// state in memory, and the loop would reload it from the stack.
#define INFLATE_FAST_INLINE __attribute__((always_inline))

namespace {

using BitWord = size_t;
constexpr uint32_t kWordBits = sizeof(BitWord) * 8;
constexpr uint32_t kCountMask = kWordBits - 1;
constexpr uint32_t kRefilledBits = kWordBits - 8;  // at least this many after a refill
static_assert(kWordBits == kInflateBitBufferBits);

// The most bits of a length and of a distance code, each with its extra bits.
constexpr uint32_t kMaxLengthBits = 15 + 5;
constexpr uint32_t kMaxDistanceBits = 15 + 13;
// Literal slots per refill: each drops at most the first level's bits, all of
// which the refill counted, and the slot looked up behind the last of them
// must still find its bits in the word (after a refill every bit of the word
// is an input bit, counted or not).
constexpr uint32_t kLiteralsPerRefill = (kWordBits - kLiteralTableBits) / kLiteralTableBits;
static_assert(kLiteralsPerRefill >= 1 && kLiteralsPerRefill * kLiteralTableBits <= kRefilledBits);
// A step that ends its literals early goes on to a length without a refill;
// the distance needs one behind literals (on 64 bits) or always (on 32 bits),
// and on 32 bits one more behind the first level of a long distance code.
static_assert((kLiteralsPerRefill - 1) * kLiteralTableBits + kMaxLengthBits <= kRefilledBits);
constexpr bool kDistanceWithoutRefill = kRefilledBits >= kMaxLengthBits + kMaxDistanceBits;
static_assert(kRefilledBits >= kDistanceTableBits + 13);
static_assert(kFastInputMargin == (kDistanceWithoutRefill ? 2 : 3) * static_cast<int32_t>(sizeof(BitWord)));
// The first level of a distance is looked up before the refill behind its
// length, in bits that the last refill loaded.
static_assert((kLiteralsPerRefill - 1) * kLiteralTableBits + kMaxLengthBits + kDistanceTableBits <= kWordBits);
// The slot behind a match is looked up before the refill behind the match
// where the word still holds its bits (on 64 bits), else after it.
constexpr bool kNextSlotBeforeRefill = kDistanceWithoutRefill
                                           ? kMaxLengthBits + kMaxDistanceBits + kLiteralTableBits <= kWordBits
                                           : kDistanceTableBits + 13 + kLiteralTableBits <= kWordBits;

constexpr BitWord kDistanceMask = (1u << kDistanceTableBits) - 1;

// The most literals a slot holds, and the bytes its literals are stored in.
constexpr uint32_t kMaxRunLiterals = 3;
constexpr uint32_t kLiteralStoreBytes = 4;

// The most bytes a bulk step writes: the literals of its slots, and a match
// of 258 bytes, and the overshoot of the last store behind them. Its literals
// stay short of the delivery limit when it starts more than their bytes
// before it.
constexpr uint32_t kBulkLiteralOutput = kMaxRunLiterals * kLiteralsPerRefill;
constexpr uint32_t kBulkStepRoom = kBulkLiteralOutput + kMaxMatchLength + kWindowCopyOvershoot;
static_assert(kInflateWindowSize - kWindowKeptBytes > kBulkStepRoom);

constexpr int32_t kGoOn = -1;  // a step's answer when decoding goes on

inline BitWord LoadWord(const uint8_t* bytes) {
  BitWord word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    if constexpr (sizeof word == 8) word = __builtin_bswap64(word);
    else word = __builtin_bswap32(word);
  }
  return word;
}

// The fast path's state while it runs: the stream's fields it works on, held
// where the loop can keep them in registers. The block's literal/length table
// is kLiteralBits wide, and with `kRuns` holds runs of symbols. (The narrow
// table fits the bounds above, made for the wide one.)
template <bool kRuns, uint32_t kLiteralBits>
class FastDecoder {
  static_assert(kLiteralBits <= kLiteralTableBits && (!kRuns || kLiteralBits == kLiteralTableBits));
  static constexpr BitWord kLiteralMask = (1u << kLiteralBits) - 1;

 public:
  explicit FastDecoder(InflateStream* stream)
      : stream_(stream),
        in_(stream->inPos),
        inEnd_(in_ + stream->inRemaining),
        inStepEnd_(inEnd_ - (kFastInputMargin - 1)),
        bits_(static_cast<BitWord>(stream->bitBuffer)),
        bitCount_(stream->bitCount),
        out_(stream->window + stream->writePos),
        waiting_(stream->window + stream->readPos),
        decodedBefore_(stream->deliveredBytes + stream->pending),
        limit_(waiting_ + std::max<int32_t>(std::min<int32_t>(stream->outRemaining, stream->pendingLimit), 0)) {}

  // Whether the delivery rule leaves room for a symbol; the state machine
  // applies it otherwise.
  bool HasRoom() const { return out_ < limit_; }

  // Decodes until it leaves the rest to the state machine: the state to
  // leave the stream in.
  INFLATE_FAST_INLINE int32_t Run() {
    Refill();
    NextSlot();
    Aim();
    for (;;) {
      while (out_ < bulkEnd_ && in_ < inStepEnd_)
        if (int32_t left = Step<false>(); left != kGoOn) return left;
      // A bulk step's match may have reached the limit: the rule applies.
      if (out_ >= limit_) return kInflateFlush;
      if (in_ >= inStepEnd_) return kInflateSymbol;
      if (stream_->window + kInflateWindowSize - out_ < static_cast<ptrdiff_t>(kBulkStepRoom)) {
        Slide();
      } else {
        if (int32_t left = Step<true>(); left != kGoOn) return left;
        if (out_ >= limit_) return kInflateFlush;
      }
      Aim();
    }
  }

  void Leave(int32_t next) {
    bitCount_ &= kCountMask;
    stream_->bitBuffer = bits_ & ((BitWord{1} << bitCount_) - 1);
    stream_->bitCount = static_cast<uint8_t>(bitCount_);
    stream_->inPos = in_;
    stream_->inRemaining = static_cast<int32_t>(inEnd_ - in_);
    stream_->pending = static_cast<uint16_t>(out_ - waiting_);
    stream_->writePos = static_cast<uint32_t>(out_ - stream_->window);
    stream_->readPos = static_cast<uint32_t>(waiting_ - stream_->window);
    stream_->state = next;
  }

 private:
  // Where the bulk steps end: before the window's end, with the room of a
  // step, and before the delivery limit, by a step's literals.
  INFLATE_FAST_INLINE void Aim() {
    const ptrdiff_t untilEnd = stream_->window + kInflateWindowSize - out_;
    const ptrdiff_t bulkRoom = std::min<ptrdiff_t>(untilEnd - static_cast<ptrdiff_t>(kBulkStepRoom) + 1,
                                                   limit_ - out_ - static_cast<ptrdiff_t>(kBulkLiteralOutput));
    bulkEnd_ = out_ + std::max<ptrdiff_t>(bulkRoom, 0);
  }

  INFLATE_FAST_INLINE void Slide() {
    const uint32_t shift = WindowSlide(stream_->window, static_cast<uint32_t>(out_ - stream_->window));
    out_ -= shift;
    waiting_ -= shift;
    limit_ -= shift;
    decodedBefore_ = kMaxMatchDistance;  // every distance reaches decoded data once it has slid
  }

  // Whole bytes while they fit. All bits of the word are input bits then;
  // those above the bytes counted are loaded again by the next refill.
  INFLATE_FAST_INLINE void Refill() {
    bits_ |= LoadWord(in_) << (bitCount_ & kCountMask);
    in_ += (kCountMask - (bitCount_ & kCountMask)) >> 3;
    bitCount_ |= kRefilledBits;
  }

  INFLATE_FAST_INLINE void Drop(uint32_t slotOrCount) {
    bits_ >>= slotOrCount & kCountMask;
    bitCount_ -= slotOrCount;
  }

  // Drops a length or distance slot's codes and extra bits, and answers the
  // extra bits, which followed the codes. The bits it leaves are shifted back
  // over the dropped ones to cut them out: the shift that drops them serves
  // twice. A slot without extra bits answers 0 whatever its second byte
  // holds beyond the code's bits.
  INFLATE_FAST_INLINE uint32_t TakeExtra(uint32_t slot) {
    const BitWord rest = bits_ >> (slot & kCountMask);
    const BitWord codeAndExtra = bits_ - (rest << (slot & kCountMask));
    bits_ = rest;
    bitCount_ -= slot;
    return static_cast<uint32_t>(codeAndExtra >> ((slot >> 8) & kCountMask));
  }

  INFLATE_FAST_INLINE void NextSlot() { slot_ = stream_->litSlots[bits_ & kLiteralMask]; }

  // A literal slot's literals: all of them are stored (and a byte beyond,
  // which the next write covers), and as many counted.
  INFLATE_FAST_INLINE void PutLiterals(uint32_t slot) {
    if constexpr (kRuns) {
      const uint32_t literals = slot >> 8;
      static_assert(kLiteralStoreBytes == sizeof literals);
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out_, &literals, sizeof literals);
      } else {
        out_[0] = static_cast<uint8_t>(literals);
        out_[1] = static_cast<uint8_t>(literals >> 8);
        out_[2] = static_cast<uint8_t>(literals >> 16);
      }
      out_ += SlotLiterals(slot);
    } else {
      *out_++ = static_cast<uint8_t>(slot >> 8);
    }
  }

  // The first literal of a run alone, with the bits of its own code.
  INFLATE_FAST_INLINE void PutFirstLiteral(uint32_t slot) {
    const uint32_t literal = SlotRunFirstLiteral(slot);
    *out_++ = static_cast<uint8_t>(literal);
    Drop(stream_->codeLengths[literal]);
  }

  INFLATE_FAST_INLINE void CopyMatch(uint32_t distance, uint32_t length) {
    // Until the window first slides, a distance may reach before the stream's
    // first byte, which reads as 0.
    if (decodedBefore_ < kMaxMatchDistance) [[unlikely]] {
      const uint32_t writePos = static_cast<uint32_t>(out_ - stream_->window);
      if (WindowReachesBeforeStart(distance, writePos)) {
        WindowCopyFromBeforeStart(stream_->window, writePos, distance, length);
        out_ += length;
        return;
      }
    }
    WindowCopyMatch(out_, distance, length);
    out_ += length;
  }

  // One step: kGoOn, or the state to leave the stream in. A bulk step decodes
  // the literal slots that one refill holds, or fewer and the match behind
  // them; an exact step decodes one symbol.
  template <bool kExact>
  INFLATE_FAST_INLINE int32_t Step() {
    uint32_t literalSlots = 0;
    if constexpr (kExact) {
      if (slot_ & kSlotLiteralCount) {
        if (kRuns && SlotLiterals(slot_) > static_cast<uint32_t>(limit_ - out_)) {
          PutFirstLiteral(slot_);
        } else {
          PutLiterals(slot_);
          Drop(slot_);
        }
        NextSlot();
        Refill();
        return kGoOn;
      }
      if (kRuns && (slot_ & kSlotLeadingLiteral)) {
        // The literal alone: its length is looked up again behind it.
        PutFirstLiteral(slot_);
        NextSlot();
        Refill();
        return kGoOn;
      }
    } else {
      // The lookup, the shift and the next lookup are the path every literal
      // waits on; the rest runs beside it.
      static_assert(kLiteralsPerRefill == 4 || kLiteralsPerRefill == 1);
      auto literal = [this, &literalSlots]() INFLATE_FAST_INLINE {
        PutLiterals(slot_);
        Drop(slot_);
        NextSlot();
        return ++literalSlots < kLiteralsPerRefill && (slot_ & kSlotLiteralCount);
      };
      if ((slot_ & kSlotLiteralCount) && literal() && literal() && literal()) literal();
      if (literalSlots == kLiteralsPerRefill) {
        Refill();
        return kGoOn;
      }
    }

    // Not a literal slot: its flags are set as they are.
    uint32_t lengthSlot = slot_;
    if (slot_ & (kSlotSubtable | kSlotEndOfBlock | kSlotLeftToStateMachine)) [[unlikely]] {
      if (slot_ & kSlotSubtable) {
        lengthSlot = stream_->litSlots[SlotValue(slot_) + ((bits_ >> kLiteralBits) & ((1u << SlotCodeBits(slot_)) - 1))];
        if (SlotFlags(lengthSlot) & kSlotLeftToStateMachine) return kInflateSymbol;
        Drop(kLiteralBits);
        if (lengthSlot & kSlotLiteralCount) {
          *out_++ = static_cast<uint8_t>(SlotFirstLiteral(lengthSlot));
          Drop(lengthSlot);
          NextSlot();
          Refill();
          return kGoOn;
        }
      }
      if (lengthSlot & kSlotEndOfBlock) {
        Drop(lengthSlot);
        return kInflateBlockEnd;
      }
      if (lengthSlot & kSlotLeftToStateMachine) return kInflateSymbol;
    }

    if constexpr (kRuns) {
      // A literal before the length, where the slot holds one: it is stored
      // either way, and counted where it is there (a first-level slot).
      *out_ = static_cast<uint8_t>(SlotLeadingLiteral(lengthSlot));
      out_ += (lengthSlot & kSlotLeadingLiteral) >> 15;
    }
    const uint32_t length = SlotLengthBase(lengthSlot) + TakeExtra(lengthSlot);
    // The distance's first level is looked up before the refill it may need,
    // in bits that the last refill loaded; a subtable waits for the refill.
    // Without runs, where literals and matches alternate least predictably,
    // a refill that was not needed costs less than the branch that skips it.
    uint32_t distanceSlot = stream_->distSlots[bits_ & kDistanceMask];
    if (!kDistanceWithoutRefill || !kRuns || literalSlots > 0) Refill();
    if (distanceSlot & (kSlotSubtable | kSlotLeftToStateMachine)) [[unlikely]] {
      if (distanceSlot & kSlotSubtable) {
        const uint32_t below = stream_->distSlots[SlotValue(distanceSlot) +
                                                  ((bits_ >> kDistanceTableBits) & ((1u << SlotCodeBits(distanceSlot)) - 1))];
        if (!(below & kSlotLeftToStateMachine)) {
          Drop(kDistanceTableBits);
          if constexpr (!kDistanceWithoutRefill) Refill();
        }
        distanceSlot = below;
      }
      if (distanceSlot & kSlotLeftToStateMachine) {
        // The distance code is the state machine's, from its first bit.
        stream_->matchLength = static_cast<uint16_t>(length);
        return kInflateDistance;
      }
    }
    const uint32_t distance = SlotValue(distanceSlot) + TakeExtra(distanceSlot);
    // The next slot is looked up before the refill where the word holds its
    // bits, and both before the copy, so that the next code waits for neither.
    if constexpr (kNextSlotBeforeRefill) {
      NextSlot();
      Refill();
    } else {
      Refill();
      NextSlot();
    }
    CopyMatch(distance, length);
    return kGoOn;
  }

  // The window and the tables lie in the stream: one register reaches them all.
  InflateStream* const stream_;
  const uint8_t* in_;
  const uint8_t* const inEnd_;
  const uint8_t* const inStepEnd_;  // a step begins before it
  BitWord bits_;
  uint32_t bitCount_;
  uint8_t* out_;
  const uint8_t* waiting_;   // the first byte still to be delivered
  uint32_t decodedBefore_;   // bytes decoded before this run, or 32768 once the window has slid
  const uint8_t* limit_;     // where the bytes waiting reach the delivery limit
  uint8_t* bulkEnd_ = nullptr;  // a bulk step begins before it
  uint32_t slot_ = 0;           // the slot of the next code
};

template <bool kRuns, uint32_t kLiteralBits>
void DecodeFastWith(InflateStream* stream) {
  FastDecoder<kRuns, kLiteralBits> decoder(stream);
  if (!decoder.HasRoom()) return;
  decoder.Leave(decoder.Run());
}

INFLATE_FAST_INLINE inline void DecodeFast(InflateStream* stream) {
  if (stream->literalTableBits != kLiteralTableBits) {
    DecodeFastWith<false, kNarrowLiteralTableBits>(stream);
  } else if (stream->literalRuns) {
    DecodeFastWith<true, kLiteralTableBits>(stream);
  } else {
    DecodeFastWith<false, kLiteralTableBits>(stream);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same with the shifts and masks of BMI2, where the processor has them.
__attribute__((target("bmi2"), flatten)) void DecodeFastBmi2(InflateStream* stream) { DecodeFast(stream); }
#endif

#if defined(__x86_64__) || defined(__i386__)
// Asked of CPUID on the first inflate, not through __builtin_cpu_supports:
// that brings libgcc's feature probe along, which runs in every module that
// links it whenever the module is loaded, inflating or not, and CPUID is
// slow where a hypervisor answers it.
bool Bmi2Usable() {
  static const bool usable = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_BMI2) != 0;
  }();
  return usable;
}
#endif

}  // namespace

void InflateFast(InflateStream* stream) {
#if defined(__x86_64__) || defined(__i386__)
  const bool bmi2 = Bmi2Usable();
  if (bmi2) return DecodeFastBmi2(stream);
#endif
  DecodeFast(stream);
}
