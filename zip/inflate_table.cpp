// Building the inflater's decoding tables from code lengths.
//
// The codes are walked once in canonical order, each kept with its bits
// reversed (the first bit read in bit 0), which is how the table is indexed.
// The first level grows a bit at a time: while it is 2^n slots wide it holds
// every code of at most n bits, and doubling it by a copy of itself repeats
// each of them in the slots that a further bit adds; the codes of n + 1 bits
// then take their own slots. Codes longer than the first level go to
// subtables, one per first-level pattern that they share, each as wide as its
// longest code needs.
//
// Canonical codes fill the code space from its start, so an incomplete code
// leaves one stretch at its end: the patterns that differ from the last code
// at a bit where the last code has a 0 and carry a 1 there. Those patterns
// fall into one gap per such bit, and the gaps are filled like codes.
#include "zip/inflate_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include "zip/deflate_format.h"
#include "zip/huffman.h"

namespace {

constexpr int32_t kLengthsDoNotFit = -1;

// Runs pay off once one in 32 of the first-level slots would hold one: each
// such slot saves a lookup every time it is hit, and the lookups of a block
// are many times its slots.
constexpr uint32_t kRunSlotsWorthBuilding = (1u << kLiteralTableBits) / 32;

// The length symbols without extra bits, which may follow a literal in a run.
constexpr uint32_t kFirstLengthWithExtraBits = kFirstLengthSymbol + 8;

constexpr uint32_t Unreachable(uint32_t knownAfter) { return kSlotLeftToStateMachine | (knownAfter << 8); }

// The slot of each symbol but for its code: what a symbol's slot holds when
// its code has 0 bits. The code's bits count among the bits to drop, and but
// for a literal's slot also as the bits the code needs.
constexpr uint32_t WithCode(uint32_t slotTemplate, uint32_t codeBits) {
  return slotTemplate + ((slotTemplate & kSlotLiteralCount) ? codeBits : codeBits * 0x101);
}

constexpr uint32_t kOneLiteral = 1u << 6;

constexpr std::array<uint32_t, 288> kLiteralTemplates = [] {
  std::array<uint32_t, 288> templates{};
  for (uint32_t symbol = 0; symbol < kEndOfBlock; ++symbol) templates[symbol] = (symbol << 8) | kOneLiteral;
  templates[kEndOfBlock] = kSlotEndOfBlock;
  for (uint32_t symbol = kFirstLengthSymbol; symbol <= kLastLengthSymbol; ++symbol)
    templates[symbol] = ((kLengthBase[symbol - kFirstLengthSymbol] - 3u) << 16) | kLengthExtraBits[symbol - kFirstLengthSymbol];
  templates[286] = templates[287] = kSlotLeftToStateMachine;  // corrupt data, for the state machine to answer
  return templates;
}();

constexpr std::array<uint32_t, 32> kDistanceTemplates = [] {
  std::array<uint32_t, 32> templates{};
  for (uint32_t code = 0; code <= kLastDistanceCode; ++code)
    templates[code] = (kDistanceBase[code] << 16) | kDistanceExtraBits[code];
  templates[30] = templates[31] = kSlotLeftToStateMachine;
  return templates;
}();

constexpr std::array<uint32_t, 19> kCodeLenTemplates = [] {
  std::array<uint32_t, 19> templates{};
  for (uint32_t symbol = 0; symbol < 19; ++symbol) templates[symbol] = symbol << 16;
  return templates;
}();

// The bits of each byte in reverse order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
  std::array<uint8_t, 256> reversed{};
  for (uint32_t byte = 0; byte < 256; ++byte) reversed[byte] = static_cast<uint8_t>(ReverseBits(byte, 8));
  return reversed;
}();

// A canonical code of `length` bits, reversed: each code is reversed on its
// own rather than stepped from the one before, so that the codes do not wait
// on each other.
constexpr uint32_t ReversedCode(uint32_t code, uint32_t length) {
  return ((uint32_t{kReversedBytes[code & 0xFF]} << 8) | kReversedBytes[code >> 8]) >> (16 - length);
}

