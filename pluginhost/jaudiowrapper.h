// Audio devices for outside code. jaw_typelist answers "gettypes" (t_symbol
// ***names, t_qor_int *count): the shared array of device-type names.
// jaudiowrapper, made with (owner, type-name symbol), holds one device of one
// type and hands every audio block to the owner's registered function. All
// messages are direct calls; doubles go by pointer ("setsamplerate").
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Called on the device's thread for every block; the result is ignored.
typedef void *(*t_jaudiowrapper_iofn)(void *owner, const float *const *inputs, int numinputs, float *const *outputs,
                                      int numoutputs, int frames);
// Called when the type's device list changes, on the thread that reports it.
typedef void *(*t_jaudiowrapper_hardwarefn)(void *owner);

// Registers jaw_typelist and jaudiowrapper and builds the device-type list.
QOR_API void jaudiowrapper_initclass(void);

QOR_END_C

#ifdef __cplusplus
#include <memory>

namespace juce {
class AudioIODeviceType;
}

// Appends a device type to the shared list and its name to the type names.
void jaudiowrapper_addtype(std::unique_ptr<juce::AudioIODeviceType> type);
#endif
