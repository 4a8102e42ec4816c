#include "zip/huffmake.h"

#include <algorithm>
#include <bit>

#include "support/error_codes.h"
#include "support/memory_blocks.h"
#include "zip/deflate.h"
#include "zip/zip_stream.h"

int32_t FreqCreate(FrequencyTable** table, uint16_t symbolCount) {
  if (symbolCount == 0 || symbolCount > kMaxAlphabet) return kStreamInvalidParameter;
  auto* created = static_cast<FrequencyTable*>(MemAlloc(sizeof(FrequencyTable), kMemZeroFill));
  if (!created) return kQelNoMemory;
  created->records = static_cast<SymbolRecord*>(MemAlloc(symbolCount * sizeof(SymbolRecord), kMemZeroFill));
  if (!created->records) {
    MemFree(created);
    return kQelNoMemory;
  }
  created->symbolCount = symbolCount;
  *table = created;
  return 0;
}

void FreqFree(FrequencyTable** table) {
  if (!table || !*table) return;
  FrequencyTable* freed = *table;
  CodeTableFree(&freed->codes);
  MemFree(freed->records);
  MemFree(freed);
  *table = nullptr;
}

void FreqAddCounts(FrequencyTable* table, const uint32_t* counts) {
  for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol) {
    table->records[symbol].frequency = static_cast<uint16_t>(table->records[symbol].frequency + counts[symbol]);
    table->total += counts[symbol];
  }
}

int32_t HeightLimit(int32_t groups) {
  if (groups <= 1) return 7;
  return std::max(4, 7 - static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(groups - 1))));
}

namespace {

// Huffman's construction with the compressor's own order of picks: the
// lightest group first, then the lightest of the others. Among records of
// equal weight, the last single symbol not yet merged (in symbol order) wins,
// and if there is none, the first merged group. That order is one integer per
// record (PickKey), and the records left are kept sorted by it, so each pick
// takes the first record it may take instead of scanning the alphabet. In
// limited mode a group higher than the limit of the moment is never picked,
// and a merged group of height 8 fails. Answers false when limited
// construction fails; the lengths are the depths of the symbols in the tree.
class HuffmanMerge {
 public:
  explicit HuffmanMerge(FrequencyTable* table) : records_(table->records), alphabet_(table->symbolCount) {}

  bool Run(int32_t symbolsOccurring, bool limited) {
    begin_ = end_ = kMaxAlphabet;
    for (uint32_t symbol = 0; symbol < alphabet_; ++symbol) {
      treeNode_[symbol] = static_cast<uint16_t>(symbol);
      if (records_[symbol].weight) list_[end_++] = PickKey(symbol, false);
    }
    std::sort(list_ + begin_, list_ + end_);

    int32_t groups = symbolsOccurring;
    int32_t limit = HeightLimit(groups);
    uint32_t nextNode = alphabet_;
    while (groups > 1) {
      const int32_t first = FirstPickable(begin_, limited, limit);
      const int32_t second = first < 0 ? -1 : FirstPickable(first + 1, limited, limit);
      if (second < 0) return false;
      const uint32_t kept = SymbolOf(list_[first]);
      const uint32_t joined = SymbolOf(list_[second]);
      SymbolRecord& keptRecord = records_[kept];
      SymbolRecord& joinedRecord = records_[joined];
      keptRecord.weight += joinedRecord.weight;
      keptRecord.height = static_cast<uint16_t>(std::max(keptRecord.height, joinedRecord.height) + 1);
      joinedRecord.weight = 0;
      parent_[treeNode_[kept]] = static_cast<uint16_t>(nextNode);
      parent_[treeNode_[joined]] = static_cast<uint16_t>(nextNode);
      treeNode_[kept] = static_cast<uint16_t>(nextNode);
      ++nextNode;
      if (limited && keptRecord.height > static_cast<int32_t>(kMaxCodeLenLength)) return false;
      // Removing the second may move the first one up.
      Remove(Remove(second) ? first + 1 : first);
      Insert(PickKey(kept, true));
      --groups;
      if (limited) limit = HeightLimit(groups);
    }

    // The root is the last node made; every other node lies one below its parent.
    const uint32_t root = nextNode - 1;
    depth_[root] = 0;
    for (uint32_t node = root; node-- > 0;) {
      if (node >= alphabet_ || records_[node].frequency) depth_[node] = static_cast<uint16_t>(depth_[parent_[node]] + 1);
    }
    for (uint32_t symbol = 0; symbol < alphabet_; ++symbol)
      records_[symbol].length = records_[symbol].frequency ? static_cast<uint8_t>(std::min<uint32_t>(depth_[symbol], 255)) : 0;
    return true;
  }

