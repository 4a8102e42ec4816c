// The compressor's output over a large corpus, one line per stream, so that a
// change meant only to make the compressor faster can be shown to leave every
// byte as it was:
//
//   deflate_digest [kodak folder] [pngsuite folder] [corpora folder] > listing
//   diff bench/deflate_digest.txt listing
//
// The inputs: the rows of the Kodak photographs and of the PngSuite images,
// each preceded by the filter type byte 0 and fed as the PNG writer feeds them
// (the filter byte, then the row); for every file of the made corpora
// (bench/make_corpora.py) the filtered rows of its IDAT data, and the grey
// photographs' rows; text, random bytes and runs, at sizes around the block
// boundaries; and a few of them again in other input pieces and output
// buffer sizes. Each line names the input, the pieces and the output size,
// and gives the input's size and CRC-32 (so that an input that changed, as a
// made corpus may with another Pillow, is told from an output that changed)
// and the stream's size, CRC-32 and Adler-32. Every stream is checked to
// inflate with zlib to its input.
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zip/zip_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
  std::string name;
  Bytes bytes;
  size_t rowBytes = 0;  // with the filter byte; 0 for data that is not rows
};

std::vector<std::string> PngFiles(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The image's rows as libpng's simplified API gives them in the file's own
// format (RGB when asked), each preceded by 0; false when libpng refuses it.
bool DecodedRows(const std::string& path, bool rgb, Input& input) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  if (rgb) image.format = PNG_FORMAT_RGB;
  const size_t stride = PNG_IMAGE_ROW_STRIDE(image) * PNG_IMAGE_PIXEL_COMPONENT_SIZE(image.format);
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  input.bytes.clear();
  for (uint32_t y = 0; y < image.height; ++y) {
    input.bytes.push_back(0);
    input.bytes.insert(input.bytes.end(), pixels.begin() + y * stride, pixels.begin() + (y + 1) * stride);
  }
  input.rowBytes = stride + 1;
  return true;
}

// The file's IDAT data inflated by zlib: its filtered rows. Empty when the
// file has none that zlib reads.
Bytes FilteredRows(const std::string& path) {
  const Bytes file = ReadFile(path);
  Bytes stream;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t length = (uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
                            (uint32_t{file[at + 2]} << 8) | file[at + 3];
    if (length > file.size() - at - 12) break;
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
    at += 12 + length;
  }
  z_stream z{};
  if (stream.empty() || inflateInit(&z) != Z_OK) return {};
  Bytes rows;
  uint8_t buffer[65536];
  z.next_in = stream.data();
  z.avail_in = static_cast<uInt>(stream.size());
  int status;
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    rows.insert(rows.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (status == Z_OK);
  inflateEnd(&z);
  return status == Z_STREAM_END ? rows : Bytes{};
}

// A fixed sequence of pseudo-random numbers (xorshift32), the same on every machine.
struct Random {
  uint32_t state;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

Bytes RandomBytes(size_t size, uint32_t seed) {
  Random random{seed};
  Bytes bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random.Next() >> 24);
  return bytes;
}

// Words of a small vocabulary, separated by spaces and line ends.
Bytes Text(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"the", "compressor", "block", "of", "a", "stream", "and", "hash",
                                       "chains", "match", "length", "distance", "code", "literal", "in",
                                       "bytes", "window", "search", "Huffman", "table", "row", "filter"};
  Random random{seed};
  Bytes text;
  while (text.size() < size) {
    const char* word = kWords[random.Next() % std::size(kWords)];
    text.insert(text.end(), word, word + std::strlen(word));
    text.push_back(random.Next() % 11 == 0 ? '\n' : ' ');
  }
  text.resize(size);
  return text;
}

// Runs of one byte, of lengths from 1 to about 600, with a few byte values.
Bytes Runs(size_t size, uint32_t seed) {
  Random random{seed};
  Bytes bytes;
  while (bytes.size() < size) {
    const uint8_t value = static_cast<uint8_t>(random.Next() % 5);
    const size_t length = 1 + random.Next() % (random.Next() % 4 == 0 ? 600 : 12);
    bytes.insert(bytes.end(), length, value);
  }
  bytes.resize(size);
  return bytes;
}

uint32_t Crc(const Bytes& bytes) { return crc32(0, bytes.data(), static_cast<uInt>(bytes.size())); }
uint32_t Adler(const Bytes& bytes) { return adler32(1, bytes.data(), static_cast<uInt>(bytes.size())); }

// Pieces of input in turn (repeated as needed; 0 for the rest at once) and
// output buffers of outSize bytes, through the ZipStream operations as the
// PNG writer drives them. Empty when the engine fails.
Bytes Deflate(const Bytes& data, const std::vector<size_t>& pieces, int32_t outSize) {
  ZipStream zip{};
  if (DeflateCreate(&zip) != 0) return {};
  Bytes out;
  Bytes buffer(static_cast<size_t>(outSize));
  DeflateSetOutput(&zip, buffer.data(), outSize);
  auto drain = [&] {
    out.insert(out.end(), zip.outStart, zip.outCurrent);
    DeflateSetOutput(&zip, buffer.data(), outSize);
  };
  int32_t result = kZipNeedsInput;
  size_t given = 0;
  for (size_t next = 0; given < data.size() && result == kZipNeedsInput; ++next) {
    const size_t wanted = pieces[next % pieces.size()];
    const size_t piece = wanted == 0 ? data.size() - given : std::min(wanted, data.size() - given);
    DeflateSetInput(&zip, data.data() + given, static_cast<int32_t>(piece));
    given += piece;
    while ((result = DeflateRun(&zip)) == kZipOutputFull) drain();
  }
  // The end, asked for with no input; a 1 here is one that a block owed.
  while (result == kZipNeedsInput || result == kZipOutputFull) {
    if (result == kZipOutputFull) drain();
    DeflateSetInput(&zip, nullptr, 0);
    result = DeflateRun(&zip);
  }
  if (result == kZipStreamEnd) drain();
  DeflateFree(&zip);
  return result == kZipStreamEnd ? out : Bytes{};
}