// The stretch that an incomplete code leaves: at most one gap per length
// (the bits of `at`), with its pattern (reversed) and the bits after which a
// tree of levels would know that no code begins there. Only the lengths of
// `at` are written, so that a complete code costs no more than `at`.
struct Gaps {
  uint32_t at = 0;
  uint32_t reversed[kMaxCodeLength + 1];
  uint32_t knownAfter[kMaxCodeLength + 1];
};

constexpr void FindGaps(const uint32_t* count, uint32_t shortest, uint32_t longest, Gaps& gaps) {
  // Where the codes of each length begin in the code space, in units of the
  // longest possible code; the codes end at `used`.
  uint32_t start[kMaxCodeLength + 2] = {};
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length)
    start[length + 1] = start[length] + (count[length] << (kMaxCodeLength - length));
  const uint32_t used = start[kMaxCodeLength + 1];
  const uint32_t last = (used >> (kMaxCodeLength - longest)) - 1;  // the last code, first bit highest
  auto lengthAt = [&](uint32_t position) {
    uint32_t length = kMaxCodeLength;
    while (count[length] == 0 || start[length] > position) --length;
    return length;
  };
  // The levels on the last code's path: the first as wide as the shortest
  // code, each next one ending where the first code below the last code's
  // prefix ends. A pattern that leaves the path after j bits is known to
  // have no code at the end of the level that holds bit j.
  uint32_t knownAfter[kMaxCodeLength] = {};
  for (uint32_t levelEnd = shortest, bit = 0;;) {
    for (; bit < levelEnd; ++bit) knownAfter[bit] = levelEnd;
    if (levelEnd == longest) break;
    uint32_t prefix = last >> (longest - levelEnd);
    levelEnd = lengthAt(prefix << (kMaxCodeLength - levelEnd));
  }
  for (uint32_t bit = 0; bit < longest; ++bit) {
    if ((last >> (longest - 1 - bit)) & 1) continue;
    uint32_t length = bit + 1;
    uint32_t pattern = ((last >> (longest - bit)) << 1) | 1;
    gaps.at |= 1u << length;
    gaps.reversed[length] = ReverseBits(pattern, length);
    gaps.knownAfter[length] = knownAfter[bit];
  }
}

// Whether eight lengths are all 0: one load, but for the tables built when
// the program is compiled.
constexpr bool NoneOfEight(const uint8_t* lengths) {
  if (std::is_constant_evaluated()) return std::all_of(lengths, lengths + 8, [](uint8_t length) { return length == 0; });
  uint64_t eight;
  std::memcpy(&eight, lengths, sizeof eight);
  return eight == 0;
}

// How many of the lengths have each value, tallied in four interleaved
// counts: one count would have each of a row of equal lengths wait for the
// one before to be stored. A tally counts at most a quarter of 288 symbols
// and 3 more, and its bytes are quick to clear. Eight lengths of 0 at once
// are passed over; the 0s are what the other counts leave.
constexpr void CountLengths(const uint8_t* lengths, uint32_t symbols, uint32_t (&count)[kMaxCodeLength + 1]) {
  uint8_t tally[4][kMaxCodeLength + 1] = {};
  uint32_t symbol = 0;
  for (; symbol + 8 <= symbols; symbol += 8) {
    if (NoneOfEight(lengths + symbol)) continue;
    for (uint32_t k = 0; k < 8; k += 4) {
      ++tally[0][lengths[symbol + k]];
      ++tally[1][lengths[symbol + k + 1]];
      ++tally[2][lengths[symbol + k + 2]];
      ++tally[3][lengths[symbol + k + 3]];
    }
  }
  for (; symbol < symbols; ++symbol) ++tally[0][lengths[symbol]];
  uint32_t coded = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length) {
    count[length] = tally[0][length] + tally[1][length] + tally[2][length] + tally[3][length];
    coded += count[length];
  }
  count[0] = symbols - coded;
}

