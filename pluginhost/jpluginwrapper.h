// jpluginwrapper hosts one VST3 or LV2 plug-in for an outside object, its
// owner. Made in the "nobox" namespace with (t_symbol *format, const char
// *file, short path, t_object *owner, const char *pluginname, long uniqueid);
// for LV2 the file is the bundle folder and the plug-in name its URI. Driven
// by direct calls (doubles by pointer), e.g. "perform" (float **channels,
// long channelcount, long frames, t_midieventbuf *in, t_midieventbuf *out).
// Tells the owner "parameterchanged" (long index, double *value) and asks it
// "timeupdate" (void **record) for the host position record.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "pluginhost/midieventbuf.h"

QOR_BEGIN_C

// Registers the class and makes the format manager.
QOR_API void jpluginwrapper_initclass(void);

QOR_END_C

#ifdef __cplusplus
namespace juce {
class AudioPluginInstance;
}
// The hosted instance of a wrapper, null while it is freed (benchmarks set it
// beside "perform").
juce::AudioPluginInstance *jpluginwrapper_instance(t_object *x);
#endif
