#include "zip/level_parse.h"

#include <algorithm>

#include "zip/deflate_format.h"
#include "zip/deflate_symbols.h"

namespace {

struct Match {
  uint32_t length = 0;  // 0: none
  uint32_t distance = 0;
  int32_t gain = 0;     // what it saves over literals, in sixteenths of a bit
};

inline int32_t MaxLengthAt(const ParseInput& in, int32_t position) {
  return std::min<int32_t>(kMaxMatchLength, in.fill - position);
}

// The farthest a candidate may be: 32768 bytes, and never before the window.
inline uint32_t FarthestAt(int32_t position) { return static_cast<uint32_t>(std::min(position, kWindowSize)); }

inline uint32_t PlaceOf(const ParseInput& in, int32_t position) { return in.placeOfWindow + static_cast<uint32_t>(position); }

// All ones for a candidate distance from 1 to farthest, else 0.
inline uint32_t UsableMask(uint32_t distance, uint32_t farthest) {
  return 0u - static_cast<uint32_t>(distance - 1 < farthest);
}

// The literal costs from position on, summed (match_costs.h).
inline const uint32_t* LiteralCostsAt(const ParseInput& in, int32_t position) {
  return LiteralCostsFrom(*in.literalSums, *in.costs, in.window, in.fill, position);
}

// The chunk's tokens as a parse makes them, counted by segment on the way.
class TokenWriter {
 public:
  TokenWriter(uint32_t* tokens, ChunkSegments* segments) : tokens_(tokens), counter_(segments) {}
  void Literal(uint32_t byte) {
    counter_.Literal(byte);
    tokens_[count_++] = LiteralToken(byte);
  }
  void Match(uint32_t length, uint32_t distance) {
    const uint32_t token = MatchToken(length, distance);
    counter_.Match(TokenLitLenSymbol(token), TokenDistanceCode(token), length);
    tokens_[count_++] = token;
  }
  // After the last token: their number.
  uint32_t Finish() {
    counter_.Finish();
    return count_;
  }

