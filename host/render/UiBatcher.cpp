/*
 * Turns UI draw items into vertices, indices and batches that index into them. Begin empties the
 * previous list, then each Add skips an item that cannot show or sends it to the image or text
 * path. Those paths ask Slot for a texture slot first and only then emit geometry, because Slot
 * may open a new batch and Quad and Fan count their indices on the last one. Clipping and partial
 * fills are done on the geometry, with texture coordinates cut to match. Text layouts are cached
 * across lists and aged by the frame number given to Begin.
 */
#include "host/render/UiBatcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tvar::host {
namespace {

std::uint8_t ToByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The comparisons are strict, so rectangles that only share an edge do not overlap.
bool Overlaps(const PixelRect& a, const PixelRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Split positions of a nine-slice axis: the borders shrink in proportion when they do not fit.
void SliceAxis(float start, float size, float lowBorder, float highBorder, float out[4]) {
  float sum = lowBorder + highBorder;
  // With size 30 and borders 20 and 40, k is 0.5: the borders become 10 and 20 and the middle
  // slice has no width. The sum > 0 test keeps the division away from a zero sum.
  float k = (sum > size && sum > 0) ? size / sum : 1.0f;
  out[0] = start;
  out[1] = start + lowBorder * k;
  out[2] = start + size - highBorder * k;
  out[3] = start + size;
}

}  // namespace

void UiBatcher::Begin(std::uint64_t frame) {
  frame_ = frame;
  vertices_.clear();
  indices_.clear();
  batches_.clear();
  // The sweep runs only on every 64th frame number, and drops layouts unused for more than 120
  // frames: at frame 192 one last used at 71 goes, one last used at 72 stays.
  if (frame % 64 == 0)
    std::erase_if(layouts_, [&](const auto& kv) { return kv.second.lastUsed + 120 < frame; });
}

int UiBatcher::Slot(const BatchTexture& t) {
  // An untextured item needs no slot and so fits any batch; none is opened here, which is why Quad
  // and Fan open one themselves when the list is still empty.
  if (t.texture == nullptr && t.atlasPage < 0) return -1;
  if (batches_.empty()) batches_.push_back({static_cast<std::uint32_t>(indices_.size()), 0, {}, 0});
  UiBatch* b = &batches_.back();
  for (int i = 0; i < b->slotCount; ++i)
    if (b->slots[i] == t) return i;
  if (b->slotCount == kSlotsPerBatch) {
    // The new batch starts at the current end of the indices, so it takes whatever is emitted
    // next. The pointer must be fetched again, since push_back may move the batches.
    batches_.push_back({static_cast<std::uint32_t>(indices_.size()), 0, {}, 0});
    b = &batches_.back();
  }
  b->slots[b->slotCount] = t;
  return b->slotCount++;
}

UiVertex UiBatcher::Vertex(const UiDrawItem& item, float x, float y, float u, float v,
                           float tex) const {
  UiVertex out;
  out.x = x;
  out.y = y;
  out.u = u;
  out.v = v;
  out.rgba[0] = ToByte(item.color.r);
  out.rgba[1] = ToByte(item.color.g);
  out.rgba[2] = ToByte(item.color.b);
  out.rgba[3] = ToByte(item.color.a);
  out.wash[0] = ToByte(item.wash.r);
  out.wash[1] = ToByte(item.wash.g);
  out.wash[2] = ToByte(item.wash.b);
  out.tex = tex;
  return out;
}

// ua and ub are the texture's u at x0 and x1; vb and vt are its v at y0 (bottom) and y1 (top).
// Nothing is emitted for a quad without area, before or after the cut.
void UiBatcher::Quad(const UiDrawItem& item, float x0, float y0, float x1, float y1, float ua,
                     float vb, float ub, float vt, float tex) {
  if (item.clipped) {
    // Cut to the clip rectangle; u follows x and v follows y linearly across the quad.
    const float w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    const float cx0 = std::max(x0, item.clip.x), cx1 = std::min(x1, item.clip.x + item.clip.width);
    const float cy0 = std::max(y0, item.clip.y), cy1 = std::min(y1, item.clip.y + item.clip.height);
    if (cx1 <= cx0 || cy1 <= cy0) return;
    if (cx0 != x0 || cx1 != x1) {
      const float du = ub - ua;
      // ub is computed before ua is overwritten, as both start from the old ua, and x0 changes
      // last. Cutting 0..10 to 5..10 with u from 0 to 1 leaves ub at 1 and moves ua to 0.5.
      ub = ua + du * ((cx1 - x0) / w);
      ua = ua + du * ((cx0 - x0) / w);
      x0 = cx0, x1 = cx1;
    }
    if (cy0 != y0 || cy1 != y1) {
      const float dv = vt - vb;
      vt = vb + dv * ((cy1 - y0) / h);
      vb = vb + dv * ((cy0 - y0) / h);
      y0 = cy0, y1 = cy1;
    }
  }
  if (x1 <= x0 || y1 <= y0) return;
  if (batches_.empty()) batches_.push_back({static_cast<std::uint32_t>(indices_.size()), 0, {}, 0});
  auto base = static_cast<std::uint32_t>(vertices_.size());
  // Corners run counter-clockwise from the lower left with y up; the two triangles share the
  // diagonal from corner 0 to corner 2.
  vertices_.push_back(Vertex(item, x0, y0, ua, vb, tex));
  vertices_.push_back(Vertex(item, x1, y0, ub, vb, tex));
  vertices_.push_back(Vertex(item, x1, y1, ub, vt, tex));
  vertices_.push_back(Vertex(item, x0, y1, ua, vt, tex));
  for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
    indices_.push_back(base + i);
  batches_.back().indexCount += 6;
}

void UiBatcher::Triangle(const UiDrawItem& item, const Corner (&c)[3], float tex) {
  if (!item.clipped) {
    Fan(item, c, 3, tex);
    return;
  }
  // Sutherland-Hodgman against the clip rectangle's four edges: a triangle cut by a rectangle
  // keeps at most seven corners.
  Corner a[8], b[8];
  int n = 3;
  std::copy(std::begin(c), std::end(c), a);
  // The order left, bottom, right, top matters: the loop reads the axis from e's parity and the
  // low or high side from e < 2.
  const float edge[4] = {item.clip.x, item.clip.y, item.clip.x + item.clip.width,
                         item.clip.y + item.clip.height};
  for (int e = 0; e < 4 && n > 0; ++e) {
    const bool isX = e % 2 == 0, low = e < 2;
    auto dist = [&](const Corner& k) {
      const float d = (isX ? k.x : k.y) - edge[e];
      return low ? d : -d;  // >= 0 inside
    };
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const Corner& p = a[i];
      const Corner& q = a[(i + 1) % n];
      const float dp = dist(p), dq = dist(q);
      if (dp >= 0) b[m++] = p;
      if ((dp >= 0) != (dq >= 0)) {
        // The two distances lie on different sides of the edge, so the divisor is never zero. With
        // dp = 3 and dq = -1, t is 0.75, and position and texture coordinates are both taken
        // there.
        const float t = dp / (dp - dq);
        b[m++] = {p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.u + (q.u - p.u) * t,
                  p.v + (q.v - p.v) * t};
      }
    }
    n = m;
    std::copy(b, b + m, a);
  }
  if (n >= 3) Fan(item, a, n, tex);
}

