// The driver's resources on Linux: the string table in the file's
// .qel_strings section and the version information in its .qel_version
// section, with the values of qelpng.rc.

#include "driver_strings.h"
#include "driver_version.h"
#include "platform/posix/resource_section.h"

namespace {

using platform::ResourceEntry;

constexpr std::string_view Text(const char* text) {
  return std::string_view(text, std::char_traits<char>::length(text) + 1);
}

#define QEL_STRINGIFY(x) QEL_STRINGIFY_VALUE(x)
#define QEL_STRINGIFY_VALUE(x) #x

constexpr ResourceEntry kStrings[] = {
    {QEL_STRINGIFY(QEL_STRING_BIT_DEPTH), Text(QEL_STRING_BIT_DEPTH_TEXT)},
};

// US English, code page 1200, as in qelpng.rc.
constexpr char kTranslation[4] = {0x09, 0x04, static_cast<char>(0xB0), 0x04};

constexpr ResourceEntry kVersion[] = {
    {"\\VarFileInfo\\Translation", std::string_view(kTranslation, sizeof kTranslation)},
    {"\\StringFileInfo\\040904b0\\FileDescription", Text("Portable Network Graphics file driver")},
    {"\\StringFileInfo\\040904b0\\FileVersion", Text(QEL_DRIVER_FILE_VERSION)},
    {"\\StringFileInfo\\040904b0\\InternalName", Text("qelpng")},
    {"\\StringFileInfo\\040904b0\\OriginalFilename", Text("libqelpng.so")},
};

QEL_RESOURCE_SECTION(".qel_strings")
const auto kStringTable = platform::BuildResourceBlock<platform::ResourceBlockSize(kStrings)>(kStrings);

QEL_RESOURCE_SECTION(".qel_version")
const auto kVersionData = platform::BuildResourceBlock<platform::ResourceBlockSize(kVersion)>(kVersion);

}  // namespace
