/*
 * A small HTTP/1.x server that gives each connection its own thread and answers one request on it.
 * AcceptLoop hands a socket to Serve, which runs ReadRequest, Dispatch, Send and the log callback,
 * then FinishConnection if the answer calls for it. A response may ask for a fault, such as a
 * truncated or endless body, and Send acts it out. Blocking waits go through WaitFor, which also
 * watches a pipe, so one byte written by Stop releases them all. A server runs once: after Stop,
 * Start reports that it was already started.
 */
#include "tools/httpserver/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

namespace tvar::tools {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeaderCount = 100;
constexpr std::size_t kMaxMethodLength = 16;
constexpr std::size_t kChunkBytes = std::size_t{64} * 1024;
// After an answer the server reads what the client still sends, so that closing with unread
// data does not reset the connection under the answer. This bounds that wait.
constexpr std::chrono::milliseconds kLingerTime{2000};

// Written out instead of using tolower, which depends on the locale and is undefined for negative
// char values.
char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// RFC 9110 token characters.
bool IsTokenChar(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// Strips only spaces and tabs at the two ends: " a b\t" becomes "a b".
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

// Send drops a response header whose value holds CR, LF or NUL, since a line break there would
// start a new header line.
bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos || s.find('\0') != s.npos;
}

// kTimeout arises only when a deadline was given, and kStop wins over kReady when both apply.
enum class Wait { kReady, kStop, kTimeout, kError };

// Waits until fd has one of events, the stop pipe is readable, or the deadline passes.
Wait WaitFor(int fd, short events, int stopFd, std::optional<Clock::time_point> deadline) {
  for (;;) {
    int timeoutMs = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      // The cast truncates, so less than one millisecond left already counts as a time-out.
      if (left.count() <= 0) return Wait::kTimeout;
      // The extra millisecond makes up for the truncation: with 19.6 ms left, poll gets 20 and
      // does not wake just short of the deadline. The cap keeps a distant deadline within int.
      timeoutMs = static_cast<int>(std::min<long long>(left.count() + 1, 1 << 30));
    }
    pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    int n = ::poll(fds, 2, timeoutMs);
    if (n < 0) {
      // Going round again recomputes the time left, so repeated signals do not lengthen the wait.
      if (errno == EINTR) continue;
      return Wait::kError;
    }
    // Checked before fd, so a stopping server does not go on serving a client that always has data
    // ready.
    if (fds[1].revents != 0) return Wait::kStop;
    if (n == 0) continue;  // the loop re-checks the deadline
    // poll reports errors and hang-ups unasked. They count as ready, so the caller's next recv or
    // send meets the actual condition.
    if (fds[0].revents & (events | POLLERR | POLLHUP | POLLNVAL)) return Wait::kReady;
  }
}

std::string PeerName(const sockaddr_storage& addr) {
  char host[INET6_ADDRSTRLEN] = "?";
  unsigned port = 0;
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return std::string(host) + ":" + std::to_string(port);
  }
  if (addr.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
    port = ntohs(in6->sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  return "?";
}

struct RouteEntry {
  std::string method;
  std::string prefix;
  HttpHandler handler;
};

// What reading a request produced: either a request, or a status to answer with at once
// (0: close without answering).
struct ReadResult {
  std::optional<HttpRequest> request;
  int errorStatus = 0;
  std::string errorText;
  std::string method;  // what could be read of the request line, for the log
  std::string target;
};

}  // namespace

// Returns the first match when a name is repeated. A missing header and one with an empty value
// look the same to the caller.
std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

HttpResponse HttpResponse::Text(int status, std::string body, std::string contentType) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(contentType));
  return r;
}

// An unlisted status still gets a phrase, which keeps the status line well formed; clients go by
// the number.
const char* HttpReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Unknown";
  }
}

// Three locks split the state: routesMutex covers routes and log, connectionsMutex the connection
// list, and lifecycleMutex whole calls of Start and Stop. The port and the counters are atomic
// because their getters take no lock.
struct HttpServer::Impl {
  struct Connection {
    std::thread thread;
    // The last thing a connection's thread sets, so joining it afterwards takes next to no time.
    std::atomic<bool> finished{false};
  };