// Needs at least three corners, as n - 2 is cast to unsigned for the index count. Five corners
// give the triangles 0-1-2, 0-2-3 and 0-3-4, nine indices in all.
void UiBatcher::Fan(const UiDrawItem& item, const Corner* c, int n, float tex) {
  if (batches_.empty()) batches_.push_back({static_cast<std::uint32_t>(indices_.size()), 0, {}, 0});
  auto base = static_cast<std::uint32_t>(vertices_.size());
  for (int i = 0; i < n; ++i)
    vertices_.push_back(Vertex(item, c[i].x, c[i].y, c[i].u, c[i].v, tex));
  for (int i = 1; i + 1 < n; ++i) {
    indices_.push_back(base);
    indices_.push_back(base + static_cast<std::uint32_t>(i));
    indices_.push_back(base + static_cast<std::uint32_t>(i) + 1);
  }
  batches_.back().indexCount += static_cast<std::uint32_t>(3 * (n - 2));
}

void UiBatcher::Add(const UiDrawItem& item) {
  // Rejecting here, before Slot is reached, keeps invisible items from taking up a texture slot or
  // ending a batch.
  if (item.color.a <= 0 || item.rect.width <= 0 || item.rect.height <= 0) return;
  if (item.clipped && !Overlaps(item.rect, item.clip)) return;
  if (item.kind == UiDrawItem::Kind::Text)
    AddText(item);
  else
    AddImage(item);
}

