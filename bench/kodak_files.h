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

// Every .png file of the folder by name, as stored, its pixels not yet read.
inline std::vector<Photograph> ReadPngFiles(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  std::vector<Photograph> files;
  for (const std::string& path : paths) {
    Photograph photo;
    photo.name = std::filesystem::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    photo.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    files.push_back(std::move(photo));
  }
  return files;
}

// Every photograph of the folder, decoded once with libpng; empty on failure.
inline std::vector<Photograph> LoadPhotographs(const std::string& folder) {
  std::vector<Photograph> photographs = ReadPngFiles(folder);
  for (Photograph& photo : photographs) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, photo.file.data(), photo.file.size())) return {};
    image.format = PNG_FORMAT_RGB;
    photo.width = image.width;
    photo.height = image.height;
    photo.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, photo.pixels.data(), 0, nullptr)) return {};
  }
  return photographs;
}

}  // namespace bench
