/*
 * Opens font faces through FreeType and turns characters into metrics and coverage bitmaps. Each
 * style has a chain of faces, filled from given paths or from fontconfig matches, and a character
 * is taken from the first face that has it. Glyph renders on a miss and fills two caches: the
 * metrics it returns and the bitmap stored under the key in them. Bitmap only looks that key up,
 * so Glyph must come first. Lookups change the faces' current size and the caches, so calls on one
 * library must not overlap.
 */
#include "host/render/FontLibrary.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <unordered_map>

#include "engine/Log.h"

namespace tvar::host {
namespace {

struct Face {
  FT_Face ft = nullptr;
  FontFaceInfo info;
  // The pixel size last set on ft, 0 before the first; SetSize must stay the only place that
  // changes either.
  std::uint32_t currentSize = 0;
};

std::uint64_t MetricsKey(std::uint32_t face, char32_t cp, std::uint32_t px) {
  // Joins three fields: face in the top 8 bits, size from bit 32, codepoint below. Face 1, size 16
  // and 'A' give 0x0100001000000041. Keys stay distinct while the face is below 256 and the size
  // below 2^24. Glyph passes the style as the face.
  return (std::uint64_t{face} << 56) ^ (std::uint64_t{px} << 32) ^ cp;
}
std::uint64_t BitmapKey(const GlyphKey& k) {
  return (std::uint64_t{k.face} << 56) ^ (std::uint64_t{k.pixelSize} << 32) ^ k.glyphIndex;
}

float F26(FT_Pos v) {
  // FreeType counts in 64ths of a pixel: 96 is 1.5 pixels.
  return static_cast<float>(v) / 64.0f;
}

}  // namespace

struct FontLibrary::Impl {
  FT_Library ft = nullptr;
  std::vector<Face> faces;
  // Indexed by FontStyle; the entries index faces, in order of preference. A file used for both
  // styles is opened twice, with an id for each, so its plain and thickened glyphs never share a
  // bitmap key.
  std::vector<std::uint32_t> chains[2];
  std::unordered_map<std::uint64_t, GlyphMetrics> metrics;  // by face/style, codepoint, size
  std::unordered_map<std::uint64_t, GlyphBitmap> bitmaps;   // by GlyphKey
  GlyphBitmap empty;

  ~Impl() {
    // Faces go before the library, because FT_Done_FreeType also frees the faces it still has and
    // closing them afterwards would free them twice.
    for (auto& f : faces)
      if (f.ft) FT_Done_Face(f.ft);
    if (ft) FT_Done_FreeType(ft);
  }

  // Opens a face for a chain unless the chain already has that file. Returns false on failure.
  bool AddFace(FontStyle style, const std::string& path, int index, std::string* error) {
    auto& chain = chains[static_cast<int>(style)];
    for (auto id : chain)
      if (faces[id].info.path == path) return true;
    FT_Face face = nullptr;
    if (FT_New_Face(ft, path.c_str(), index, &face) != 0) {
      *error = "cannot open font " + path;
      return false;
    }
    // Render asks for arbitrary sizes and refuses embedded bitmaps, so a bitmap-only face is of no
    // use. It is not in faces yet and must be closed here.
    if (!FT_IS_SCALABLE(face)) {
      FT_Done_Face(face);
      *error = "font is not scalable: " + path;
      return false;
    }
    Face f;
    f.ft = face;
    f.info.path = path;
    f.info.family = face->family_name ? face->family_name : "";
    f.info.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    // Set only for a face in the bold chain that is not bold itself; Render then thickens its
    // outlines.
    f.info.syntheticBold = style == FontStyle::Bold && !f.info.bold;
    // The id is the position the face is about to take, so this has to come before the push into
    // faces.
    chain.push_back(static_cast<std::uint32_t>(faces.size()));
    faces.push_back(f);
    return true;
  }

