#pragma once
// Settings store kind: persistent integers by key. Reached through the engine's services:
// engine.Service<ISettingsStore>().

#include <string>
#include <string_view>

namespace tvar {

class ISettingsStore {
 public:
  virtual ~ISettingsStore() = default;
  // The stored value, or `fallback` when the key is absent.
  virtual int GetInt(std::string_view key, int fallback = 0) const = 0;
  // Stores the value; it persists by the store's own rule (the desktop store writes it at once,
  // on a thread of its own).
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual bool HasKey(std::string_view key) const = 0;
};

}  // namespace tvar
