/*
 * Collects log messages as numbered lines and shows the newest from the frame update. Init hooks
 * HandleLog into the log; HandleLog touches only listLog and received_, both under mutex_.
 * OnUpdate compares the received count with iCount and rebuilds the text when they differ, so many
 * messages within one frame cost one rebuild.
 */
#include "diagnostics/csConsole.h"

#include <algorithm>
#include <cstdio>

void csConsole::Describe(tvar::TypeTable<csConsole>& t) {
  t.Name("csConsole").Op("Init", &csConsole::Init);
}

namespace {

bool IsContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// Length in bytes and UTF-16 units of the character at the start of s (non-empty).
void NextCharacter(std::string_view s, size_t& bytes, size_t& units) {
  auto c = static_cast<unsigned char>(s[0]);
  size_t len = c < 0x80             ? 1
               : (c & 0xE0) == 0xC0 ? 2
               : (c & 0xF0) == 0xE0 ? 3
               : (c & 0xF8) == 0xF0 ? 4
                                    : 0;
  // A stray continuation byte, or a sequence cut off by the end of s, is taken as one byte, so the
  // caller's loop still advances.
  if (len == 0 || len > s.size()) {
    bytes = units = 1;
    return;
  }
  for (size_t i = 1; i < len; ++i)
    if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
      bytes = units = 1;
      return;
    }
  bytes = len;
  units = len == 4 ? 2 : 1;  // four-byte sequences lie outside the BMP: a surrogate pair
}

}  // namespace

size_t Utf16Prefix(std::string_view text, size_t maxUnits, size_t* units) {
  size_t at = 0, counted = 0;
  while (at < text.size()) {
    size_t b = 0, u = 0;
    NextCharacter(text.substr(at), b, u);
    if (counted + u > maxUnits) break;
    at += b;
    counted += u;
    if (counted == maxUnits) break;
  }
  if (units) *units = counted;
  return at;
}

csConsole::csConsole(const csConsole& o)
    : tvar::Reflected<csConsole>(o), isActive(o.isActive), iCount(o.iCount), textLog(o.textLog) {
  // The source may be receiving lines on another thread. callbackId_ stays 0 in the copy, so
  // destroying the copy leaves the source's registration alone.
  std::lock_guard lock(o.mutex_);
  listLog = o.listLog;
  received_ = o.received_;
}

csConsole::~csConsole() {
  Unregister();
}

// Runs from both OnDestroy and the destructor; the zeroed id turns the second call into a no-op.
void csConsole::Unregister() {
  if (callbackId_ != 0) tvar::Log::RemoveCallback(callbackId_);
  callbackId_ = 0;
}

void csConsole::OnDestroy() {
  Unregister();
}

void csConsole::Init() {
  if (callbackId_ == 0)
    callbackId_ = tvar::Log::AddCallback(
        [this](std::string_view message, std::string_view stackTrace, tvar::LogKind kind) {
          HandleLog(message, stackTrace, kind);
        });
  isActive = true;
  textLog = GetComponent<tvar::ui::Text>();
}

void csConsole::HandleLog(std::string_view logString, std::string_view, tvar::LogKind) {
  std::lock_guard lock(mutex_);
  std::string_view rest = logString;
  for (;;) {
    size_t units = 0;
    size_t bytes = Utf16Prefix(rest, kPieceUnits, &units);
    // A piece is cut off while the rest holds 50 units or more; a cut that stopped short of 50
    // units before the end only stepped back from a surrogate pair.
    bool more = units == kPieceUnits || bytes < rest.size();
    // 120 ASCII characters give pieces of 50, 50 and 20; exactly 50 give one full piece and then
    // an empty numbered line.
    std::string_view piece = more ? rest.substr(0, bytes) : rest;
    char number[24];
    std::snprintf(number, sizeof number, "%04zu>", received_ + 1);
    listLog.emplace_back(std::string(number).append(piece));
    ++received_;
    if (listLog.size() > kMaxKeptLines) listLog.pop_front();
    if (!more) return;
    rest.remove_prefix(bytes);
  }
}

size_t csConsole::LinesReceived() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void csConsole::OnUpdate() {
  if (!isActive) return;
  // The running count is compared, not listLog.size(), which stops changing once the list is full.
  const size_t lines = LinesReceived();
  if (static_cast<size_t>(iCount) == lines) return;
  // Stored before the rebuild: a line arriving in between causes one more rebuild next frame
  // instead of being missed.
  iCount = static_cast<int>(lines);
  ShowLog();
}

void csConsole::ShowLog() {
  std::string text;
  {
    std::lock_guard lock(mutex_);
    size_t n = std::min(kShownLines, listLog.size());
    for (size_t i = 0; i < n; ++i) {
      text += listLog[listLog.size() - 1 - i];
      text += '\n';
    }
  }
  // Outside the lock, so that writers are not held up while the text element is updated.
  if (textLog) textLog->SetText(std::move(text));
}