  void SetSize(Face& f, std::uint32_t px) {
    if (f.currentSize == px) return;
    FT_Set_Pixel_Sizes(f.ft, 0, px);
    f.currentSize = px;
  }

  // Loads and renders a glyph of face id at px into the caches.
  GlyphMetrics Render(std::uint32_t id, FT_UInt glyphIndex, std::uint32_t px) {
    Face& f = faces[id];
    SetSize(f, px);
    GlyphMetrics m;
    m.key = {id, glyphIndex, px};
    // Embedded bitmaps are refused so that a scalable glyph arrives as an outline, which the
    // thickening below needs.
    if (FT_Load_Glyph(f.ft, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
      m.found = false;
      return m;
    }
    FT_GlyphSlot slot = f.ft->glyph;
    if (f.info.syntheticBold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      // The strength is 1/24 of the em at the current size, in 64ths: at 48 pixels, 3072 / 24 =
      // 128, or 2 pixels. The advance grows by the same amount so that the thicker glyphs keep
      // their spacing. This must precede FT_Render_Glyph, which replaces the outline with a
      // bitmap.
      FT_Pos strength = FT_MulFix(f.ft->units_per_EM, f.ft->size->metrics.y_scale) / 24;
      FT_Outline_Embolden(&slot->outline, strength);
      slot->advance.x += strength;
    }
    m.advance = std::round(F26(slot->advance.x));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      GlyphBitmap out;
      out.width = static_cast<int>(bm.width);
      out.height = static_cast<int>(bm.rows);
      out.coverage.resize(static_cast<size_t>(out.width) * out.height);
      // Source rows lie pitch bytes apart, which need not equal the width, while the copy is
      // packed: at width 3, the pixel x 1, y 2 goes to index 7. The copy is needed because the
      // next glyph loaded reuses the slot.
      for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
          out.coverage[static_cast<size_t>(y) * out.width + x] = bm.buffer[y * bm.pitch + x];
      m.bearingX = static_cast<float>(slot->bitmap_left);
      m.bearingY = static_cast<float>(slot->bitmap_top);
      m.width = static_cast<float>(out.width);
      m.height = static_cast<float>(out.height);
      bitmaps[BitmapKey(m.key)] = std::move(out);
    }
    return m;
  }
};

FontLibrary::FontLibrary(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FontLibrary::~FontLibrary() = default;

FontLibraryResult FontLibrary::CreateFromFiles(const std::vector<std::string>& regular,
                                               const std::vector<std::string>& bold) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->ft) != 0) return {nullptr, "FreeType did not initialise"};
  std::string error;
  // Any file that fails ends the creation, unlike in Create, which logs the failure and goes on.
  // Impl's destructor closes what was opened so far.
  for (auto& p : regular)
    if (!impl->AddFace(FontStyle::Regular, p, 0, &error)) return {nullptr, error};
  for (auto& p : bold)
    if (!impl->AddFace(FontStyle::Bold, p, 0, &error)) return {nullptr, error};
  if (impl->chains[0].empty() || impl->chains[1].empty())
    return {nullptr, "a font style has no face"};
  return {std::unique_ptr<FontLibrary>(new FontLibrary(std::move(impl))), {}};
}

