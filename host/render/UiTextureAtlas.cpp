#include "host/render/UiTextureAtlas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tvar::host {

namespace {

// The alpha of `count` RGBA texels ANDed together: 255 when every one is opaque. The texels are
// ANDed as whole words, which keeps each byte in its place, so the result's fourth byte is the
// alpha whatever the byte order.
std::uint8_t AlphaOfAll(const std::uint8_t* texels, int count) {
  std::uint64_t a = ~0ull, b = ~0ull;
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    std::uint64_t v[2];
    std::memcpy(v, texels + static_cast<size_t>(i) * 4, sizeof v);
    a &= v[0];
    b &= v[1];
  }
  std::uint32_t halves[2];
  const std::uint64_t ab = a & b;
  std::memcpy(halves, &ab, sizeof halves);
  std::uint32_t all = halves[0] & halves[1];
  for (; i < count; ++i) {
    std::uint32_t v;
    std::memcpy(&v, texels + static_cast<size_t>(i) * 4, sizeof v);
    all &= v;
  }
  std::uint8_t bytes[4];
  std::memcpy(bytes, &all, sizeof bytes);
  return bytes[3];
}
}  // namespace

bool UiTextureAtlas::Allocate(int w, int h, int& layer, int& x, int& y) {
  // Next fit over the packing layers, shelf by shelf; the border is part of the cell.
  const int cw = w + 2, ch = h + 2;
  if (w > kMaxPacked || h > kMaxPacked) {
    for (int l = 0; l < kLayers - kGlyphLayers; ++l) {
      Shelves& s = shelves_[l];
      if (s.x != 0 || s.y != 0) continue;
      s.y = kLayerSize;  // the layer is full
      layer = l;
      x = y = 0;
      return true;
    }
    return false;
  }
  for (int l = 0; l < kLayers - kGlyphLayers; ++l) {
    Shelves& s = shelves_[l];
    if (s.x + cw > kLayerSize) {  // the next shelf
      s.y += s.height;
      s.x = 0;
      s.height = 0;
    }
    if (s.y + ch > kLayerSize) continue;
    layer = l;
    x = s.x + 1;
    y = s.y + 1;
    s.x += cw;
    s.height = std::max(s.height, ch);
    return true;
  }
  return false;
}

AtlasSpot UiTextureAtlas::SpotOf(const Entry& e) const {
  const float k = 1.0f / static_cast<float>(kLayerSize);
  return {e.layer,
          static_cast<float>(e.x) * k,
          static_cast<float>(e.y) * k,
          static_cast<float>(e.x + e.width) * k,
          static_cast<float>(e.y + e.height) * k,
          e.opaque};
}

UiTextureAtlas::Placed UiTextureAtlas::Place(const Texture& t, std::uint64_t frame) {
  if (t.width <= 0 || t.height <= 0 || t.width > kLayerSize || t.height > kLayerSize ||
      t.pixels.size() != static_cast<size_t>(t.width) * t.height * 4)
    return Placed::Alone;
  auto it = t.uiAtlasId ? entries_.find(t.uiAtlasId) : entries_.end();
  if (it != entries_.end() && it->second.owner != &t) it = entries_.end();  // a copy: its own
  if (it != entries_.end() && (it->second.width != t.width || it->second.height != t.height)) {
    entries_.erase(it);  // resized: packed anew (the old cell waits for a reset)
    it = entries_.end();
  }
  if (it == entries_.end()) {
    White();  // the white block goes first into a fresh atlas
    Entry e;
    if (!Allocate(t.width, t.height, e.layer, e.x, e.y)) return Placed::Full;
    e.owner = &t;
    e.width = t.width;
    e.height = t.height;
    e.version = t.version - 1;  // uploaded below
    t.uiAtlasId = nextId_++;
    it = entries_.emplace(t.uiAtlasId, e).first;
  }
  Entry& e = it->second;
  e.lastUsed = frame;
  if (e.version != t.version) {
    e.version = t.version;
    MapTranslucentCells(t, e);
    e.opaque = e.translucentCells.back() == 0;  // the sum over every cell
    if (e.opaque) {
      e.translucentCells.clear();
      e.translucentCells.shrink_to_fit();
    }
    uploads_.push_back({&t, e.layer, e.x, e.y});
  }
  return Placed::Packed;
}

AtlasSpot UiTextureAtlas::Spot(const Texture& t) const {
  auto it = t.uiAtlasId ? entries_.find(t.uiAtlasId) : entries_.end();
  if (it == entries_.end() || it->second.owner != &t) return {};
  return SpotOf(it->second);
}

