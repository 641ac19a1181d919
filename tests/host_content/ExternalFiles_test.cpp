// A package that names a file outside itself is refused, and the file is never read. Shown two
// ways: the glTF reader's file-system callbacks (which refuse everything) report each request
// they were asked, and the named file, on a real file system, keeps its access time, while a
// read of an identical control file by the test itself does change its access time.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/content/PackageParser.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tools/pack/GlbWriter.h"

namespace tvar::host {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// The triangle's buffer: 3 positions, 3 indices, padding.
Bytes TriangleBuffer() {
  Bytes bin(44, 0);
  const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), pos, 36);
  const std::uint16_t idx[3] = {0, 1, 2};
  std::memcpy(bin.data() + 36, idx, 6);
  return bin;
}

std::string Document(const std::string& bufferUri, const std::string& imageUri) {
  std::string buffer = R"({"byteLength":44)" +
                       (bufferUri.empty() ? std::string() : R"(,"uri":")" + bufferUri + "\"") + "}";
  std::string images =
      imageUri.empty() ? std::string() : R"(,"images":[{"uri":")" + imageUri + R"("}])";
  return R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{"name":"T","mesh":0}],
    "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
    "buffers":[)" +
         buffer + R"(],
    "bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
    "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},
                 {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])" +
         images + "}";
}

struct timespec AccessTime(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_atim;
}

bool Same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

class ExternalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tvar-content-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    Write("side.bin", TriangleBuffer());
    Write("side.png", test::MakePng(4, 4));
    Write("control.bin", TriangleBuffer());
    oldCwd_ = fs::current_path();
    fs::current_path(dir_);  // relative names resolve here, where the files are
  }
  void TearDown() override {
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Written, then given an access time two days before its modification time, so that any
  // read would move the access time even on a relatime mount.
  void Write(const std::string& name, const Bytes& b) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), long(b.size()));
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    times[0] = times[1];
    times[0].tv_sec -= 2 * 24 * 3600;
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
  }

  fs::path dir_;
  fs::path oldCwd_;
};

TEST_F(ExternalFiles, TheDocumentLoadsWhenItsDataIsEmbedded) {
  // The fixture is sound: the same document with the same bytes as a data: URI loads.
  const std::string uri = "data:application/octet-stream;base64," + test::Base64(TriangleBuffer());
  PackageParseResult r = ParsePackage(pack::AssembleGlb(Document(uri, ""), {}));
  ASSERT_TRUE(r.package) << r.error;
  EXPECT_TRUE(r.package->FindTemplate("T"));
  const std::string image = "data:image/png;base64," + test::Base64(test::MakePng(4, 4));
  EXPECT_TRUE(ParsePackage(pack::AssembleGlb(Document(uri, image), {})).package);
}

TEST_F(ExternalFiles, ABufferOrImageNamingAFileYieldsNoPackageAndNoRead) {
  const std::string embedded =
      "data:application/octet-stream;base64," + test::Base64(TriangleBuffer());
  const std::string bin = (dir_ / "side.bin").string();
  const std::string png = (dir_ / "side.png").string();
  struct Case {
    const char* what;
    std::string bufferUri, imageUri;
    fs::path file;
    bool readerAsks;  // buffers go to the file-system callbacks; images never get that far
  } cases[] = {
      {"buffer, relative", "side.bin", "", dir_ / "side.bin", true},
      {"buffer, relative with ..", "../" + dir_.filename().string() + "/side.bin", "",
       dir_ / "side.bin", true},
      {"buffer, absolute", bin, "", dir_ / "side.bin", true},
      {"buffer, file URL", "file://" + bin, "", dir_ / "side.bin", true},
      {"buffer, percent-encoded", "side%2Ebin", "", dir_ / "side.bin", true},
      {"image, relative", embedded, "side.png", dir_ / "side.png", false},
      {"image, absolute", embedded, png, dir_ / "side.png", false},
      {"image, file URL", embedded, "file://" + png, dir_ / "side.png", false},
      {"image, disguised data", embedded, "data:text/plain," + png, dir_ / "side.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const timespec before = AccessTime(c.file);
    PackageParseResult r = ParsePackage(pack::AssembleGlb(Document(c.bufferUri, c.imageUri), {}));
    EXPECT_FALSE(r.package);
    EXPECT_FALSE(r.error.empty());
    if (c.readerAsks) {
      EXPECT_GT(r.fileSystemRequests, 0);
    }
    EXPECT_TRUE(Same(AccessTime(c.file), before)) << c.file;
  }

  // The control: a read through the file system moves the access time here.
  const fs::path control = dir_ / "control.bin";
  const timespec before = AccessTime(control);
  test::ReadFile(control.string());
  if (Same(AccessTime(control), before))
    GTEST_SKIP() << "this file system does not record reads (noatime); the access-time half of "
                    "the proof is void here, the file-system callback half stands";
}

}  // namespace
}  // namespace tvar::host
