#pragma once
// The on-screen log console: shows the newest 30 lines of the engine log, newest first, in the
// text element on its own scene object. It is inert until the data hub's broadcast "Init"
// reaches it (only when the hub's isConsole is set).
//
// Every logged message is cut into pieces of at most 50 characters, counted as UTF-16 code
// units as the platform counts them; each piece becomes one line "{0}>{1}", numbered from 1
// with at least four digits ("0001>..."). A piece never ends inside a UTF-8 sequence: where the
// 50th unit would split a character outside the Basic Multilingual Plane (two UTF-16 units),
// that piece ends before it, with 49 units.
//
// The log callback is registered by Init and removed when the console is destroyed, so a
// destroyed console is never called. Lines may arrive from another thread (the engine log
// allows writes from any thread); the line list is guarded for that.
//
// The console keeps the newest kMaxKeptLines lines; older ones are dropped, while the
// numbering keeps counting every line received.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Ui.h"
#include "platform/Log.h"
#include "platform/Scene.h"

class csConsole : public tvar::Reflected<csConsole> {
 public:
  static void Describe(tvar::TypeTable<csConsole>& t);

  static constexpr size_t kPieceUnits = 50;
  static constexpr size_t kShownLines = 30;
  static constexpr size_t kMaxKeptLines = 4096;

  csConsole() = default;
  // A copy (template instantiation) takes the fields but not the log registration.
  csConsole(const csConsole& o);
  ~csConsole() override;

  // Set by Init; until then the update does nothing.
  bool isActive = false;
  // Lines received when the text was last rebuilt.
  int iCount = 0;
  // The text element on the console's own object; may be none (lines are still collected).
  tvar::Ref<tvar::ui::Text> textLog;
  // The kept lines, oldest first.
  std::deque<std::string> listLog;

  // Registers HandleLog with the engine log (once), activates, finds textLog.
  void Init();
  // The log callback: cuts the message into numbered lines. stackTrace and type are unused.
  void HandleLog(std::string_view logString, std::string_view stackTrace, tvar::LogKind type);
  // Rebuilds the text: up to 30 lines from the newest back, each followed by "\n".
  void ShowLog();
  // Every line received since Init, kept or dropped.
  size_t LinesReceived() const;

 protected:
  void OnUpdate() override;
  void OnDestroy() override;

 private:
  void Unregister();

  mutable std::mutex mutex_;  // guards listLog and received_
  size_t received_ = 0;
  tvar::Log::CallbackId callbackId_ = 0;
};

// Byte length of the longest prefix of `text` that holds at most `maxUnits` UTF-16 code units
// without ending inside a character; *units receives the units of that prefix. A byte that
// does not start a valid UTF-8 sequence counts as one unit on its own.
size_t Utf16Prefix(std::string_view text, size_t maxUnits, size_t* units);
