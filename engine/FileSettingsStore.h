#pragma once
// The desktop settings store: persistent integers by key in one small text file.
//
// Crash safety: every change rewrites the whole file through a temporary file in the same
// folder (write, fsync, rename over the old file, fsync the folder), so the file on disk is
// always either the old or the new version. The file ends with a line that counts the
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

#include <cstddef>
#include <map>
#include <string>

#include "platform/Settings.h"

namespace tvar {

class FileSettingsStore final : public ISettingsStore {
 public:
  // Reads the file at path (which need not exist yet).
  explicit FileSettingsStore(std::string path);

  int GetInt(std::string_view key, int fallback = 0) const override;
  void SetInt(std::string_view key, int value) override;
  bool HasKey(std::string_view key) const override;

  const std::string& FilePath() const { return path_; }
  // False when the last write failed (it was logged); the value is still kept in memory.
  bool LastWriteOk() const { return lastWriteOk_; }

  // $XDG_CONFIG_HOME/tvar/settings.txt, or ~/.config/tvar/settings.txt.
  static std::string DefaultPath();

  static constexpr std::size_t kMaxFileBytes = 64 * 1024;

 private:
  void Read();
  void ReadHandWritten(std::string_view text);
  static bool ReadSmallRegularFile(const std::string& path, std::string& text);
  bool Write();

  std::string path_;
  std::map<std::string, int, std::less<>> values_;
  bool lastWriteOk_ = true;
  bool writeRefusalLogged_ = false;
};

}  // namespace tvar
