// qelpng formats and qelpng ops: what the driver says about itself, through
// its operations table and the host's format registry.

#include <cstdio>
#include <string>
#include <utility>

#include "support/format_registry.h"
#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/driver_session.h"
#include "tools/failure.h"

namespace tool {

namespace {

// The registry's first argument: 1 counts or names write subformats.
constexpr int32_t kWriteSubformats = 1;

// Indexed by slot number, so the order must match the pointers in QelDriverOps; a name out of
// place would label another operation's slot.
constexpr const char* kOperationNames[23] = {
    "QelPngNew",         "QelPngNew2",          "QelPngFree",          "QelPngError",       "QelPngDocOpen",
    "QelPngDocClose",    "QelPngDocTags",       "QelPngDocPageCount",  "QelPngDocPageCheck",
    "QelPngDocPageMove", "QelPngDocPageDelete", "QelPngPageOpen",      "QelPngPageReset",   "QelPngPageClose",
    "QelPngPageTags",    "QelPngPageRead",      "QelPngPageWrite",     "QelPngPageGetData", "QelPngGetName",
    "QelPngSetIOFns",    "QelPngGetIOFns",      "QelPngGetFormatCount", "QelPngGetFormatName",
};

// Only builds the failure; the caller throws it.
Failure NoFormatList(const char* what, int32_t answer) {
  return Failure(std::string("the driver gives no ") + what + " (its answer is " + std::to_string(answer) + ")");
}

// The tags that tell one kind of image from another, in a fixed order.
std::string TagValueWords(const TagValueList& list) {
  // The outer loop fixes the order of the words, whatever order the driver lists its tags in:
  // pairs 262=2 and 258=8 give "bits 8, photometric 2". At most 14 pairs are read, even if count
  // is larger.
  std::string words;
  for (const auto& [tag, name] : {std::pair{258, "bits"}, std::pair{262, "photometric"}, std::pair{277, "samples"}})
    for (int32_t i = 0; i < list.count && i < 14; ++i)
      if (list.pairs[i].tag == tag)
        words += std::string(words.empty() ? "" : ", ") + name + " " + std::to_string(list.pairs[i].value);
  return words;
}

}  // namespace

int RunFormats(const Invocation& call) {
  std::unique_ptr<LoadedDriver> driver = LoadDriverOrReport(call.driverPath);
  if (!driver) return 1;
  try {
    const QelDriverOps& ops = driver->ops();
    // The driver's name has no size limit in the interface: a generous buffer.
    char name[1024] = {};
    if (int32_t answer = ops.GetName(name); answer != 0) throw NoFormatList("display name", answer);
    std::printf("%s\n", name);
    int16_t formatNumber = 0;
    const int32_t count = ops.GetFormatCount(kWriteSubformats, 0, &formatNumber);
    // An empty list counts as a failure too, not as a driver that writes nothing.
    if (count <= 0) throw NoFormatList("write subformats", count);
    std::printf("writes %d kinds of image:\n", static_cast<int>(count));
    for (int32_t i = 0; i < count; ++i) {
      // Both buffers are cleared anew on each pass, so a short name keeps no tail of the one
      // before, and tags the driver leaves unfilled print as no words.
      uint8_t subformat[128] = {};
      TagValueList tags = {};
      int32_t answer = ops.GetFormatName(i, sizeof subformat, 0, subformat, reinterpret_cast<int32_t*>(&tags));
      // Only negative answers are failures here, whereas GetName must answer exactly 0.
      if (answer < 0) throw NoFormatList("name of a write subformat", answer);
      std::printf("  %-16s %s\n", reinterpret_cast<const char*>(subformat), TagValueWords(tags).c_str());
    }
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure("formats", failure);
    return 1;
  }
}

// Uses the loader directly because LoadedDriver gives out the operations table but not the
// interface number.
int RunOperations(const Invocation& call) {
  try {
    HostDriver driver;
    Check(HostDriverLoad(call.driverPath.c_str(), &driver));
    std::printf("interface %d\n", static_cast<int>(driver.interfaceVersion));
    // Reads the table as an array of 23 pointers, which holds only while the struct consists of
    // that many function pointers and nothing before or between them. A null slot is printed as
    // missing.
    auto* slots = reinterpret_cast<void* const*>(&driver.ops);
    for (int slot = 0; slot < 23; ++slot)
      std::printf("%2d  %-22s %s\n", slot, kOperationNames[slot], slots[slot] ? "present" : "missing");
    // Comes after the loop, since slots points into the driver structure that is being unloaded.
    HostDriverUnload(&driver);
    return 0;
  } catch (const std::exception& failure) {
    ReportFailure("driver " + call.driverPath, failure);
    return 1;
  }
}

}  // namespace tool
