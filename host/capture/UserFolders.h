#pragma once
// Where the desktop keeps photos and share files by default.

#include <string>

namespace tvar::host {

// The user's pictures folder: XDG_PICTURES_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (default
// ~/.config), with $HOME expanded; else ~/Pictures.
std::string UserPicturesFolder();
// The folder for files handed to the share command: $XDG_CACHE_HOME/tvar/share (default
// ~/.cache/tvar/share).
std::string UserShareFolder();

}  // namespace tvar::host
