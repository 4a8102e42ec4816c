// The tool's habits as Netpbm and coreutils users expect them: decode to
// standard output as pngtopnm does (byte for byte where pngtopnm is at hand),
// /dev/stdout, messages that name the file that failed and say why, --json
// with failures, outputs that never replace a source or vanish with the tool,
// file:// outputs, bounded input, and sources that cannot hang the tool.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/common/test_support.h"
#include "tests/tools/png_files.h"
#include "tests/tools/reference_images.h"
#include "tests/tools/run_tool.h"
#include "tests/tools/suite_runs.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace tool_testing {
namespace {

using testing_support::DataPath;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A path as JSON writes it between its quotes: backslashes doubled.
std::string InJson(std::string text) {
  for (size_t at = 0; (at = text.find('\\', at)) != std::string::npos; at += 2) text.insert(at, 1, '\\');
  return text;
}

// The system's words for a missing file, as the C library gives them.
const std::string kNoSuchFile = "No such file or directory";

// pngtopnm is the reference: every file both read, without a warning from
// pngtopnm (it scales to sBIT's depth and says so), decodes to its bytes.
TEST(Habits, DecodeToStandardOutputGivesPngtopnmsBytes) {
  const std::string pngtopnm = FindProgram("pngtopnm");
  if (pngtopnm.empty()) GTEST_SKIP() << "pngtopnm (netpbm) is not installed here";
  std::vector<std::string> names = DataPngs("pngsuite");
  for (const std::string& photograph : DataPngs("kodak")) names.push_back(photograph);
  size_t compared = 0;
  for (const std::string& name : names) {
    if (!References().at(name).accepted) continue;
    const ToolRun reference = RunProgram(pngtopnm, {DataPath(name)});
    if (reference.exitCode != 0 || !reference.err.empty()) continue;
    const ToolRun run = RunTool({"decode", DataPath(name)});
    ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
    EXPECT_TRUE(run.out == reference.out) << name << ": the bytes differ from pngtopnm's";
    ++compared;
  }
  EXPECT_GT(compared, 100u) << "pngtopnm read too few of the files to judge";
}

TEST(Habits, EncodeWithoutDestWritesToStandardOutputAndWithoutSrcReadsStandardInput) {
  const std::string ppm = DataPath("vectors/png/basn2c08.ppm");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"encode", "--strict", ppm}, std::vector<std::string>{"encode", "--strict"}}) {
    const ToolRun run = RunTool(arguments, ppm);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Bytes(run.out), ReadFileBytes(DataPath("vectors/png/basn2c08.png"))) << arguments.size();
  }
  const ToolRun info = RunTool({"info", "--json"}, DataPath("pngsuite/basn2c08.png"));
  EXPECT_EQ(JsonField(info.out, "file"), "\"-\"");
  EXPECT_EQ(JsonField(info.out, "photometric"), "\"RGB\"");
}

#if !defined(_WIN32)
// /dev/stdout is a name like any other DEST: written as it is, in the
// plainest kind since it has no extension.
TEST(Habits, DevStdoutIsADest) {
  const std::string source = DataPath("pngsuite/basn0g08.png");
  const ToolRun plain = RunTool({"decode", source});
  const ToolRun named = RunTool({"decode", source, "/dev/stdout"});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.out, plain.out);
  EXPECT_EQ(named.out.rfind("P5\n32 32\n255\n", 0), 0u);
  const ToolRun encoded = RunTool({"encode", "--strict", DataPath("vectors/png/basn0g08.pgm"), "/dev/stdout"});
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  EXPECT_EQ(Bytes(encoded.out), ReadFileBytes(DataPath("vectors/png/basn0g08.png")));
}
#endif

struct MessageCase {
  const char* name;
  std::vector<std::string> arguments;  // NAME stands for the case's file, DIR for its folder
  std::vector<uint8_t> file;           // written to NAME when not empty
  std::string failingFile;             // the file the message must name
  std::string words;                   // the message after it, code included
};

