#include "host/content/ImageDecoder.h"

#include <png.h>
#include <stdio.h>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace tvar::host {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Progressive JPEGs can hold very many scans, each a full pass over the image; real ones hold
// a dozen. More than this is an attack on the decoder's time.
constexpr int kMaxJpegScans = 256;

std::string DimensionError(int w, int h, const ImageLimits& limits) {
  return "image of " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the limit of " +
         std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight);
}

// Empty when w x h fits the limits; why not otherwise.
std::string CheckDimensions(std::uint64_t w, std::uint64_t h, const ImageLimits& limits) {
  if (w > std::uint64_t(limits.maxWidth) || h > std::uint64_t(limits.maxHeight))
    return "image of " + std::to_string(w) + "x" + std::to_string(h) + " exceeds the limit of " +
           std::to_string(limits.maxWidth) + "x" + std::to_string(limits.maxHeight);
  if (w * h * 4 > limits.maxBytes)
    return "image of " + std::to_string(w) + "x" + std::to_string(h) + " would decode to " +
           std::to_string(w * h * 4) + " bytes, over the " + std::to_string(limits.maxBytes) +
           " left in the budget";
  return {};
}

std::uint32_t ReadU32Be(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

DecodedImage DecodePng(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  DecodedImage out;
  // IHDR is always the first chunk: its size is checked before libpng reads anything.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    out.error = "PNG: no IHDR chunk";
    return out;
  }
  const std::uint32_t headerW = ReadU32Be(bytes.data() + 16);
  const std::uint32_t headerH = ReadU32Be(bytes.data() + 20);
  if (std::string why = CheckDimensions(headerW, headerH, limits); !why.empty()) {
    out.error = std::move(why);
    return out;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // The simplified API reads the header only; nothing is decoded before the size check.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    out.error = std::string("PNG: ") + image.message;
    return out;
  }
  int w = static_cast<int>(image.width);
  int h = static_cast<int>(image.height);
  if (image.width == 0 || image.height == 0 ||
      !CheckDimensions(image.width, image.height, limits).empty()) {
    out.error = image.width == 0 || image.height == 0
                    ? DimensionError(w, h, limits)
                    : CheckDimensions(image.width, image.height, limits);
    png_image_free(&image);
    return out;
  }
  image.format = PNG_FORMAT_RGBA;
  auto tex = std::make_shared<Texture>(w, h);
  if (!png_image_finish_read(&image, nullptr, tex->pixels.data(), 0, nullptr)) {
    out.error = std::string("PNG: ") + image.message;
    png_image_free(&image);
    return out;
  }
  png_image_free(&image);
  out.texture = std::move(tex);
  return out;
}

// libjpeg reports errors through error_exit, which must not return: it jumps back to the
// setjmp in DecodeJpeg. Everything that changes after setjmp lives in this heap object, reached
// through a pointer that does not change, so nothing is left indeterminate by the jump.
struct JpegJob {
  jpeg_decompress_struct cinfo{};
  struct Err {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
  } err{};
  jpeg_progress_mgr progress{};
  std::shared_ptr<Texture> texture;
  std::string error;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegJob::Err*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void JpegSilence(j_common_ptr, int) {}

void JpegProgress(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  if (cinfo->is_decompressor && cinfo->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<JpegJob::Err*>(common->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(err->jump, 1);
  }
}

DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  auto job = std::make_unique<JpegJob>();
  JpegJob* const j = job.get();
  j->cinfo.err = jpeg_std_error(&j->err.mgr);
  j->err.mgr.error_exit = JpegErrorExit;
  j->err.mgr.emit_message = JpegSilence;
  if (setjmp(j->err.jump)) {
    jpeg_destroy_decompress(&j->cinfo);
    DecodedImage out;
    out.error = j->error.empty() ? std::string("JPEG: ") + j->err.message : j->error;
    return out;
  }
  jpeg_create_decompress(&j->cinfo);
  j->progress.progress_monitor = JpegProgress;
  j->cinfo.progress = &j->progress;
  jpeg_mem_src(&j->cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&j->cinfo, TRUE);
  int w = static_cast<int>(j->cinfo.image_width);
  int h = static_cast<int>(j->cinfo.image_height);
  if (w <= 0 || h <= 0 || !CheckDimensions(std::uint64_t(w), std::uint64_t(h), limits).empty()) {
    j->error = w <= 0 || h <= 0 ? DimensionError(w, h, limits)
                                : CheckDimensions(std::uint64_t(w), std::uint64_t(h), limits);
    jpeg_destroy_decompress(&j->cinfo);
    return {nullptr, j->error};
  }
  if (j->cinfo.jpeg_color_space == JCS_CMYK || j->cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&j->cinfo);
    return {nullptr, "JPEG: CMYK images are not supported"};
  }
  j->cinfo.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&j->cinfo);
  if (j->cinfo.output_components != 4 || int(j->cinfo.output_width) != w ||
      int(j->cinfo.output_height) != h) {
    jpeg_destroy_decompress(&j->cinfo);
    return {nullptr, "JPEG: unexpected output layout"};
  }
  j->texture = std::make_shared<Texture>(w, h);
  const size_t stride = static_cast<size_t>(w) * 4;
  while (j->cinfo.output_scanline < j->cinfo.output_height) {
    JSAMPROW row = j->texture->pixels.data() + stride * j->cinfo.output_scanline;
    jpeg_read_scanlines(&j->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&j->cinfo);
  jpeg_destroy_decompress(&j->cinfo);
  return {std::move(j->texture), {}};
}

}  // namespace

ImageFormat SniffImageFormat(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= sizeof kPngSignature &&
      std::memcmp(bytes.data(), kPngSignature, sizeof kPngSignature) == 0)
    return ImageFormat::Png;
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    return ImageFormat::Jpeg;
  return ImageFormat::Unknown;
}

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, const ImageLimits& limits) {
  switch (SniffImageFormat(bytes)) {
    case ImageFormat::Png:
      return DecodePng(bytes, limits);
    case ImageFormat::Jpeg:
      return DecodeJpeg(bytes, limits);
    case ImageFormat::Unknown:
      break;
  }
  return {nullptr, "image is neither PNG nor JPEG"};
}

}  // namespace tvar::host
