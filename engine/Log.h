#pragma once
// The engine log: single lines with a kind, delivered to any number of log-message callbacks,
// echoed to stderr (unless switched off) and, on request, appended to a file.
//
// Thread: Write() may be called from any thread; callbacks are raised on the thread that
// writes, which for the system's own code is always the frame thread. A callback that writes
// to the log itself has its line delivered after the current one, never recursively.

#include <functional>
#include <string>
#include <string_view>

namespace tvar {

enum class LogKind { Log, Warning, Error, Assert, Exception };

const char* LogKindName(LogKind kind);

class Log {
 public:
  // (message, stack trace, kind). The stack trace is empty on this platform.
  using Callback = std::function<void(std::string_view, std::string_view, LogKind)>;
  using CallbackId = int;

  static void Write(LogKind kind, std::string_view message);
  static void Info(std::string_view message) { Write(LogKind::Log, message); }
  static void Warning(std::string_view message) { Write(LogKind::Warning, message); }
  static void Error(std::string_view message) { Write(LogKind::Error, message); }

  static CallbackId AddCallback(Callback callback);
  static void RemoveCallback(CallbackId id);

  static void SetEchoToStderr(bool on);
  // Appends every later line to path, a regular file (made when missing). Returns false, and
  // logs "cannot open log file PATH: REASON", when it cannot be opened or is no regular file.
  static bool OpenFile(const std::string& path);
  static void CloseFile();
};

// Registers a callback for its own lifetime; tests and short-lived listeners use this.
class ScopedLogCallback {
 public:
  explicit ScopedLogCallback(Log::Callback cb) : id_(Log::AddCallback(std::move(cb))) {}
  ~ScopedLogCallback() { Log::RemoveCallback(id_); }
  ScopedLogCallback(const ScopedLogCallback&) = delete;
  ScopedLogCallback& operator=(const ScopedLogCallback&) = delete;

 private:
  Log::CallbackId id_;
};

}  // namespace tvar
