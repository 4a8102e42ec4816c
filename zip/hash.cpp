#include "zip/hash.h"

#include <cstring>

#include "support/error_codes.h"
#include "support/memory_blocks.h"

int32_t HashCreate(HashChains** chains) {
  auto* created = static_cast<HashChains*>(MemAlloc(sizeof(HashChains), 0));
  if (!created) return kQelNoMemory;
  HashReset(created);
  *chains = created;
  return 0;
}

void HashReset(HashChains* chains) {
  // kHashChainEnd in every head; the nodes are written as positions are inserted.
  std::memset(chains->heads, 0xFF, sizeof chains->heads);
}

void HashFree(HashChains** chains) {
  if (!chains || !*chains) return;
  MemFree(*chains);
  *chains = nullptr;
}

