/*
 * Makes the inputs for the content tests: small real images, image headers that claim any size, a
 * one-triangle GLB and the package plans read from the asset tables. Gradient supplies the pixels
 * for both encoders, and the forged JPEG starts from a real one made by MakeJpeg. Failures to read
 * or parse the asset files are thrown as exceptions, which end the calling test.
 */
#include "tests/host_content/ContentTestUtil.h"

#include <stdio.h>  // jpeglib.h needs FILE first

#include <jpeglib.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "tools/pack/GlbWriter.h"

namespace tvar::test {

// RGBA rows from the top: red rises to the right, green rises downwards, blue is fixed and alpha
// is opaque.
Bytes Gradient(int w, int h) {
  Bytes px(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
      // max keeps a width of 1 from dividing by zero. For w = 5 the reds are 0, 63, 127, 191, 255.
      p[0] = std::uint8_t(x * 255 / std::max(1, w - 1));
      p[1] = std::uint8_t(y * 255 / std::max(1, h - 1));
      p[2] = 128;
      p[3] = 255;
    }
  return px;
}

Bytes MakePng(int w, int h) {
  return pack::EncodePng(w, h, Gradient(w, h));
}

Bytes MakeJpeg(int w, int h, bool gray) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  // The error manager must be set before jpeg_create_compress, which may already report through
  // it. The standard one exits the process on a fatal error.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  // Both input fields must be set before jpeg_set_defaults, which derives its settings from the
  // colour space.
  c.input_components = gray ? 1 : 3;
  c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  Bytes rgba = Gradient(w, h);
  std::vector<unsigned char> row(size_t(w) * (gray ? 1 : 3));
  while (c.next_scanline < c.image_height) {
    const std::uint8_t* src = &rgba[size_t(c.next_scanline) * size_t(w) * 4];
    for (int x = 0; x < w; ++x) {
      if (gray) {
        // Gray takes the red channel, so the picture is a plain left-to-right ramp.
        row[size_t(x)] = src[x * 4];
      } else {
        for (int k = 0; k < 3; ++k)
          row[size_t(x) * 3 + size_t(k)] = src[x * 4 + k];
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // Copied only after jpeg_finish_compress, which flushes the last data and sets the final out and
  // size.
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  // jpeg_mem_dest allocated this buffer, and destroying the compressor does not release it.
  free(out);
  return bytes;
}

namespace {
// Most significant byte first, as PNG wants: 13 becomes 00 00 00 0D.
void Put32Be(Bytes& b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i)
    b.push_back(std::uint8_t(v >> (8 * i)));
}
}  // namespace

// Signature and IHDR chunk only. The checksum is correct, so a decoder gets as far as the claimed
// size without any pixel data behind it.
Bytes ForgedPngHeader(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Put32Be(b, 13);
  b.insert(b.end(), {'I', 'H', 'D', 'R'});
  Put32Be(b, w);
  Put32Be(b, h);
  b.insert(b.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
  // CRC over type and data.
  std::uint32_t crc = 0xffffffffu;
  // Starts at 12 to skip the 8 signature bytes and the 4 length bytes, which the CRC leaves out.
  for (size_t i = 12; i < b.size(); ++i) {
    crc ^= b[i];
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  Put32Be(b, ~crc);
  return b;
}

Bytes ForgedJpegHeader(std::uint16_t w, std::uint16_t h) {
  // A real small JPEG, with its frame header's size rewritten and everything after the
  // Huffman tables cut off.
  Bytes real = MakeJpeg(8, 8);
  for (size_t i = 2; i + 9 < real.size(); ++i)
    if (real[i] == 0xFF && real[i + 1] == 0xC0) {
      // After the 2 marker bytes come 2 of length and 1 of precision, so height sits at offset 5
      // and width at 7, high byte first.
      real[i + 5] = std::uint8_t(h >> 8);
      real[i + 6] = std::uint8_t(h);
      real[i + 7] = std::uint8_t(w >> 8);
      real[i + 8] = std::uint8_t(w);
      break;
    }
  for (size_t i = 2; i + 1 < real.size(); ++i)
    if (real[i] == 0xFF && real[i + 1] == 0xDA) {
      // Keeps the start-of-scan marker itself and drops its header and the image data.
      real.resize(i + 2);
      break;
    }
  return real;
}

std::string Base64(std::span<const std::uint8_t> bytes) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    std::uint32_t v =
        std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6)
      out += k[(v >> s) & 63];
  }
  // One byte left gives two characters and two pads: "M" becomes "TQ==". Two bytes left give three
  // and one; empty input takes neither branch.
  if (i + 1 == bytes.size()) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8;
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += k[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Bytes TriangleGlb(const std::string& jsonWithoutBuffers) {
  // 36 bytes of positions, 6 of indices and 2 of zero padding, as a GLB chunk must be a multiple
  // of 4 long.
  Bytes bin(44, 0);
  const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), pos, 36);
  const std::uint16_t idx[3] = {0, 1, 2};
  std::memcpy(bin.data() + 36, idx, 6);
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(jsonWithoutBuffers);
  // Sections the caller already wrote are kept, so a test can supply its own faulty buffers, views
  // or accessors.
  if (!doc.contains("buffers")) doc["buffers"] = {{{"byteLength", 44}}};
  if (!doc.contains("bufferViews"))
    doc["bufferViews"] = {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 36}},
                          {{"buffer", 0}, {"byteOffset", 36}, {"byteLength", 6}}};
  if (!doc.contains("accessors"))
    doc["accessors"] = {
        {{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}},
        {{"bufferView", 1}, {"componentType", 5123}, {"count", 3}, {"type", "SCALAR"}}};
  return pack::AssembleGlb(doc.dump(), bin);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Thrown so that a missing file is not mistaken for an empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<pack::ModelPlan> ShippedPlans() {
  auto text = [](const std::string& p) {
    Bytes b = ReadFile(p);
    return std::string(b.begin(), b.end());
  };
  const std::string dir = std::string(TVAR_ASSETS_DIR) + "/data/";
  std::vector<pack::SizeRow> rows;
  std::vector<pack::Offer> offers;
  std::string error;
  // The offers are read only if the size table was, so error holds the first failure.
  if (!pack::ReadSizeTable(text(dir + "size_table.csv"), "size_table.csv", rows, error) ||
      !pack::ReadOffers(text(dir + "catalogue.json"), "catalogue.json", offers, error))
    throw std::runtime_error(error);
  return pack::PlanPackages(rows, offers);
}

}  // namespace tvar::test
