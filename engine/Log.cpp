#include "engine/Log.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

namespace tvar {

namespace {

struct Entry {
  LogKind kind;
  std::string message;
};

struct LogState {
  std::recursive_mutex mutex;
  std::vector<std::pair<Log::CallbackId, Log::Callback>> callbacks;
  Log::CallbackId nextId = 1;
  bool echo = true;
  std::FILE* file = nullptr;
  bool delivering = false;
  std::deque<Entry> pending;
};

LogState& State() {
  static LogState state;
  return state;
}

void Deliver(LogState& s, const Entry& e) {
  if (s.echo) {
    if (e.kind == LogKind::Log)
      std::fprintf(stderr, "%s\n", e.message.c_str());
    else
      std::fprintf(stderr, "[%s] %s\n", LogKindName(e.kind), e.message.c_str());
  }
  if (s.file) {
    std::fprintf(s.file, "%s\t%s\n", LogKindName(e.kind), e.message.c_str());
    std::fflush(s.file);
  }
  // Copy: a callback may add or remove callbacks.
  auto callbacks = s.callbacks;
  for (auto& [id, cb] : callbacks) cb(e.message, {}, e.kind);
}

}  // namespace

const char* LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::Log: return "Log";
    case LogKind::Warning: return "Warning";
    case LogKind::Error: return "Error";
    case LogKind::Assert: return "Assert";
    case LogKind::Exception: return "Exception";
  }
  return "Log";
}

void Log::Write(LogKind kind, std::string_view message) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.pending.push_back({kind, std::string(message)});
  if (s.delivering) return;  // the outer Write delivers it after the current line
  s.delivering = true;
  while (!s.pending.empty()) {
    Entry e = std::move(s.pending.front());
    s.pending.pop_front();
    Deliver(s, e);
  }
  s.delivering = false;
}

Log::CallbackId Log::AddCallback(Callback callback) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  CallbackId id = s.nextId++;
  s.callbacks.emplace_back(id, std::move(callback));
  return id;
}

void Log::RemoveCallback(CallbackId id) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.callbacks, [id](auto& p) { return p.first == id; });
}

void Log::SetEchoToStderr(bool on) {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  s.echo = on;
}

bool Log::OpenFile(const std::string& path) {
  LogState& s = State();
  {
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "a");
    if (s.file) return true;
  }
  Error("cannot open log file " + path);
  return false;
}

void Log::CloseFile() {
  LogState& s = State();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

}  // namespace tvar
