#pragma once
// A small HTTP/1.1 server on POSIX sockets for tests of HTTP clients: one thread accepts,
// one thread serves each connection, one request per connection (every answer carries
// "Connection: close"). Handlers are routed by method and path prefix.
//
// Besides ordinary answers it can misbehave on purpose, so that clients can be tested against
// the faults that real networks produce: a body that stalls half-way, a body shorter than its
// Content-Length, a connection closed without an answer, and bodies framed by chunks or by the
// end of the connection instead of a length.
//
// Input is untrusted: the request head and body are capped, a malformed request line or header
// is answered 400, an idle client is dropped after a read time-out, and no input can crash the
// server. Stop() ends promptly even while connections stall: every wait also watches a stop
// signal.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/httpserver/HttpStartResult.h"

namespace tvar::tools {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;   // as sent, e.g. "GET"
  std::string target;   // as sent, e.g. "/Android/ab12?x=1"; never percent-decoded
  std::string path;     // target up to the first '?'
  std::string version;  // "HTTP/1.0" or "HTTP/1.1"
  HttpHeaders headers;  // names and values as sent, values trimmed
  std::string body;     // exactly Content-Length bytes (empty without one)
  std::string peer;     // "127.0.0.1:54321"

  // First header of that name, compared case-insensitively; empty when absent.
  std::string Header(std::string_view name) const;
};

// How the body of an answer is delimited on the wire.
enum class HttpFraming {
  kContentLength,  // Content-Length: body.size()
  kChunked,        // Transfer-Encoding: chunked, no length announced
  kUntilClose,     // neither; the body ends when the server closes the connection
};

// Deliberate misbehaviour, for tests of clients.
enum class HttpFault {
  kNone,
  // Sends the head (with the full Content-Length) and faultBytes of the body, then sends nothing
  // more until the client goes away or the server stops.
  kStallAfterPartialBody,
  // Sends the head (with the full Content-Length) and faultBytes of the body, then closes.
  kTruncateBody,
  // Reads the request and closes the connection without sending a byte.
  kCloseWithoutAnswer,
  // Sends the head (with the full Content-Length), then the body one byte per dripInterval,
  // until it is sent, the client goes away or the server stops.
  kDrip,
  // Sends the head without a length, then the body over and over, never ending, until the
  // client goes away or the server stops.
  kEndless,
};

struct HttpResponse {
  int status = 200;
  HttpHeaders headers;  // Content-Length, Transfer-Encoding and Connection are added by the server
  std::string body;
  HttpFraming framing = HttpFraming::kContentLength;
  HttpFault fault = HttpFault::kNone;
  std::size_t faultBytes = 0;
  std::chrono::milliseconds dripInterval{100};

  static HttpResponse Text(int status, std::string body,
                           std::string contentType = "text/plain; charset=utf-8");
};

// Called on the connection's thread, possibly on several threads at once.
using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// One line's worth of what was served. Malformed requests are logged too, with what could be
// read of their method and target (possibly empty).
struct HttpLogEntry {
  std::string method;
  std::string target;
  int status = 0;             // 0 when the connection closed without an answer
  std::size_t bodyBytes = 0;  // body bytes actually sent
  std::string peer;
};
// Called on connection threads, possibly on several at once; must be thread-safe.
using HttpLogCallback = std::function<void(const HttpLogEntry&)>;

struct HttpServerOptions {
  std::string host = "127.0.0.1";  // numeric IPv4 or IPv6 address, or a host name
  std::uint16_t port = 0;          // 0 binds an ephemeral port; Port() tells which
  std::size_t maxHeaderBytes = std::size_t{16} << 10;  // request line and headers; over it: 431
  std::size_t maxBodyBytes = std::size_t{1} << 20;     // request body; over it: 413
  std::size_t maxConnections = 64;                     // further clients wait in the listen backlog
  std::chrono::milliseconds readTimeout{10000};        // a client silent for this long is dropped
};

class HttpServer {
 public:
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();  // Stop()s
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes requests whose method equals method and whose path starts with pathPrefix. The
  // longest matching prefix wins; a path that no route matches is answered 404, a path that
  // matches only routes of other methods 405. Safe to call at any time.
  void Route(std::string method, std::string pathPrefix, HttpHandler handler);
  // Replaces the log callback (none by default).
  void SetLog(HttpLogCallback callback);

  // Binds, listens and starts serving. Once it succeeded, further calls fail.
  HttpStartResult Start();
  // The bound port once started, 0 before.
  std::uint16_t Port() const;
  // "http://HOST:PORT" with the host as given in the options (IPv6 in brackets).
  std::string BaseUrl() const;
  // Stops accepting, ends every connection (stalled ones included) and joins all threads.
  // Idempotent; handlers that are running finish first.
  void Stop();

  // Connections accepted and not yet closed.
  std::size_t OpenConnections() const;
  // Requests that reached a handler, since Start().
  std::size_t HandledRequests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The reason phrase of a status code ("OK", "Not Found"); "Unknown" when none is listed.
const char* HttpReasonPhrase(int status);

}  // namespace tvar::tools
