// Creating objects by name and loading patcher files: what to build for a
// name the built-in object table does not know, and how a patcher file (JSON,
// binary message file or message text) becomes a running patcher with its
// arguments, its load-time bangs and its guard against loading itself. Also
// the entries through which documents are opened. All of it runs on the main
// thread.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct dictionary;
struct hashtab;

// Four-character file types.
#define LOADER_TYPE_JSON 0x4A534F4Eu    // 'JSON'
#define LOADER_TYPE_TEXT 0x54455854u    // 'TEXT'
#define LOADER_TYPE_BINARY 0x716F7262u  // 'qorb'
#define LOADER_TYPE_EXTERN 0x3F3F3F3Fu  // '????'
#define LOADER_TYPE_FRAG 0x694C6146u    // 'iLaF'
#define LOADER_TYPE_BUNDLE 0x694C6158u  // 'iLaX'
#define LOADER_TYPE_COLL 0x716F7263u    // 'qorc'
#define LOADER_TYPE_XPCOLL 0x71764063u  // 'qv@c'
#define LOADER_TYPE_PROJECT 0x7150726Au  // 'qPrj'
#define LOADER_TYPE_ARCHIVE 0x715A6970u // 'qZip'

// ---- State -------------------------------------------------------------------

QOR_API extern char g_loader_inlowload;     // a top-level load is in progress
QOR_API extern char g_qor_hidethisobject;   // cleared at the start of every load
// JSON patcher loads in progress (the patcher document model's counter).
QOR_API extern t_qor_int g_jpatcher_loaddepth;

// ---- Creating objects by name -------------------------------------------------

// The "anything" row of the built-in object table: a class registered in
// "box", a loadable external, a built-in row under the name table's file
// name, an external or patcher file on the search path; else posts
// "<name>: No such object" against the box being made. Clears the preset
// type and path afterwards.
QOR_API void *newload(t_symbol *name, t_qor_int argc, t_atom *argv);
// Loads the external file and makes an instance of the class; null while
// memory is low or when loading fails.
QOR_API void *extload(const char *filename, short path, t_symbol *classname, t_qor_int argc, t_atom *argv);
// Presets the file type and path used by the next newload.
QOR_API void loader_setpath(t_qor_uint type, short path);
// Starts the check against a patcher file loading itself afresh.
QOR_API void loader_selfcheck_reset(void);
// When on, text loads do not switch the lexer to the old reader. Answers the
// previous value.
QOR_API t_qor_int loader_setdisablesetoldreadatom(t_qor_int on);

// ---- Loading patchers ------------------------------------------------------

// Ten arguments for a patcher made from a file: a new unique number, the
// first nine atoms given, long zeros after.
QOR_API void argpad(t_qor_int argc, const t_atom *argv, t_atom *out);
// Ten arguments for a patcher opened as a document: the symbols "#0".."#9".
QOR_API void crosshatch(t_atom *out);
// The core load: reads a JSON, binary or text patcher file. With showtext a
// file that is no patcher opens in a text editor. Null on failure.
QOR_API void *lowload_type(const char *name, short path, t_qor_uint type, t_qor_int argc, t_atom *argv,
                           short showtext);
// lowload_type with the file's type found first.
QOR_API void *lowload(const char *name, short path, t_qor_int argc, t_atom *argv, short showtext);
// An abstraction: the arguments padded by argpad, then lowload_type. The
// class name is ignored. Null at once while memory is low.
QOR_API void *intload_type(const char *name, short path, t_qor_uint type, t_symbol *classname, t_qor_int argc,
                           t_atom *argv, short showtext);
QOR_API void *intload(const char *name, short path, t_symbol *classname, t_qor_int argc, t_atom *argv,
                      short showtext);
// Loads with crosshatch arguments after making the path the default path.
QOR_API void *primload(const char *name, short path);
QOR_API void *primload_type(const char *name, short path, t_qor_uint type);
// Loads a file of the start-up folder with "//" bound to the qor receiver; a
// patcher is sent "front". 1 when something was loaded.
QOR_API short startupfile(const char *name, short path, t_qor_uint type);

// JSON patchers. The namespace is the one the patcher makes its boxes in
// ("box" when null or "?").
QOR_API void *jpatcher_load(const char *name, short path, t_qor_int argc, t_atom *argv);
QOR_API void *jpatcher_load_namespace(const char *name, short path, t_qor_int argc, t_atom *argv,
                                      t_symbol *name_space);
QOR_API void *jpatcher_load_frombuffer(const char *name, short path, const char *text, t_qor_int length,
                                       t_qor_int argc, t_atom *argv);
QOR_API void *jpatcher_load_frombuffer_namespace(const char *name, short path, const char *text,
                                                 t_qor_int length, t_qor_int argc, t_atom *argv,
                                                 t_symbol *name_space);
QOR_API void *jpatcher_load_fromdictionary(const char *name, short path, struct dictionary *d,
                                           t_qor_int argc, t_atom *argv);
QOR_API void *jpatcher_load_fromdictionary_namespace(const char *name, short path, struct dictionary *d,
                                                     t_qor_int argc, t_atom *argv, t_symbol *name_space);
// The JSON cache key of a file: "<name>+<path>".
QOR_API t_symbol *jpatcher_jsonhash_getkey(const char *name, short path);
// A complete top-level load from JSON text, load-bangs included.
QOR_API void *lowload_jpatcher_frombuffer(const char *text, t_qor_int length);
QOR_API void *lowload_jpatcher_frombuffer_withobexprototype(const char *text, t_qor_int length,
                                                            struct hashtab *prototype);

// A binary message file held in memory, as a top-level load.
QOR_API void *memload(char **h, t_qor_int size, t_qor_int argc, t_atom *argv);
// "TEXT" or 'qorb' data held in memory; anything else null.
QOR_API void *memload_type(char **h, t_qor_int size, const char *name, t_qor_uint type, t_qor_int argc,
                           t_atom *argv);

// Holding back load-bangs: while suspended, loads send none; the last resume
// sends the queued ones.
QOR_API void loadbang_suspend(void);
QOR_API void loadbang_resume(void);
QOR_API t_qor_int loadbang_suspended(void);

// ---- Opening documents ----------------------------------------------------------

QOR_API void *nameload_unique(const char *name, t_qor_int argc, t_atom *argv, short show, short reuse,
                              short *err);
QOR_API void *nameload(const char *name, t_qor_int argc, t_atom *argv, short show, short *err);
QOR_API void *stringload_unique(const char *name, short reuse);
QOR_API void *stringload(const char *name);
QOR_API void *fileload_extended(const char *name, short path, t_qor_uint type, t_qor_int argc, t_atom *argv,
                                short *err);
QOR_API void *fileload_unique(const char *name, short path, t_qor_uint type, short reuse);
QOR_API void *fileload_type(const char *name, short path, t_qor_uint type);
QOR_API void *fileload(const char *name, short path);
// A file dropped on the application or named on the command line; 1 when it
// was handled.
QOR_API short dropload(const char *name, short path);
// The Open command.
QOR_API void menuload(void);
// The patcher of an open top-level window that shows the file, or null.
QOR_API t_object *loader_findtoplevelwindow(const char *name, short path);

QOR_END_C
