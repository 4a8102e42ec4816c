// A tag that TagSetAdd refused stays its maker's. The host library's table of
// ordinals has no operation to free such a tag, so the driver binds none: it
// looks up an optional TagFree by name at run time, as it finds the warning
// handler, and gives the tag back to a host library that offers one. With any
// other the tag is left as such a library expects its callers to leave it.
#pragma once

#include "support/host_tags.h"

void ReleaseRefusedTag(Tag tag);