 private:
  // Weight first; at equal weight a single symbol (below 2^16, the higher
  // symbol first) before a merged group (from 2^16 on, the lower one first).
  uint64_t PickKey(uint32_t symbol, bool merged) const {
    const uint64_t order = merged ? 0x10000u + symbol : 0xFFFFu - symbol;
    return (uint64_t{records_[symbol].weight} << 17) | order;
  }

  static uint32_t SymbolOf(uint64_t key) {
    const uint32_t order = key & 0x1FFFF;
    return order >= 0x10000 ? order - 0x10000 : 0xFFFF - order;
  }

  int32_t FirstPickable(int32_t from, bool limited, int32_t limit) const {
    for (int32_t index = from; index < end_; ++index)
      if (!limited || records_[SymbolOf(list_[index])].height <= limit) return index;
    return -1;
  }

  // The list lies in the middle of its array and shifts whichever side of a
  // change is shorter. Answers true when the records before index moved up.
  bool Remove(int32_t index) {
    if (index - begin_ < end_ - index - 1) {
      for (int32_t at = index; at > begin_; --at) list_[at] = list_[at - 1];
      ++begin_;
      return true;
    }
    for (int32_t at = index; at + 1 < end_; ++at) list_[at] = list_[at + 1];
    --end_;
    return false;
  }

  void Insert(uint64_t key) {
    int32_t place = static_cast<int32_t>(std::upper_bound(list_ + begin_, list_ + end_, key) - list_);
    if (place - begin_ < end_ - place) {
      for (int32_t at = begin_; at < place; ++at) list_[at - 1] = list_[at];
      --begin_;
      list_[place - 1] = key;
    } else {
      for (int32_t at = end_; at > place; --at) list_[at] = list_[at - 1];
      ++end_;
      list_[place] = key;
    }
  }

  SymbolRecord* records_;
  uint32_t alphabet_;
  uint64_t list_[3 * kMaxAlphabet];
  int32_t begin_ = 0;
  int32_t end_ = 0;
  uint16_t treeNode_[kMaxAlphabet];
  uint16_t parent_[2 * kMaxAlphabet];
  uint16_t depth_[2 * kMaxAlphabet];
};

// The symbols that occur, lightest first and among equal counts the higher
// symbol first, so that they get the longer codes; every length starts at 0.
// Answers how many there are.
int32_t SortedLeaves(const uint32_t* counts, uint32_t symbolCount, uint8_t* lengths, uint16_t* leaves) {
  int32_t leafCount = 0;
  for (uint32_t symbol = 0; symbol < symbolCount; ++symbol) {
    lengths[symbol] = 0;
    if (counts[symbol]) leaves[leafCount++] = static_cast<uint16_t>(symbol);
  }
  std::sort(leaves, leaves + leafCount,
            [counts](uint16_t a, uint16_t b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a > b; });
  return leafCount;
}

// Package-merge over the sorted leaves, whose lengths are 0.
void PackageMergeSorted(const uint32_t* counts, const uint16_t* leaves, int32_t leafCount, int32_t limit,
                        uint8_t* lengths) {
  // packages[level][i]: weight of the i-th package made from the list of that
  // level, which is offered in the list one level up. The deepest list holds
  // the leaves alone; every other list merges the leaves with the packages of
  // the list below, a leaf before a package of the same weight.
  static_assert(kMaxCodeLength <= 15);
  uint32_t packages[kMaxCodeLength][kMaxAlphabet];
  int32_t packageCount[kMaxCodeLength] = {};
  uint32_t list[2 * kMaxAlphabet];
  for (int32_t level = 0; level + 1 < limit; ++level) {
    int32_t listLength = 0;
    int32_t leaf = 0;
    int32_t package = 0;
    const int32_t below = level ? packageCount[level - 1] : 0;
    while (leaf < leafCount || package < below) {
      if (package >= below || (leaf < leafCount && counts[leaves[leaf]] <= packages[level - 1][package]))
        list[listLength++] = counts[leaves[leaf++]];
      else
        list[listLength++] = packages[level - 1][package++];
    }
    packageCount[level] = listLength / 2;
    for (int32_t i = 0; i < packageCount[level]; ++i) packages[level][i] = list[2 * i] + list[2 * i + 1];
  }

  // Take the first 2n - 2 items of the top list; each leaf taken at a level
  // adds one bit to its symbol, each package taken asks for two items below.
  int32_t taken = 2 * leafCount - 2;
  for (int32_t level = limit - 1; level >= 0; --level) {
    const int32_t below = level ? packageCount[level - 1] : 0;
    int32_t leaf = 0;
    int32_t package = 0;
    while (leaf + package < taken && (leaf < leafCount || package < below)) {
      if (package >= below || (leaf < leafCount && counts[leaves[leaf]] <= packages[level - 1][package]))
        ++leaf;
      else
        ++package;
    }
    for (int32_t i = 0; i < leaf; ++i) lengths[leaves[i]] += 1;
    taken = 2 * package;
  }
}

}  // namespace

