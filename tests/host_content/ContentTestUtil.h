#pragma once
// Helpers for the content-package tests: images made in code, small hand-written glTF
// documents, and the real catalogue's packages as tvar-pack builds them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/pack/Packager.h"

namespace tvar::test {

using Bytes = std::vector<std::uint8_t>;

// A w x h RGBA gradient, deterministic.
Bytes Gradient(int w, int h);
Bytes MakePng(int w, int h);
// Baseline JPEG (quality 90) of a w x h gradient; grey when gray is set.
Bytes MakeJpeg(int w, int h, bool gray = false);
// A PNG signature and IHDR chunk claiming w x h, then nothing: no pixel data at all.
Bytes ForgedPngHeader(std::uint32_t w, std::uint32_t h);
// A JPEG whose frame header claims w x h, with no scan data.
Bytes ForgedJpegHeader(std::uint16_t w, std::uint16_t h);

std::string Base64(std::span<const std::uint8_t> bytes);

// A one-triangle mesh in a BIN chunk, for hand-written documents: buffer 0 holds 3 float3
// positions (36 bytes) then 3 u16 indices (6 bytes, padded to 8). `json` is the document
// without "buffers", "bufferViews" and "accessors", which this adds (views 0 and 1, accessors
// 0 positions and 1 indices), so cases can break one thing at a time. Returns the GLB.
Bytes TriangleGlb(const std::string& jsonWithoutBuffers);

// The offered models of the shipped assets, planned as tvar-pack plans them.
std::vector<pack::ModelPlan> ShippedPlans();

Bytes ReadFile(const std::string& path);

}  // namespace tvar::test