std::vector<uint8_t> CutAfter(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

std::vector<MessageCase> MessageCases() {
  const std::vector<uint8_t> grey = MakePng(4, 2, 8, 0, {}, {1, 2, 3, 4, 5, 6, 7, 8});
  // A zlib header, then a block of the reserved type 3.
  const std::vector<uint8_t> damagedStream = MakePngWithImageData(4, 2, 8, 0, {}, {0x78, 0x9C, 0x07, 0x00}, 0);
  return {
      {"MissingSource", {"decode", "NAME"}, {}, "NAME", kNoSuchFile + " (-4515)"},
      {"MissingSourceOfEncode", {"encode", "NAME", "DIR/out.png"}, {}, "NAME", kNoSuchFile},
      {"OutputInAMissingFolder", {"decode", DataPath("pngsuite/basn0g08.png"), "DIR/nowhere/out.pgm"}, {},
       "DIR/nowhere/out.pgm", kNoSuchFile},
      {"PngOutputInAMissingFolder", {"encode", DataPath("vectors/png/basn0g08.pgm"), "DIR/nowhere/out.png"}, {},
       "DIR/nowhere/out.png", kNoSuchFile + " (-4514)"},
      {"NotAPng", {"decode", "NAME"}, Bytes("P2 1 1 255 0\n"), "NAME", "the file is not a PNG image (-4453)"},
      {"InterlacedUnderStrict", {"decode", "--strict", DataPath("pngsuite/basi0g08.png")}, {},
       DataPath("pngsuite/basi0g08.png"),
       "the image is interlaced (Adam7), which the plain driver does not read; without --strict it is read (-4453)"},
      {"SixteenBitsUnderStrict", {"decode", "--strict", DataPath("pngsuite/basn0g16.png")}, {},
       DataPath("pngsuite/basn0g16.png"),
       "the image has 16 bits per sample, which the plain driver does not read; without --strict it is read (-15001)"},
      {"TwoBitPaletteUnderStrict", {"info", "--strict", DataPath("pngsuite/basn3p02.png")}, {},
       DataPath("pngsuite/basn3p02.png"),
       "the image has 2 bits per sample, which the plain driver does not read; without --strict it is read (-15001)"},
      {"PaletteWithoutPlte", {"decode", "NAME"}, MakePng(4, 1, 8, 3, {}, {0, 1, 2, 3}), "NAME",
       "the palette image has no PLTE chunk before its image data (-4453)"},
      {"NoImageData", {"decode", DataPath("pngsuite/xdtn0g01.png")}, {}, DataPath("pngsuite/xdtn0g01.png"),
       "the file holds no image data: its IEND chunk comes before any IDAT chunk (-4415)"},
      {"InvalidHeader", {"decode", "NAME"}, MakePngWithImageData(4, 2, 8, 5, {}, {}, 0), "NAME",
       "the file's IHDR chunk is not valid PNG (bit depth 8, colour type 5) (-4453)"},
      {"DamagedStream", {"decode", "NAME", "DIR/out.pgm"}, damagedStream, "NAME",
       "the image data stream is damaged (-1)"},
      {"DamagedStreamToStandardOutput", {"decode", "NAME"}, damagedStream, "NAME", "the image data stream is damaged (-1)"},
      {"DamagedHeaderChunk", {"decode", DataPath("pngsuite/xhdn0g08.png")}, {}, DataPath("pngsuite/xhdn0g08.png"),
       "the file is damaged: its IHDR chunk does not check out (-4453)"},
      {"DamagedImageDataChunk", {"decode", DataPath("pngsuite/xcsn0g01.png")}, {}, DataPath("pngsuite/xcsn0g01.png"),
       "the image data is damaged: a chunk of it does not check out, or a row has a filter type PNG does not have (-4453)"},
      {"CutInsideTheImageData", {"decode", "NAME", "DIR/out.pgm"}, CutAfter(grey, grey.size() - 21), "NAME",
       "the file ends inside its image data, or cannot be read (-4415)"},
      {"MemoryOutput", {"encode", DataPath("vectors/png/basn0g08.pgm"), "mem://out.png"}, {}, "mem://out.png",
       "a mem:// file ends with the tool; write to a path or to standard output (-)"},
      {"MemoryOutputOfDecode", {"decode", DataPath("pngsuite/basn0g08.png"), "mem://out.pgm"}, {}, "mem://out.pgm",
       "a mem:// file ends with the tool; write to a path or to standard output (-)"},
      {"UrlOutput", {"encode", DataPath("vectors/png/basn0g08.pgm"), "http://127.0.0.1:9/out.png"}, {},
       "http://127.0.0.1:9/out.png", "the tool cannot write to a URL; write to a path or to standard output (-)"},
      {"OwnSource", {"encode", "NAME", "NAME"}, ReadFileBytes(DataPath("vectors/png/basn0g08.pgm")), "NAME",
       "the output would be written over its own source"},
      {"Folder", {"decode", "DIR"}, {}, "DIR", "Is a directory"},
  };
}

class Messages : public ::testing::TestWithParam<MessageCase> {};

// One line, naming the file that failed (the output where writing failed),
// the cause in plain words, and no output file left behind.
TEST_P(Messages, NameTheFileThatFailedAndWhy) {
  const MessageCase& c = GetParam();
  const std::string dir = TestFolder("case"), name = dir + "/" + c.name;
  auto expand = [&](std::string text) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"NAME", name}, {"DIR", dir}})
      for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
  };
  if (!c.file.empty()) WriteFileBytes(name, c.file);
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) arguments.push_back(expand(argument));
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "qelpng: " + expand(c.failingFile) + ": " + c.words + "\n");
  EXPECT_EQ(run.out, "") << "nothing on standard output either: an image of one block goes out whole or not at all";
  EXPECT_EQ(FilesIn(dir), c.file.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.name})
      << "a failure leaves no file";
}

