// The host library's version information on Linux: the same values as the
// win32 build's VERSIONINFO resource, in the file's .qel_version section.

#include "host_version_data.h"
#include "platform/posix/resource_section.h"

namespace {

using platform::ResourceEntry;

// A translation as the Windows calls give it: the language, then the code
// page, 16 bits each, little-endian.
constexpr char kTranslation[4] = {
    static_cast<char>(QEL_HOST_LANGUAGE & 0xFF), static_cast<char>(QEL_HOST_LANGUAGE >> 8),
    static_cast<char>(QEL_HOST_CODE_PAGE & 0xFF), static_cast<char>(QEL_HOST_CODE_PAGE >> 8)};

constexpr std::string_view Text(const char* text) {
  return std::string_view(text, std::char_traits<char>::length(text) + 1);
}

constexpr ResourceEntry kEntries[] = {
#if QEL_HOST_HAS_TRANSLATION
    {"\\VarFileInfo\\Translation", std::string_view(kTranslation, sizeof kTranslation)},
#endif
    {"\\StringFileInfo\\040904b0\\FileDescription", Text("Host imaging library")},
    {"\\StringFileInfo\\040904b0\\FileVersion", Text(QEL_HOST_FILE_VERSION)},
    {"\\StringFileInfo\\040904b0\\InternalName", Text("DODEVOVN")},
    {"\\StringFileInfo\\040904b0\\OriginalFilename", Text("DODEVOVN.DLL")},
};

QEL_RESOURCE_SECTION(".qel_version")
const auto kVersionData = platform::BuildResourceBlock<platform::ResourceBlockSize(kEntries)>(kEntries);

}  // namespace