void UiBatcher::AddImage(const UiDrawItem& item) {
  float amount = std::clamp(item.fillAmount, 0.0f, 1.0f);
  if (item.fill != ImageFill::None && amount <= 0) return;
  // One slot serves the whole image: nothing below calls Slot again, so all its quads or triangles
  // land in the same batch.
  const int slot = Slot({item.texture, -1});
  const float tex = static_cast<float>(slot);
  const PixelRect& r = item.rect;
  // A full radial fill falls through to the ordinary quads. A partial one ignores the nine-slice
  // borders and stretches the whole texture part over the rectangle.
  if (item.fill == ImageFill::Radial360 && amount < 1) {
    AddRadial(item, tex);
    return;
  }
  // The part of the rectangle that a linear fill keeps.
  float fx0 = r.x, fy0 = r.y, fx1 = r.x + r.width, fy1 = r.y + r.height;
  // For x 100, width 200 and amount 0.25, origin 1 keeps 250 to 300 and any other origin keeps 100
  // to 150.
  if (item.fill == ImageFill::Horizontal) {
    if (item.fillOrigin == 1)
      fx0 = fx1 - r.width * amount;
    else
      fx1 = fx0 + r.width * amount;
  } else if (item.fill == ImageFill::Vertical) {
    if (item.fillOrigin == 1)
      fy0 = fy1 - r.height * amount;
    else
      fy1 = fy0 + r.height * amount;
  }
  // Emits a quad clipped to the fill rectangle, texture coordinates following the cut.
  auto emit = [&](float x0, float y0, float x1, float y1, float ua, float vb, float ub, float vt) {
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float cx0 = std::max(x0, fx0), cx1 = std::min(x1, fx1);
    float cy0 = std::max(y0, fy0), cy1 = std::min(y1, fy1);
    if (cx1 <= cx0 || cy1 <= cy0) return;
    float w = x1 - x0, h = y1 - y0;
    // w and h are positive here, since a cut with area implies a quad with area. The fill is cut
    // first; Quad then cuts the result to the item's clip.
    Quad(item, cx0, cy0, cx1, cy1, lerp(ua, ub, (cx0 - x0) / w), lerp(vb, vt, (cy0 - y0) / h),
         lerp(ua, ub, (cx1 - x0) / w), lerp(vb, vt, (cy1 - y0) / h), tex);
  };
  if (!item.sliced || !item.borderPixels.Any()) {
    emit(r.x, r.y, r.x + r.width, r.y + r.height, item.u0, item.v1, item.u1, item.v0);
    return;
  }
  float xs[4], ys[4];
  // Only the pixel borders shrink when they do not fit; the texture borders below keep their size,
  // so a whole border is squeezed into less room rather than cropped.
  SliceAxis(r.x, r.width, item.borderPixels.left, item.borderPixels.right, xs);
  SliceAxis(r.y, r.height, item.borderPixels.bottom, item.borderPixels.top, ys);
  // Texture coordinates: u grows with x; v grows downwards, so the bottom row is v1.
  const float us[4] = {item.u0, item.u0 + item.borderUv.left, item.u1 - item.borderUv.right,
                       item.u1};
  const float vs[4] = {item.v1, item.v1 - item.borderUv.bottom, item.v0 + item.borderUv.top,
                       item.v0};
  // Slices left without area, such as a missing border or a part outside the fill, are dropped by
  // emit.
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i)
      emit(xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1]);
}

void UiBatcher::AddRadial(const UiDrawItem& item, float tex) {
  // Worked on the unit square [-1, 1]^2 and mapped onto the rectangle, so that the corners
  // sit at 45 degrees whatever the rectangle's shape.
  static constexpr float kStart[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  const int origin = std::clamp(item.fillOrigin, 0, 3);
  const float sx = kStart[origin][0], sy = kStart[origin][1];
  // With y up, a positive angle turns counter-clockwise, so clockwise negates the sine: from the
  // bottom, a clockwise quarter turn reaches the left edge.
  const float sign = item.fillClockwise ? -1.0f : 1.0f;
  const float end = std::clamp(item.fillAmount, 0.0f, 1.0f) * 2.0f * std::numbers::pi_v<float>;
  const PixelRect& r = item.rect;
  const float cx = r.x + r.width * 0.5f, cy = r.y + r.height * 0.5f;
  auto at = [&](float a) {
    float c = std::cos(a), s = std::sin(a) * sign;
    float dx = sx * c - sy * s, dy = sx * s + sy * c;
    // Dividing by the larger component pushes the unit direction out to the square's edge: at 45
    // degrees both are about 0.707 and become 1, the corner. The larger one is never near zero.
    float m = std::max(std::fabs(dx), std::fabs(dy));
    dx /= m, dy /= m;
    return Corner{cx + dx * r.width * 0.5f, cy + dy * r.height * 0.5f,
                  item.u0 + (item.u1 - item.u0) * (dx + 1) * 0.5f,
                  item.v1 + (item.v0 - item.v1) * (dy + 1) * 0.5f};
  };
  // The start direction is on an edge's middle; corners follow every quarter turn from 45.
  std::vector<float> angles{0};
  const float quarter = std::numbers::pi_v<float> * 0.5f;
  // Each corner passed needs its own angle, or a triangle's straight outer side would cut that
  // corner off. An amount of 0.9 ends at 324 degrees and gives 0, 45, 135, 225, 315, 324: five
  // triangles.
  for (float a = quarter * 0.5f; a < end; a += quarter)
    angles.push_back(a);
  angles.push_back(end);
  const Corner centre{cx, cy, (item.u0 + item.u1) * 0.5f, (item.v0 + item.v1) * 0.5f};
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    if (angles[i + 1] <= angles[i]) continue;
    Corner tri[3] = {centre, at(angles[i]), at(angles[i + 1])};
    Triangle(item, tri, tex);
  }
}