INSTANTIATE_TEST_SUITE_P(Cases, Messages, ::testing::ValuesIn(MessageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// One object a file on standard output, failures included, with what the
// file's own chunks say; nothing on standard error for a script to miss.
TEST(Habits, InfoJsonHasAnObjectForEveryFileFailuresIncluded) {
  const std::string dir = TestFolder("json"), missing = dir + "/missing.png", text = dir + "/text.png";
  WriteFileBytes(text, Bytes("not an image"));
  const std::vector<std::string> files = {DataPath("pngsuite/tbbn0g04.png"), missing, DataPath("pngsuite/basi0g08.png"),
                                          text, DataPath("pngsuite/basn6a08.png"), DataPath("pngsuite/basn0g16.png")};
  std::vector<std::string> arguments = {"info", "--json"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const ToolRun run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), files.size()) << run.out;
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(lines[i].front(), '{');
    EXPECT_EQ(lines[i].back(), '}');
    EXPECT_EQ(JsonField(lines[i], "file"), "\"" + InJson(files[i]) + "\"");
  }
  // Read: the driver's fields and the file's own; interlaced and 16-bit
  // images too, alpha counted.
  EXPECT_EQ(JsonField(lines[0], "bitsPerSample"), "4");
  EXPECT_EQ(JsonField(lines[0], "transparency"), "true");
  EXPECT_EQ(JsonField(lines[0], "interlaced"), "false");
  EXPECT_EQ(JsonField(lines[0], "code"), "");
  EXPECT_EQ(JsonField(lines[2], "interlaced"), "true");
  EXPECT_EQ(JsonField(lines[2], "bitsPerSample"), "8");
  EXPECT_EQ(JsonField(lines[4], "alpha"), "true");
  EXPECT_EQ(JsonField(lines[4], "samplesPerPixel"), "4") << "the alpha sample counts";
  EXPECT_EQ(JsonField(lines[5], "bitsPerSample"), "16");
  EXPECT_EQ(JsonField(lines[5], "fileBitDepth"), "16");
  // Refused: the code, the message, and the chunks' fields where there are chunks.
  EXPECT_EQ(JsonField(lines[1], "code"), "-4515");
  EXPECT_EQ(JsonField(lines[1], "message"), "\"" + kNoSuchFile + "\"");
  EXPECT_EQ(JsonField(lines[1], "interlaced"), "");
  EXPECT_EQ(JsonField(lines[3], "message"), "\"the file is not a PNG image\"");

  // Under --strict the plain driver's tags and refusals, the file's facts the same.
  arguments.insert(arguments.begin() + 1, "--strict");
  const std::vector<std::string> strict = Lines(RunTool(arguments).out);
  ASSERT_EQ(strict.size(), files.size());
  EXPECT_EQ(JsonField(strict[0], "bitsPerSample"), "4");
  EXPECT_EQ(JsonField(strict[2], "code"), "-4453");
  EXPECT_EQ(JsonField(strict[2], "interlaced"), "true");
  EXPECT_EQ(JsonField(strict[2], "message"),
            "\"the image is interlaced (Adam7), which the plain driver does not read; without --strict it is read\"");
  EXPECT_EQ(JsonField(strict[4], "samplesPerPixel"), "3") << "the plain driver drops alpha";
  EXPECT_EQ(JsonField(strict[5], "code"), "-15001");
  EXPECT_EQ(JsonField(strict[5], "fileBitDepth"), "16");
}

