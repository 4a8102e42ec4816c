#include "tests/tools/netpbm_reference.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/common/test_support.h"
#include "tests/tools/run_tool.h"

namespace tool_testing {

namespace {

uint32_t BigEndian32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

struct PngChunks {
  std::vector<uint8_t> withoutSbit;  // the file with its sBIT chunk left out
  uint8_t bitDepth = 0, colourType = 0;
  std::vector<uint8_t> trns;
};

PngChunks Chunks(const std::vector<uint8_t>& file) {
  PngChunks chunks;
  size_t at = 8;
  chunks.withoutSbit.assign(file.begin(), file.begin() + std::min<size_t>(8, file.size()));
  while (at + 12 <= file.size()) {
    const uint32_t length = BigEndian32(&file[at]);
    if (length > file.size() - at - 12) break;
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    const uint8_t* data = &file[at + 8];
    if (type == "IHDR" && length == 13) chunks.bitDepth = data[8], chunks.colourType = data[9];
    if (type == "tRNS") chunks.trns.assign(data, data + length);
    if (type != "sBIT") chunks.withoutSbit.insert(chunks.withoutSbit.end(), &file[at], &file[at] + 12 + length);
    at += 12 + length;
  }
  chunks.withoutSbit.insert(chunks.withoutSbit.end(), file.begin() + std::min(at, file.size()), file.end());
  return chunks;
}

// pngtopam -alphapam writes every pixel of an RGB image opaque, its tRNS
// colour's too: those get alpha 0 here, as PNG says.
void MendRgbTransparency(const PngChunks& chunks, std::vector<uint8_t>& pam) {
  if (chunks.colourType != 2 || chunks.trns.size() != 6) return;
  const std::string marker = "ENDHDR\n";
  auto end = std::search(pam.begin(), pam.end(), marker.begin(), marker.end());
  if (end == pam.end()) return;
  const size_t start = static_cast<size_t>(end - pam.begin()) + marker.size();
  const size_t sampleBytes = chunks.bitDepth == 16 ? 2 : 1;
  std::vector<uint8_t> key;
  for (int c = 0; c < 3; ++c) {
    const uint16_t value = static_cast<uint16_t>(chunks.trns[2 * c] << 8 | chunks.trns[2 * c + 1]);
    if (sampleBytes == 2) key.push_back(static_cast<uint8_t>(value >> 8));
    key.push_back(static_cast<uint8_t>(value));
  }
  for (size_t pixel = start; pixel + 4 * sampleBytes <= pam.size(); pixel += 4 * sampleBytes)
    if (std::equal(key.begin(), key.end(), pam.begin() + static_cast<std::ptrdiff_t>(pixel)))
      std::fill_n(pam.begin() + static_cast<std::ptrdiff_t>(pixel + 3 * sampleBytes), sampleBytes, 0);
}

}  // namespace

const char* ModeName(NetpbmMode mode) { return mode == NetpbmMode::kPnm ? "pnm" : "pam"; }

bool NetpbmAvailable() {
  static const bool available = !FindProgram("pngtopnm").empty() && !FindProgram("pngtopam").empty();
  return available;
}

std::optional<std::vector<uint8_t>> NetpbmDecoding(const std::string& pngPath, NetpbmMode mode) {
  if (!NetpbmAvailable()) return std::nullopt;
  static std::atomic<int> counter{0};
  const PngChunks chunks = Chunks(testing_support::ReadFileBytes(pngPath));
  const std::string copy = testing_support::ScratchFile("netpbm" + std::to_string(counter++) + ".png");
  testing_support::WriteFileBytes(copy, chunks.withoutSbit);
  ToolRun run = mode == NetpbmMode::kPnm ? RunProgram(FindProgram("pngtopnm"), {copy})
                                         : RunProgram(FindProgram("pngtopam"), {"-alphapam", copy});
  std::remove(copy.c_str());
  if (run.exitCode != 0) return std::nullopt;
  std::vector<uint8_t> bytes(run.out.begin(), run.out.end());
  if (mode == NetpbmMode::kPam) MendRgbTransparency(chunks, bytes);
  return bytes;
}

uint64_t BytesHash(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ull;
  return hash;
}

std::string NetpbmKey(const std::string& name, NetpbmMode mode) { return name + " " + ModeName(mode); }

std::string NetpbmListPath() { return testing_support::DataPath("tool/netpbm-decoded.txt"); }

NetpbmList ReadNetpbmList(const std::string& path) {
  NetpbmList entries;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string name, mode, what;
    words >> name >> mode >> what;
    NetpbmEntry entry;
    if (what == "refused") {
      words >> entry.code;
    } else {
      entry.accepted = true;
      entry.size = std::stoull(what);
      std::string hash;
      words >> hash;
      entry.hash = std::stoull(hash, nullptr, 16);
    }
    entries[name + " " + mode] = entry;
  }
  return entries;
}

const NetpbmList& NetpbmReferences() {
  static const NetpbmList entries = ReadNetpbmList(NetpbmListPath());
  return entries;
}

void WriteNetpbmList(const std::string& path, const NetpbmList& entries) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fprintf(file, "# NAME MODE BYTES FNV-1a-64 of what decode (pnm: pngtopnm) or decode --alpha (pam: pngtopam -alphapam)\n");
  std::fprintf(file, "# must write, or NAME MODE refused CODE. Netpbm is run on the file without sBIT; pngtopam's RGB tRNS mended.\n");
  std::fprintf(file, "# Written by tool_end_to_end_tests with QEL_WRITE_TOOL_REFERENCE=1; checked against netpbm on every native run.\n");
  for (const auto& [key, entry] : entries) {
    if (entry.accepted)
      std::fprintf(file, "%s %" PRIu64 " %016" PRIx64 "\n", key.c_str(), entry.size, entry.hash);
    else
      std::fprintf(file, "%s refused %d\n", key.c_str(), static_cast<int>(entry.code));
  }
  std::fclose(file);
}

}  // namespace tool_testing
