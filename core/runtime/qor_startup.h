// The kernel's own start-up steps: the version record, the start-up folders,
// the outside audio engine and the plug-in edition options. The sequence
// itself is the application's (app/startup/qor_startup.h).
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// The command line kept at start (null when none).
QOR_API extern char *g_qorapp_commandline;
QOR_API extern char g_qorapp_nocmdline;
// major * 256 + minor * 16 + revision (0 when 10 or more), + 0x4000 in
// single-play mode; 0x460 without a version.
QOR_API extern short g_qor_version;
QOR_API extern short g_qor_resnum;
QOR_API extern t_qor_int g_qor_sleep;
QOR_API extern t_qor_int g_plug_audiooptions;
QOR_API extern t_qor_int g_plug_midioptions;
QOR_API extern t_qor_int g_plug_extraoptions;
// The start-up clue window preference.
QOR_API extern char g_clue_startupwind;

QOR_API void get_qorversion(void);
// The record for a version text "%d . %d . %d b %d".
QOR_API short qorversion_fromtext(const char *text, t_qor_int singleplay);
// Opens the files of one of the application's start-up folders.
QOR_API void startup_load(const char *foldername);
QOR_API void ad_load(void);
QOR_API void ad_unload(void);
QOR_API void kernel_init(void);
QOR_API void qor_prewelcome(void);
// Strips one pair of surrounding double quotes in place.
QOR_API char *unquote(char *text);

// Plug-in edition hooks (only hold values in this application).
QOR_API void plug_setoptions(t_qor_int audio, t_qor_int midi, t_qor_int extra);
QOR_API void plug_getoptions(t_qor_int *audio, t_qor_int *midi, t_qor_int *extra);

QOR_END_C