bool InflatesTo(const Bytes& stream, const Bytes& expected) {
  Bytes back(expected.size() + 1);
  uLongf size = static_cast<uLongf>(back.size());
  return uncompress(back.data(), &size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK &&
         size == expected.size() && std::equal(expected.begin(), expected.end(), back.begin());
}

std::string PiecesName(const std::vector<size_t>& pieces) {
  std::string name;
  for (size_t piece : pieces) name += (name.empty() ? "" : ",") + (piece ? std::to_string(piece) : "all");
  return name;
}

// One line for the stream of the input in the given pieces; false when it
// does not inflate back to the input.
bool Report(const Input& input, const std::vector<size_t>& pieces, int32_t outSize) {
  const Bytes stream = Deflate(input.bytes, pieces, outSize);
  if (stream.empty() || !InflatesTo(stream, input.bytes)) {
    std::fprintf(stderr, "the stream of %s (pieces %s, output %d) does not inflate to its input\n",
                 input.name.c_str(), PiecesName(pieces).c_str(), outSize);
    return false;
  }
  std::printf("%-32s %-12s %8d  in %9zu %08x  out %9zu %08x %08x\n", input.name.c_str(), PiecesName(pieces).c_str(),
              outSize, input.bytes.size(), Crc(input.bytes), stream.size(), Crc(stream), Adler(stream));
  return true;
}

// The pieces in which the PNG writer gives rows: the filter byte, then the row.
std::vector<size_t> WriterPieces(const Input& input) {
  return input.rowBytes ? std::vector<size_t>{1, input.rowBytes - 1} : std::vector<size_t>{0};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string kodak = argc > 1 ? argv[1] : QEL_KODAK_DIR;
  const std::string pngsuite = argc > 2 ? argv[2] : QEL_PNGSUITE_DIR;
  const std::string corpora = argc > 3 ? argv[3] : QEL_CORPORA_DIR;

  std::vector<Input> inputs;
  for (const std::string& path : PngFiles(kodak)) {
    Input input{"kodak/" + FileName(path), {}};
    if (!DecodedRows(path, true, input)) {
      std::fprintf(stderr, "cannot decode %s\n", path.c_str());
      return 1;
    }
    inputs.push_back(std::move(input));
  }
  for (const std::string& path : PngFiles(pngsuite)) {
    Input input{"pngsuite/" + FileName(path), {}};
    if (DecodedRows(path, false, input)) inputs.push_back(std::move(input));
  }
  for (const char* corpus : {"kodak-adaptive", "kodak-grey", "pngsuite-small"}) {
    for (const std::string& path : PngFiles(corpora + "/" + corpus)) {
      Input filtered{std::string(corpus) + "/" + FileName(path) + ":idat", FilteredRows(path)};
      if (!filtered.bytes.empty()) inputs.push_back(std::move(filtered));
      if (std::strcmp(corpus, "kodak-grey") == 0) {
        Input rows{std::string(corpus) + "/" + FileName(path), {}};
        if (DecodedRows(path, false, rows)) inputs.push_back(std::move(rows));
      }
    }
  }
  if (inputs.size() < 24) {
    std::fprintf(stderr, "too few inputs: %zu\n", inputs.size());
    return 1;
  }

  // Sizes around one byte, one match and the block boundaries.
  uint32_t seed = 1;
  for (size_t size : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{258}, size_t{261},
                      size_t{32767}, size_t{32768}, size_t{32769}, size_t{32770}, size_t{65537}, size_t{1} << 20}) {
    inputs.push_back({"text-" + std::to_string(size), Text(size, seed++)});
    inputs.push_back({"random-" + std::to_string(size), RandomBytes(size, seed++)});
    inputs.push_back({"runs-" + std::to_string(size), Runs(size, seed++)});
  }
  inputs.push_back({"zeros-100000", Bytes(100000, 0)});
  inputs.push_back({"empty", {}});

  for (const Input& input : inputs)
    if (!Report(input, WriterPieces(input), 8192)) return 1;

  // Other pieces and output sizes, on inputs of a few blocks each.
  const std::vector<std::vector<size_t>> pieceSets = {{1}, {7}, {4096}, {40000}, {0}, {3, 1000, 1}};
  const std::vector<int32_t> outSizes = {2, 3, 61, 8192, 1 << 20};
  for (const Input& input : inputs) {
    const bool sampled = input.name == "kodak/kodim01.png" || input.name == "pngsuite/basn2c08.png" ||
                         input.name == "kodak-adaptive/kodim02.png:idat" ||
                         input.name == "kodak-grey/kodim03.png" || input.name.ends_with("-65537") ||
                         input.name == "zeros-100000";
    if (!sampled) continue;
    for (const auto& pieces : pieceSets)
      for (int32_t outSize : outSizes)
        if (!Report(input, pieces, outSize)) return 1;
  }
  return 0;
}