  HttpServerOptions options;
  mutable std::mutex routesMutex;
  std::vector<RouteEntry> routes;
  HttpLogCallback log;

  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  std::atomic<std::uint16_t> port{0};
  // Never reset, not even by Stop, which is what keeps a server from being started twice.
  bool started = false;
  bool stopped = false;
  std::mutex lifecycleMutex;  // Start() and Stop()

  std::thread acceptThread;
  std::mutex connectionsMutex;
  std::list<std::unique_ptr<Connection>> connections;
  // Includes connections that linger or stall after their answer; AcceptLoop holds this count to
  // maxConnections.
  std::atomic<std::size_t> openConnections{0};
  // Counts requests handed to a handler. Malformed ones and those answered 404 or 405 for want of
  // a route are left out.
  std::atomic<std::size_t> handledRequests{0};

  int StopFd() const { return stopPipe[0]; }

  void Log(const HttpLogEntry& entry) {
    // The callback is copied and then run without the lock, so it may call SetLog or Route itself.
    // Several connection threads can be inside it at once.
    HttpLogCallback cb;
    {
      std::lock_guard lock(routesMutex);
      cb = log;
    }
    if (cb) cb(entry);
  }

  // Entries are moved out under the lock and joined after it is released, so a slow join does not
  // hold up the list. With all set, it also waits for connections still being served.
  void ReapFinished(bool all) {
    std::list<std::unique_ptr<Connection>> done;
    {
      std::lock_guard lock(connectionsMutex);
      for (auto it = connections.begin(); it != connections.end();) {
        if (all || (*it)->finished.load()) {
          // it++ steps on before the node moves; otherwise the loop would carry on inside done.
          done.splice(done.end(), connections, it++);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : done) {
      // A connection whose thread could not be created has nothing to join.
      if (c->thread.joinable()) c->thread.join();
    }
  }

  void AcceptLoop() {
    for (;;) {
      ReapFinished(false);
      // At the limit nothing is accepted, and new clients wait in the kernel's queue. Passing the
      // stop pipe as fd with no events turns WaitFor into a 20 ms sleep that Stop can cut short.
      if (openConnections.load() >= options.maxConnections) {
        if (WaitFor(StopFd(), 0, StopFd(), Clock::now() + std::chrono::milliseconds(20)) ==
            Wait::kStop) {
          return;
        }
        continue;
      }
      Wait w = WaitFor(listenFd, POLLIN, StopFd(), std::nullopt);
      if (w == Wait::kStop) return;
      if (w == Wait::kError) {
        WaitFor(StopFd(), 0, StopFd(), Clock::now() + std::chrono::milliseconds(20));
        continue;
      }
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      // Accepted sockets are non-blocking, so waiting happens in WaitFor, where Stop can interrupt
      // it, and not inside recv or send.
      int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          // Out of descriptors: back off instead of spinning on the pending connection.
          WaitFor(StopFd(), 0, StopFd(), Clock::now() + std::chrono::milliseconds(50));
        }
        // The client may have given up between poll and accept; that is no reason to stop
        // listening.
        continue;
      }
      auto conn = std::make_unique<Connection>();
      // Remains valid after the move below, since the list owns the object through its pointer and
      // releases it only after finished is set or when Stop joins everything.
      Connection* raw = conn.get();
      // Counted before the thread exists, so the next round's limit check already includes this
      // client.
      openConnections.fetch_add(1);
      std::string peer = PeerName(addr);
      {
        std::lock_guard lock(connectionsMutex);
        connections.push_back(std::move(conn));
      }
      try {
        // Inside the thread the order matters: the count drops only after the descriptor is
        // closed, so maxConnections bounds open sockets, and finished comes last because the
        // object may be freed from then on. The assignment to raw->thread is made on the accept
        // thread, which also reaps, so no join can overtake it.
        raw->thread = std::thread([this, raw, fd, peer = std::move(peer)] {
          Serve(fd, peer);
          ::close(fd);
          openConnections.fetch_sub(1);
          raw->finished.store(true);
        });
      } catch (const std::exception&) {
        // No thread to be had: drop this client, keep serving the others.
        ::close(fd);
        openConnections.fetch_sub(1);
        // Marks the entry for removal on the next round.
        raw->finished.store(true);
      }
    }
  }