void PackageMerge(const uint32_t* counts, uint32_t symbolCount, int32_t limit, uint8_t* lengths) {
  uint16_t leaves[kMaxAlphabet];
  const int32_t leafCount = SortedLeaves(counts, symbolCount, lengths, leaves);
  PackageMergeSorted(counts, leaves, leafCount, limit, lengths);
}

void PackageMergeLengths(FrequencyTable* table, int32_t limit) {
  uint32_t counts[kMaxAlphabet];
  uint8_t lengths[kMaxAlphabet];
  for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol) counts[symbol] = table->records[symbol].frequency;
  PackageMerge(counts, table->symbolCount, limit, lengths);
  for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol) table->records[symbol].length = lengths[symbol];
}

namespace {

// Huffman's code lengths of weights sorted in rising order (at least two),
// computed in place by Moffat and Katajainen's method: the weights become
// the lengths, the longest first. Answers the longest.
uint32_t HuffmanLengthsInPlace(uint32_t* items, int32_t count) {
  // Left to right: each internal node's weight, and each merged item's parent.
  items[0] += items[1];
  int32_t root = 0, leaf = 2;
  for (int32_t next = 1; next < count - 1; ++next) {
    if (leaf >= count || items[root] < items[leaf]) {
      items[next] = items[root];
      items[root++] = static_cast<uint32_t>(next);
    } else {
      items[next] = items[leaf++];
    }
    if (leaf >= count || (root < next && items[root] < items[leaf])) {
      items[next] += items[root];
      items[root++] = static_cast<uint32_t>(next);
    } else {
      items[next] += items[leaf++];
    }
  }
  // Right to left: the depth of each internal node, then of each leaf.
  items[count - 2] = 0;
  for (int32_t next = count - 3; next >= 0; --next) items[next] = items[items[next]] + 1;
  int32_t available = 1, used = 0, depth = 0, next = count - 1;
  root = count - 2;
  while (available > 0) {
    while (root >= 0 && static_cast<int32_t>(items[root]) == depth) ++used, --root;
    while (available > used) items[next--] = static_cast<uint32_t>(depth), --available;
    available = 2 * used;
    ++depth;
    used = 0;
  }
  return items[0];
}

}  // namespace

void OptimalLengths(const uint32_t* counts, uint32_t symbolCount, int32_t limit, uint8_t* lengths) {
  uint16_t leaves[kMaxAlphabet];
  const int32_t leafCount = SortedLeaves(counts, symbolCount, lengths, leaves);
  // One symbol still needs a code of one bit; none needs nothing.
  if (leafCount == 1) lengths[leaves[0]] = 1;
  if (leafCount < 2) return;
  // Huffman's code is optimal, and so the optimum within the limit as well
  // wherever it keeps to the limit, as it nearly always does; package-merge
  // only where it does not.
  uint32_t items[kMaxAlphabet];
  for (int32_t i = 0; i < leafCount; ++i) items[i] = counts[leaves[i]];
  if (HuffmanLengthsInPlace(items, leafCount) > static_cast<uint32_t>(limit)) {
    PackageMergeSorted(counts, leaves, leafCount, limit, lengths);
    return;
  }
  for (int32_t i = 0; i < leafCount; ++i) lengths[leaves[i]] = static_cast<uint8_t>(items[i]);
}

void FreqSetLengths(FrequencyTable* table, const uint8_t* lengths, uint32_t codeSymbols) {
  uint32_t lengthCount[kMaxCodeLength + 1] = {};
  for (uint32_t symbol = 0; symbol < codeSymbols; ++symbol) lengthCount[lengths[symbol]] += 1;
  lengthCount[0] = 0;
  uint32_t nextCode[kMaxCodeLength + 1] = {};
  for (uint32_t length = 1, code = 0; length <= kMaxCodeLength; ++length) {
    code = (code + lengthCount[length - 1]) << 1;
    nextCode[length] = code;
  }
  table->total = 0;
  for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol) {
    SymbolRecord& record = table->records[symbol];
    record.length = lengths[symbol];
    record.code = record.length ? static_cast<uint16_t>(ReverseBits(nextCode[record.length]++, record.length)) : 0;
    table->total += record.length != 0;
  }
}

