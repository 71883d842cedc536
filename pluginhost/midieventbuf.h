// The MIDI event buffer exchanged with outside code: a count, a capacity in
// events and then the events, 4 bytes each (status, two data bytes and a
// fourth byte written as 0). A buffer of capacity n takes 12 + 4 * n bytes.
#pragma once

#include <stdint.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _midievent {
  unsigned char status;
  unsigned char data1;
  unsigned char data2;
  unsigned char fourth;
} t_midievent;

typedef struct _midieventbuf {
  int32_t count;
  int32_t capacity;
  t_midievent events[1];
} t_midieventbuf;

// From the kernel allocator, empty; freed with midieventbuf_free.
QOR_API t_midieventbuf *midieventbuf_new(int32_t capacity);
QOR_API void midieventbuf_free(t_midieventbuf *buffer);
QOR_API void midieventbuf_clear(t_midieventbuf *buffer);
QOR_API int32_t midieventbuf_isempty(const t_midieventbuf *buffer);
// The low byte of each as the next event: 0, or -1 (nothing stored) when full.
QOR_API int32_t midieventbuf_append(t_midieventbuf *buffer, int32_t status, int32_t data1, int32_t data2,
                                    int32_t fourth);
// The address of event index, unchecked.
QOR_API t_midievent *midieventbuf_nth(t_midieventbuf *buffer, int32_t index);
// The event at *index and advances it: 0; -1 past the last event.
QOR_API int32_t midieventbuf_getnext(t_midieventbuf *buffer, int32_t *index, t_midievent **event);
// As many events as the destination holds; clear_source empties the source.
QOR_API void midieventbuf_copy(t_midieventbuf *source, t_midieventbuf *destination, int32_t clear_source);

QOR_END_C

#ifdef __cplusplus
namespace juce {
class MidiBuffer;
}
// Clears the toolkit buffer, then adds every event at sample 0: 2 bytes for
// status 0xC0 to 0xDF, 3 otherwise. A null event buffer leaves it empty.
void midieventbuf_tojucemidibuffer(const t_midieventbuf *buffer, juce::MidiBuffer &midi);
// Empties the event buffer, then appends the toolkit buffer's events in
// order (their first three bytes, missing bytes 0); surplus events are dropped.
void midieventbuf_fromjucemidibuffer(t_midieventbuf *buffer, const juce::MidiBuffer &midi);
#endif
