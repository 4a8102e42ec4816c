// QELLOCN, the localisation library: it answers the localised form of a text
// the program shows, or the text itself when it knows no translation. The
// driver imports it by ordinal (64, 67, 70 and 71 on win32).
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

typedef const struct LocTextObject* LocText;

// A handle of the text's localised form, or null when the text stays as it is.
// In both cases *size receives the size in bytes of the text to use, its
// terminator included.
QEL_EXPORT LocText QEL_API LocTextFind(const char* text, int32_t* size);
// Places the localised form of a LocTextFind handle in buffer, terminated and
// cut to size bytes; answers buffer.
QEL_EXPORT char* QEL_API LocTextLoad(char* buffer, LocText handle, int32_t size);
// Places the localised form of text in buffer, terminated and cut to size
// bytes; answers buffer.
QEL_EXPORT char* QEL_API LocTextCopy(char* buffer, const char* text, int32_t size);
// The length of the text's localised form, without its terminator.
QEL_EXPORT int32_t QEL_API LocTextLength(const char* text);

// For hosts: reads the catalogue file at path and uses it from now on; an
// empty path turns translation off, a null path goes back to the catalogue
// that the setting QELLOCN_CATALOGUE names. Answers the number of
// translations read, or -1 when the file cannot be read (every text then
// stays as it is).
QEL_EXPORT int32_t QEL_API LocCatalogueUse(const char* path);

}  // extern "C"