  // Sends all of data, waiting for the socket to drain. False when the client went away, did
  // not read for a whole read time-out, or the server stops.
  bool SendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      // MSG_NOSIGNAL turns a write to a closed connection into an error return; a SIGPIPE would by
      // default end the whole process.
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The time-out starts anew on each wait, so a slow client is served to the end as long as
        // it keeps draining the socket.
        if (WaitFor(fd, POLLOUT, StopFd(), Clock::now() + options.readTimeout) != Wait::kReady) {
          return false;
        }
        continue;
      }
      return false;
    }
    return true;
  }

  // Half-closes and reads until the client closes, the linger time passes or the server stops.
  // With stall set, waits without a time limit (until the client goes away or the server stops).
  void FinishConnection(int fd, bool stall) {
    // The half-close tells the client that the answer is over. A stalled connection must not send
    // it, or the client would see an end instead of silence.
    if (!stall) ::shutdown(fd, SHUT_WR);
    std::optional<Clock::time_point> deadline;
    // Fixed once for the whole loop, so a client that keeps sending cannot extend it.
    if (!stall) deadline = Clock::now() + kLingerTime;
    char sink[4096];
    for (;;) {
      if (WaitFor(fd, POLLIN | POLLRDHUP, StopFd(), deadline) != Wait::kReady) return;
      ssize_t n = ::recv(fd, sink, sizeof sink, 0);
      if (n == 0) return;
      if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
    }
  }

  // Method and target are left empty for failures that come before the request line has been
  // checked; later ones pass them on for the log.
  static ReadResult Fail(int status, std::string text, std::string method = {},
                         std::string target = {}) {
    ReadResult r;
    r.errorStatus = status;
    r.errorText = std::move(text);
    r.method = std::move(method);
    r.target = std::move(target);
    return r;
  }

  // Reads and validates one request. Never throws on any input.
  ReadResult ReadRequest(int fd, const std::string& peer) {
    // Holds the head and whatever part of the body arrived along with it.
    std::string buffer;
    std::size_t scan = 0;                     // start of the line not yet examined
    std::size_t headEnd = std::string::npos;  // offset of the body
    bool sawLine = false;  // a non-empty line arrived; the next empty one ends the head
    char chunk[8192];
    // Evaluated afresh for each wait: it limits how long the client may be silent, not how long
    // the whole request takes.
    const auto deadline = [this] { return Clock::now() + options.readTimeout; };

    while (headEnd == std::string::npos) {
      // Examine every complete line received so far; an empty line ends the head.
      for (;;) {
        std::size_t nl = buffer.find('\n', scan);
        if (nl == std::string::npos) break;
        // A bare line feed ends a line just as CRLF does. The test nl > scan keeps the look-back
        // from reaching into the previous line.
        std::size_t end = (nl > scan && buffer[nl - 1] == '\r') ? nl - 1 : nl;
        if (end == scan && sawLine) {
          // For "GET / HTTP/1.1\r\n\r\n" the second line feed is at offset 17, so the body starts
          // at 18.
          headEnd = nl + 1;
          break;
        }
        if (end != scan) sawLine = true;
        // Moves past complete lines only; an unfinished one is searched again when more bytes
        // arrive.
        scan = nl + 1;
      }
      if (headEnd != std::string::npos) break;
      // Bounds memory while no end of head is in sight. The buffer can pass the limit by at most
      // one chunk before this test sees it.
      if (buffer.size() > options.maxHeaderBytes) {
        return Fail(431, "request head too large");
      }
      Wait w = WaitFor(fd, POLLIN, StopFd(), deadline());
      if (w == Wait::kStop || w == Wait::kError) return Fail(0, {});
      // A client that sent nothing is closed without a word; one that stopped partway is told so.
      if (w == Wait::kTimeout) return buffer.empty() ? Fail(0, {}) : Fail(408, "request timeout");
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return Fail(0, {});
      }
      if (n == 0) {
        // The client half-closed. An empty connection is a probe; a partial head is malformed.
        return buffer.empty() ? Fail(0, {}) : Fail(400, "incomplete request head");
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    // The head may have been completed by the very chunk that crossed the limit. headEnd excludes
    // body bytes, so a body sent along does not count against it.
    if (headEnd > options.maxHeaderBytes) return Fail(431, "request head too large");

    // Split the head into lines, now that the buffer no longer moves.
    std::vector<std::string_view> lines;
    {
      std::string_view head(buffer.data(), headEnd);
      std::size_t pos = 0;
      bool first = true;
      while (pos < head.size()) {
        std::size_t nl = head.find('\n', pos);
        // The head ends in a line feed, so nl is always found here.
        std::string_view line = head.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl + 1;
        if (line.empty()) {
          if (first) continue;  // tolerated: empty lines before the request line
          break;
        }
        first = false;
        lines.push_back(line);
      }
    }
    if (lines.empty()) return Fail(400, "empty request");

    // Request line: METHOD SP TARGET SP VERSION
    std::string_view requestLine = lines.front();
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
    // Exactly two spaces are allowed: a third one, or a doubled one between parts, makes the line
    // malformed.
    if (sp1 == std::string_view::npos || sp2 == std::string_view::npos ||
        requestLine.find(' ', sp2 + 1) != std::string_view::npos) {
      return Fail(400, "malformed request line");
    }
    std::string_view method = requestLine.substr(0, sp1);
    std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = requestLine.substr(sp2 + 1);
    // Methods are case-sensitive and must be 1 to 16 capital letters, so "get" is refused.
    bool methodOk =
        !method.empty() && method.size() <= kMaxMethodLength &&
        std::all_of(method.begin(), method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    bool targetOk =
        !target.empty() && target.front() == '/' &&
        std::all_of(target.begin(), target.end(), [](char c) {
          // Only visible ASCII passes: no space, control byte or byte from 0x80 up. The cast keeps
          // those high bytes from turning negative.
          return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
        });
    if (!methodOk || !targetOk) return Fail(400, "malformed request line");
    // From here on, failures carry these two, so the log can show what was asked for.
    std::string methodStr(method), targetStr(target);
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
      // A version of the right shape gets 505: "HTTP/2.0" has eight characters with a dot at index
      // 6. "HTTP/2" does not fit and gets 400.
      if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.') {
        return Fail(505, "unsupported HTTP version", methodStr, targetStr);
      }
      return Fail(400, "malformed request line", methodStr, targetStr);
    }

    HttpRequest req;
    req.method = methodStr;
    req.target = targetStr;
    // Without a '?' the find gives npos and the whole target is the path; "/a?b=1" gives "/a".
    // Percent escapes are left as sent.
    req.path = targetStr.substr(0, targetStr.find('?'));
    req.version = std::string(version);
    req.peer = peer;

    // The request line is not a header, so 100 headers make 101 lines and still pass.
    if (lines.size() - 1 > kMaxHeaderCount) {
      return Fail(431, "too many headers", methodStr, targetStr);
    }
    std::optional<std::size_t> contentLength;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      std::string_view line = lines[i];
      // front() is valid because empty lines were not stored. A line starting with a blank would
      // continue the previous header, a form this parser does not join.
      if (line.front() == ' ' || line.front() == '\t') {
        return Fail(400, "folded header line", methodStr, targetStr);
      }
      std::size_t colon = line.find(':');
      if (colon == std::string_view::npos)
        return Fail(400, "malformed header", methodStr, targetStr);
      std::string_view name = line.substr(0, colon);
      std::string_view value = Trim(line.substr(colon + 1));
      bool valueOk = std::all_of(value.begin(), value.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u == '\t' || (u >= 0x20 && u != 0x7f);
      });
      // The name was not trimmed, so "Host : x" fails here because of the space before the colon.
      if (!IsToken(name) || !valueOk) return Fail(400, "malformed header", methodStr, targetStr);
      // No transfer coding is decoded here, so where such a body ends could not be told.
      if (EqualsIgnoreCase(name, "Transfer-Encoding")) {
        return Fail(501, "request bodies must carry a Content-Length", methodStr, targetStr);
      }
      if (EqualsIgnoreCase(name, "Content-Length")) {
        // Eighteen digits fit in 64 bits, so stoull below cannot throw. The digit test also
        // refuses "+5", which stoull would accept.
        if (value.empty() || value.size() > 18 ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          return Fail(400, "malformed Content-Length", methodStr, targetStr);
        }
        std::size_t length = std::stoull(std::string(value));
        // Repeating the same length is accepted; two different ones leave the end of the body
        // ambiguous.
        if (contentLength && *contentLength != length) {
          return Fail(400, "conflicting Content-Length", methodStr, targetStr);
        }
        contentLength = length;
      }
      req.headers.emplace_back(std::string(name), std::string(value));
    }

    if (contentLength) {
      // Checked on the declared number, before any more of the body is read.
      if (*contentLength > options.maxBodyBytes) {
        return Fail(413, "request body too large", methodStr, targetStr);
      }
      // Takes what came with the head: with headEnd 60, 100 bytes buffered and a length of 50, 40
      // bytes are copied and 10 are still to come. Bytes beyond the length are ignored.
      req.body = buffer.substr(headEnd, *contentLength);
      while (req.body.size() < *contentLength) {
        Wait w = WaitFor(fd, POLLIN, StopFd(), deadline());
        if (w == Wait::kStop || w == Wait::kError) return Fail(0, {}, methodStr, targetStr);
        if (w == Wait::kTimeout) return Fail(408, "request timeout", methodStr, targetStr);
        // Asks for no more than is missing, so the body cannot overshoot its length.
        ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, *contentLength - req.body.size()), 0);
        if (n < 0) {
          if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
          return Fail(0, {}, methodStr, targetStr);
        }
        if (n == 0)
          return Fail(400, "request body shorter than its Content-Length", methodStr, targetStr);
        req.body.append(chunk, static_cast<std::size_t>(n));
      }
    }
    ReadResult r;
    r.request = std::move(req);
    return r;
  }

  // The longest matching prefix for the method wins: with "/a" and "/a/b" registered, "/a/b/c"
  // goes to the second. Between equal prefixes the one registered first stays, as only a longer
  // one replaces it.
  HttpResponse Dispatch(const HttpRequest& req) {
    HttpHandler handler;
    bool otherMethod = false;
    {
      std::lock_guard lock(routesMutex);
      const RouteEntry* best = nullptr;
      for (const RouteEntry& route : routes) {
        if (req.path.compare(0, route.prefix.size(), route.prefix) != 0) continue;
        if (route.method != req.method) {
          // Remembered so that a known path with the wrong method gets 405 and not 404.
          otherMethod = true;
          continue;
        }
        if (!best || route.prefix.size() > best->prefix.size()) best = &route;
      }
      // Copied so that it runs without the lock: a slow handler does not hold up other requests,
      // and a Route call that moves the vector cannot pull it away.
      if (best) handler = best->handler;
    }
    if (!handler) {
      if (otherMethod) return HttpResponse::Text(405, "method not allowed\n");
      return HttpResponse::Text(404, "not found\n");
    }
    // Counted before the call, so a handler that throws is included.
    handledRequests.fetch_add(1);
    try {
      return handler(req);
    } catch (...) {
      // An exception leaving the connection's thread would end the process, so it becomes an
      // answer instead.
      return HttpResponse::Text(500, "handler failed\n");
    }
  }

  // With both flags false, as after a failed send, Serve lets the socket be closed at once.
  struct Sent {
    std::size_t bodyBytes = 0;
    bool linger = false;  // the answer went out: read what the client still sends, then close
    bool stall = false;   // wait, sending nothing more, until the client leaves or Stop()
  };

  // Sends response (its head, and its body as framed or cut short by its fault).
  Sent Send(int fd, const HttpResponse& response, const std::string& method) {
    Sent sent;
    if (response.fault == HttpFault::kCloseWithoutAnswer) {
      // Lingering starts with a half-close, so the client sees the connection end without having
      // received a byte.
      sent.linger = true;
      return sent;
    }
    // These answers have no body by the rules of HTTP, so neither a length nor a chunked header is
    // sent and the faults that act on the body do not apply.
    const bool noBody = method == "HEAD" || response.status == 204 || response.status == 304 ||
                        (response.status >= 100 && response.status < 200);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       HttpReasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) {
      if (!IsToken(name) || HasLineBreak(value)) continue;  // never let a header split the head
      // Framing is decided below; a handler's own version of these headers could contradict the
      // bytes actually sent.
      if (EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Connection") ||
          EqualsIgnoreCase(name, "Transfer-Encoding")) {
        continue;
      }
      head.append(name).append(": ").append(value).append("\r\n");
    }
    HttpFraming framing = response.framing;
    // Faults replace the requested framing. A cut-short body needs a declared length for the
    // shortfall to show, while an endless one can declare none, so the next line must come after
    // this one.
    if (response.fault != HttpFault::kNone) framing = HttpFraming::kContentLength;
    if (response.fault == HttpFault::kEndless) framing = HttpFraming::kUntilClose;
    if (!noBody) {
      if (framing == HttpFraming::kContentLength) {
        // The full size is declared even if less will be sent: a body of 1000 with faultBytes 300
        // announces 1000 and delivers 300.
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      } else if (framing == HttpFraming::kChunked) {
        head += "Transfer-Encoding: chunked\r\n";
      }
    }
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head)) return sent;
    if (noBody) {
      sent.linger = true;
      return sent;
    }

    std::string_view body = response.body;
    if (response.fault == HttpFault::kDrip || response.fault == HttpFault::kEndless) {
      const bool drip = response.fault == HttpFault::kDrip;
      // An endless answer with no bytes to repeat would spin here forever without sending
      // anything.
      if (body.empty()) return sent;
      // A drip ends after its last byte. An endless body has no end of its own and leaves only
      // when a send fails, through the client or Stop.
      for (std::size_t at = 0; !drip || at < body.size();) {
        if (drip) {
          // The client closing (or the server stopping) ends the wait early.
          Wait w = WaitFor(fd, POLLRDHUP, StopFd(), Clock::now() + response.dripInterval);
          // A time-out is the normal case: the interval passed and the client is still there.
          if (w != Wait::kTimeout) return sent;
        }
        std::string_view piece = drip ? body.substr(at, 1) : body.substr(at);
        if (!SendAll(fd, piece)) return sent;
        sent.bodyBytes += piece.size();
        // Going back to 0 makes an endless answer repeat the whole body.
        at = drip ? at + 1 : 0;
      }
      sent.linger = true;
      return sent;
    }
    if (response.fault == HttpFault::kStallAfterPartialBody ||
        response.fault == HttpFault::kTruncateBody) {
      std::string_view part = body.substr(0, std::min(response.faultBytes, body.size()));
      if (!SendAll(fd, part)) return sent;
      sent.bodyBytes = part.size();
      // A stall keeps the connection open after the partial body; a truncation goes on to
      // half-close it.
      sent.stall = response.fault == HttpFault::kStallAfterPartialBody;
      sent.linger = !sent.stall;
      return sent;
    }
    if (framing == HttpFraming::kChunked) {
      while (sent.bodyBytes < body.size()) {
        std::string_view piece = body.substr(sent.bodyBytes, kChunkBytes);
        char size[32];
        // Chunk sizes are hexadecimal: a body of 70000 bytes goes out as "10000" (65536) and then
        // "1170" (4464).
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        if (!SendAll(fd, size) || !SendAll(fd, piece) || !SendAll(fd, "\r\n")) return sent;
        sent.bodyBytes += piece.size();
      }
      // The zero-size chunk ends the body. An empty body consists of this alone.
      if (!SendAll(fd, "0\r\n\r\n")) return sent;
    } else {
      if (!SendAll(fd, body)) return sent;
      sent.bodyBytes = body.size();
    }
    sent.linger = true;
    return sent;
  }

  // Serves one connection: reads a request, answers, logs, then lingers or stalls.
  void Serve(int fd, const std::string& peer) {
    ReadResult read = ReadRequest(fd, peer);
    HttpLogEntry entry;
    entry.peer = peer;
    HttpResponse response;
    if (read.request) {
      response = Dispatch(*read.request);
      entry.method = read.request->method;
      entry.target = read.request->target;
    } else if (read.errorStatus != 0) {
      response = HttpResponse::Text(read.errorStatus, read.errorText + "\n");
      entry.method = read.method;
      entry.target = read.target;
    } else {
      return;  // nothing to answer: the client left, went silent, or the server stops
    }
    // Logged as 0 when the client gets no status line at all.
    entry.status = response.fault == HttpFault::kCloseWithoutAnswer ? 0 : response.status;
    Sent sent = Send(fd, response, entry.method);
    entry.bodyBytes = sent.bodyBytes;
    // Logged before the linger or stall, which can last for seconds or until Stop.
    Log(entry);
    if (sent.stall || sent.linger) FinishConnection(fd, sent.stall);
  }
};

