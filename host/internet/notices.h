// Problems of the cache that do not fail an open (the URL is still served,
// fetched without the cache) but that the user should know of: said on
// standard error, where the program that loaded the layer runs, once a
// process for each kind.
#pragma once

#include <string>

namespace qelinet {

enum class CacheProblem {
  kFolderNotUsed,   // the folder cannot be made, or is not this user's alone
  kEntryNotStored,  // an entry cannot be written (a full disk): the body is kept in memory
};

// Writes "qelinet: " text to standard error, the first time only for this kind.
void NoteCacheProblem(CacheProblem kind, const std::string& text);

}  // namespace qelinet
