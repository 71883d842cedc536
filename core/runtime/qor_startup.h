// The kernel's start-up and shutdown in their fixed orders, the version
// record, the start-up folders, the outside audio engine, key routing into
// the key objects and the plug-in edition hooks.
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

// Runs the start-up sequence, announcing each step on standard output as
// "startup call: %s\n". Answers 0. Later calls answer 0 at once.
QOR_API t_qor_int qor_startup(void);
QOR_API void qor_shutdown(void);
// Nonzero once qor_startup has finished.
QOR_API t_qor_int qor_startup_done(void);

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

// Key routing for patcher views; nonzero when a key object was fed.
QOR_API t_qor_int qor_unicodekeydown(t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                                       t_qor_int code);
QOR_API t_qor_int qor_unicodekeyup(t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                                     t_qor_int code);
QOR_API void qor_dounicodekey(void **outlets, t_qor_int character, t_qor_int keycode, t_qor_int modifiers,
                              t_qor_int code);
// The classic event-modifier mask of the toolkit's modifier bits.
QOR_API t_qor_int qor_classicmodifiers(t_qor_int modifiers);
QOR_API t_qor_int qor_dokey(void *keyout, void *codeout, void *modout, t_qor_int code, t_qor_int modifiers);

// Plug-in edition hooks (only hold values in this application).
QOR_API void plug_setoptions(t_qor_int audio, t_qor_int midi, t_qor_int extra);
QOR_API void plug_getoptions(t_qor_int *audio, t_qor_int *midi, t_qor_int *extra);
QOR_API void plug_init(void);
QOR_API void plug_free(void);
QOR_API void vonk_init(void);
QOR_API void _terminate_(void);
QOR_API void vonk_idle(void);
QOR_API t_qor_int plug_dokey(t_qor_int key, t_qor_int ignored, t_qor_int modifiers);

QOR_END_C