constexpr int32_t BuildTable(const uint8_t* lengths, uint32_t symbols, const uint32_t* templates, uint32_t tableBits,
                             uint32_t* slots, uint32_t capacity) {
  uint32_t count[kMaxCodeLength + 1];
  CountLengths(lengths, symbols, count);
  int32_t codesLeft = 1;
  uint32_t codes = 0, shortest = 0, longest = 0;
  for (uint32_t length = 1; length <= kMaxCodeLength; ++length) {
    codesLeft = codesLeft * 2 - static_cast<int32_t>(count[length]);
    if (codesLeft < 0) return kLengthsDoNotFit;
    if (count[length] == 0) continue;
    codes += count[length];
    if (shortest == 0) shortest = length;
    longest = length;
  }
  if (codes == 0) {
    // No code at all: every pattern leads nowhere, before any bit is read.
    for (uint32_t index = 0; index < (1u << tableBits); ++index) slots[index] = Unreachable(0);
    return 0;
  }

  // The symbols in canonical order: by length, then by symbol, and those
  // without a code behind them all (where nothing reads them). Two at a time:
  // where their lengths are equal, as neighbours' often are, the second's
  // place is known without waiting for the first's to be stored (a test, not
  // a load that would wait). Eight symbols without a code, as the unused
  // literals of a small image often are, are passed over at once.
  uint16_t sorted[288];
  uint32_t next[kMaxCodeLength + 1];
  for (uint32_t length = 1, place = 0; length <= kMaxCodeLength + 1; ++length) {
    next[length & kMaxCodeLength] = place;
    place += count[length & kMaxCodeLength];
  }
  const auto placePair = [&](uint32_t symbol) {
    const uint32_t first = lengths[symbol], second = lengths[symbol + 1];
    const uint32_t firstPlace = next[first];
    const uint32_t secondPlace = first == second ? firstPlace + 1 : next[second];
    sorted[firstPlace] = static_cast<uint16_t>(symbol);
    sorted[secondPlace] = static_cast<uint16_t>(symbol + 1);
    next[first] = firstPlace + 1;
    next[second] = secondPlace + 1;
  };
  uint32_t symbol = 0;
  for (; symbol + 8 <= symbols; symbol += 8) {
    if (NoneOfEight(lengths + symbol)) continue;
    for (uint32_t k = 0; k < 8; k += 2) placePair(symbol + k);
  }
  for (; symbol + 2 <= symbols; symbol += 2) placePair(symbol);
  if (symbol < symbols) sorted[next[lengths[symbol]]] = static_cast<uint16_t>(symbol);

  Gaps gaps;
  if (codesLeft > 0) FindGaps(count, shortest, longest, gaps);

  // The first level starts as wide as its shortest code or gap: what its
  // slots held before does not matter, since every slot ends up holding a
  // code, a gap or a subtable pointer.
  const uint32_t firstWidth = std::min({shortest, gaps.at ? std::countr_zero(gaps.at) : shortest, tableBits});
  uint32_t index = 0, code = 0;  // the next code's place in `sorted`, and the code itself
  for (uint32_t length = firstWidth, size = 1u << firstWidth; length <= tableBits; ++length, code <<= 1) {
    if (length > firstWidth) {
      std::copy_n(slots, size, slots + size);
      size *= 2;
    }
    for (uint32_t left = count[length]; left > 0; --left)
      slots[ReversedCode(code++, length)] = WithCode(templates[sorted[index++]], length);
    if (gaps.at & (1u << length)) slots[gaps.reversed[length]] = Unreachable(gaps.knownAfter[length]);
  }

  const uint32_t prefixMask = (1u << tableBits) - 1;
  uint32_t nextFree = 1u << tableBits, prefix = ~0u, subtable = 0, width = 0;
  for (uint32_t length = tableBits + 1; length <= longest; ++length, code <<= 1) {
    for (uint32_t left = count[length]; left > 0; --left) {
      const uint32_t reversed = ReversedCode(code++, length);
      if ((reversed & prefixMask) != prefix) {
        // A new subtable, as wide as the codes from here need to fill it (of
        // this length, `left` are still to place); only the last subtable of
        // an incomplete code stays unfilled, and it holds the longest code.
        prefix = reversed & prefixMask;
        width = length - tableBits;
        for (uint32_t filled = left; filled < (1u << width) && tableBits + width < longest;)
          filled = filled * 2 + count[tableBits + ++width];
        subtable = nextFree;
        nextFree += 1u << width;
        if (nextFree > capacity) return kLengthsDoNotFit;  // never so (see TableSlots): the memory stays safe
        slots[prefix] = (subtable << 16) | kSlotSubtable | (width << 8) | tableBits;
      }
      const uint32_t slot = WithCode(templates[sorted[index++]], length - tableBits);
      for (uint32_t at = reversed >> tableBits; at < (1u << width); at += 1u << (length - tableBits))
        slots[subtable + at] = slot;
    }
  }
  // The gaps longer than the first level lie below the last code's prefix.
  for (uint32_t length = tableBits + 1; length <= longest; ++length) {
    if (!(gaps.at & (1u << length))) continue;
    for (uint32_t at = gaps.reversed[length] >> tableBits; at < (1u << width); at += 1u << (length - tableBits))
      slots[subtable + at] = Unreachable(gaps.knownAfter[length] - tableBits);
  }
  return 0;
}

