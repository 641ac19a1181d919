/*
 * Turns PNG bytes into RGBA8 textures and back. A decode checks the signature and the header's
 * size, tries the fast decoder, and hands the same bytes to libpng when that declines. Each libpng
 * run has one CodecState on its caller's stack, which the callbacks use as read cursor or output
 * sink and for the error text. The outer functions create and destroy the libpng structs and own
 * the buffers, while DecodeInto and EncodeInto hold the jump targets.
 */
#include "engine/PngCodec.h"

#include "engine/PngFastDecode.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

namespace tvar {

// libpng reports errors by longjmp out of its own frames. The functions that call setjmp here
// hold only trivially destructible locals; everything with a destructor (the pixel vector, the
// row pointers, the output bytes) lives in the caller's frame and is reached by pointer, so a
// jump never skips a destructor. Callbacks never let a C++ exception unwind through libpng.
namespace {

constexpr std::size_t kMaxChunkBytes = std::size_t{8} << 20;  // iCCP, zTXt, ... not IDAT

struct CodecState {
  // Reading.
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  // Writing.
  std::vector<std::uint8_t>* out = nullptr;
  // Either way: the first error libpng or a callback raised.
  char error[256] = {};
};

// The first message wins, so a later, more general one cannot replace the cause; text past 255
// characters is cut.
void SetError(CodecState& s, const char* message) {
  if (s.error[0] == 0) std::snprintf(s.error, sizeof s.error, "%s", message);
}

// libpng requires a handler that does not return. The jump lands at the setjmp of DecodeInto or
// EncodeInto, which then returns false.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  SetError(*static_cast<CodecState*>(png_get_error_ptr(png)), message ? message : "error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnRead(png_structp png, png_bytep dest, std::size_t n) {
  auto& s = *static_cast<CodecState*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap: with size 100 and pos 90, a request for
  // 12 bytes exceeds the 10 left and fails before any copy.
  if (n > s.size - s.pos) png_error(png, "truncated data");
  std::memcpy(dest, s.data + s.pos, n);
  s.pos += n;
}

void OnWrite(png_structp png, png_bytep src, std::size_t n) {
  auto& s = *static_cast<CodecState*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    s.out->insert(s.out->end(), src, src + n);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  // Raised only after the handler has ended, since a longjmp out of a catch block would skip the
  // clean-up of the caught exception.
  if (!ok) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

bool SizeWithin(std::uint64_t w, std::uint64_t h, const PngLimits& limits, CodecState& s) {
  if (w == 0 || h == 0) {
    SetError(s, "empty image");
    return false;
  }
  // Both caps count: under the defaults 8192 x 2048 passes at exactly 16777216 pixels, while 8192
  // x 8192 has allowed sides but too many pixels. Callers pass sides of at most 32 bits, so the
  // product fits in 64.
  if (w > static_cast<std::uint64_t>(limits.maxDimension) ||
      h > static_cast<std::uint64_t>(limits.maxDimension) || w * h > limits.maxPixels) {
    std::snprintf(s.error, sizeof s.error,
                  "%llu x %llu pixels is over the size cap (%d per side, %llu in all)",
                  static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                  limits.maxDimension, static_cast<unsigned long long>(limits.maxPixels));
    return false;
  }
  return true;
}

bool DecodeInto(png_structp png, png_infop info, CodecState& s, const PngLimits& limits,
                Texture* out, std::vector<png_bytep>* rows) {
  // setjmp returns 0 at first and non-zero after a jump from OnError, so it must come before the
  // libpng calls below that can fail.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &s, OnRead);
  // libpng's own checks, a second line behind SizeWithin.
  png_set_user_limits(png, static_cast<png_uint_32>(limits.maxDimension),
                      static_cast<png_uint_32>(limits.maxDimension));
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_read_info(png, info);

  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  if (!SizeWithin(w, h, limits, s)) return false;

  // The steps from here bring the colour types to four 8-bit channels. A 4-bit grey image without
  // a key, for example, is widened to 8 bits, copied into R, G and B and given an opaque alpha.
  bool hasKey = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasKey) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !hasKey) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Makes the row size below describe the transformed output: a row 100 pixels wide must then take
  // 400 bytes, the spacing of the row pointers.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<std::size_t>(w) * 4) {
    SetError(s, "unsupported pixel layout");
    return false;
  }

  // The allocation happens only now that the size is known to be within the caps.
  out->width = static_cast<int>(w);
  out->height = static_cast<int>(h);
  // Not zeroed first: png_read_image writes every byte.
  out->pixels.clear();
  // May throw std::bad_alloc, which the caller catches; no libpng frame is active at this point,
  // so the unwinding crosses none.
  out->pixels.resize(static_cast<std::size_t>(w) * h * 4);
  rows->resize(h);
  for (png_uint_32 y = 0; y < h; ++y)
    (*rows)[y] = out->pixels.data() + static_cast<std::size_t>(y) * w * 4;
  png_read_image(png, rows->data());
  // Reads on to IEND, so data cut off after the last pixel still fails the decode.
  png_read_end(png, nullptr);
  return true;
}