FontLibraryResult FontLibrary::Create(const FontSetup& setup) {
  if (!FcInit()) return {nullptr, "fontconfig did not initialise"};
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->ft) != 0) return {nullptr, "FreeType did not initialise"};
  std::string error;
  auto resolve = [&](FontStyle style, const std::vector<std::string>& patterns) {
    for (const auto& text : patterns) {
      FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(text.c_str()));
      if (!pat) continue;
      FcConfigSubstitute(nullptr, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult result = FcResultNoMatch;
      // fontconfig returns the nearest font it has, not only an exact match, so several patterns
      // can lead to one file; AddFace then keeps a single entry per chain.
      FcPattern* match = FcFontMatch(nullptr, pat, &result);
      FcPatternDestroy(pat);
      if (!match) {
        Log::Warning("fonts: no match for " + text);
        continue;
      }
      // The string belongs to match, which therefore is destroyed only after AddFace has copied
      // the path.
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        std::string faceError;
        if (!impl->AddFace(style, reinterpret_cast<const char*>(file), index, &faceError))
          Log::Warning("fonts: " + faceError);
      }
      FcPatternDestroy(match);
    }
  };
  resolve(FontStyle::Regular, setup.regular);
  resolve(FontStyle::Bold, setup.bold);
  if (impl->chains[0].empty()) return {nullptr, "fontconfig found no regular face"};
  if (impl->chains[1].empty()) return {nullptr, "fontconfig found no bold face"};
  auto lib = std::unique_ptr<FontLibrary>(new FontLibrary(std::move(impl)));
  // One syllable stands for the whole script, and its absence only warns: other text still works.
  if (!lib->HasGlyph(U'\uAC00', FontStyle::Regular))
    Log::Warning("fonts: no face with Hangul; Korean text shows as boxes");
  return {std::move(lib), {}};
}

GlyphMetrics FontLibrary::Glyph(char32_t cp, FontStyle style, std::uint32_t px) {
  auto& chain = impl_->chains[static_cast<int>(style)];
  const std::uint64_t key = MetricsKey(static_cast<std::uint32_t>(style), cp, px);
  if (auto it = impl_->metrics.find(key); it != impl_->metrics.end()) return it->second;
  // Both creators refuse an empty chain, so front() is valid. Its face also supplies the box when
  // no face has the character.
  std::uint32_t faceId = chain.front();
  FT_UInt glyphIndex = 0;
  for (auto id : chain)
    if (FT_UInt g = FT_Get_Char_Index(impl_->faces[id].ft, cp); g != 0) {
      faceId = id;
      glyphIndex = g;
      break;
    }
  // Index 0 is the face's own missing-glyph box.
  GlyphMetrics m = impl_->Render(faceId, glyphIndex, px);
  // The box is still rendered and its metrics are usable, but found tells the caller that the
  // character is missing. The result is cached as well, so a missing character does not search the
  // chain again.
  if (glyphIndex == 0 && cp != U' ') m.found = false;
  impl_->metrics[key] = m;
  return m;
}

LineMetrics FontLibrary::Line(FontStyle style, std::uint32_t px) {
  // Line metrics come from the first face alone, so a line keeps its height when some characters
  // come from later faces.
  Face& f = impl_->faces[impl_->chains[static_cast<int>(style)].front()];
  impl_->SetSize(f, px);
  const FT_Size_Metrics& sm = f.ft->size->metrics;
  // FreeType's descender is negative below the baseline; negated, -320 becomes 5 pixels down.
  return {std::round(F26(sm.ascender)), std::round(-F26(sm.descender)), std::round(F26(sm.height))};
}

// Gives the empty bitmap for a key that was not rendered. The reference outlives later insertions,
// but rendering the same key again replaces the coverage data: two missing characters of one style
// and size share glyph 0 of the first face. Keep no pointer into the data across Glyph calls.
const GlyphBitmap& FontLibrary::Bitmap(const GlyphKey& key) {
  auto it = impl_->bitmaps.find(BitmapKey(key));
  return it == impl_->bitmaps.end() ? impl_->empty : it->second;
}

std::vector<FontFaceInfo> FontLibrary::Chain(FontStyle style) const {
  std::vector<FontFaceInfo> out;
  for (auto id : impl_->chains[static_cast<int>(style)])
    out.push_back(impl_->faces[id].info);
  return out;
}

bool FontLibrary::HasGlyph(char32_t cp, FontStyle style) const {
  for (auto id : impl_->chains[static_cast<int>(style)])
    if (FT_Get_Char_Index(impl_->faces[id].ft, cp) != 0) return true;
  return false;
}

}  // namespace tvar::host