// The returned reference points into the cache; unordered_map keeps it valid through later
// insertions, and entries are erased only in Begin. Position, colour and clip are not in the key,
// so a text that moves or fades keeps its layout.
const TextLayout& UiBatcher::Layout(const UiDrawItem& item) {
  TextLayoutParams p;
  p.width = item.rect.width;
  p.height = item.rect.height;
  p.fontSize = item.fontSize;
  p.hAlign = item.hAlign;
  p.vAlign = item.vAlign;
  p.bold = item.bold;
  p.wrap = item.wrap;
  p.lineSpacing = item.lineSpacing;
  p.richText = item.richText;
  p.truncate = item.truncate;
  // The key spells out every parameter (the struct's padding is not part of it).
  const float nums[4] = {p.width, p.height, p.fontSize, p.lineSpacing};
  const char flags[7] = {static_cast<char>(p.hAlign),
                         static_cast<char>(p.vAlign),
                         p.bold,
                         p.wrap,
                         p.richText,
                         p.truncate,
                         '|'};
  // The numbers and flags have a fixed length and the text comes last, so different parameters
  // cannot run together into the same key. The scratch string is a member so that its buffer is
  // reused between lookups.
  keyScratch_.assign(reinterpret_cast<const char*>(nums), sizeof nums);
  keyScratch_.append(flags, sizeof flags);
  keyScratch_.append(item.text);
  auto it = layouts_.find(keyScratch_);
  if (it == layouts_.end())
    it = layouts_.emplace(keyScratch_, CachedLayout{LayoutText(item.text, p, *fonts_), 0}).first;
  it->second.lastUsed = frame_;
  return it->second.layout;
}

void UiBatcher::AddText(const UiDrawItem& item) {
  if (!fonts_ || !atlas_ || item.text.empty()) return;
  const TextLayout& layout = Layout(item);
  const float top = item.rect.y + item.rect.height;
  const float inv = 1.0f / static_cast<float>(atlas_->PageSize());
  for (const PlacedGlyph& g : layout.glyphs) {
    if (g.metrics.width <= 0 || g.metrics.height <= 0) continue;
    const AtlasGlyph& a = atlas_->Get(g.metrics.key, *fonts_);
    if (a.width <= 0) continue;
    // Asked for each glyph, because glyphs of one text may sit on different atlas pages, and a new
    // page may start a new batch in mid-text.
    const int slot = Slot({nullptr, static_cast<int>(a.page)});
    const float x0 = std::round(item.rect.x + g.x) + g.metrics.bearingX;
    // Layout y runs down from the rectangle's top while the screen's runs up, hence the
    // subtraction. Rounding the pen position before adding the bearing puts it on whole pixels:
    // top 150, g.y 30.4 and bearing 18 give 120 + 18 = 138 as the glyph's upper edge.
    const float y1 = std::round(top - g.y) + g.metrics.bearingY;
    // Adding kSlotsPerBatch marks the slot as glyph coverage rather than colour, so slot 2 is
    // written as 10. The atlas row a.y is the glyph's top, so it goes with y1.
    Quad(item, x0, y1 - static_cast<float>(a.height), x0 + static_cast<float>(a.width), y1,
         static_cast<float>(a.x) * inv, static_cast<float>(a.y + a.height) * inv,
         static_cast<float>(a.x + a.width) * inv, static_cast<float>(a.y) * inv,
         static_cast<float>(slot + kSlotsPerBatch));
  }
}

}  // namespace tvar::host