void UiTextureAtlas::MapTranslucentCells(const Texture& t, Entry& e) {
  const int w = t.width, h = t.height, n = kOpaqueCell;
  e.cellsX = (w + n - 1) / n;
  e.cellsY = (h + n - 1) / n;
  const size_t stride = static_cast<size_t>(e.cellsX) + 1;
  e.translucentCells.assign(stride * (static_cast<size_t>(e.cellsY) + 1), 0);
  // First each cell's own mark (1: some texel is translucent), at (x + 1, y + 1). Texels are
  // ANDed whole, several at a time, and the alpha byte of the result tested once: this runs on
  // the frame thread for every texture packed, so it must not go texel by texel. A row whose
  // texels are all opaque (most of a picture's) marks nothing.
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &t.pixels[static_cast<size_t>(y) * w * 4];
    if (AlphaOfAll(row, w) == 255) continue;
    std::uint32_t* cells = &e.translucentCells[(static_cast<size_t>(y / n) + 1) * stride + 1];
    for (int c = 0, x0 = 0; x0 < w; ++c, x0 += n)
      if (AlphaOfAll(row + static_cast<size_t>(x0) * 4, std::min(n, w - x0)) != 255) cells[c] = 1;
  }
  // ... then summed over the rows and columns before it.
  for (size_t y = 1; y <= static_cast<size_t>(e.cellsY); ++y)
    for (size_t x = 1; x < stride; ++x)
      e.translucentCells[y * stride + x] += e.translucentCells[y * stride + x - 1] +
                                            e.translucentCells[(y - 1) * stride + x] -
                                            e.translucentCells[(y - 1) * stride + x - 1];
}

bool UiTextureAtlas::OpaqueIn(const Texture& t, float u0, float v0, float u1, float v1) const {
  auto it = t.uiAtlasId ? entries_.find(t.uiAtlasId) : entries_.end();
  if (it == entries_.end() || it->second.owner != &t) return false;
  const Entry& e = it->second;
  if (e.opaque) return true;
  if (e.translucentCells.empty()) return false;
  // The texels linear filtering may read, one further each side, then the cells holding them.
  auto span = [](float a, float b, int size, int cells, int& c0, int& c1) {
    const float lo = std::min(a, b) * static_cast<float>(size);
    const float hi = std::max(a, b) * static_cast<float>(size);
    const int t0 = std::clamp(static_cast<int>(std::floor(lo)) - 1, 0, size - 1);
    const int t1 = std::clamp(static_cast<int>(std::ceil(hi)) + 1, 1, size);  // past the last
    c0 = std::min(t0 / kOpaqueCell, cells - 1);
    c1 = std::max((t1 + kOpaqueCell - 1) / kOpaqueCell, c0 + 1);
  };
  int x0, x1, y0, y1;
  span(u0, u1, e.width, e.cellsX, x0, x1);
  span(v0, v1, e.height, e.cellsY, y0, y1);
  const size_t stride = static_cast<size_t>(e.cellsX) + 1;
  const auto at = [&](int x, int y) { return e.translucentCells[static_cast<size_t>(y) * stride + x]; };
  return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0) == 0;
}

AtlasSpot UiTextureAtlas::White() {
  if (!haveWhite_) {
    if (!Allocate(kWhite - 2, kWhite - 2, white_.layer, white_.x, white_.y)) return {};
    white_.width = white_.height = kWhite - 2;
    white_.opaque = true;
    haveWhite_ = true;
    uploads_.push_back({nullptr, white_.layer, white_.x, white_.y});
  }
  // The centre of the block: linear filtering there reads white alone.
  AtlasSpot s = SpotOf(white_);
  s.u0 = s.u1 = (s.u0 + s.u1) * 0.5f;
  s.v0 = s.v1 = (s.v0 + s.v1) * 0.5f;
  return s;
}

bool UiTextureAtlas::Reset(std::uint64_t frame) {
  bool stale = false;
  for (auto& [id, e] : entries_)
    stale = stale || e.lastUsed != frame;
  if (!stale) return false;
  entries_.clear();
  for (Shelves& s : shelves_)
    s = {};
  haveWhite_ = false;
  uploads_.clear();
  return true;
}

std::vector<UiTextureAtlas::Upload> UiTextureAtlas::TakeUploads() {
  std::vector<Upload> out;
  out.swap(uploads_);
  return out;
}

void UiTextureAtlas::WithBorder(const Texture& t, std::vector<std::uint8_t>& out) {
  const int w = t.width, h = t.height, bw = w + 2;
  out.resize(static_cast<size_t>(bw) * (h + 2) * 4);
  auto row = [&](int dst, int src) {
    std::uint8_t* d = &out[static_cast<size_t>(dst) * bw * 4];
    const std::uint8_t* s = &t.pixels[static_cast<size_t>(src) * w * 4];
    std::memcpy(d + 4, s, static_cast<size_t>(w) * 4);
    std::memcpy(d, s, 4);
    std::memcpy(d + static_cast<size_t>(w + 1) * 4, s + static_cast<size_t>(w - 1) * 4, 4);
  };
  row(0, 0);
  for (int y = 0; y < h; ++y)
    row(y + 1, y);
  row(h + 1, h - 1);
}

}  // namespace tvar::host
