// The user's base folders as the XDG convention names them.
#pragma once

#include <string>

enum class XdgFolder { Data, Config };

// $XDG_DATA_HOME or $XDG_CONFIG_HOME when absolute, else ~/.local/share or ~/.config (the home
// from $HOME, else the password database); empty when no home can be found.
std::string XdgBaseFolder(XdgFolder which);