 private:
  uint32_t* tokens_;
  uint32_t count_ = 0;
  SegmentCounter counter_;
};

// Level 1: buckets of the two newest positions of each hash of three bytes.
inline uint32_t BucketHash(const uint8_t* bytes) { return HashThree(bytes, kBucketHashBits); }

inline void BucketInsert(const ParseInput& in, int32_t position) {
  uint16_t* bucket = in.buckets->buckets[BucketHash(in.window + position)];
  bucket[1] = bucket[0];
  bucket[0] = static_cast<uint16_t>(PlaceOf(in, position));
}

// The better of the two bucket candidates at current, up to maxLength bytes:
// the one that saves more over its literals (of equal savings the first, the
// nearer); take is false when neither pays. A distance of 0 stands for no
// candidate.
struct BucketChoice {
  uint32_t length;
  uint32_t distance;
  bool take;
};

// Candidates that match in all of their first eight bytes: rare enough to
// take the plain way.
BucketChoice ChooseLong(const ParseInput& in, int32_t position, uint32_t first, uint32_t second, uint32_t maxLength) {
  const uint8_t* current = in.window + position;
  const uint32_t* literals = LiteralCostsAt(in, position);
  Match best;
  for (const uint32_t candidate : {first, second}) {
    if (!candidate || ((HashLoad32(current - candidate) ^ HashLoad32(current)) & 0xFFFFFF) != 0) continue;
    const uint32_t length = MatchLengthUpTo(current - candidate, current, maxLength);
    if (length < kMinMatch) continue;
    const int32_t gain = static_cast<int32_t>(literals[length] - literals[0]) -
                         static_cast<int32_t>(MatchCost(*in.costs, length, candidate));
    if (gain > best.gain) best = {length, candidate, gain};
  }
  return {best.length ? best.length : 1, best.length ? best.distance : 1, best.length != 0};
}

// Most candidates differ within eight bytes: their lengths, the better one
// and whether it pays are found without a branch on the data, since in
// filtered images the outcomes come about about equally often.
inline BucketChoice ChooseShort(const MatchCosts& costs, const uint32_t* literals, uint32_t firstLength,
                                uint32_t firstDistance, uint32_t secondLength, uint32_t secondDistance,
                                uint32_t maxLength) {
  firstLength = firstLength < maxLength ? firstLength : maxLength;
  secondLength = secondLength < maxLength ? secondLength : maxLength;
  // Masks, not selects, which a compiler may turn into branches: a length
  // below 3 gains nothing.
  const auto gainOf = [&](uint32_t length, uint32_t distance) {
    const int32_t gain = static_cast<int32_t>(literals[length] - literals[0]) -
                         static_cast<int32_t>(MatchCost(costs, length, distance));
    return gain & -static_cast<int32_t>(length >= kMinMatch);
  };
  const int32_t firstGain = gainOf(firstLength, firstDistance);
  const int32_t secondGain = gainOf(secondLength, secondDistance);
  const bool second = secondGain > firstGain;
  return {second ? secondLength : firstLength, second ? secondDistance : firstDistance,
          (second ? secondGain : firstGain) > 0};
}

void ParseBuckets(const ParseInput& in, int32_t* position, TokenWriter& out) {
  BucketTables* finder = in.buckets;
  const uint8_t* window = in.window;
  const MatchCosts& costs = *in.costs;
  int32_t p = *position;
  // Positions whose four bytes reach past the input take no part (the hash
  // reads four).
  const int32_t end = std::min(in.end, in.fill - 3);
  uint32_t hash = end > p ? BucketHash(window + p) : 0;
  while (p < end) {
    const uint8_t* current = window + p;
    uint16_t* bucket = finder->buckets[hash];
    // The next position's bucket is found while this one is searched.
    const uint32_t nextHash = BucketHash(current + 1);
    __builtin_prefetch(finder->buckets[nextHash]);
    const uint32_t place = PlaceOf(in, p);
    const uint32_t farthest = FarthestAt(p);
    uint32_t first = StoredDistance(place, bucket[0]);
    uint32_t second = StoredDistance(place, bucket[1]);
    bucket[1] = bucket[0];
    bucket[0] = static_cast<uint16_t>(place);
    // An unusable candidate (0, or too far back) is compared with the
    // position itself and then made to differ in its first byte. Masks, not
    // selects, which a compiler may turn into branches.
    first &= UsableMask(first, farthest);
    second &= UsableMask(second, farthest);
    const uint64_t word = HashLoad64(current);
    const uint64_t firstDifference = (HashLoad64(current - first) ^ word) | (first == 0);
    const uint64_t secondDifference = (HashLoad64(current - second) ^ word) | (second == 0);
    // Most positions have no candidate of three equal bytes: a literal, at once.
    const bool noCandidate = ((firstDifference & 0xFFFFFF) != 0) & ((secondDifference & 0xFFFFFF) != 0);
    if (noCandidate) {
      out.Literal(*current);
      ++p;
      hash = nextHash;
      continue;
    }
    const auto maxLength = static_cast<uint32_t>(MaxLengthAt(in, p));
    const BucketChoice choice =
        firstDifference && secondDifference
            ? ChooseShort(costs, LiteralCostsAt(in, p), EqualLeadingBytes(firstDifference), first | (first == 0),
                          EqualLeadingBytes(secondDifference), second | (second == 0), maxLength)
            : ChooseLong(in, p, first, second, maxLength);
    if (!choice.take) {
      out.Literal(*current);
      ++p;
      hash = nextHash;
      continue;
    }
    out.Match(choice.length, choice.distance);
    const int32_t matchEnd = p + static_cast<int32_t>(choice.length);
    for (++p; p < matchEnd && p < end; ++p) BucketInsert(in, p);
    p = matchEnd;
    if (p < end) hash = BucketHash(window + p);
  }
  // The last bytes, too few for a match.
  while (p < in.end) out.Literal(window[p++]);
  *position = p;
}

// Level 1 on filtered rows: the newest position with the same hash of six
// bytes, its match taken where it pays. On such rows a match of fewer bytes
// seldom pays, and a head of six keeps the candidates that make longer ones:
// the streams come out smaller than with a head of four or buckets of three,
// and most positions, whose candidate lacks their six bytes, are literals at
// once.
inline uint32_t HeadHash(const uint8_t* bytes) { return HashSix(bytes, kHeadHashBits); }

void ParseHeads(const ParseInput& in, int32_t* position, TokenWriter& out) {
  // The inputs in locals, which the stores of tokens cannot be taken to change.
  uint16_t* const heads = in.heads->heads;
  const uint8_t* const window = in.window;
  const uint32_t placeOfWindow = in.placeOfWindow;
  const MatchCosts& costs = *in.costs;
  int32_t p = *position;
  // Positions whose eight bytes (those the hash reads) reach past the input
  // take no part.
  const int32_t end = std::min(in.end, in.fill - 7);
  uint32_t hash = end > p ? HeadHash(window + p) : 0;
  while (p < end) {
    const uint8_t* current = window + p;
    uint16_t* head = heads + hash;
    // The next position's head is found while this one is searched.
    hash = HeadHash(current + 1);
    __builtin_prefetch(heads + hash);
    const uint32_t place = placeOfWindow + static_cast<uint32_t>(p);
    // An unusable candidate (0, or too far back) is compared with the
    // position itself and then made to differ in its first byte.
    uint32_t candidate = StoredDistance(place, *head);
    *head = static_cast<uint16_t>(place);
    candidate &= UsableMask(candidate, FarthestAt(p));
    const uint64_t difference = (HashLoad64(current - candidate) ^ HashLoad64(current)) | (candidate == 0);
    if ((difference & 0xFFFFFFFFFFFFull) != 0) {  // not six equal bytes
      out.Literal(*current);
      ++p;
      continue;
    }
    // Six bytes are equal, and at least eight are left.
    const auto maxLength = static_cast<uint32_t>(MaxLengthAt(in, p));
    const uint32_t length = std::min(
        difference ? EqualLeadingBytes(difference) : MatchLengthUpTo(current - candidate, current, maxLength),
        maxLength);
    // Few positions get here: their literals are summed on the spot.
    uint32_t literalCost = 0;
    for (uint32_t i = 0; i < length; ++i) literalCost += costs.literal[current[i]];
    const int32_t gain = static_cast<int32_t>(literalCost) - static_cast<int32_t>(MatchCost(costs, length, candidate));
    if (gain <= 0) {
      out.Literal(*current);
      ++p;
      continue;
    }
    out.Match(length, candidate);
    const int32_t matchEnd = p + static_cast<int32_t>(length);
    for (++p; p < matchEnd && p < end; ++p)
      heads[HeadHash(window + p)] = static_cast<uint16_t>(placeOfWindow + static_cast<uint32_t>(p));
    p = matchEnd;
    if (p < end) hash = HeadHash(window + p);
  }
  // The last bytes, too few for a match.
  for (; p < in.end; ++p) out.Literal(window[p]);
  *position = p;
}

// Levels 2 to 9: hash chains of four bytes, and the newest position of each
// hash of three bytes for matches of three.
struct Heads {
  uint16_t chain;  // the places the tables held before the position went in
  uint16_t shortMatches[2];
};

inline Heads ChainInsert(const ParseInput& in, int32_t position) {
  ChainTables* finder = in.chains;
  const uint8_t* bytes = in.window + position;
  const auto place = static_cast<uint16_t>(PlaceOf(in, position));
  uint16_t& chainHead = finder->chainHeads[HashFour(bytes, kChainHashBits)];
  uint16_t* shortBucket = finder->shortBuckets[HashThree(bytes, kShortHashBits)];
  const Heads heads = {chainHead, {shortBucket[0], shortBucket[1]}};
  finder->previous[place & kWindowMask] = chainHead;
  chainHead = place;
  shortBucket[1] = shortBucket[0];
  shortBucket[0] = place;
  return heads;
}

// Of the three-byte candidate and chainLength candidates of the chain, the
// match at position of at least atLeast bytes that saves the most over its
// literals; none when no candidate pays. The chain runs from the nearest
// candidate to the farthest, so one further back is only weighed when it is
// longer than the best so far (a farther match of no more bytes saves no
// more), and the search ends at a match of niceLength bytes.
inline Match ChainSearch(const ParseInput& in, int32_t position, const Heads& heads, int32_t chainLength,
                         uint32_t niceLength, uint32_t atLeast) {
  const ChainTables* finder = in.chains;
  const uint8_t* current = in.window + position;
  const auto maxLength = static_cast<uint32_t>(MaxLengthAt(in, position));
  Match best;
  if (atLeast > maxLength) return best;
  const uint32_t place = PlaceOf(in, position);
  const uint32_t farthest = FarthestAt(position);
  // Where none of the nearest candidates has the position's three bytes,
  // none of the chain is looked at either: most positions in photographs
  // have no match, and this finds it out without a branch per candidate.
  const uint32_t key = HashLoad32(current);
  const auto hasThreeBytes = [&](uint16_t stored) {
    const uint32_t distance = StoredDistance(place, stored) & UsableMask(StoredDistance(place, stored), farthest);
    return (((HashLoad32(current - distance) ^ key) & 0xFFFFFF) == 0) & (distance != 0);
  };
  if (!(hasThreeBytes(heads.shortMatches[0]) | hasThreeBytes(heads.shortMatches[1]) | hasThreeBytes(heads.chain)))
    return best;
  const uint32_t* literals = LiteralCostsAt(in, position);
  uint32_t bestLength = atLeast - 1;
  auto weigh = [&](uint32_t length, uint32_t distance) {
    const int32_t gain = static_cast<int32_t>(literals[length] - literals[0]) -
                         static_cast<int32_t>(MatchCost(*in.costs, length, distance));
    if (gain > best.gain) best = {length, distance, gain}, bestLength = length;
  };
  // The two nearest with the same three bytes: in images one of them is
  // often the pixel above, whose distance is cheap.
  if (atLeast <= kMinMatch) {
    for (const uint16_t stored : heads.shortMatches) {
      const uint32_t shortDistance = StoredDistance(place, stored);
      if (shortDistance - 1 < farthest && ((HashLoad32(current - shortDistance) ^ HashLoad32(current)) & 0xFFFFFF) == 0)
        weigh(MatchLengthUpTo(current - shortDistance, current, maxLength), shortDistance);
    }
  }
  // Each link must lead further back than the one before: a stale entry
  // that leads forward ends the chain.
  uint32_t chainDistance = StoredDistance(place, heads.chain);
  for (int32_t visits = chainLength; chainDistance - 1 < farthest && visits > 0; --visits) {
    const uint8_t* candidate = current - chainDistance;
    const uint32_t candidateDistance = chainDistance;
    const uint32_t nextDistance = StoredDistance(place, finder->previous[(place - chainDistance) & kWindowMask]);
    chainDistance = nextDistance > candidateDistance ? nextDistance : 0;
    // A candidate no longer than the best differs in the four bytes that
    // end one past it (or, below four, in the first four).
    const uint32_t probe = bestLength >= 4 ? bestLength - 3 : 0;
    if (HashLoad32(candidate + probe) != HashLoad32(current + probe)) continue;
    const uint32_t length = MatchLengthUpTo(candidate, current, maxLength);
    if (length <= bestLength) continue;
    weigh(length, candidateDistance);
    if (length >= niceLength || length >= maxLength) break;
  }
  if (best.length < kMinMatch) return Match{};
  return best;
}

inline Match Find(const ParseInput& in, int32_t position, const Heads& heads, int32_t chainLength,
                  const DeflateLevelParams& params, uint32_t atLeast) {
  return ChainSearch(in, position, heads, chainLength, params.niceLength, atLeast);
}

void ParseGreedy(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, TokenWriter& out) {
  const uint8_t* window = in.window;
  int32_t p = *position;
  while (p < in.end) {
    if (MaxLengthAt(in, p) < kMinMatch) {
      out.Literal(window[p++]);
      continue;
    }
    const Heads heads = ChainInsert(in, p);
    const Match match = Find(in, p, heads, params.chainLength, params, kMinMatch);
    if (!match.length) {
      out.Literal(window[p++]);
      continue;
    }
    out.Match(match.length, match.distance);
    const int32_t matchEnd = p + static_cast<int32_t>(match.length);
    // Long matches are not indexed inside, for speed.
    if (match.length <= params.lazyLength) {
      for (++p; p < matchEnd; ++p) ChainInsert(in, p);
    }
    p = matchEnd;
  }
  *position = p;
}

void ParseLazy(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, TokenWriter& out) {
  const uint8_t* window = in.window;
  const bool twoAhead = params.kind == ParseKind::Lazy2;
  int32_t p = *position;
  // Positions below `inserted` are in the chains; `lastHeads` are what the
  // chains held before the last of them went in.
  int32_t inserted = p;
  Heads lastHeads{};
  auto insertUpTo = [&](int32_t q) -> Heads {
    for (; inserted <= q; ++inserted) lastHeads = ChainInsert(in, inserted);
    return lastHeads;
  };
  while (p < in.end) {
    if (MaxLengthAt(in, p) < kMinMatch) {
      out.Literal(window[p++]);
      inserted = std::max(inserted, p);
      continue;
    }
    Match current = Find(in, p, insertUpTo(p), params.chainLength, params, kMinMatch);
    if (!current.length) {
      out.Literal(window[p++]);
      continue;
    }
    // While the match is short, one starting at the next position (or the one
    // after) may save more: then the bytes before it go out as literals and
    // that match waits in turn.
    while (current.length < params.lazyLength) {
        const int32_t chain = std::max<int32_t>(1, current.length >= params.goodLength ? params.chainLength >> 2
                                                                                      : params.chainLength);
      int32_t skip = 0;
      Match next;
      if (p + 1 < in.end && MaxLengthAt(in, p + 1) >= kMinMatch) {
        next = Find(in, p + 1, insertUpTo(p + 1), chain, params, current.length);
        if (next.gain > current.gain) skip = 1;
      }
      if (!skip && twoAhead && p + 2 < in.end && MaxLengthAt(in, p + 2) >= kMinMatch) {
        const Match after = Find(in, p + 2, insertUpTo(p + 2), std::max(1, chain >> 1), params, current.length + 1);
        // The literal at p + 1 is paid for as well.
        if (after.gain - static_cast<int32_t>(in.costs->literal[window[p + 1]]) > current.gain) skip = 2, next = after;
      }
      if (!skip) break;
      for (int32_t i = 0; i < skip; ++i) out.Literal(window[p + i]);
      p += skip;
      current = next;
    }
    out.Match(current.length, current.distance);
    p += static_cast<int32_t>(current.length);
    insertUpTo(p - 1);
  }
  *position = p;
}

}  // namespace

uint32_t ParseWindow(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, uint32_t* tokens,
                     ChunkSegments* segments) {
  TokenWriter out(tokens, segments);
  switch (params.kind) {
    case ParseKind::Buckets: ParseBuckets(in, position, out); break;
    case ParseKind::Heads: ParseHeads(in, position, out); break;
    case ParseKind::Greedy: ParseGreedy(in, params, position, out); break;
    default: ParseLazy(in, params, position, out); break;
  }
  return out.Finish();
}
