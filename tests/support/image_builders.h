#pragma once
#include <cstdint>
#include <vector>

// Headers of the image files the models detect, built into a std::string or a byte vector.
namespace kavri::testing {

// Little-endian fields appended to bytes.
template <typename Bytes>
void putLe16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<typename Bytes::value_type>(value & 0xFF));
  out.push_back(static_cast<typename Bytes::value_type>((value >> 8) & 0xFF));
}
template <typename Bytes>
void putLe32(Bytes& out, uint32_t value) {
  putLe16(out, value & 0xFFFF);
  putLe16(out, value >> 16);
}

// Bytes a 24-bit BMP row takes in the file: 3 per pixel, padded to a multiple of 4.
inline uint32_t bmpStride(int32_t width) { return (3u * static_cast<uint32_t>(width) + 3) & ~3u; }

// The 54-byte header of a 24-bit BMP (file header and 40-byte information header) whose pixelBytes
// of pixel data follow right after it.
template <typename Bytes>
Bytes bmpHeader(int32_t width, int32_t height, uint32_t pixelBytes, uint32_t compression = 0) {
  Bytes header;
  header.push_back('B');
  header.push_back('M');
  putLe32(header, 54 + pixelBytes);
  putLe32(header, 0);
  putLe32(header, 54);
  putLe32(header, 40);
  putLe32(header, static_cast<uint32_t>(width));
  putLe32(header, static_cast<uint32_t>(height));
  putLe16(header, 1);
  putLe16(header, 24);
  for (uint32_t field : {compression, pixelBytes, 2835u, 2835u, 0u, 0u}) putLe32(header, field);
  return header;
}

struct TiffEntry {
  uint16_t tag, type;
  uint32_t number, value;
};

// A TIFF up to its pixels: the little-endian signature ("MM" in front instead with
// bigEndianSignature, the fields staying little-endian), the offset of the first directory, the
// directory of entries and a zero offset of the next one.
template <typename Bytes>
Bytes tiffHeader(const std::vector<TiffEntry>& entries, uint32_t directoryOffset = 8, bool bigEndianSignature = false) {
  Bytes header;
  for (int c : bigEndianSignature ? std::vector<int>{'M', 'M', 0, 42} : std::vector<int>{'I', 'I', 42, 0})
    header.push_back(static_cast<typename Bytes::value_type>(c));
  putLe32(header, directoryOffset);
  putLe16(header, static_cast<uint32_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    putLe16(header, e.tag);
    putLe16(header, e.type);
    putLe32(header, e.number);
    putLe32(header, e.value);
  }
  putLe32(header, 0);
  return header;
}

}  // namespace kavri::testing