// The tables of the fixed codes of block type 1, built when the program is
// compiled: the first levels hold every code (at most 9 and 5 bits).
struct FixedTables {
  std::array<uint32_t, 1u << kNarrowLiteralTableBits> literal;
  std::array<uint32_t, 1u << kDistanceTableBits> distance;
};

constexpr FixedTables kFixedTables = [] {
  FixedTables tables{};
  uint8_t lengths[kFixedLiteralSymbols] = {};
  for (uint32_t symbol = 0; symbol < kFixedLiteralSymbols; ++symbol)
    lengths[symbol] = static_cast<uint8_t>(FixedLiteralLength(symbol));
  BuildTable(lengths, kFixedLiteralSymbols, kLiteralTemplates.data(), kNarrowLiteralTableBits, tables.literal.data(),
             tables.literal.size());
  uint8_t distanceLengths[32] = {};
  std::fill_n(distanceLengths, 32, 5);
  BuildTable(distanceLengths, 32, kDistanceTemplates.data(), kDistanceTableBits, tables.distance.data(),
             tables.distance.size());
  return tables;
}();

}  // namespace

void CopyFixedTables(uint32_t* literalSlots, uint32_t* distanceSlots) {
  std::copy(kFixedTables.literal.begin(), kFixedTables.literal.end(), literalSlots);
  std::copy(kFixedTables.distance.begin(), kFixedTables.distance.end(), distanceSlots);
}

int32_t BuildLiteralTable(const uint8_t* lengths, uint32_t symbols, uint32_t tableBits, uint32_t* slots) {
  return BuildTable(lengths, symbols, kLiteralTemplates.data(), tableBits, slots, kLiteralTableSlots);
}

int32_t BuildDistanceTable(const uint8_t* lengths, uint32_t symbols, uint32_t* slots) {
  return BuildTable(lengths, symbols, kDistanceTemplates.data(), kDistanceTableBits, slots, kDistanceTableSlots);
}

int32_t BuildCodeLenTable(const uint8_t lengths[19], uint32_t* slots) {
  return BuildTable(lengths, 19, kCodeLenTemplates.data(), kCodeLenTableBits, slots, kCodeLenTableSlots);
}

bool LiteralRunsPayOff(const uint8_t* lengths, uint32_t symbols) {
  // The first-level slots that would hold runs: for each literal code and
  // each literal code, or length code without extra bits, that fit the first
  // level together, 2^(first-level bits - both).
  uint32_t literalCount[kMaxCodeLength + 1], lengthCount[kMaxCodeLength + 1] = {};
  CountLengths(lengths, std::min(symbols, kEndOfBlock), literalCount);
  if (symbols > kFirstLengthSymbol)
    CountLengths(lengths + kFirstLengthSymbol, std::min(symbols, kFirstLengthWithExtraBits) - kFirstLengthSymbol,
                 lengthCount);
  uint32_t runSlots = 0;
  for (uint32_t first = 1; first < kLiteralTableBits; ++first)
    for (uint32_t second = 1; first + second <= kLiteralTableBits; ++second)
      runSlots += (literalCount[first] * (literalCount[second] + lengthCount[second])) << (kLiteralTableBits - first - second);
  return runSlots >= kRunSlotsWorthBuilding;
}

