// QELLOCN, the localisation library: every text stays as it is unless the
// catalogue in use gives its translation.
//
// A catalogue is a text file, one translation a line:
//
//   the text as the program gives it<TAB>its translation
//
// in the bytes of the program's own code page. Lines that are empty, begin
// with '#' or hold no tab are skipped, and a carriage return before the line
// feed is dropped. In either part \t, \n and \\ stand for a tab, a line feed
// and a backslash. When a text appears on two lines, the first one counts.
//
// The catalogue in use is the file that the environment variable
// QELLOCN_CATALOGUE names, read at the first lookup, until a host names
// another with LocCatalogueUse. A catalogue that cannot be read leaves every
// text as it is.

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/localisation.h"

namespace {

constexpr const char* kCatalogueSetting = "QELLOCN_CATALOGUE";

struct Catalogue {
  std::unordered_map<std::string, std::string> translations;
};

std::string Unescaped(const std::string& part) {
  std::string text;
  text.reserve(part.size());
  for (size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '\\' && i + 1 < part.size()) {
      char next = part[i + 1];
      if (next == 't' || next == 'n' || next == '\\') {
        text += next == 't' ? '\t' : next == 'n' ? '\n' : '\\';
        ++i;
        continue;
      }
    }
    text += part[i];
  }
  return text;
}

// Null when the file cannot be read. Read with C's stdio rather than
// iostreams, which would bring the C++ library's locales into the module
// and cost every process that loads it their set-up.
std::unique_ptr<Catalogue> ReadCatalogue(const char* path) {
  std::FILE* in = std::fopen(path, "rb");
  if (!in) return nullptr;
  auto catalogue = std::make_unique<Catalogue>();
  auto take = [&catalogue](std::string& line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') return;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) return;
    catalogue->translations.emplace(Unescaped(line.substr(0, tab)), Unescaped(line.substr(tab + 1)));
  };
  std::string line;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        line += block[i];
        continue;
      }
      take(line);
      line.clear();
    }
  }
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) return nullptr;
  take(line);  // a last line without its line feed
  return catalogue;
}

// Every catalogue read stays until the library is unloaded, so that a handle
// from LocTextFind stays good while another thread changes the catalogue.
std::mutex cataloguesMutex;
std::vector<std::unique_ptr<Catalogue>> catalogues;
std::atomic<const Catalogue*> current{nullptr};
std::once_flag settingRead;

int32_t UseCatalogue(const char* path) {
  const bool named = path && *path;
  std::unique_ptr<Catalogue> catalogue = named ? ReadCatalogue(path) : nullptr;
  std::lock_guard<std::mutex> lock(cataloguesMutex);
  if (!catalogue) {
    current.store(nullptr, std::memory_order_release);
    return named ? -1 : 0;
  }
  int32_t count = static_cast<int32_t>(catalogue->translations.size());
  catalogues.push_back(std::move(catalogue));
  current.store(catalogues.back().get(), std::memory_order_release);
  return count;
}

void ReadSettingOnce() {
  std::call_once(settingRead, [] { UseCatalogue(std::getenv(kCatalogueSetting)); });
}

// The translation of text, or null when it stays as it is.
const std::string* Translation(const char* text) {
  if (!text) return nullptr;
  ReadSettingOnce();
  const Catalogue* catalogue = current.load(std::memory_order_acquire);
  if (!catalogue) return nullptr;
  auto found = catalogue->translations.find(text);
  return found == catalogue->translations.end() ? nullptr : &found->second;
}

char* CopyCut(char* buffer, int32_t size, const char* text, size_t length) {
  if (!buffer || size <= 0) return buffer;
  if (length > static_cast<size_t>(size - 1)) length = static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = 0;
  return buffer;
}

int32_t SizeWithTerminator(size_t length) {
  return length < INT32_MAX ? static_cast<int32_t>(length + 1) : INT32_MAX;
}

}  // namespace

extern "C" {

LocText QEL_API LocTextFind(const char* text, int32_t* size) {
  const std::string* translation = Translation(text);
  if (size) *size = SizeWithTerminator(translation ? translation->size() : text ? std::strlen(text) : 0);
  return reinterpret_cast<LocText>(translation);
}

char* QEL_API LocTextLoad(char* buffer, LocText handle, int32_t size) {
  const auto* translation = reinterpret_cast<const std::string*>(handle);
  return translation ? CopyCut(buffer, size, translation->data(), translation->size()) : CopyCut(buffer, size, "", 0);
}

char* QEL_API LocTextCopy(char* buffer, const char* text, int32_t size) {
  if (const std::string* translation = Translation(text))
    return CopyCut(buffer, size, translation->data(), translation->size());
  return text ? CopyCut(buffer, size, text, std::strlen(text)) : CopyCut(buffer, size, "", 0);
}

int32_t QEL_API LocTextLength(const char* text) {
  const std::string* translation = Translation(text);
  return SizeWithTerminator(translation ? translation->size() : text ? std::strlen(text) : 0) - 1;
}

int32_t QEL_API LocCatalogueUse(const char* path) {
  ReadSettingOnce();
  return UseCatalogue(path ? path : std::getenv(kCatalogueSetting));
}

}  // extern "C"
