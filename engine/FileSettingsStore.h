#pragma once
// The desktop settings store: persistent integers by key in one small text file.
//
// Crash safety: every change rewrites the whole file through a temporary file in the same
// folder (write, fsync, rename over the old file, fsync the folder), so the file on disk is
// always either the old or the new version.
//
// Writes happen behind: SetInt changes the value in memory at once and hands a snapshot of
// every value to the store's writer thread, so the caller (the frame thread) never waits on
// the disk; an fsync under I/O pressure takes from milliseconds to a second. Snapshots that
// pile up while one is written collapse into the newest. The destructor and Flush() wait for
// the last one. The writer's log lines are raised on the thread that calls SetInt, Flush,
// Poll, LastWriteOk or the destructor (the frame thread calls Poll each frame), never on the
// writer thread. The file ends with a line that counts the
// entries and carries a CRC-32 of everything before it; a missing, torn or corrupt file reads
// as empty, with one log line, never a crash. The next write replaces it whole.
//
// A file written by hand ("Key=integer" lines, no header and no check line; the format is
// described in sim/SCENARIOS.md) is read with each line checked, and one log line.
//
// Hostile files: only a regular file of at most kMaxFileBytes is read (a FIFO or a device is
// refused with a log line, never waited on). A write goes through an exclusive temporary file
// of an unpredictable name, keeps the file's mode (new files are 0600), follows a symbolic link
// to the file it names instead of replacing the link, and is refused (logged once; the values
// stay in memory for the run) when the file is read-only or not a regular file.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Settings.h"

namespace tvar {

class FileSettingsStore final : public ISettingsStore {
 public:
  // Reads the file at path (which need not exist yet).
  explicit FileSettingsStore(std::string path);
  ~FileSettingsStore() override;
  FileSettingsStore(const FileSettingsStore&) = delete;
  FileSettingsStore& operator=(const FileSettingsStore&) = delete;

  int GetInt(std::string_view key, int fallback = 0) const override;
  void SetInt(std::string_view key, int value) override;
  bool HasKey(std::string_view key) const override;

  const std::string& FilePath() const { return path_; }
  // False when the last write failed (it was logged); the value is still kept in memory.
  // Waits for the writes handed over so far.
  bool LastWriteOk();
  // Waits until every value set so far is on disk (or its write failed), then raises the
  // writer's log lines.
  void Flush();
  // Raises the log lines the writer left since the last call; cheap when there are none.
  void Poll();

  // $XDG_CONFIG_HOME/tvar/settings.txt, or ~/.config/tvar/settings.txt.
  static std::string DefaultPath();

  static constexpr std::size_t kMaxFileBytes = 64 * 1024;

 private:
  void Read();
  void ReadHandWritten(std::string_view text);
  static bool ReadSmallRegularFile(const std::string& path, std::string& text);
  std::string Snapshot() const;
  // On the writer thread: writes one snapshot; failures become notes for the log.
  bool Write(const std::string& text);
  void Note(std::string message);
  void WriterLoop();

  std::string path_;
  std::map<std::string, int, std::less<>> values_;  // the caller's thread only

  // Shared with the writer thread, under mutex_.
  std::mutex mutex_;
  std::condition_variable wake_;  // the writer: a snapshot to write, or stop
  std::condition_variable idle_;  // Flush: the writer has nothing left
  std::optional<std::string> pending_;
  bool writing_ = false;
  bool stop_ = false;
  bool lastWriteOk_ = true;
  std::vector<std::string> notes_;     // error lines for the log
  std::atomic<bool> hasNotes_{false};  // notes_ is not empty (Poll reads it without the lock)
  std::thread writer_;                 // started by the first SetInt

  bool writeRefusalLogged_ = false;  // the writer thread only
};

}  // namespace tvar