int LibpngFilters(PngRowFilter f) {
  switch (f) {
    case PngRowFilter::None:
      return PNG_FILTER_NONE;
    case PngRowFilter::Sub:
      return PNG_FILTER_SUB;
    case PngRowFilter::Up:
      return PNG_FILTER_UP;
    case PngRowFilter::Average:
      return PNG_FILTER_AVG;
    case PngRowFilter::Paeth:
      return PNG_FILTER_PAETH;
    case PngRowFilter::Adaptive:
      break;
  }
  return PNG_ALL_FILTERS;
}

bool EncodeInto(png_structp png, png_infop info, CodecState& s, const Texture& image,
                const PngEncodeOptions& options, std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &s, OnWrite, OnFlush);
  png_set_compression_level(png, options.compressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, LibpngFilters(options.filter));
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows->data());
  png_write_end(png, nullptr);
  return true;
}

// The size from the IHDR chunk, which a PNG must have first, read before libpng sees the data
// so that the caps apply before anything else is read or allocated. False when the data is
// too short for it (libpng then reports what is wrong).
bool HeaderSize(std::span<const std::uint8_t> d, std::uint64_t* w, std::uint64_t* h) {
  // The 24 bytes are the 8-byte signature, the chunk's length at 8 and type at 12, then the
  // big-endian width at 16 and height at 20. Width bytes 00 00 01 00 read as 256.
  if (d.size() < 8 + 8 + 8 || std::memcmp(d.data() + 12, "IHDR", 4) != 0) return false;
  auto be32 = [&](size_t at) {
    return (std::uint64_t{d[at]} << 24) | (std::uint64_t{d[at + 1]} << 16) |
           (std::uint64_t{d[at + 2]} << 8) | std::uint64_t{d[at + 3]};
  };
  *w = be32(16);
  *h = be32(20);
  return true;
}

// The checks made before any decoding: the signature, and the header's size against the
// limits. False, with the error in result, when the data is refused.
bool PassesPrecheck(std::span<const std::uint8_t> data, const PngLimits& limits, CodecState& s,
                    PngDecoded& result) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    result.error = "PNG: not a PNG file";
    return false;
  }
  std::uint64_t hw = 0, hh = 0;
  if (HeaderSize(data, &hw, &hh) && !SizeWithin(hw, hh, limits, s)) {
    result.error = std::string("PNG: ") + s.error;
    return false;
  }
  return true;
}

}  // namespace

PngDecoded DecodePng(std::span<const std::uint8_t> data, const PngLimits& limits) {
  PngDecoded result;
  CodecState s;
  if (!PassesPrecheck(data, limits, s, result)) return result;
  Texture fast;
  // A refusal is not an error: the fast decoder returns false both for forms it does not handle,
  // such as palettes, and for corrupt data. libpng then decides and supplies the error text.
  if (detail::DecodePngFast(data, limits, &fast)) {
    result.image = std::move(fast);
    return result;
  }
  return detail::DecodePngWithLibpng(data, limits);
}

