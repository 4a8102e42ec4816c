// The Kodak photographs of the test data, as their files and as their pixels.
#pragma once

#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bench {

struct Photograph {
  std::string name;
  std::vector<uint8_t> file;    // the PNG file as it is stored
  std::vector<uint8_t> pixels;  // RGB, 8 bits per sample, rows top first
  uint32_t width = 0, height = 0;
};

// Every photograph of the folder, decoded once with libpng; empty on failure.
inline std::vector<Photograph> LoadPhotographs(const std::string& folder) {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<Photograph> photographs;
  for (const std::string& path : paths) {
    Photograph photo;
    photo.name = std::filesystem::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    photo.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, photo.file.data(), photo.file.size())) return {};
    image.format = PNG_FORMAT_RGB;
    photo.width = image.width;
    photo.height = image.height;
    photo.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, photo.pixels.data(), 0, nullptr)) return {};
    photographs.push_back(std::move(photo));
  }
  return photographs;
}

}  // namespace bench
