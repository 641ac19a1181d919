/*
 * Logs each address it is asked to open and hands acceptable ones to an external program run as a
 * child process. OpenURL goes through fixed steps: collect finished children, log, check the
 * address, look up the program, spawn it. The pid of each successful start stays in children_
 * until Reap finds that the child has ended. The destructor collects without blocking, so a
 * program still running then outlives this object.
 */
#include "sim/DesktopApplication.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"

extern char** environ;

namespace tvar::sim {

namespace {
// The address as one printable log line.
std::string Printable(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  // Unsigned, because a signed char would make UTF-8 bytes such as 0xC3 negative, and the < 0x20
  // test would turn them into '?'.
  for (unsigned char c : s)
    out += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
  return out;
}

// Only s is folded, and only A to Z, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}
}  // namespace

DesktopApplication::DesktopApplication(Engine& engine, std::string opener, std::string searchPath)
    : engine_(engine), opener_(std::move(opener)), searchPath_(std::move(searchPath)) {}

DesktopApplication::~DesktopApplication() {
  Reap(false);
}

std::string DesktopApplication::DefaultSearchPath() {
  const char* p = std::getenv("PATH");
  return p ? p : "";
}

bool DesktopApplication::IsOpenableUrl(const std::string& url) {
  size_t rest = 0;
  if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else
    return false;
  if (url.size() == rest) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

std::string DesktopApplication::FindOpener() const {
  if (opener_.empty() || opener_.find('/') != std::string::npos) return {};
  size_t start = 0;
  while (start <= searchPath_.size()) {
    size_t colon = searchPath_.find(':', start);
    std::string dir =
        searchPath_.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + opener_;
      // stat follows links, so a linked program counts; the regular-file test rules out folders,
      // which can pass X_OK too.
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return {};
}

void DesktopApplication::OpenURL(const std::string& url) {
  Reap(false);
  Log::Info("open url: " + Printable(url));
  if (!IsOpenableUrl(url)) {
    Log::Warning("open url: refused, only http and https addresses are opened");
    return;
  }
  std::string path = FindOpener();
  if (path.empty()) {
    Log::Warning("open url: no " + opener_ + " on PATH, not opened");
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string arg0 = opener_;
  std::string arg1 = url;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  // The path has a slash, so posix_spawnp starts exactly the file found above.
  int rc = posix_spawnp(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) {
    Log::Error("open url: cannot start " + path + ": " + std::strerror(rc));
    return;
  }
  children_.push_back(pid);
  ++started_;
}

void DesktopApplication::Reap(bool block) {
  // waitpid gives 0 only under WNOHANG while the child still runs, which keeps the pid. An
  // interrupted wait is retried, since its -1 would otherwise drop a live child.
  std::erase_if(children_, [block](pid_t pid) {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r != 0;  // exited, or not our child any more
  });
}

void DesktopApplication::WaitForOpeners() {
  Reap(true);
}

}  // namespace tvar::sim