PngDecoded detail::DecodePngWithLibpng(std::span<const std::uint8_t> data,
                                       const PngLimits& limits) {
  PngDecoded result;
  CodecState s;
  if (!PassesPrecheck(data, limits, s, result)) return result;
  s.data = data.data();
  s.size = data.size();
  // s is the error pointer here and the I/O pointer in DecodeInto, so it must outlive the png
  // struct.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
  if (!png) {
    result.error = "PNG: out of memory";
    return result;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    result.error = "PNG: out of memory";
    return result;
  }
  Texture image;
  std::vector<png_bytep> rows;
  bool ok = false;
  try {
    ok = DecodeInto(png, info, s, limits, &image, &rows);
  } catch (const std::bad_alloc&) {
    SetError(s, "out of memory");
  }
  // Success, a libpng error and a failed allocation all meet here, so the structs are freed once,
  // before the result is built.
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    result.error = std::string("PNG: ") + (s.error[0] ? s.error : "cannot decode");
    return result;
  }
  result.image = std::move(image);
  return result;
}

PngDecoded ReadPngFile(const std::string& path, const PngLimits& limits) {
  PngDecoded result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = std::string("cannot open: ") + std::strerror(errno);
    return result;
  }
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) {
    result.error = "cannot read";
    return result;
  }
  if (static_cast<std::uint64_t>(size) > limits.maxFileBytes) {
    result.error =
        "PNG: the file is over the size cap of " + std::to_string(limits.maxFileBytes) + " bytes";
    return result;
  }
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read and is refused by DecodePng for its missing signature; a short
  // read is an error.
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    result.error = "cannot read";
    return result;
  }
  return DecodePng(bytes, limits);
}

PngEncoded EncodePng(const Texture& image, int compressionLevel, const PngLimits& limits) {
  return EncodePng(image, PngEncodeOptions{compressionLevel, PngRowFilter::Adaptive}, limits);
}

PngEncoded EncodePng(const Texture& image, const PngEncodeOptions& options,
                     const PngLimits& limits) {
  PngEncoded result;
  CodecState s;
  // The signs are tested before the casts, which would turn -1 into a huge unsigned width. In that
  // case SizeWithin has not run and the fallback text is used.
  if (image.width <= 0 || image.height <= 0 ||
      !SizeWithin(static_cast<std::uint64_t>(image.width), static_cast<std::uint64_t>(image.height),
                  limits, s)) {
    result.error = std::string("PNG: ") + (s.error[0] ? s.error : "empty image");
    return result;
  }
  // The row pointers below step by width * 4, so a 2 x 3 image needs exactly 24 bytes.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
    result.error = "PNG: the pixel buffer does not match the image size";
    return result;
  }
  PngEncodeOptions o = options;
  // An out-of-range level, including zlib's -1 for its default, becomes 6.
  if (o.compressionLevel < 0 || o.compressionLevel > 9) o.compressionLevel = 6;
  s.out = &result.bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
  if (!png) {
    result.error = "PNG: out of memory";
    return result;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    result.error = "PNG: out of memory";
    return result;
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[static_cast<std::size_t>(y)] =
        const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * image.width * 4);
  bool ok = false;
  try {
    ok = EncodeInto(png, info, s, image, o, &rows);
  } catch (const std::bad_alloc&) {
    SetError(s, "out of memory");
  }
  png_destroy_write_struct(&png, &info);
  if (!ok) {
    // OnWrite may have appended part of the file before the failure; a failed result carries no
    // bytes.
    result.bytes.clear();
    result.error = std::string("PNG: ") + (s.error[0] ? s.error : "cannot encode");
  }
  return result;
}

}  // namespace tvar
