/*
 * Answers package downloads and collects posted reports through libmicrohttpd callbacks that run
 * on the library's single thread. Handle is entered several times for one request: the first call
 * routes by path and method and may answer at once, later calls gather the body, and the last
 * passes it to AcceptReport. A second thread, running Reap, shares the connection table and its
 * flags with those callbacks under one mutex and shuts down sockets whose request is overdue.
 * Start opens the files, binds, then launches both threads; Stop ends the reaper before the
 * daemon.
 */
#include "tools/devserver/DevServer.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace tvar::tools {
namespace {

constexpr std::string_view kPackagePrefix = "/Android/";
// Handle tests this as a prefix first and for equality later, so POST /share/upload2 gets 404
// while GET /share/upload2 gets 405.
constexpr std::string_view kReportPath = "/share/upload";
using Clock = std::chrono::steady_clock;
// How often the deadline of requests still arriving is checked.
constexpr std::chrono::milliseconds kReapInterval{100};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Opens a regular file that dirFd holds under name; no symbolic links are followed. -1 when
// there is none.
int OpenPackage(int dirFd, const std::string& name, std::uint64_t& size) {
  // O_NONBLOCK matters for a FIFO: a plain read-only open would block the server's only HTTP
  // thread until a writer came, before the file type could be checked.
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  // The type is checked on the open descriptor, not on the name, so the file examined is the one
  // sent even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

}  // namespace

// A single pass whose output is not scanned again: "a%2Bb+c" gives "a+b c", and "%2525" gives
// "%25" rather than "%".
std::optional<std::string> FormUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Both digits must lie inside the text. "%4" has size 2, so 0 + 2 >= 2 fails it; "%41" has
      // size 3 and passes.
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Two digits span 0 to 255, so one byte holds the result: "%7B" is 7 * 16 + 11 = 123, an
      // opening brace.
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Neither '.' nor '/' is in the set, so "..", a hidden file or a path into a subfolder cannot be
// spelled. Upper case is refused, not folded.
bool IsContentCode(std::string_view code) {
  if (code.empty() || code.size() > 128) return false;
  for (char c : code) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

struct DevServer::Impl {
  // One per connection (libmicrohttpd's socket context): the deadline's clock runs from the
  // connection's start, or the end of its previous request, until a response is queued.
  struct Connection {
    int fd = -1;
    Clock::time_point start;
    bool answered = false;  // under mutex
    bool cut = false;       // under mutex
  };
  // One per request (libmicrohttpd's request context).
  struct Request {
    std::string method;
    std::string path;
    std::string body;
    // Set when a piece would pass the limit. The rest is still taken in, and AcceptReport answers
    // 413 once the upload ends.
    bool tooLarge = false;
    int status = 0;  // 0 until answered
    std::uint64_t bytes = 0;
  };

  DevServerOptions options;
  std::function<void(std::string_view)> log;
  // Non-null only while the server runs; Port() and BaseUrl() use it as the running flag.
  MHD_Daemon* daemon = nullptr;
  std::uint16_t port = 0;
  // Package names are opened relative to this descriptor, so renaming the folder while the server
  // runs does not change what is served.
  int contentFd = -1;
  int reportsFd = -1;
  std::mutex reportsMutex;

  std::mutex mutex;  // connections, stopping
  // Keyed by the same pointer libmicrohttpd keeps as the socket context, so Notify can find the
  // entry from it. The map owns the objects.
  std::unordered_map<Connection*, std::unique_ptr<Connection>> connections;
  bool stopping = false;
  std::condition_variable wake;
  std::thread reaper;

  void Line(std::string_view line) {
    if (log) log(line);
  }

  // --- answers ---

  static MHD_Result Text(MHD_Connection* c, Request& r, int status, std::string_view text) {
    // The bytes are copied because they are sent after this function returns, while text may be a
    // temporary.
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    // MHD_NO makes libmicrohttpd close the connection. The status stays 0, so Completed logs no
    // line for the request.
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    return Queue(c, r, status, response, text.size());
  }

  // Every answer leaves through here, which records the status and size that Handle and Completed
  // read later. The caller's reference to response is used up.
  static MHD_Result Queue(MHD_Connection* c, Request& r, int status, MHD_Response* response,
                          std::uint64_t bytes) {
    r.status = status;
    r.bytes = bytes;
    // One request per connection, as clients of a development server expect nothing more.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(status), response);
    // This drops only the reference held here; a queued response keeps its own until it has been
    // sent. If queueing failed, this frees it.
    MHD_destroy_response(response);
    return queued;
  }

  // Expects a path that starts with kPackagePrefix, as Handle has checked. "/Android/abc_1" yields
  // "abc_1", and "/Android/" yields an empty code, which is refused.
  MHD_Result ServePackage(MHD_Connection* c, Request& r) {
    const std::string code = r.path.substr(kPackagePrefix.size());
    if (!IsContentCode(code)) return Text(c, r, 404, "not found\n");
    std::uint64_t size = 0;
    int fd = OpenPackage(contentFd, code, size);
    if (fd < 0) return Text(c, r, 404, "not found\n");
    // The response owns the descriptor from here; the file is sent from it, never copied in.
    MHD_Response* response = MHD_create_response_from_fd64(size, fd);
    // Ownership of the descriptor passes only on success, so a failed creation leaves it to be
    // closed here.
    if (!response) {
      ::close(fd);
      return Text(c, r, 500, "cannot send the package\n");
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    return Queue(c, r, 200, response, size);
  }

  // Success is reported last: with a reports file configured, 200 means the whole line was
  // written. The size flag comes first because the body is incomplete when it is set.
  MHD_Result AcceptReport(MHD_Connection* c, Request& r) {
    if (r.tooLarge) return Text(c, r, 413, "report too large\n");
    std::optional<std::string> report = FormUnescape(r.body);
    if (!report || report->empty()) return Text(c, r, 400, "malformed report\n");
    // A report is one line of compact JSON: control bytes (line breaks above all) have no
    // place in it and would split or forge lines of the reports file.
    for (char ch : *report) {
      // Plain char may be signed, and then a byte such as 0xC3 would compare below 0x20 and get
      // UTF-8 text refused.
      auto u = static_cast<unsigned char>(ch);
      if (u < 0x20 || u == 0x7f) return Text(c, r, 400, "malformed report\n");
    }
    Line("report " + *report);
    if (reportsFd >= 0) {
      std::string line = *report + "\n";
      std::lock_guard lock(reportsMutex);
      // One write per line on an O_APPEND descriptor: lines never interleave.
      std::string_view rest = line;
      while (!rest.empty()) {
        ssize_t n = ::write(reportsFd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          Line(std::string("cannot write the reports file: ") + std::strerror(errno));
          return Text(c, r, 500, "cannot store report\n");
        }
        // A short write continues with the remainder. The lock stays held across the loop, so no
        // other report can land between the two parts.
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return Text(c, r, 200, "OK\n");
  }

  // Takes the connection out of the reaper's reach, so a large download may last longer than
  // requestDeadline.
  void MarkAnswered(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context) return;
    std::lock_guard lock(mutex);
    static_cast<Connection*>(info->socket_context)->answered = true;
  }

  // --- libmicrohttpd's callbacks, all on its one thread ---

  MHD_Result Handle(MHD_Connection* c, const char* url, const char* method, const char* uploadData,
                    std::size_t* uploadSize, void** context) {
    // A null context marks the first call for a request, made once the headers are in and before
    // any body. Completed frees what is stored there.
    auto* r = static_cast<Request*>(*context);
    if (!r) {
      r = new Request;
      r->method = method;
      r->path = url;
      *context = r;
      const bool isPackage = r->path.rfind(kPackagePrefix, 0) == 0;
      const bool isReport = r->path.rfind(kReportPath, 0) == 0;
      // Returning MHD_YES with nothing queued asks libmicrohttpd to go on and deliver the body.
      MHD_Result answer = MHD_YES;
      if (!isPackage && !isReport) {
        answer = Text(c, *r, 404, "not found\n");
      } else if (isPackage != (r->method == "GET") || isReport != (r->method == "POST")) {
        // Packages take only GET and reports only POST. For a package POST the first test compares
        // true with false and lands here; a GET passes both tests.
        answer = Text(c, *r, 405, "method not allowed\n");
      } else if (isPackage) {
        answer = ServePackage(c, *r);
      } else if (r->path != kReportPath) {
        answer = Text(c, *r, 404, "not found\n");
      } else if (const char* length =
                     MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Content-Length")) {
        // A declared length over the limit is refused before the body is read. Without the header,
        // the limit is applied to the pieces as they arrive.
        char* end = nullptr;
        errno = 0;
        unsigned long long n = std::strtoull(length, &end, 10);
        // errno catches a number too large for the type, and end == length a value without digits.
        // A length equal to the limit passes.
        if (errno != 0 || end == length || n > options.maxReportBytes)
          answer = Text(c, *r, 413, "report too large\n");
      }
      if (r->status != 0) MarkAnswered(c);
      return answer;
    }
    if (r->status != 0) {  // answered early: the rest of the upload is dropped
      *uploadSize = 0;
      return MHD_YES;
    }
    // Zeroing *uploadSize tells libmicrohttpd the piece was consumed. The body never grows past
    // maxReportBytes, even when small pieces follow one that was refused.
    if (*uploadSize > 0) {
      if (r->body.size() + *uploadSize > options.maxReportBytes)
        r->tooLarge = true;
      else
        r->body.append(uploadData, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    // A later call with no data means the upload is complete.
    MHD_Result answer = AcceptReport(c, *r);
    MarkAnswered(c);
    return answer;
  }

  // Runs however the request ended, including a client that left midway, which makes it the place
  // to free the Request. One cut off before an answer has status 0 and is not logged.
  void Completed(MHD_Connection* c, void** context, MHD_RequestTerminationCode) {
    std::unique_ptr<Request> r(static_cast<Request*>(*context));
    *context = nullptr;
    if (r && r->status != 0)
      Line(r->method + " " + r->path + " " + std::to_string(r->status) + " " +
           std::to_string(r->bytes));
    // A keep-alive connection's next request gets a deadline of its own.
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info && info->socket_context) {
      std::lock_guard lock(mutex);
      auto* conn = static_cast<Connection*>(info->socket_context);
      conn->start = Clock::now();
      conn->answered = false;
    }
  }

  void Notify(MHD_Connection* c, void** socketContext, MHD_ConnectionNotificationCode code) {
    std::lock_guard lock(mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto conn = std::make_unique<Connection>();
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
      conn->fd = info ? info->connect_fd : -1;
      conn->start = Clock::now();
      *socketContext = conn.get();
      // The object's address must not change, since libmicrohttpd holds it. The unique_ptr keeps
      // it fixed while the map rehashes.
      connections.emplace(conn.get(), std::move(conn));
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
      // Removed before libmicrohttpd closes the descriptor: the reaper, which holds the same
      // mutex, never touches a descriptor that may have been reused.
      connections.erase(static_cast<Connection*>(*socketContext));
      *socketContext = nullptr;
    }
  }

  // Cuts off requests still arriving past their deadline. libmicrohttpd's own time-out counts
  // from the last byte received, so a client trickling one byte at a time would never meet it.
  void Reap() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      // Waiting releases the mutex, so the callbacks can run between passes. Stop's notification
      // ends the wait early.
      wake.wait_for(lock, kReapInterval);
      const auto now = Clock::now();
      for (auto& [key, conn] : connections) {
        if (conn->answered || conn->cut || conn->fd < 0) continue;
        // With a deadline of 15 s and checks every 100 ms, a stuck request is cut between about
        // 15.0 and 15.1 s.
        if (now - conn->start < options.requestDeadline) continue;
        ::shutdown(conn->fd, SHUT_RDWR);  // libmicrohttpd sees the end and closes it
        // The entry stays in the map until Notify sees the close; the flag prevents a second
        // shutdown meanwhile.
        conn->cut = true;
      }
    }
  }

  static MHD_Result OnAccess(void* cls, MHD_Connection* c, const char* url, const char* method,
                             const char*, const char* uploadData, std::size_t* uploadSize,
                             void** context) {
    return static_cast<Impl*>(cls)->Handle(c, url, method, uploadData, uploadSize, context);
  }
  static void OnCompleted(void* cls, MHD_Connection* c, void** context,
                          MHD_RequestTerminationCode code) {
    static_cast<Impl*>(cls)->Completed(c, context, code);
  }
  static void OnNotify(void* cls, MHD_Connection* c, void** socketContext,
                       MHD_ConnectionNotificationCode code) {
    static_cast<Impl*>(cls)->Notify(c, socketContext, code);
  }
  // Targets are matched as sent: "%2e%2e" stays three characters and "%00" cannot cut a name.
  static std::size_t KeepEscapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }
};

DevServer::DevServer(DevServerOptions options, std::function<void(std::string_view)> log)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->log = std::move(log);
}

// Stop comes first because the callbacks use both descriptors until the daemon's thread has ended.
DevServer::~DevServer() {
  Stop();
  if (impl_->contentFd >= 0) ::close(impl_->contentFd);
  if (impl_->reportsFd >= 0) ::close(impl_->reportsFd);
}

HttpStartResult DevServer::Start() {
  HttpStartResult result;
  Impl& s = *impl_;
  if (s.daemon || s.reaper.joinable()) {
    result.error = "already started";
    return result;
  }
  s.contentFd = ::open(s.options.contentDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (s.contentFd < 0) {
    result.error =
        "cannot open content folder " + s.options.contentDir + ": " + std::strerror(errno);
    return result;
  }
  if (!s.options.reportsFile.empty()) {
    s.reportsFd =
        ::open(s.options.reportsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (s.reportsFd < 0) {
      result.error =
          "cannot open reports file " + s.options.reportsFile + ": " + std::strerror(errno);
      return result;
    }
  }

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(s.options.port);
  if (int rc = ::getaddrinfo(s.options.host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    result.error = "cannot resolve " + s.options.host + ": " + ::gai_strerror(rc);
    return result;
  }
  sockaddr_storage address{};
  // Only the first resolved address is used. It is copied because the list is freed before the
  // daemon starts.
  std::memcpy(&address, found->ai_addr, found->ai_addrlen);
  const bool ipv6 = found->ai_family == AF_INET6;
  ::freeaddrinfo(found);

  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO;
  if (ipv6) flags |= MHD_USE_IPv6;
  // Cleared so that a failure which sets no errno gets the generic message below instead of a
  // stale system error.
  errno = 0;
  // The options are variadic and are not converted to the expected types, hence the explicit casts
  // to unsigned. The list must end with MHD_OPTION_END.
  s.daemon = MHD_start_daemon(
      flags, s.options.port, nullptr, nullptr, &Impl::OnAccess, &s, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&address), MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(s.options.maxConnections), MHD_OPTION_CONNECTION_TIMEOUT,
      static_cast<unsigned>(s.options.idleTimeout.count()), MHD_OPTION_NOTIFY_COMPLETED,
      &Impl::OnCompleted, &s, MHD_OPTION_NOTIFY_CONNECTION, &Impl::OnNotify, &s,
      MHD_OPTION_UNESCAPE_CALLBACK, &Impl::KeepEscapes, &s, MHD_OPTION_END);
  if (!s.daemon) {
    const int err = errno;
    result.error = "cannot listen on " + s.options.host + ":" + service + ": " +
                   (err ? std::strerror(err) : "the HTTP daemon did not start");
    return result;
  }
  // With port 0 the system picks a free port, so the real one has to be asked for.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(s.daemon, MHD_DAEMON_INFO_BIND_PORT);
  s.port = info ? info->port : s.options.port;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = false;
  }
  s.reaper = std::thread([&s] { s.Reap(); });
  result.ok = true;
  return result;
}

std::uint16_t DevServer::Port() const {
  return impl_->daemon ? impl_->port : 0;
}

std::string DevServer::BaseUrl() const {
  if (!impl_->daemon) return "";
  const std::string& host = impl_->options.host;
  const bool bracket = host.find(':') != std::string::npos;
  return "http://" + (bracket ? "[" + host + "]" : host) + ":" + std::to_string(impl_->port);
}

// Repeated calls do nothing more. The mutex is released before the daemon stops, because closing
// its connections calls Notify, which takes the same mutex.
void DevServer::Stop() {
  Impl& s = *impl_;
  {
    std::lock_guard lock(s.mutex);
    // Set under the mutex, so the reaper cannot test the flag, miss the notification and then
    // wait.
    s.stopping = true;
    s.wake.notify_all();
  }
  if (s.reaper.joinable()) s.reaper.join();
  if (s.daemon) MHD_stop_daemon(s.daemon);
  s.daemon = nullptr;
}

}  // namespace tvar::tools
