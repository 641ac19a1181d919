// tvar-pack end to end: the command line writes one package per offered model into a real
// folder, the same bytes every run, and the dev server serves them where the loader asks.
#include "tools/pack/Packager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/content/ContentService.h"
#include "host/content/PackageParser.h"
#include "host/http/CurlHttpClient.h"
#include "tests/host_content/ContentTestUtil.h"
#include "tests/support/TempDir.h"
#include "tools/devserver/DevServer.h"

namespace tvar::pack {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// RunPack takes its arguments the way main does, so the strings are held by value here and stay
// alive and writable until it returns. The program name fills argv[0], which means that Pack({})
// calls it with a count of 1.
int Pack(std::vector<std::string> args) {
  std::vector<char*> argv;
  static std::string name = "tvar-pack";
  argv.push_back(name.data());
  for (auto& a : args)
    argv.push_back(a.data());
  return RunPack(int(argv.size()), argv.data());
}

std::string DataRoot() {
  return (fs::path(TVAR_ASSETS_DIR) / "data").string();
}

TEST(Packager, WritesOnePackagePerOfferedModelTheSameEveryRun) {
  TempDir a, b;
  // Both runs start from an empty folder of their own, so the second cannot pass by finding the
  // first one's files.
  ASSERT_EQ(Pack({"--data", DataRoot(), "--out", a.Path()}), 0);
  ASSERT_EQ(Pack({"--data", DataRoot(), "--out", b.Path()}), 0);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(a.Path()))
    names.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared
  // with the sorted list.
  std::sort(names.begin(), names.end());
  // The whole list is compared: a newly offered model needs its name added here, in sorted place.
  EXPECT_EQ(names, (std::vector<std::string>{"a5", "a7", "a9", "m4", "m6", "m8", "q7", "qh", "qj",
                                             "s3", "s5", "sp", "v5", "v8", "v9", "vc7", "vt7"}));
  for (auto& n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(test::ReadFile((fs::path(a.Path()) / n).string()),
              test::ReadFile((fs::path(b.Path()) / n).string()));
  }
  // The whitelist decides: V9's 98-inch row is not offered, M3X is not in the catalogue.
  host::PackageParseResult v9 =
      host::ParsePackage(test::ReadFile((fs::path(a.Path()) / "v9").string()));
  ASSERT_TRUE(v9.package);
  // This pair belongs together: the 85-inch template shows that the missing 98-inch one is not due
  // to an empty package.
  EXPECT_FALSE(v9.package->FindTemplate("98V9_Stand_Prefab"));
  EXPECT_TRUE(v9.package->FindTemplate("85V9_Stand_Prefab"));
  EXPECT_FALSE(fs::exists(fs::path(a.Path()) / "m3x"));
}

TEST(Packager, BadUsageAndBadDataExitWithTwo) {
  TempDir out, data;
  EXPECT_EQ(Pack({}), 2);
  EXPECT_EQ(Pack({"--data", DataRoot()}), 2);
  // Everything but the last argument is valid here, so the unknown option alone must cause the 2.
  EXPECT_EQ(Pack({"--data", DataRoot(), "--out", out.Path(), "--what"}), 2);
  EXPECT_EQ(Pack({"--data", data.Path(), "--out", out.Path()}), 2);  // no tables
  // The real catalogue is copied in, so this run differs from the one before by having both files.
  fs::copy(fs::path(TVAR_ASSETS_DIR) / "data/catalogue.json", fs::path(data.Path()));
  // The temporary stream closes at the end of this statement, so the row is on disk before Pack
  // reads it. It has all 15 fields, so the field count is not what fails.
  std::ofstream(fs::path(data.Path()) / "size_table.csv")
      << "header\n1,AB,AB Name,1,d,55,1000,200,x,1000,30,600,null,0,10\n";
  EXPECT_EQ(Pack({"--data", data.Path(), "--out", out.Path()}), 2);
}

TEST(Packager, TableErrorsNameTheFileAndLine) {
  std::vector<SizeRow> rows;
  std::string error;
  EXPECT_FALSE(
      ReadSizeTable("h\n1,AB,n,1,d,55,1,2,3,4,5,6,null,0,10\n1,AB,n,1\n", "t.csv", rows, error));
  EXPECT_EQ(error, "t.csv:3: a row needs 15 fields, has 4");
  rows.clear();
  // A negative depth is refused with the same text as one that is no number.
  EXPECT_FALSE(ReadSizeTable("h\n1,AB,n,1,d,55,1,2,3,4,-5,6,null,0,10\n", "t.csv", rows, error));
  EXPECT_EQ(error, "t.csv:2: the wall depth is not a number of millimetres");
  rows.clear();
  EXPECT_FALSE(ReadSizeTable("h\n1,AB,n,1,d,55,1,2,3,4,24.9,6,null,0,10\nno line feed", "t.csv",
                             rows, error));
  EXPECT_EQ(error, "t.csv:3: a row needs 15 fields, has 1")
      << "a last row without line feed is read";
  rows.clear();
  ASSERT_TRUE(ReadSizeTable(
      "h\n1,AB,n,1,d,55,1,2,3,4,24.9,6,null,0,10\n2,AB,n,1,d,65,1,2,3,4,5,6,null,0,10", "t.csv",
      rows, error));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].wallD, 24.9);
  EXPECT_EQ(rows[1].inch, 65);
  rows.clear();
  // With CRLF line ends the carriage return must neither spoil the last field nor make a row.
  ASSERT_TRUE(
      ReadSizeTable("h\r\n1,AB,n,1,d,55,1,2,3,4,24.9,6,null,0,10\r\n", "t.csv", rows, error));
  EXPECT_EQ(rows.size(), 1u) << "an empty piece after the final line feed is no row";
}

// The packages as the dev server serves them, loaded through the real client and service.
TEST(Packager, TheDevServerServesWhatTheLoaderAsksFor) {
  TempDir out;
  ASSERT_EQ(Pack({"--data", DataRoot(), "--out", out.Path()}), 0);
  tools::DevServerOptions o;
  o.contentDir = out.Path();
  tools::DevServer server(o, [](std::string_view) {});
  ASSERT_TRUE(server.Start().ok);
  host::CurlHttpClient http;
  // The service is declared after the client it uses, and so is destroyed before it.
  host::ContentService service(http);
  auto r = service.Request(server.BaseUrl() + "/Android/qh");
  // The wait gives up after 20000 sleeps of at least a millisecond, so 20 seconds or more; the
  // assertion below tells a timeout from an answer.
  for (int i = 0; i < 20000 && !r->IsDone(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(r->IsDone());
  auto p = r->TakePackage();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->FindTemplate("55QH_Wall_Prefab"));
  EXPECT_FALSE(p->FindTemplate("55QH_Stand_Prefab"));  // wall only: a connection box
}

}  // namespace
}  // namespace tvar::pack
