// Binding of the plug-in API framework "QorAPI.framework": at start-up its
// executable is loaded and every exported kernel function is handed to the
// framework's setter "fset_" followed by the function's name; at shutdown the
// executable is unloaded. Uses no kernel service, writes no console line.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

#define MACHOGLUE_FRAMEWORK "QorAPI.framework"
// The framework's executable inside its folder.
#define MACHOGLUE_EXECUTABLE_FOLDER "Versions/A"
// The folder looked at when the application's own has no framework.
#ifndef MACHOGLUE_SYSTEM_FOLDER
#define MACHOGLUE_SYSTEM_FOLDER "/Library/Frameworks"
#endif
// Bytes of the buffer that each setter name is built in.
#define MACHOGLUE_SETTER_CHARS 256

typedef struct machoglue_bundle t_machoglue_bundle;

enum e_machoglue_state {
  MACHOGLUE_NOT_STARTED = 0,
  MACHOGLUE_ABSENT = 1,      // no framework found
  MACHOGLUE_UNLOADABLE = 2,  // found, but its executable did not load
  MACHOGLUE_BOUND = 3,       // loaded; abi_set and the setters it offers called
  MACHOGLUE_CLOSED = 4
};

// Start-up: finds and loads the framework, calls its "abi_set" with 1 and binds
// the families in order. Does nothing while a framework is held.
MACHOGLUE_EXPORT void machoglue_init(void);
// Shutdown: unloads the framework's executable and releases the handle.
QOR_API void machoglue_close(void);
QOR_API t_qor_int machoglue_state(void);

// A handle, owned by the caller, for the framework folder `name` (which
// holds Versions/A/ and the executable named like the folder without its
// extension) in the application's Frameworks folder, else in the system
// folder; null when neither holds one.
QOR_API t_machoglue_bundle *machoglue_get(const char *name);
QOR_API void machoglue_release(t_machoglue_bundle *b);
// The absolute path of the handle's executable.
QOR_API const char *machoglue_executablepath(const t_machoglue_bundle *b);

// The folders that machoglue_get looks in; a null folder restores its default
// ("../Frameworks" from the folder of the running executable, and the
// system folder). Only absolute folders are used.
QOR_API void machoglue_setfolders(const char *private_folder, const char *system_folder);
// The system folder that machoglue_get looks in.
QOR_API const char *machoglue_systemfolder(void);
// The loaded executable of the held framework (for dlsym), or null.
QOR_API void *machoglue_executable(void);

QOR_END_C
