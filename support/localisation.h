/**
 * @file localisation.h
 * @brief QELLOCN, the localisation library: it answers the localised form of
 * a text the program shows, or the text itself when it knows no translation.
 *
 * The driver imports it by ordinal (64, 67, 70 and 71 on win32) for the
 * texts it shows: its display name, the format's name and the warning. A
 * catalogue is a text file of one `text<TAB>translation` a line, in the
 * program's code page; empty lines, lines that begin with '#' and lines
 * without a tab are skipped, `\t`, `\n` and `\\` stand for a tab, a line
 * feed and a backslash, and the first line of a text counts. The catalogue in
 * use is the file that the environment variable QELLOCN_CATALOGUE names,
 * read at the first lookup, until a host names another with
 * LocCatalogueUse(). The calls may come from any thread.
 */
#pragma once

#include <cstdint>

#include "support/qel_api.h"

extern "C" {

/** @brief A handle of a text's localised form, from LocTextFind(). */
typedef const struct LocTextObject* LocText;

/**
 * @brief Looks a text up in the catalogue.
 * @param text The text as the program gives it.
 * @param size When not null, receives the size in bytes of the text to use
 *        (the translation, or the text itself), its terminator included.
 * @return A handle of the text's localised form, for LocTextLoad(); null when
 *         the text stays as it is.
 */
QEL_EXPORT LocText QEL_API LocTextFind(const char* text, int32_t* size);
/**
 * @brief Places the localised form that LocTextFind() found in a buffer.
 * @param buffer Receives the text, terminated and cut to @p size bytes.
 * @param handle The handle from LocTextFind().
 * @param size The size of @p buffer in bytes.
 * @return @p buffer.
 */
QEL_EXPORT char* QEL_API LocTextLoad(char* buffer, LocText handle, int32_t size);
/**
 * @brief Places the localised form of a text in a buffer.
 * @param buffer Receives the text, terminated and cut to @p size bytes.
 * @param text The text as the program gives it.
 * @param size The size of @p buffer in bytes.
 * @return @p buffer.
 */
QEL_EXPORT char* QEL_API LocTextCopy(char* buffer, const char* text, int32_t size);
/**
 * @brief The length of a text's localised form.
 * @param text The text as the program gives it.
 * @return The length in bytes, without the terminator.
 */
QEL_EXPORT int32_t QEL_API LocTextLength(const char* text);

/**
 * @brief For hosts: reads a catalogue file and uses it from now on.
 * @param path The catalogue's path; an empty path turns translation off, null
 *        goes back to the catalogue that QELLOCN_CATALOGUE names.
 * @return The number of translations read; -1 when the file cannot be read
 *         (every text then stays as it is).
 */
QEL_EXPORT int32_t QEL_API LocCatalogueUse(const char* path);

}  // extern "C"
