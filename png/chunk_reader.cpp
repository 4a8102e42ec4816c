#include "png/chunk_reader.h"

#include <cstring>

#include "png/byte_order.h"
#include "png/chunk_io.h"
#include "png/crc32.h"
#include "support/error_codes.h"

namespace {

uint32_t FromFile(const uint8_t* bytes) {
  uint32_t value;
  std::memcpy(&value, bytes, 4);
  return *SwapBytes32(&value);
}

}  // namespace

uint32_t ChunkCrcOfType(uint32_t type) {
  uint32_t inFileOrder = type;
  SwapBytes32(&inFileOrder);
  return Crc32Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(&inFileOrder), 4);
}

int32_t ReadChunkHeader(PngDocument* doc, Chunk* chunk) {
  uint8_t fields[8];
  if (int32_t status = DocReadExact(doc, fields, sizeof fields)) return status;
  chunk->length = FromFile(fields);
  chunk->type = FromFile(fields + 4);
  chunk->crc = ChunkCrcOfType(chunk->type);
  return 0;
}

int32_t ReadChunkData(PngDocument* doc, Chunk* chunk, void* data, uint16_t count) {
  if (int32_t status = DocReadExact(doc, data, count)) return status;
  chunk->crc = Crc32Update(chunk->crc, static_cast<const uint8_t*>(data), count);
  return 0;
}

int32_t ReadChunkCrc(PngDocument* doc, const Chunk& chunk, bool* intact) {
  uint8_t stored[4];
  if (int32_t status = DocReadExact(doc, stored, sizeof stored)) return status;
  *intact = FromFile(stored) == ~chunk.crc;
  return 0;
}

int32_t EndNeededChunk(PngDocument* doc, const Chunk& chunk, bool check) {
  bool intact;
  if (int32_t status = ReadChunkCrc(doc, chunk, &intact)) return status;
  return check && !intact ? kQelNotPng : 0;
}
