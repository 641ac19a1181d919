#pragma once
// The development content server and report collector: serves content packages from a folder
// as GET /Android/<code> and appends every choice report POSTed to /share/upload, unescaped, as
// one line to a reports file. Meant for loopback use by scripts and tests.
//
// Only names matching [a-z0-9_-]+ are looked up, and only as regular files directly inside the
// content folder (no symbolic links), so no request can reach a file outside it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/httpserver/HttpServer.h"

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
