// tvar-devserver: serves content packages from a folder and collects choice reports, for
// development and tests on loopback.
//   tvar-devserver --content DIR [--host 127.0.0.1] [--port N] [--reports FILE]
// Prints "listening on http://HOST:PORT" once bound, then one line per request. Stops on
// SIGINT or SIGTERM. Exit codes: 0 stopped by a signal, 1 could not start, 2 bad usage.

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "tools/devserver/DevServer.h"

namespace {

constexpr const char* kUsage =
    "usage: tvar-devserver --content DIR [--host 127.0.0.1] [--port N] [--reports FILE]\n";

int BadUsage(const std::string& message) {
  std::fprintf(stderr, "tvar-devserver: %s\n%s", message.c_str(), kUsage);
  return 2;
}

bool ParsePort(std::string_view text, std::uint16_t& port) {
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return false;
  port = static_cast<std::uint16_t>(value);
  return true;
}

std::mutex gOutMutex;

void PrintLine(std::string_view line) {
  std::lock_guard lock(gOutMutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  tvar::tools::DevServerOptions options;
  bool haveContent = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg != "--content" && arg != "--host" && arg != "--port" && arg != "--reports") {
      return BadUsage("unknown argument " + std::string(arg));
    }
    if (i + 1 >= argc) return BadUsage(std::string(arg) + " needs a value");
    std::string value = argv[++i];
    if (arg == "--content") {
      options.contentDir = value;
      haveContent = true;
    } else if (arg == "--host") {
      if (value.empty()) return BadUsage("--host needs a value");
      options.host = value;
    } else if (arg == "--port") {
      if (!ParsePort(value, options.port)) return BadUsage("bad port " + value);
    } else {
      options.reportsFile = value;
    }
  }
  if (!haveContent || options.contentDir.empty()) return BadUsage("--content DIR is required");
  struct stat st {};
  if (::stat(options.contentDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return BadUsage("--content " + options.contentDir + " is not a folder");
  }

  // Signals are taken synchronously by this thread; every server thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  tvar::tools::DevServer server(options, PrintLine);
  tvar::tools::HttpStartResult started = server.Start();
  if (!started.ok) {
    std::fprintf(stderr, "tvar-devserver: %s\n", started.error.c_str());
    return 1;
  }
  PrintLine("listening on " + server.BaseUrl());

  int received = 0;
  while (sigwait(&stopSignals, &received) != 0) {
  }
  server.Stop();
  PrintLine("stopped");
  return 0;
}