HttpServer::HttpServer(HttpServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}

// The pipe is closed only after Stop has joined the threads that poll it.
HttpServer::~HttpServer() {
  Stop();
  for (int& fd : impl_->stopPipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

// May be called while the server runs; requests dispatched afterwards see the new route.
void HttpServer::Route(std::string method, std::string pathPrefix, HttpHandler handler) {
  std::lock_guard lock(impl_->routesMutex);
  impl_->routes.push_back({std::move(method), std::move(pathPrefix), std::move(handler)});
}

void HttpServer::SetLog(HttpLogCallback callback) {
  std::lock_guard lock(impl_->routesMutex);
  impl_->log = std::move(callback);
}

// A failed attempt leaves started false, so Start can be tried again; the pipe from that attempt
// is reused.
HttpStartResult HttpServer::Start() {
  std::lock_guard lock(impl_->lifecycleMutex);
  HttpStartResult result;
  if (impl_->started) {
    result.error = "server already started";
    return result;
  }
  if (impl_->stopPipe[0] < 0 && ::pipe2(impl_->stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    result.error = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string& host = impl_->options.host;
  std::string service = std::to_string(impl_->options.port);
  // A null host together with AI_PASSIVE means the wildcard address, that is, all interfaces.
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) {
    result.error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
    return result;
  }
  std::string lastError = "no address for " + host;
  // Addresses are tried in order until one can be listened on. If none can, the error reported is
  // that of the last attempt.
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      lastError = std::string("socket: ") + std::strerror(errno);
      continue;
    }
    // SO_REUSEADDR lets a restarted server take its port back while old connections are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
      lastError = "cannot listen on " + host + ":" + service + ": " + std::strerror(errno);
      ::close(fd);
      continue;
    }
    // With port 0 the system chooses, so the real number is read back from the socket.
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    std::uint16_t port = bound.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                             : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    impl_->listenFd = fd;
    impl_->port.store(port);
    break;
  }
  ::freeaddrinfo(found);
  if (impl_->listenFd < 0) {
    result.error = lastError;
    return result;
  }
  impl_->started = true;
  impl_->acceptThread = std::thread([impl = impl_.get()] { impl->AcceptLoop(); });
  result.ok = true;
  return result;
}

