#pragma once
// Fonts: faces found through fontconfig and read with FreeType, one fallback chain per style
// (a Latin face, then a Hangul face), glyph metrics for the text layout and coverage bitmaps
// for the glyph atlas. FreeType and fontconfig stay inside FontLibrary.cpp.
//
// Thread: frame thread only. Metrics and bitmaps are cached per glyph and pixel size for the
// library's lifetime.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/render/TextLayout.h"

namespace tvar::host {

// Which faces make up each style's chain, as fontconfig patterns tried in order. A pattern
// that resolves to a face already in the chain is skipped. The defaults name DejaVu Sans for
// Latin and Nanum Gothic for Hangul (the faces scripts/setup installs, so that every machine
// draws the same pixels); where a family is missing, fontconfig's nearest match for the
// language takes its place.
struct FontSetup {
  std::vector<std::string> regular{"DejaVu Sans:lang=en", "NanumGothic:lang=ko"};
  std::vector<std::string> bold{"DejaVu Sans:lang=en:weight=bold",
                                "NanumGothic:lang=ko:weight=bold"};
};

// One face of a chain as it was resolved.
struct FontFaceInfo {
  std::string path;
  std::string family;
  bool bold = false;           // the face itself is bold
  bool syntheticBold = false;  // a regular face emboldened by outline for the bold chain
};

// A glyph's coverage, one byte a pixel, rows top to bottom; left/top as in GlyphMetrics.
struct GlyphBitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> coverage;
};

struct FontLibraryResult;

class FontLibrary final : public GlyphMetricsSource {
 public:
  // Resolves the chains through fontconfig. Fails (with the reason) when a style has no face.
  static FontLibraryResult Create(const FontSetup& setup = {});
  // Chains given as font files (face index 0 each); for tests and shipped fonts.
  static FontLibraryResult CreateFromFiles(const std::vector<std::string>& regular,
                                           const std::vector<std::string>& bold);
  ~FontLibrary() override;

  GlyphMetrics Glyph(char32_t codepoint, FontStyle style, std::uint32_t pixelSize) override;
  LineMetrics Line(FontStyle style, std::uint32_t pixelSize) override;
  // The bitmap of a glyph returned by Glyph(); empty for spaces and unknown keys.
  const GlyphBitmap& Bitmap(const GlyphKey& key);

  std::vector<FontFaceInfo> Chain(FontStyle style) const;
  // True when some face of the chain has the character.
  bool HasGlyph(char32_t codepoint, FontStyle style) const;

  struct Impl;

 private:
  explicit FontLibrary(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

struct FontLibraryResult {
  std::unique_ptr<FontLibrary> library;
  std::string error;
  explicit operator bool() const { return library != nullptr; }
};

}  // namespace tvar::host
