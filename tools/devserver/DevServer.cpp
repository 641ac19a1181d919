#include "tools/devserver/DevServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tvar::tools {
namespace {

constexpr std::string_view kPackagePrefix = "/Android/";
constexpr std::string_view kReportPath = "/share/upload";
constexpr std::size_t kMaxReportBytes = std::size_t{64} * 1024;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a whole regular file that dirFd holds under name; no symbolic links are followed.
std::optional<std::string> ReadPackage(int dirFd, const std::string& name) {
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

std::optional<std::string> FormUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool IsContentCode(std::string_view code) {
  if (code.empty() || code.size() > 128) return false;
  for (char c : code) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

struct DevServer::Impl {
  DevServerOptions options;
  std::function<void(std::string_view)> log;
  std::unique_ptr<HttpServer> server;
  int contentFd = -1;
  int reportsFd = -1;
  std::mutex reportsMutex;

  void Line(std::string_view line) {
    if (log) log(line);
  }

  HttpResponse ServePackage(const HttpRequest& req) {
    std::string code = req.path.substr(kPackagePrefix.size());
    if (!IsContentCode(code)) return HttpResponse::Text(404, "not found\n");
    std::optional<std::string> data = ReadPackage(contentFd, code);
    if (!data) return HttpResponse::Text(404, "not found\n");
    HttpResponse r;
    r.status = 200;
    r.body = std::move(*data);
    r.headers.emplace_back("Content-Type", "application/octet-stream");
    return r;
  }

  HttpResponse AcceptReport(const HttpRequest& req) {
    if (req.path != kReportPath) return HttpResponse::Text(404, "not found\n");
    std::optional<std::string> report = FormUnescape(req.body);
    if (!report || report->empty()) return HttpResponse::Text(400, "malformed report\n");
    // A report is one line of compact JSON: control bytes (line breaks above all) have no
    // place in it and would split or forge lines of the reports file.
    for (char c : *report) {
      auto u = static_cast<unsigned char>(c);
      if (u < 0x20 || u == 0x7f) return HttpResponse::Text(400, "malformed report\n");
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
          return HttpResponse::Text(500, "cannot store report\n");
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
    }
    return HttpResponse::Text(200, "OK\n");
  }
};

DevServer::DevServer(DevServerOptions options, std::function<void(std::string_view)> log)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->log = std::move(log);
}

DevServer::~DevServer() {
  Stop();
  if (impl_->contentFd >= 0) ::close(impl_->contentFd);
  if (impl_->reportsFd >= 0) ::close(impl_->reportsFd);
}

HttpStartResult DevServer::Start() {
  HttpStartResult result;
  if (impl_->server) {
    result.error = "already started";
    return result;
  }
  impl_->contentFd = ::open(impl_->options.contentDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (impl_->contentFd < 0) {
    result.error =
        "cannot open content folder " + impl_->options.contentDir + ": " + std::strerror(errno);
    return result;
  }
  if (!impl_->options.reportsFile.empty()) {
    impl_->reportsFd =
        ::open(impl_->options.reportsFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (impl_->reportsFd < 0) {
      result.error =
          "cannot open reports file " + impl_->options.reportsFile + ": " + std::strerror(errno);
      return result;
    }
  }
  HttpServerOptions serverOptions;
  serverOptions.host = impl_->options.host;
  serverOptions.port = impl_->options.port;
  serverOptions.maxBodyBytes = kMaxReportBytes;
  impl_->server = std::make_unique<HttpServer>(serverOptions);
  Impl* impl = impl_.get();
  impl_->server->Route("GET", std::string(kPackagePrefix),
                       [impl](const HttpRequest& req) { return impl->ServePackage(req); });
  impl_->server->Route("POST", std::string(kReportPath),
                       [impl](const HttpRequest& req) { return impl->AcceptReport(req); });
  impl_->server->SetLog([impl](const HttpLogEntry& e) {
    impl->Line((e.method.empty() ? std::string("-") : e.method) + " " +
               (e.target.empty() ? std::string("-") : e.target) + " " + std::to_string(e.status) +
               " " + std::to_string(e.bodyBytes));
  });
  return impl_->server->Start();
}

std::uint16_t DevServer::Port() const {
  return impl_->server ? impl_->server->Port() : 0;
}

std::string DevServer::BaseUrl() const {
  return impl_->server ? impl_->server->BaseUrl() : "";
}

void DevServer::Stop() {
  if (impl_->server) impl_->server->Stop();
}

}  // namespace tvar::tools
