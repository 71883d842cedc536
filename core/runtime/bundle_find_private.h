// The plug-in support folder look-up with its files given.
#pragma once

#include "core/runtime/bundle.h"

constexpr const char *kPluginLocationFile = "/K93PlugInLibraryLocation.txt";
constexpr const char *kPluginDefaultFolder = "/Library/Application Support/K93 Plug-in Support";
// Bytes of the location line, its end included.
constexpr int kPluginLocationChars = 512;

short pluginlib_getlocation_from(const char *file, char *buffer);
t_qor_bundle *pluginlib_find_in(const char *file, const char *fallback, const char *name);
