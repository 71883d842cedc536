// The application's identity (its file name and name, read once at start-up)
// and single-play mode (an application that carries a collective named after
// it opens that collective by itself). The application's information
// dictionary is the file "Info.json" in the application's folder.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define APPIDENTITY_FILENAME_SIZE 512
#define APPIDENTITY_NAME_SIZE 256

QOR_API extern char g_qor_appfilename[APPIDENTITY_FILENAME_SIZE];
QOR_API extern char g_qor_appname[APPIDENTITY_NAME_SIZE];
QOR_API extern t_qor_int g_qor_sysversion;
// Nonzero when the application runs in single-play mode (set with the
// version record, once file types and paths are set up).
QOR_API extern char g_qor_singleplay;

// Runs once: the system version and the application's names.
QOR_API void sysinfo_acquire(void);
QOR_API void sysinfo_copyappname(void);
// Binds "__#appname#__" to the application name text.
QOR_API void sysinfo_getappname(void);
QOR_API void sysinfo_shutdown(void);
// Number of times sysinfo_acquire read the system (for checks).
QOR_API t_qor_int sysinfo_acquirecount(void);

// The application's folder as a native path; 0 when known.
QOR_API t_qor_err appinfo_folder(char *buffer, size_t size);
// The text of a key of the application's information dictionary, copied
// into buffer (size bytes); 0 when found.
QOR_API t_qor_err appinfo_getstring(const char *key, char *buffer, size_t size);

// The single-play collective's file name (QOR_PATH_CHARS bytes).
QOR_API void single_filename(char *name);
// Whether that collective exists in the application's contents folder.
QOR_API t_qor_int single_check(void);
QOR_API void single_open(void);
QOR_API void single_checkappforfiles(void);
QOR_API void collective_load(void);

QOR_END_C