// 0 until Start has bound a socket; the number remains after Stop.
std::uint16_t HttpServer::Port() const {
  return impl_->port.load();
}

std::string HttpServer::BaseUrl() const {
  const std::string& host = impl_->options.host;
  std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return "http://" + shown + ":" + std::to_string(Port());
}

// Calls before Start or after a first Stop do nothing. It must not be called from a handler or the
// log callback, because it joins the threads they run on.
void HttpServer::Stop() {
  std::lock_guard lock(impl_->lifecycleMutex);
  if (!impl_->started || impl_->stopped) return;
  impl_->stopped = true;
  char byte = 1;
  // The pipe is never read: once written it stays readable and wakes every wait for good.
  while (::write(impl_->stopPipe[1], &byte, 1) < 0 && errno == EINTR) {
  }
  // Joined first, so no connection can be added while ReapFinished empties the list, and so the
  // listening socket is no longer in use when it is closed.
  impl_->acceptThread.join();
  impl_->ReapFinished(true);
  ::close(impl_->listenFd);
  impl_->listenFd = -1;
}

std::size_t HttpServer::OpenConnections() const {
  return impl_->openConnections.load();
}

std::size_t HttpServer::HandledRequests() const {
  return impl_->handledRequests.load();
}

}  // namespace tvar::tools
