#include "support/refused_tag.h"

#include "platform/modules.h"
#include "support/host_library.h"

namespace {
typedef int32_t(QEL_API* TagFreeFn)(Tag tag);
}

void ReleaseRefusedTag(Tag tag) {
  auto tagFree = reinterpret_cast<TagFreeFn>(
      platform::ModuleSymbol(platform::ModuleFind(kHostLibraryName), "TagFree"));
  if (tag && tagFree) tagFree(tag);
}
