#pragma once
// The desktop's application kind: opening a web address in the browser, and quitting.
//
// OpenURL logs "open url: <address>" and, for an http or https address only, starts the
// desktop's opener (xdg-open) with the address as its single argument: found on PATH,
// started with posix_spawnp and an argv array, never through a shell, stdin from /dev/null.
// Addresses with another scheme, or with spaces or control characters, are refused (logged);
// without an opener on PATH nothing is started (logged). The call never waits for the
// opener; finished openers are reaped on later calls and on destruction.

#include <sys/types.h>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "platform/Application.h"

namespace tvar::sim {

class DesktopApplication final : public IApplication {
 public:
  // `searchPath` is the colon-separated list of folders searched for `opener` (empty
  // entries are skipped); by default the PATH of the environment.
  explicit DesktopApplication(Engine& engine, std::string opener = "xdg-open",
                              std::string searchPath = DefaultSearchPath());
  ~DesktopApplication() override;
  DesktopApplication(const DesktopApplication&) = delete;
  DesktopApplication& operator=(const DesktopApplication&) = delete;

  void OpenURL(const std::string& url) override;
  // Asks the engine to end the frame loop.
  void Quit() override { engine_.Quit(); }

  // True for the addresses OpenURL hands to the opener.
  static bool IsOpenableUrl(const std::string& url);
  // The opener's full path on the search path, or empty.
  std::string FindOpener() const;
  // Openers started so far.
  int StartedCount() const { return started_; }
  // Waits until every opener started so far has exited (tests).
  void WaitForOpeners();

  static std::string DefaultSearchPath();

 private:
  void Reap(bool block);

  Engine& engine_;
  std::string opener_;
  std::string searchPath_;
  std::vector<pid_t> children_;
  int started_ = 0;
};

}  // namespace tvar::sim