// A batch in JSON: one object an image in the order of the sources, the
// output of each one written and the failure of each one refused.
TEST(Habits, ABatchInJsonHasAnObjectForEveryImage) {
  const std::string dir = TestFolder("batch"), missing = dir + "/missing.png";
  const std::string grey = DataPath("pngsuite/basn0g08.png"), colour = DataPath("pngsuite/basn2c08.png");
  const ToolRun run = RunTool({"decode", "--json", "-j", "2", "--out-dir", dir + "/out", grey, missing, colour});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], "{\"file\":\"" + InJson(grey) + "\",\"output\":\"" + InJson(dir + "/out/basn0g08.pgm") + "\"}");
  EXPECT_EQ(lines[1], "{\"file\":\"" + InJson(missing) + "\",\"code\":-4515,\"message\":\"" + kNoSuchFile + "\"}");
  EXPECT_EQ(JsonField(lines[2], "output"), "\"" + InJson(dir + "/out/basn2c08.ppm") + "\"");
  EXPECT_EQ(RunTool({"decode", "--json", grey, dir + "/x.pgm"}).exitCode, 2) << "one image reports nothing to read";
}

// photos/x.pgm would become photos/x.png, itself a source: the batch writes
// nothing and says which output it refuses.
TEST(Habits, ABatchNeverWritesOverItsOwnSources) {
  const std::string dir = TestFolder("photos");
  const std::vector<uint8_t> png = ReadFileBytes(DataPath("pngsuite/basn0g08.png"));
  WriteFileBytes(dir + "/x.pgm", ReadFileBytes(DataPath("vectors/png/basn2c08.ppm")));
  WriteFileBytes(dir + "/x.png", png);
  WriteFileBytes(dir + "/y.pgm", ReadFileBytes(DataPath("vectors/png/basn0g08.pgm")));
  const ToolRun encode = RunTool({"encode", "--out-dir", dir, dir + "/x.pgm", dir + "/x.png", dir + "/y.pgm"});
  EXPECT_EQ(encode.exitCode, 1);
  EXPECT_NE(encode.err.find("qelpng: " + dir + "/x.png: the output of " + dir + "/x.pgm would be written over " + dir +
                            "/x.png, a source of this batch"),
            std::string::npos)
      << encode.err;
  EXPECT_EQ(encode.out, "");
  EXPECT_EQ(ReadFileBytes(dir + "/x.png"), png);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"x.pgm", "x.png", "y.pgm"})) << "nothing written, not y.png either";

  // Decoding: x.png may become x.pgm, a source.
  const ToolRun decode = RunTool({"decode", "--out-dir", dir, dir + "/x.png", dir + "/x.pgm"});
  EXPECT_EQ(decode.exitCode, 1);
  EXPECT_NE(decode.err.find("qelpng: " + dir + "/x.pgm: the output of " + dir + "/x.png would be written over"),
            std::string::npos)
      << decode.err;
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"x.pgm", "x.png", "y.pgm"}));
}

// The earlier of two sources of one name claims the output and then fails:
// the later one is told so, not that the output was written.
TEST(Habits, AnOutputOfAFailedEarlierSourceIsNotCalledWritten) {
  const std::string dir = TestFolder("two");
  std::filesystem::create_directories(dir + "/a");
  std::filesystem::create_directories(dir + "/b");
  WriteFileBytes(dir + "/a/x.pgm", Bytes("P5 4 4 255\nshort"));
  WriteFileBytes(dir + "/b/x.pgm", ReadFileBytes(DataPath("vectors/png/basn0g08.pgm")));
  const ToolRun run = RunTool({"encode", "-j", "2", "--out-dir", dir + "/out", dir + "/a/x.pgm", dir + "/b/x.pgm"});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 2u) << run.err;
  EXPECT_EQ(lines[0].rfind("qelpng: " + dir + "/a/x.pgm: ", 0), 0u);
  EXPECT_EQ(lines[1], "qelpng: " + dir + "/b/x.pgm: " + dir + "/out/x.png is the output of " + dir +
                          "/a/x.pgm, earlier in this batch, which failed");
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/x.png"));
}