void AddLiteralRuns(uint32_t* slots, const uint8_t* lengths, uint32_t symbols) {
  // The literals are the lowest symbols, so the literal codes of f bits are
  // the first canonical codes of f bits. Each fills the slots r + (k << f) of
  // its reversed code r, and what follows it in slot r + (k << f) is what slot
  // k decodes to within the 12 - f bits left: all the first codes of f bits
  // take their runs from one row, made before any of them is written, which
  // lists only the k that give a run. A row reads only the first symbol of
  // each slot and the length of its code, which a run keeps as the slot it
  // replaced had them.
  const uint32_t literals = std::min(symbols, kEndOfBlock);
  uint32_t literalCount[kMaxCodeLength + 1], otherCount[kMaxCodeLength + 1];
  CountLengths(lengths, literals, literalCount);
  CountLengths(lengths + literals, symbols - literals, otherCount);
  // The shortest code that can follow a first literal: no first code leaves
  // room for a run with fewer bits left than that.
  uint32_t shortestFollower = kMaxCodeLength + 1;
  for (uint32_t length = kMaxCodeLength; length >= 1; --length)
    if (literalCount[length]) shortestFollower = length;
  for (uint32_t symbol = kFirstLengthSymbol; symbol < std::min(symbols, kFirstLengthWithExtraBits); ++symbol)
    if (lengths[symbol]) shortestFollower = std::min<uint32_t>(shortestFollower, lengths[symbol]);
  if (symbols > kLastLengthSymbol && lengths[kLastLengthSymbol])  // 258 has no extra bits either
    shortestFollower = std::min<uint32_t>(shortestFollower, lengths[kLastLengthSymbol]);
  // The row: where a run is (k << f), what its symbols add to the first
  // literal's slot, and whether they are a length (all bits set), with which
  // the first literal moves to bits 24-31.
  uint32_t at[1u << (kLiteralTableBits - 1)], follow[1u << (kLiteralTableBits - 1)],
      lengthFollows[1u << (kLiteralTableBits - 1)];
  auto firstLiteral = [&](uint32_t slot, uint32_t* literal) {
    if (!(slot & (kSlotLiteralCount | kSlotLeadingLiteral))) return false;
    *literal = SlotRunFirstLiteral(slot);
    return true;
  };
  for (uint32_t firstBits = 1, firstCode = 0; firstBits + shortestFollower <= kLiteralTableBits;
       firstCode = (firstCode + literalCount[firstBits] + otherCount[firstBits]) << 1, ++firstBits) {
    if (literalCount[firstBits] == 0) continue;
    const uint32_t room = kLiteralTableBits - firstBits;
    uint32_t runs = 0;
    for (uint32_t k = 0; k < (1u << room); ++k) {
      const uint32_t next = slots[k];
      uint32_t add = 0, isLength = 0, second = 0, third = 0;
      if (firstLiteral(next, &second)) {
        const uint32_t secondBits = lengths[second];
        if (secondBits <= room) {
          add = secondBits + kOneLiteral + (second << 16);
          if (firstLiteral(slots[k >> secondBits], &third) && secondBits + lengths[third] <= room)
            add += lengths[third] + kOneLiteral + (third << 24);
        }
      } else if (!(next & (kSlotEndOfBlock | kSlotSubtable | kSlotLeftToStateMachine)) &&
                 SlotDropBits(next) == SlotCodeBits(next) && SlotDropBits(next) <= room) {
        // A length without extra bits: its base and code come along.
        add = (next & 0x00FF0000u) + kSlotLeadingLiteral + SlotDropBits(next) * 0x101;
        isLength = ~0u;
      }
      at[runs] = k << firstBits;
      follow[runs] = add;
      lengthFollows[runs] = isLength;
      runs += add != 0;
    }
    for (uint32_t code = firstCode; code < firstCode + literalCount[firstBits]; ++code) {
      uint32_t* const codeSlots = slots + ReversedCode(code, firstBits);
      const uint32_t first = codeSlots[0];
      const uint32_t asLeading = firstBits * 0x101 + (SlotFirstLiteral(first) << 24);
      const uint32_t toLeading = asLeading - first;
      for (uint32_t run = 0; run < runs; ++run)
        codeSlots[at[run]] = first + follow[run] + (toLeading & lengthFollows[run]);
    }
  }
}
