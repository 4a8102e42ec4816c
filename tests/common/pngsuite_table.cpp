#include "tests/common/pngsuite_table.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

std::string OrDash(int32_t value) { return value < 0 ? "-" : std::to_string(value); }

// Takes the next word and requires the given number and an equals sign at its start: for "262" the
// word "262=1" yields "1".
bool ReadTag(std::istringstream& in, const char* number, std::string* value) {
  std::string word;
  if (!(in >> word) || word.rfind(std::string(number) + "=", 0) != 0) return false;
  *value = word.substr(std::string(number).size() + 1);
  return true;
}

bool ReadInt(std::istringstream& in, const char* number, int32_t* value) {
  std::string text;
  if (!ReadTag(in, number, &text)) return false;
  *value = text == "-" ? -1 : std::stoi(text);
  return true;
}

}  // namespace

std::string FormatExpectation(const SuiteExpectation& e) {
  const std::string head = e.file + " " + e.mode;
  if (!e.accepted) return head + " refused " + e.stage + " " + std::to_string(e.code);
  std::string map = e.colourMapEntries < 0 ? "-" : std::to_string(e.colourMapEntries) + ":" + Hex(e.colourMapCrc);
  return head + " rows " + Hex(e.rowsCrc) + " " + std::to_string(e.rowsCount) + " 262=" + std::to_string(e.photometric) +
         " 277=" + std::to_string(e.samples) + " 258=" + std::to_string(e.bits) + " 256=" + std::to_string(e.width) +
         " 257=" + std::to_string(e.height) + " 320=" + map + " 282=" + OrDash(e.xResolution) +
         " 283=" + OrDash(e.yResolution) + " 338=" + OrDash(e.extraSamples);
}

bool ParseExpectation(const std::string& line, SuiteExpectation* e) {
  std::istringstream in(line);
  std::string kind;
  *e = SuiteExpectation();
  if (!(in >> e->file >> e->mode >> kind)) return false;
  bool known = false;
  for (const SuiteMode& mode : kSuiteModes)
    if (e->mode == mode.name) {
      e->options = mode.options;
      known = true;
    }
  if (!known) return false;
  if (kind == "refused") return static_cast<bool>(in >> e->stage >> e->code);
  if (kind != "rows") return false;
  std::string crc, map;
  if (!(in >> crc >> e->rowsCount)) return false;
  e->accepted = true;
  e->rowsCrc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
  if (!ReadInt(in, "262", &e->photometric) || !ReadInt(in, "277", &e->samples) || !ReadInt(in, "258", &e->bits) ||
      !ReadInt(in, "256", &e->width) || !ReadInt(in, "257", &e->height) || !ReadTag(in, "320", &map) ||
      !ReadInt(in, "282", &e->xResolution) || !ReadInt(in, "283", &e->yResolution) ||
      !ReadInt(in, "338", &e->extraSamples))
    return false;
  if (map != "-") {
    const size_t colon = map.find(':');
    if (colon == std::string::npos) return false;
    e->colourMapEntries = std::stoi(map.substr(0, colon));
    e->colourMapCrc = static_cast<uint32_t>(std::stoul(map.substr(colon + 1), nullptr, 16));
  }
  return true;
}

std::vector<SuiteExpectation> ReadExpectationTable(const std::string& path) {
  std::vector<SuiteExpectation> table;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    SuiteExpectation e;
    // A line that does not parse adds no entry, and a file that cannot be opened gives an empty
    // table.
    if (ParseExpectation(line, &e)) table.push_back(e);
  }
  return table;
}

}  // namespace testing_support
