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

// The oldest offset a candidate may have: 32768 bytes back, and never an
// empty entry.
inline int32_t OldestOffset(const MatchFinder* finder, int32_t position) {
  return std::max<int32_t>(position - kWindowSize - finder->base, kNoPosition + 1);
}

// The match, if it pays; none otherwise.
inline Match Weighed(const ParseInput& in, int32_t position, uint32_t length, uint32_t distance) {
  Match match;
  if (length < kMinMatch) return match;
  const int32_t gain = MatchGain(*in.costs, in.window + position, length, distance);
  if (gain <= 0) return match;
  match.length = length;
  match.distance = distance;
  match.gain = gain;
  return match;
}

// Level 1: buckets of the two newest positions of each hash of four bytes.
inline void BucketInsert(MatchFinder* finder, const uint8_t* window, int32_t position) {
  int16_t* bucket = finder->buckets[HashFour(window + position, kBucketHashBits)];
  bucket[1] = bucket[0];
  bucket[0] = static_cast<int16_t>(position - finder->base);
}

uint32_t ParseBuckets(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, uint32_t* tokens) {
  MatchFinder* finder = in.finder;
  const uint8_t* window = in.window;
  uint32_t count = 0;
  int32_t p = *position;
  // Positions whose four bytes reach past the input take no part.
  const int32_t end = std::min(in.end, in.fill - 3);
  uint32_t hash = HashFour(window + p, kBucketHashBits);
  while (p < end) {
    MatchFinderFollow(finder, p);
    const uint8_t* current = window + p;
    int16_t* bucket = finder->buckets[hash];
    // The next position's bucket is found while this one is searched.
    const uint32_t nextHash = HashFour(current + 1, kBucketHashBits);
    __builtin_prefetch(finder->buckets[nextHash]);
    const int32_t newest = bucket[0], older = bucket[1];
    bucket[1] = static_cast<int16_t>(newest);
    bucket[0] = static_cast<int16_t>(p - finder->base);
    const int32_t oldest = OldestOffset(finder, p);
    const uint32_t word = HashLoad32(current);
    const uint8_t* first = window + finder->base + newest;
    const uint8_t* second = window + finder->base + older;
    const bool firstMatches = newest >= oldest && HashLoad32(first) == word;
    const bool secondMatches = older >= oldest && HashLoad32(second) == word;
    if (!firstMatches && !secondMatches) [[likely]] {
      tokens[count++] = window[p++];
      hash = nextHash;
      continue;
    }
    const auto maxLength = static_cast<uint32_t>(MaxLengthAt(in, p));
    uint32_t length = firstMatches ? MatchLengthUpTo(first, current, maxLength) : 0;
    uint32_t distance = static_cast<uint32_t>(current - first);
    if (secondMatches) {
      const uint32_t other = MatchLengthUpTo(second, current, maxLength);
      if (other > length) length = other, distance = static_cast<uint32_t>(current - second);
    }
    const Match match = Weighed(in, p, length, distance);
    if (!match.length) {
      tokens[count++] = window[p++];
      hash = nextHash;
      continue;
    }
    tokens[count++] = MatchToken(match.length, match.distance);
    const int32_t matchEnd = p + static_cast<int32_t>(match.length);
    for (++p; p < matchEnd && p < end; ++p) BucketInsert(finder, window, p);
    p = matchEnd;
    hash = HashFour(window + p, kBucketHashBits);
  }
  // The last bytes, too few for a match.
  while (p < in.end) tokens[count++] = window[p++];
  *position = p;
  return count;
}

// Levels 2 to 9: hash chains of four bytes, and the newest position of each
// hash of three bytes for matches of three.
struct Heads {
  int32_t chain;  // offsets of the newest earlier positions
  int32_t shortMatch;
};

inline Heads ChainInsert(MatchFinder* finder, const uint8_t* window, int32_t position) {
  const uint8_t* bytes = window + position;
  const auto offset = static_cast<int16_t>(position - finder->base);
  int16_t& chainHead = finder->chainHeads[HashFour(bytes, kChainHashBits)];
  int16_t& shortHead = finder->shortHeads[HashThree(bytes, kShortHashBits)];
  const Heads heads = {chainHead, shortHead};
  finder->previous[position & kWindowMask] = chainHead;
  chainHead = offset;
  shortHead = offset;
  return heads;
}