int32_t BuildLengths(FrequencyTable* table, int32_t limited) {
  if (table->total == 0) return 0;
  SymbolRecord* records = table->records;
  int32_t occurring = 0;
  int32_t lastOccurring = 0;
  for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol) {
    SymbolRecord& record = records[symbol];
    record.length = 0;
    record.code = 0;
    record.height = 0;
    if (record.frequency) {
      record.group = static_cast<uint16_t>(++occurring);
      record.weight = record.frequency;
      lastOccurring = static_cast<int32_t>(symbol);
    } else {
      record.group = 0;
      record.weight = 0;
    }
  }

  const uint32_t limit = limited ? kMaxCodeLenLength : kMaxCodeLength;
  if (occurring == 1) {
    records[lastOccurring].length = 1;
  } else {
    bool built = HuffmanMerge(table).Run(occurring, limited != 0);
    bool tooLong = false;
    for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol)
      if (records[symbol].length > limit) tooLong = true;
    // Fixed lengths here would give a code that other decoders refuse: an
    // incomplete one, or one with more distance lengths than may be sent.
    if (!built || tooLong) PackageMergeLengths(table, static_cast<int32_t>(limit));
  }

  CodeTableFree(&table->codes);
  if (CodeTableCreate(table->symbolCount, &table->codes) != 0) return kQelNoMemory;
  uint8_t lengths[kMaxAlphabet];
  for (uint32_t symbol = 0; symbol < table->symbolCount; ++symbol) lengths[symbol] = records[symbol].length;
  CodeTableAddLengths(table->codes, lengths, table->symbolCount);
  if (int32_t result = CodeTableBuild(table->codes)) {
    CodeTableFree(&table->codes);
    return result;
  }
  for (int32_t entry = 0; entry < table->codes->count; ++entry) {
    const CodeEntry& built = table->codes->entries[entry];
    records[built.symbol].code = static_cast<uint16_t>(built.code);
  }
  return 0;
}

uint16_t LitLenLengthsSent(const FrequencyTable* litLen) {
  for (uint32_t symbol = 285; symbol >= 257; --symbol)
    if (litLen->records[symbol].length) return static_cast<uint16_t>(symbol + 1);
  return 257;
}

uint16_t DistLengthsSent(const FrequencyTable* dist) {
  for (uint32_t code = std::min<uint32_t>(31, dist->symbolCount - 1); code >= 1; --code)
    if (dist->records[code].length) return static_cast<uint16_t>(code + 1);
  return 1;
}

uint16_t CodeLenLengthsSent(const FrequencyTable* codeLen) {
  for (uint32_t position = kCodeLenSymbols; position > 4; --position)
    if (codeLen->records[kCodeLengthOrder[position - 1]].length) return static_cast<uint16_t>(position);
  return 4;
}

int32_t NextLengthCode(const FrequencyTable* table, uint32_t* position, uint32_t count, uint32_t* symbol,
                       uint32_t* extra) {
  const uint32_t at = *position;
  if (at >= count) return 0;
  const SymbolRecord* records = table->records;
  const uint32_t length = records[at].length;
  uint32_t code = length;
  uint32_t value = 0;
  uint32_t covered = 1;
  if (length == 0) {
    uint32_t run = 1;
    while (run < 138 && at + run < count && records[at + run].length == 0) ++run;
    if (run >= 11) {
      code = 18, value = run - 11, covered = run;
    } else if (run >= 3) {
      code = 17, value = run - 3, covered = run;
    }
  } else if (at > 0 && length == records[at - 1].length) {
    uint32_t run = 1;
    while (run < 6 && at + run < count && records[at + run].length == length) ++run;
    if (run >= 3) code = 16, value = run - 3, covered = run;
  }
  *position = at + covered;
  *symbol = code;
  if (extra) *extra = value;
  return 1;
}

int32_t PutBits(DeflateStream* stream, uint32_t value, uint32_t bits) {
  stream->bitBuffer |= value << stream->bitCount;
  stream->bitCount += static_cast<int32_t>(bits);
  while (stream->bitCount >= 8) {
    *stream->outPos++ = static_cast<uint8_t>(stream->bitBuffer);
    stream->bitBuffer >>= 8;
    stream->bitCount -= 8;
    if (--stream->outRemaining == 0) return kZipOutputFull;
  }
  return 0;
}

int32_t AlignBits(DeflateStream* stream) {
  while (stream->bitCount > 0) {
    *stream->outPos++ = static_cast<uint8_t>(stream->bitBuffer);
    stream->bitBuffer >>= 8;
    stream->bitCount = std::max(stream->bitCount - 8, 0);
    if (--stream->outRemaining == 0) return kZipOutputFull;
  }
  stream->bitCount = 0;
  return 0;
}
