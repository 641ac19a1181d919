#pragma once
// The development content server and report collector: serves content packages from a folder
// as GET /Android/<code> and appends every choice report POSTed to /share/upload, unescaped, as
// one line to a reports file. Meant for loopback use by scripts and tests.
//
// Only names matching [a-z0-9_-]+ are looked up, and only as regular files directly inside the
// content folder (no symbolic links), so no request can reach a file outside it. The request
// target is matched as sent, never percent-decoded.
//
// HTTP is libmicrohttpd's, on one event-driven thread: a package is answered from its file
// descriptor (sendfile, never read into memory), connections are limited in number and idle
// time, a report's body is capped (413 beyond), and a request that is still arriving when its
// deadline passes is cut off, so that clients trickling bytes cannot hold the server.
// Routes: GET /Android/<code>; POST /share/upload. Another method on either is 405, any other
// path 404.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/httpserver/HttpStartResult.h"

namespace tvar::tools {

// Decodes a form-escaped body: "%hh" (hex digits of either case) becomes that byte and '+' a
// space; every other byte stands for itself. Empty when an escape is cut short or not hex.
std::optional<std::string> FormUnescape(std::string_view text);

// True when code may name a package: 1 to 128 characters of [a-z0-9_-].
bool IsContentCode(std::string_view code);

struct DevServerOptions {
  std::string contentDir;
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;
  std::string reportsFile;  // empty: reports are only logged
  std::size_t maxReportBytes = std::size_t{64} * 1024;
  std::size_t maxConnections = 256;
  // A connection silent for this long is closed.
  std::chrono::seconds idleTimeout{10};
  // A request whose head and body have not arrived in full this long after the connection
  // opened is cut off, however steadily it trickles.
  std::chrono::milliseconds requestDeadline{std::chrono::seconds(15)};
};

class DevServer {
 public:
  // log receives single lines (requests and reports), possibly from several threads at once.
  DevServer(DevServerOptions options, std::function<void(std::string_view)> log);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Opens the content folder and the reports file, then binds and serves.
  HttpStartResult Start();
  std::uint16_t Port() const;
  std::string BaseUrl() const;
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tvar::tools
