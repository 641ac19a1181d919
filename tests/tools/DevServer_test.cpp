// The dev server: form unescaping, the content-folder confinement, the reports file, and the
// real tvar-devserver program started as a child process and fetched through the HTTP client.

#include "tools/devserver/DevServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "host/http/CurlHttpClient.h"
#include "tests/host_http/HttpTestUtil.h"

// POSIX leaves this declaration to the program. Child hands it to posix_spawn so that the server
// runs with the test's own environment.
extern char** environ;

namespace tvar::tools {
namespace {

using tvar::testing::RawExchange;
using tvar::testing::RawStatus;
using tvar::testing::ReadFile;
using tvar::testing::TempDir;
using tvar::testing::WaitUntil;

// One report in both forms, as posted and as it must be stored: %7b is an opening brace, %22 a
// quote, %3a a colon and %2c a comma.
constexpr const char* kExampleBody =
    "%7b%22Model%22%3a%22AB12%22%2c%22Size%22%3a0%2c%22Type%22%3a1%7d";
constexpr const char* kExampleJson = R"({"Model":"AB12","Size":0,"Type":1})";

std::string AsString(const std::vector<std::uint8_t>& v) {
  return std::string(v.begin(), v.end());
}

// In form encoding a plus stands for a space, so a real plus has to travel as %2b: "1%2b1" gives
// "1+1". The three escapes in "%ea%b0%80" become three separate bytes, which together are one
// UTF-8 character.
TEST(FormUnescape, DecodesEscapesOfEitherCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {kExampleBody, kExampleJson},
      {"a%20b", "a b"},
      {"a+b", "a b"},
      {"1%2b1", "1+1"},
      {"1%2B1", "1+1"},
      {"%25%7C%5e", "%|^"},
      {"%ea%b0%80", "\xea\xb0\x80"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::optional<std::string> got = FormUnescape(c.in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.out);
  }
}

// A percent sign needs two hex digits right behind it. "%4" ends too soon, "%4g" and "%g4" have
// one bad digit each, and "x%%41" fails at its first percent although "%41" alone would be valid.
TEST(FormUnescape, RefusesBrokenEscapes) {
  for (const char* in : {"%", "%4", "abc%", "%zz", "%4g", "%g4", "x%%41"}) {
    SCOPED_TRACE(in);
    EXPECT_FALSE(FormUnescape(in).has_value());
  }
}

TEST(IsContentCode, AcceptsOnlyLowerCaseLettersDigitsDashAndUnderscore) {
  for (const char* ok : {"ab12", "a", "0", "model-x_2"}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(IsContentCode(ok));
  }
  for (const char* bad : {"", "AB12", "ab.12", "..", ".", "a/b", "a%2f", "a b", "é", "a\\b"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsContentCode(bad));
  }
  // Both sides of the length limit: 128 characters pass, 129 do not.
  EXPECT_TRUE(IsContentCode(std::string(128, 'a')));
  EXPECT_FALSE(IsContentCode(std::string(129, 'a')));
}

// Gives each test a running server over its own folder. The content folder holds a package, a
// subfolder and a link, and a file that must stay unreachable lies next to it.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(temp_.Path() / "content");
    std::filesystem::create_directory(temp_.Path() / "content" / "sub");
    package_ = tvar::testing::PatternBytes(100000, 5);
    temp_.Write("content/ab12", package_);
    temp_.Write("content/sub/x", "in a subfolder");
    temp_.Write("secret", "outside the content folder");
    // The link has an acceptable name and sits inside the content folder, but leads out of it, so
    // checking the name alone would not stop it.
    std::filesystem::create_symlink(temp_.Path() / "secret", temp_.Path() / "content" / "link");
    DevServerOptions options;
    options.contentDir = (temp_.Path() / "content").string();
    options.reportsFile = Reports().string();
    // The server may log while the test thread is reading, so the callback and Lines() share the
    // mutex.
    server_ = std::make_unique<DevServer>(options, [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
    HttpStartResult r = server_->Start();
    ASSERT_TRUE(r.ok) << r.error;
  }

  std::filesystem::path Reports() const { return temp_.Path() / "reports.jsonl"; }

  // Sends the target and body exactly as given, so a test can post broken escapes. The length is
  // taken from the encoded body, not from the text it decodes to.
  std::string Post(const std::string& target, const std::string& body) {
    return RawExchange(server_->Port(),
                       "POST " + target +
                           " HTTP/1.1\r\nContent-Type: " + "application/x-www-form-urlencoded\r\n" +
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  }

  // Returns a copy made under the lock, so the caller can search it while the server goes on
  // logging.
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  TempDir temp_;
  std::string package_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::unique_ptr<DevServer> server_;  // last: stopped before what its log touches goes
};

TEST_F(DevServerTest, ServesAPackageThroughTheHttpClient) {
  host::CurlHttpClient client;
  auto req = client.Get(server_->BaseUrl() + "/Android/ab12");
  ASSERT_TRUE(WaitUntil([&] { return req->IsDone(); }));
  EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
  EXPECT_EQ(req->Status(), 200);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both 100000-byte bodies.
  EXPECT_TRUE(AsString(req->TakeBody()) == package_);
  // The client can have the whole body before the server logs the request, so the line is waited
  // for.
  ASSERT_TRUE(WaitUntil([&] { return !Lines().empty(); }));
  EXPECT_EQ(Lines().back(), "GET /Android/ab12 200 " + std::to_string(package_.size()));
}

// The targets are written to the socket as they stand, because libcurl by default folds "/../"
// away before sending and the server would never see it.
TEST_F(DevServerTest, NothingOutsideTheContentFolderIsReachable) {
  for (const char* target :
       {"/Android/../secret", "/Android/%2e%2e/secret", "/Android/%2e%2e", "/Android/..%2fsecret",
        "/Android/AB12", "/Android/", "/Android/ab12/", "/Android/ab12%00", "/Android/.",
        "/Android/sub", "/Android/sub/x", "/Android/link", "/Android/absent", "/Android", "/secret",
        "/content/ab12"}) {
    SCOPED_TRACE(target);
    std::string answer =
        RawExchange(server_->Port(), std::string("GET ") + target + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(RawStatus(answer), 404) << answer.substr(0, 100);
    // The status alone is not enough: the body of the refusal must not carry the file's text
    // either.
    EXPECT_EQ(answer.find("outside the content folder"), std::string::npos);
  }
  // A query does not change which file is served.
  EXPECT_EQ(
      RawStatus(RawExchange(server_->Port(), "GET /Android/ab12?x=../secret HTTP/1.1\r\n\r\n")),
      200);
}

TEST_F(DevServerTest, AppendsEachReportAsOneUnescapedLine) {
  EXPECT_EQ(RawStatus(Post("/share/upload", kExampleBody)), 200);
  EXPECT_EQ(ReadFile(Reports()), std::string(kExampleJson) + "\n");
  // The second report must follow the first and not replace it. Its %20 becomes a space and its
  // %2b a plus, giving "A B+".
  EXPECT_EQ(RawStatus(Post("/share/upload", "%7b%22Model%22%3a%22A%20B%2b%22%7d")), 200);
  EXPECT_EQ(ReadFile(Reports()), std::string(kExampleJson) + "\n" + R"({"Model":"A B+"})" + "\n");
  std::vector<std::string> lines = Lines();
  // Searched for in the whole log, since the second report has been handled after this one.
  EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("report ") + kExampleJson),
            lines.end());
}

// The reports file holds one report per line, so the check has to apply to the decoded text. The
// first body decodes to "{}", a line feed and a second object, which would read back as two
// reports.
TEST_F(DevServerTest, RefusesReportsThatAreNotOneLine) {
  struct Case {
    const char* target;
    std::string body;
    int status;
  } cases[] = {
      {"/share/upload", "%7b%7d%0a%7b%22forged%22%3a1%7d", 400},  // a line break inside
      {"/share/upload", "%7b%0d%7d", 400},
      {"/share/upload", "%7b%00%7d", 400},
      {"/share/upload", "%7b%2", 400},  // escape cut short
      {"/share/upload", "", 400},
      {"/share/upload/extra", kExampleBody, 404},
      {"/share/uploads", kExampleBody, 404},
      {"/share/upload", std::string(70000, 'a'), 413},
  };
  for (const Case& c : cases) {
    // Shortened so that the 70000-byte case does not flood the trace.
    SCOPED_TRACE(c.body.substr(0, 40));
    EXPECT_EQ(RawStatus(Post(c.target, c.body)), c.status);
  }
  // Either no file or an empty one will do; what matters is that no refused report left a byte.
  EXPECT_FALSE(std::filesystem::exists(Reports()) && !ReadFile(Reports()).empty())
      << ReadFile(Reports());
}

// A known route with the wrong method answers 405, while a path that is no route answers 404
// whatever the method, as the PUT case shows.
TEST_F(DevServerTest, OtherMethodsOnTheRoutesAreRefused) {
  struct Case {
    const char* request;
    int status;
  } cases[] = {
      {"GET /share/upload HTTP/1.1\r\n\r\n", 405},
      {"POST /Android/ab12 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
      {"DELETE /Android/ab12 HTTP/1.1\r\n\r\n", 405},
      {"PUT /elsewhere HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(RawStatus(RawExchange(server_->Port(), c.request)), c.status);
  }
  // The refused DELETE must not have touched the package.
  EXPECT_TRUE(std::filesystem::exists(temp_.Path() / "content" / "ab12"));
}

// Clients that trickle their request a byte at a time hold no thread and no slot that others
// need: a download goes through while a crowd of them keeps trickling.
TEST_F(DevServerTest, TricklingClientsLockNobodyOut) {
  // Each connection stops in the middle of its request line, and the thread below adds only
  // further letters, so none of these requests is ever complete.
  std::vector<std::unique_ptr<tvar::testing::RawClient>> crowd;
  for (int i = 0; i < 100; ++i) {
    crowd.push_back(std::make_unique<tvar::testing::RawClient>(server_->Port()));
    ASSERT_TRUE(crowd.back()->Connected());
    crowd.back()->Send("GET /Andr");
  }
  // Atomic because the test thread sets it while the trickling thread reads it.
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done) {
      for (auto& c : crowd)
        c->Send("o");
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  host::CurlHttpClient client;
  auto req = client.Get(server_->BaseUrl() + "/Android/ab12");
  // Kept in a variable and asserted only after the join: a failing ASSERT returns at once, and
  // destroying a thread that is still joinable ends the whole program.
  const bool served = WaitUntil([&] { return req->IsDone(); });
  done = true;
  trickle.join();
  ASSERT_TRUE(served);
  EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
  EXPECT_TRUE(AsString(req->TakeBody()) == package_);
}

// The idle time-out restarts with every byte; the request deadline does not.
TEST(DevServerLimits, ARequestStillArrivingAtItsDeadlineIsCutOff) {
  TempDir temp;
  DevServerOptions options;
  options.contentDir = temp.Path().string();
  // At one byte every 200 ms this deadline passes after the second byte, while the 39 bytes of the
  // request would need almost 8 seconds.
  options.requestDeadline = std::chrono::milliseconds(300);
  DevServer server(options, nullptr);
  ASSERT_TRUE(server.Start().ok);
  tvar::testing::RawClient slow(server.Port());
  ASSERT_TRUE(slow.Connected());
  const std::string request = "GET /Android/ab12 HTTP/1.1\r\nHost: x\r\n\r\n";
  bool cut = false;
  // Five bytes a second take far longer than the deadline to finish the head.
  for (std::size_t i = 0; i < request.size() && !cut; ++i) {
    // A send can still succeed just after the other side has closed, so a failed send is only one
    // of the two signs accepted below.
    cut = !slow.Send(request.substr(i, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  bool closed = false;
  std::string answer = slow.ReadAll(&closed);
  EXPECT_TRUE(cut || closed);
  EXPECT_EQ(answer.find("200 OK"), std::string::npos);
}

// Packages are sent from their descriptor: many downloads of a large file, none of them read
// by its client, add nothing like a copy of the file each to the server's memory.
TEST(DevServerLimits, ParallelDownloadsDoNotCopyThePackage) {
  TempDir temp;
  std::filesystem::create_directory(temp.Path() / "content");
  const std::size_t size = std::size_t{16} << 20;
  temp.Write("content/big", std::string(size, 'p'));
  DevServerOptions options;
  options.contentDir = (temp.Path() / "content").string();
  DevServer server(options, nullptr);
  ASSERT_TRUE(server.Start().ok);
  // The second number in statm is the resident size in pages, hence the multiplication. It
  // measures the test process, which is the right one because the server runs inside it.
  auto residentBytes = [] {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
  };
  // Taken once the server is up, so that its start-up memory is not counted as growth.
  const std::size_t before = residentBytes();
  constexpr int kClients = 40;
  std::vector<std::unique_ptr<tvar::testing::RawClient>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(std::make_unique<tvar::testing::RawClient>(server.Port()));
    ASSERT_TRUE(clients.back()->Send("GET /Android/big HTTP/1.1\r\nHost: x\r\n\r\n"));
  }
  // Each answer is under way: its head has arrived.
  for (auto& c : clients) {
    std::string head;
    ASSERT_TRUE(WaitUntil([&] {
      // The head may come in pieces, so they are gathered and the blank line is looked for in the
      // whole.
      head += c->ReadSome();
      return head.find("\r\n\r\n") != std::string::npos;
    }));
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head.substr(0, 40);
  }
  // The sizes are unsigned, so a shrunken process would wrap round to a huge growth without this
  // test. The bound that follows is 16 MiB x 40 / 8, or 80 MiB, against 640 MiB for a copy per
  // client.
  const std::size_t grown = residentBytes() > before ? residentBytes() - before : 0;
  // A copy per connection would be 40 x 16 MiB; what is held is the sockets' buffers.
  EXPECT_LT(grown, size * kClients / 8) << grown;
}

// --- the program itself ---

class Child {
 public:
  // Starts the program with its stdout and stderr on two pipes. On failure pid_ stays or becomes
  // -1, which Started() reports, so tests check that first.
  explicit Child(std::vector<std::string> args) {
    int out[2], err[2];
    // The close-on-exec flag keeps the original pipe ends out of the new program. The copies made
    // on descriptors 1 and 2 do not inherit the flag and stay open.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv;
    // The program name goes in before any pointer is taken, because inserting may move the
    // strings. argv points into args, which lives until the constructor ends.
    args.insert(args.begin(), TVAR_DEVSERVER_BIN);
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TVAR_DEVSERVER_BIN, &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    // The write ends are closed here once the child has its own; while the parent held them,
    // reading would never reach the end of output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  // A child already reaped by Wait() has pid_ -1 and is left alone. One still running is killed
  // and then waited for, so that no zombie remains.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }

  // Reads stdout until a line starting with prefix arrives; returns it, or empty at the bound
  // or at end of output.
  std::string ReadLineStartingWith(const std::string& prefix) {
    const auto end = std::chrono::steady_clock::now() + tvar::testing::kPollBound;
    while (std::chrono::steady_clock::now() < end) {
      // Uses up the complete lines already buffered before reading more. Lines passed over are
      // kept only in seen_ and a later call will not find them, so calls must follow the order of
      // the output; an unfinished line stays in the buffer.
      for (std::size_t nl; (nl = stdout_.find('\n')) != std::string::npos;) {
        std::string line = stdout_.substr(0, nl);
        stdout_.erase(0, nl + 1);
        seen_.push_back(line);
        if (line.rfind(prefix, 0) == 0) return line;
      }
      if (!ReadSome(out_, stdout_)) return {};
    }
    return {};
  }

  // Call only while the child is running: pid_ is -1 otherwise, and kill takes that as every
  // process it may signal.
  void Signal(int sig) { ::kill(pid_, sig); }

  // Waits for the exit within the bound; returns the exit code, or -1 on a signal or time-out.
  int Wait() {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs, so the wait can be given up at the
    // bound. pid_ is then kept, and the destructor can still kill the child.
    bool done = WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!done) return -1;
    // Once reaped, the number may be given to another process, so it is forgotten.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // What the child wrote to stderr until it closed it, or until the bound.
  std::string Stderr() {
    std::string s;
    const auto end = std::chrono::steady_clock::now() + tvar::testing::kPollBound;
    while (std::chrono::steady_clock::now() < end && ReadSome(err_, s)) {
    }
    return s;
  }
  const std::vector<std::string>& SeenLines() const { return seen_; }

 private:
  // False means end of output or a read error, and true means carry on, even when nothing came
  // within 50 ms. That short wait lets the callers look at their deadline again.
  static bool ReadSome(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) return true;
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    into.append(buf, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string stdout_;
  std::vector<std::string> seen_;
};

TEST(DevServerProgram, ServesCollectsAndStopsOnSigterm) {
  TempDir temp;
  std::filesystem::create_directory(temp.Path() / "content");
  std::string package = tvar::testing::PatternBytes(250000, 9);
  temp.Write("content/ab12", package);
  auto reports = temp.Path() / "reports.jsonl";

  // Port 0 lets the system choose a free port, so parallel runs do not collide. The test learns
  // the number from the line the program prints.
  Child child({"--content", (temp.Path() / "content").string(), "--port", "0", "--reports",
               reports.string()});
  ASSERT_TRUE(child.Started());
  std::string listening = child.ReadLineStartingWith("listening on http://127.0.0.1:");
  ASSERT_FALSE(listening.empty()) << child.Stderr();
  std::string base = listening.substr(std::string("listening on ").size());
  int port = std::stoi(base.substr(base.rfind(':') + 1));
  EXPECT_GT(port, 0);

  host::CurlHttpClient client;
  auto req = client.Get(base + "/Android/ab12");
  ASSERT_TRUE(WaitUntil([&] { return req->IsDone(); }));
  EXPECT_FALSE(req->IsNetworkError()) << req->ErrorText();
  EXPECT_EQ(req->Status(), 200);
  EXPECT_TRUE(AsString(req->TakeBody()) == package);
  EXPECT_EQ(child.ReadLineStartingWith("GET "),
            "GET /Android/ab12 200 " + std::to_string(package.size()));

  auto missing = client.Get(base + "/Android/zz99");
  ASSERT_TRUE(WaitUntil([&] { return missing->IsDone(); }));
  EXPECT_EQ(missing->Status(), 404);

  client.PostText(base + "/share/upload", kExampleBody, "application/x-www-form-urlencoded");
  // The report is judged by its effect on the file, which is polled because the post may return
  // before the server has written it.
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(reports) == std::string(kExampleJson) + "\n"; }))
      << ReadFile(reports);

  child.Signal(SIGTERM);
  // Zero means the program handled the signal and left by itself; being killed by it would give
  // -1.
  EXPECT_EQ(child.Wait(), 0);
}

TEST(DevServerProgram, StopsOnSigint) {
  TempDir temp;
  Child child({"--content", temp.Path().string(), "--port", "0"});
  ASSERT_TRUE(child.Started());
  // Waiting for this line makes sure the signal reaches a server that is already running.
  ASSERT_FALSE(child.ReadLineStartingWith("listening on ").empty()) << child.Stderr();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 0);
}

// Each case must both exit with 2 and name its own reason. "http" is not a number, and 70000 lies
// above 65535, the highest port.
TEST(DevServerProgram, BadUsageExitsWithTwoAndSaysWhy) {
  TempDir temp;
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "--content DIR is required"},
      {{"--port", "0"}, "--content DIR is required"},
      {{"--content"}, "needs a value"},
      {{"--content", temp.Path().string(), "--port", "http"}, "bad port"},
      {{"--content", temp.Path().string(), "--port", "70000"}, "bad port"},
      {{"--content", temp.Path().string(), "--verbose"}, "unknown argument"},
      {{"--content", (temp.Path() / "absent").string()}, "is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    Child child(c.args);
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 2);
    // Can be read after the exit, because the pipe keeps what the child wrote.
    std::string err = child.Stderr();
    EXPECT_NE(err.find(c.says), std::string::npos) << err;
    EXPECT_NE(err.find("usage: tvar-devserver"), std::string::npos);
  }
}

}  // namespace
}  // namespace tvar::tools