// A file:// DEST is the file it names, for the driver's writing and the tool's.
TEST(Habits, AFileUrlDestIsTheFileItNames) {
  const std::string dir = std::filesystem::absolute(TestFolder("urls")).generic_string();
  const std::string png = dir + "/y.png", pgm = dir + "/y.pgm";
  const std::string prefix = "file://";  // file:///abs/y.png, or file://C:/abs/y.png
  const ToolRun encode = RunTool({"encode", "--strict", DataPath("vectors/png/basn0g08.pgm"), prefix + png});
  ASSERT_EQ(encode.exitCode, 0) << encode.err;
  EXPECT_EQ(ReadFileBytes(png), ReadFileBytes(DataPath("vectors/png/basn0g08.png")));
  const ToolRun decode = RunTool({"decode", prefix + png, prefix + pgm});
  ASSERT_EQ(decode.exitCode, 0) << decode.err;
  EXPECT_EQ(ReadFileBytes(pgm), ReadFileBytes(DataPath("vectors/png/basn0g08.pgm")));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"y.pgm", "y.png"}));
}

// The bound on what is read into memory, from its setting: standard input
// and Netpbm files above it are refused, at it they are read.
TEST(Habits, InputIsReadWithinItsBound) {
  const std::string png = DataPath("pngsuite/basn0g08.png"), pgm = DataPath("vectors/png/basn0g08.pgm");
  const size_t pngSize = ReadFileBytes(png).size(), pgmSize = ReadFileBytes(pgm).size();
  testing_support::SetEnvironment("QELPNG_MAX_INPUT_BYTES", std::to_string(pngSize - 1));
  const ToolRun decode = RunTool({"decode", "-"}, png);
  testing_support::SetEnvironment("QELPNG_MAX_INPUT_BYTES", std::to_string(pgmSize - 1));
  const ToolRun encodeFile = RunTool({"encode", pgm});
  const ToolRun encodeInput = RunTool({"encode", "-"}, pgm);
  testing_support::SetEnvironment("QELPNG_MAX_INPUT_BYTES", std::to_string(pgmSize));
  const ToolRun atTheBound = RunTool({"encode", "-"}, pgm);
  testing_support::SetEnvironment("QELPNG_MAX_INPUT_BYTES", "");
  EXPECT_EQ(decode.exitCode, 1);
  EXPECT_EQ(decode.err, "qelpng: -: standard input holds more than the " + std::to_string(pngSize - 1) +
                            " bytes the tool reads (QELPNG_MAX_INPUT_BYTES)\n");
  EXPECT_EQ(encodeFile.exitCode, 1);
  EXPECT_EQ(encodeFile.err, "qelpng: " + pgm + ": the file holds more than the " + std::to_string(pgmSize - 1) +
                                " bytes the tool reads (QELPNG_MAX_INPUT_BYTES)\n");
  EXPECT_EQ(encodeInput.exitCode, 1);
  EXPECT_EQ(atTheBound.exitCode, 0) << atTheBound.err;
}

#if !defined(_WIN32)
// Sources that would be waited on for ever, or read without end, are refused
// before anything opens them; standard input may be a pipe.
TEST(Habits, AFifoOrADeviceNamedAsASourceIsRefused) {
  const std::string dir = TestFolder("fifo"), fifo = dir + "/images";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string fifoWords = "is a FIFO, not a regular file; give its contents as standard input (-)";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"decode", fifo}, std::vector<std::string>{"encode", fifo},
        std::vector<std::string>{"info", fifo}, std::vector<std::string>{"inflate", fifo},
        std::vector<std::string>{"decode", "--out-dir", dir + "/out", fifo}}) {
    const ToolRun run = RunTool(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments[0];
    EXPECT_EQ(run.err, "qelpng: " + fifo + ": " + fifoWords + "\n") << arguments[0];
  }
  const ToolRun zero = RunTool({"encode", "/dev/zero"});
  EXPECT_EQ(zero.exitCode, 1);
  EXPECT_EQ(zero.err, "qelpng: /dev/zero: is a device, not a regular file; give its contents as standard input (-)\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/out/images.pgm"));
}
#endif

}  // namespace
}  // namespace tool_testing