// The longest match at position longer than `better` bytes among the three-
// byte candidate and chainLength candidates of the chain; of equal lengths
// the nearest. Answers its length (0 for none) and distance.
inline uint32_t ChainSearch(const ParseInput& in, int32_t position, const Heads& heads, int32_t chainLength,
                            uint32_t niceLength, uint32_t better, uint32_t* distance) {
  const MatchFinder* finder = in.finder;
  const uint8_t* window = in.window;
  const uint8_t* current = window + position;
  const auto maxLength = static_cast<uint32_t>(MaxLengthAt(in, position));
  if (better >= maxLength) return 0;
  const int32_t oldest = OldestOffset(finder, position);
  const uint32_t word = HashLoad32(current);
  uint32_t best = better;
  const uint8_t* bestCandidate = nullptr;
  if (best < kMinMatch && heads.shortMatch >= oldest) {
    const uint8_t* candidate = window + finder->base + heads.shortMatch;
    if (((HashLoad32(candidate) ^ word) & 0xFFFFFF) == 0) {
      best = MatchLengthUpTo(candidate, current, maxLength);
      bestCandidate = candidate;
    }
  }
  int32_t offset = heads.chain;
  for (int32_t visits = chainLength; offset >= oldest && visits > 0; --visits) {
    const uint8_t* candidate = window + finder->base + offset;
    offset = finder->previous[(finder->base + offset) & kWindowMask];
    // A candidate that cannot beat the best differs in the four bytes that
    // end one past it (or, below four, in the first four).
    const uint32_t probe = best >= 4 ? best - 3 : 0;
    if (HashLoad32(candidate + probe) != HashLoad32(current + probe)) continue;
    const uint32_t length = MatchLengthUpTo(candidate, current, maxLength);
    if (length > best) {
      best = length;
      bestCandidate = candidate;
      if (length >= niceLength || length >= maxLength) break;
    }
  }
  if (!bestCandidate || best <= better) return 0;
  *distance = static_cast<uint32_t>(current - bestCandidate);
  return best;
}

inline Match Find(const ParseInput& in, int32_t position, const Heads& heads, int32_t chainLength,
                  const DeflateLevelParams& params, uint32_t better) {
  uint32_t distance = 0;
  const uint32_t length = ChainSearch(in, position, heads, chainLength, params.niceLength, better, &distance);
  return Weighed(in, position, length, distance);
}

uint32_t ParseGreedy(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, uint32_t* tokens) {
  MatchFinder* finder = in.finder;
  const uint8_t* window = in.window;
  uint32_t count = 0;
  int32_t p = *position;
  while (p < in.end) {
    MatchFinderFollow(finder, p);
    if (MaxLengthAt(in, p) < kMinMatch) {
      tokens[count++] = window[p++];
      continue;
    }
    const Heads heads = ChainInsert(finder, window, p);
    const Match match = Find(in, p, heads, params.chainLength, params, kMinMatch - 1);
    if (!match.length) {
      tokens[count++] = window[p++];
      continue;
    }
    tokens[count++] = MatchToken(match.length, match.distance);
    const int32_t matchEnd = p + static_cast<int32_t>(match.length);
    // Long matches are not indexed inside, for speed.
    if (match.length <= params.lazyLength) {
      for (++p; p < matchEnd; ++p) ChainInsert(finder, window, p);
    }
    p = matchEnd;
  }
  *position = p;
  return count;
}

uint32_t ParseLazy(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, uint32_t* tokens) {
  MatchFinder* finder = in.finder;
  const uint8_t* window = in.window;
  const bool twoAhead = params.kind == ParseKind::Lazy2;
  uint32_t count = 0;
  int32_t p = *position;
  // Positions below `inserted` are in the chains; `lastHeads` are what the
  // chains held before the last of them went in.
  int32_t inserted = p;
  Heads lastHeads{};
  auto insertUpTo = [&](int32_t q) -> Heads {
    for (; inserted <= q; ++inserted) lastHeads = ChainInsert(finder, window, inserted);
    return lastHeads;
  };
  while (p < in.end) {
    MatchFinderFollow(finder, p);
    if (MaxLengthAt(in, p) < kMinMatch) {
      tokens[count++] = window[p++];
      inserted = std::max(inserted, p);
      continue;
    }
    Match current = Find(in, p, insertUpTo(p), params.chainLength, params, kMinMatch - 1);
    if (!current.length) {
      tokens[count++] = window[p++];
      continue;
    }
    // While the match is short, one starting at the next position (or the one
    // after) may save more: then the bytes before it go out as literals and
    // that match waits in turn.
    while (current.length < params.lazyLength) {
      MatchFinderFollow(finder, p);
      const int32_t chain = std::max<int32_t>(1, current.length >= params.goodLength ? params.chainLength >> 2
                                                                                      : params.chainLength);
      int32_t skip = 0;
      Match next;
      if (p + 1 < in.end && MaxLengthAt(in, p + 1) >= kMinMatch) {
        next = Find(in, p + 1, insertUpTo(p + 1), chain, params, current.length - 1);
        if (next.gain > current.gain) skip = 1;
      }
      if (!skip && twoAhead && p + 2 < in.end && MaxLengthAt(in, p + 2) >= kMinMatch) {
        const Match after = Find(in, p + 2, insertUpTo(p + 2), std::max(1, chain >> 1), params, current.length);
        // The literal at p + 1 is paid for as well.
        if (after.gain - static_cast<int32_t>(in.costs->literal[window[p + 1]]) > current.gain) skip = 2, next = after;
      }
      if (!skip) break;
      for (int32_t i = 0; i < skip; ++i) tokens[count++] = window[p + i];
      p += skip;
      current = next;
    }
    tokens[count++] = MatchToken(current.length, current.distance);
    p += static_cast<int32_t>(current.length);
    insertUpTo(p - 1);
  }
  *position = p;
  return count;
}

}  // namespace

uint32_t ParseWindow(const ParseInput& in, const DeflateLevelParams& params, int32_t* position, uint32_t* tokens) {
  switch (params.kind) {
    case ParseKind::Buckets: return ParseBuckets(in, params, position, tokens);
    case ParseKind::Greedy: return ParseGreedy(in, params, position, tokens);
    default: return ParseLazy(in, params, position, tokens);
  }
}
