/*
 * Feeds generated, truncated and forged image files to DecodeImage, then puts images into whole
 * packages and runs ParsePackage on them, so the size limits are shown to hold at both levels.
 * Most tests are tables of cases, with SCOPED_TRACE naming the case in a failure. Where an input
 * could be refused for more than one reason, the error text is matched to tell which check refused
 * it.
 */
#include "host/content/ImageDecoder.h"

#include <gtest/gtest.h>

#include <string>

#include "host/content/PackageParser.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tools/pack/GlbWriter.h"

namespace tvar::host {
namespace {

using test::Bytes;

TEST(ImageDecoder, DecodesPngAndJpegToRgba) {
  struct Case {
    const char* what;
    Bytes bytes;
    int w, h;
    int tolerance;  // JPEG is lossy
  } cases[] = {
      {"png", test::MakePng(33, 17), 33, 17, 0},
      {"jpeg", test::MakeJpeg(33, 17), 33, 17, 12},
      {"grey jpeg", test::MakeJpeg(16, 16, true), 16, 16, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage d = DecodeImage(c.bytes, {});
    ASSERT_TRUE(d.texture) << d.error;
    EXPECT_EQ(d.texture->width, c.w);
    EXPECT_EQ(d.texture->height, c.h);
    // The decoder must return four channels even for the grey JPEG: 16 x 16 gives 1024 bytes. This
    // has to be an ASSERT, because the loop below indexes the pixels by the size of the expected
    // picture.
    ASSERT_EQ(d.texture->pixels.size(), size_t(c.w) * size_t(c.h) * 4);
    // The grey picture is checked for its size only, since Gradient makes the reference picture
    // and takes no grey option.
    if (std::string(c.what) == "grey jpeg") continue;
    Bytes expected = test::Gradient(c.w, c.h);
    // Keeps the greatest difference over all channel bytes, alpha included, so a bad picture gives
    // one failure with its worst error and not one per byte. A 33 x 17 picture has 2244 such
    // bytes.
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      worst = std::max(worst, std::abs(int(expected[i]) - int(d.texture->pixels[i])));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(ImageDecoder, CapsDimensionsFromTheHeader) {
  const ImageLimits limits;  // 4096 x 4096
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
  } cases[] = {
      {"png at the width cap", test::MakePng(4096, 1), true},
      {"png at the height cap", test::MakePng(1, 4096), true},
      {"png one wider", test::MakePng(4097, 1), false},
      {"png one taller", test::MakePng(1, 4097), false},
      {"jpeg at the cap", test::MakeJpeg(4096, 8), true},
      {"jpeg one wider", test::MakeJpeg(4097, 8), false},
      {"jpeg one taller", test::MakeJpeg(8, 4097), false},
      // Headers alone that claim giant images: refused from the header, nothing allocated.
      {"png claiming 100000 x 100000", test::ForgedPngHeader(100000, 100000), false},
      {"png claiming 2^31 - 1 square", test::ForgedPngHeader(0x7fffffff, 0x7fffffff), false},
      {"jpeg claiming 65500 x 65500", test::ForgedJpegHeader(65500, 65500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage d = DecodeImage(c.bytes, limits);
    // The cap is inclusive: 4096 on a side decodes and 4097 does not. The decoder's error is
    // printed if the outcome is not the expected one.
    EXPECT_EQ(bool(d.texture), c.ok) << d.error;
    if (!c.ok) {
      EXPECT_FALSE(d.error.empty());
    }
  }
  // A smaller cap is honoured the same way.
  EXPECT_FALSE(DecodeImage(test::MakePng(65, 64), {64, 64}).texture);
  // Together with the 65 x 64 picture above, this shows that the caller's limits are applied,
  // since both pictures are far below 4096.
  EXPECT_TRUE(DecodeImage(test::MakePng(64, 64), {64, 64}).texture);
  // One side over the cap is enough, however small the area: 100000 x 1 is only 100000 pixels.
  // Matching "exceeds" proves that the cap refused it, since this header has no pixel data and
  // would fail in decoding anyway.
  EXPECT_NE(DecodeImage(test::ForgedPngHeader(100000, 1), limits).error.find("exceeds"),
            std::string::npos);
}

TEST(ImageDecoder, RefusesOtherFormatsAndBrokenFiles) {
  // Whole files to cut pieces from. At 20 x 20 they are far within the default cap, so the
  // truncated cases cannot be refused for their size.
  Bytes png = test::MakePng(20, 20);
  Bytes jpeg = test::MakeJpeg(20, 20);
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
      {"bmp", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"webp", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}},
      {"png signature only", Bytes(png.begin(), png.begin() + 8)},
      {"png cut in half", Bytes(png.begin(), png.begin() + long(png.size() / 2))},
      {"png header without pixels", test::ForgedPngHeader(20, 20)},
      {"jpeg start only", Bytes(jpeg.begin(), jpeg.begin() + 3)},
      {"jpeg without scans", test::ForgedJpegHeader(20, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedImage d = DecodeImage(c.bytes, {});
    EXPECT_FALSE(d.texture);
    EXPECT_FALSE(d.error.empty());
  }
}

// An image in a package: within the cap it loads, above it the whole package is refused.
TEST(ImageDecoder, AnOversizedImageRefusesItsPackage) {
  // Builds a package with one textured triangle. The writer's calls depend on each other's
  // results: the texture index goes into the material, the material index into the mesh, the mesh
  // index into the node, and the node becomes a root.
  auto packageWith = [](const Bytes& image, const char* mime) {
    pack::GlbWriter w;
    int tex = w.AddImageTexture("picture", image, mime);
    pack::MaterialData m;
    m.baseColorTexture = tex;
    int mat = w.AddMaterial(m);
    pack::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2};
    mesh.material = mat;
    pack::NodeData n;
    n.name = "Image";
    n.mesh = w.AddMesh(mesh);
    w.AddRoot(w.AddNode(n));
    return w.Finish();
  };
  ContentOptions o;
  // Well below the decoder's default of 4096, so the refusal of a 513-pixel side shows that
  // ParsePackage passes these limits on to the image decoding.
  o.imageLimits = {512, 512};
  struct Case {
    const char* what;
    Bytes image;
    const char* mime;
    bool ok;
  } cases[] = {
      {"png at the cap", test::MakePng(512, 16), "image/png", true},
      {"png over the cap", test::MakePng(513, 16), "image/png", false},
      {"jpeg at the cap", test::MakeJpeg(16, 512), "image/jpeg", true},
      {"jpeg over the cap", test::MakeJpeg(16, 513), "image/jpeg", false},
      {"a gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "image/gif", false},
      // The declared type does not matter; the bytes do.
      {"png declared as jpeg", test::MakePng(8, 8), "image/jpeg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackageParseResult r = ParsePackage(packageWith(c.image, c.mime), o);
    EXPECT_EQ(bool(r.package), c.ok) << r.error;
    if (!c.ok) {
      // The package holds a single image, so its index is 0. The match shows that the image caused
      // the refusal and not the mesh or the container.
      EXPECT_NE(r.error.find("image 0"), std::string::npos) << r.error;
    }
  }
}

// The decoded pixels of a package are capped together, and each image is held to what is
// left of the budget from its header, before it is decoded: four 4096 x 4096 pictures in a
// small package would otherwise decode to 256 MiB.
TEST(ImageDecoder, ThePackagesDecodedPixelsAreCappedBeforeDecoding) {
  // Gives each picture its own material, mesh and node. The same MeshData is reused for all of
  // them, with only its material replaced before each AddMesh.
  auto packageWith = [](const std::vector<Bytes>& images) {
    pack::GlbWriter w;
    pack::MeshData mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.indices = {0, 1, 2};
    for (size_t i = 0; i < images.size(); ++i) {
      pack::MaterialData m;
      m.baseColorTexture = w.AddImageTexture("picture" + std::to_string(i), images[i], "image/png");
      mesh.material = w.AddMaterial(m);
      pack::NodeData n;
      n.name = "Image" + std::to_string(i);
      n.mesh = w.AddMesh(mesh);
      w.AddRoot(w.AddNode(n));
    }
    return w.Finish();
  };
  const Bytes small = test::MakePng(64, 64);  // 16 KiB decoded
  struct Case {
    const char* what;
    std::vector<Bytes> images;
    std::uint64_t budget;
    bool ok;
  } cases[] = {
      {"four within the budget", {small, small, small, small}, 4 * 16384, true},
      {"four, one over the budget", {small, small, small, small}, 4 * 16384 - 1, false},
      // The forged header has no pixel data: had it been decoded, the error would be libpng's.
      {"a huge header after a small image",
       {small, test::ForgedPngHeader(4096, 4096)},
       64ull << 20,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContentOptions o;
    // A 64 x 64 picture decodes to 16384 bytes, so four need exactly 65536 and a budget of 65535
    // leaves the fourth one byte short. In the last case 64 MiB is exactly what 4096 x 4096 needs,
    // but the small picture has already used 16384 bytes of it, so the claimed size no longer
    // fits.
    o.maxDecodedImageBytes = c.budget;
    PackageParseResult r = ParsePackage(packageWith(c.images), o);
    EXPECT_EQ(bool(r.package), c.ok) << r.error;
    if (!c.ok) {
      EXPECT_NE(r.error.find("decoded images exceed"), std::string::npos) << r.error;
    }
  }
}

// Embedded data: images are read from the document itself, like buffer views.
TEST(ImageDecoder, DataUriImagesLoad) {
  const std::string uri = "data:image/png;base64," + test::Base64(test::MakePng(4, 4));
  const std::string json = R"({"asset":{"version":"2.0"},"nodes":[{"name":"n"}],
      "images":[{"uri":")" +
                           uri + R"("}]})";
  PackageParseResult r = ParsePackage(test::TriangleGlb(json));
  EXPECT_TRUE(r.package) << r.error;
  // One pixel over the default width cap. No material or node refers to the picture in either
  // document, so the refusal below also shows that an image is checked when nothing uses it.
  const std::string big = "data:image/png;base64," + test::Base64(test::MakePng(4097, 1));
  const std::string json2 = R"({"asset":{"version":"2.0"},"nodes":[{"name":"n"}],
      "images":[{"uri":")" + big +
                            R"("}]})";
  EXPECT_FALSE(ParsePackage(test::TriangleGlb(json2)).package);
}

}  // namespace
}  // namespace tvar::host
