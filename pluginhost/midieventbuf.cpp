// MIDI event buffers and their conversion to and from the toolkit's.
#include "pluginhost/midieventbuf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime/sysmem.h"

static_assert(offsetof(t_midieventbuf, count) == 0 && offsetof(t_midieventbuf, capacity) == 4 &&
                  offsetof(t_midieventbuf, events) == 8 && sizeof(t_midievent) == 4 && sizeof(t_midieventbuf) == 12,
              "the buffer's layout is shared with outside code");

t_midieventbuf *midieventbuf_new(int32_t capacity) {
  if (capacity < 0) capacity = 0;
  auto *b = (t_midieventbuf *)sysmem_newptr((t_qor_size)(sizeof(t_midieventbuf) + sizeof(t_midievent) * (size_t)capacity));
  if (!b) return nullptr;
  b->count = 0;
  b->capacity = capacity;
  return b;
}

void midieventbuf_free(t_midieventbuf *buffer) {
  if (buffer) sysmem_freeptr(buffer);
}

void midieventbuf_clear(t_midieventbuf *buffer) { buffer->count = 0; }

int32_t midieventbuf_isempty(const t_midieventbuf *buffer) { return buffer->count == 0; }

int32_t midieventbuf_append(t_midieventbuf *buffer, int32_t status, int32_t data1, int32_t data2, int32_t fourth) {
  if (buffer->count >= buffer->capacity) return -1;
  t_midievent &e = buffer->events[buffer->count++];
  e.status = (unsigned char)status;
  e.data1 = (unsigned char)data1;
  e.data2 = (unsigned char)data2;
  e.fourth = (unsigned char)fourth;
  return 0;
}

t_midievent *midieventbuf_nth(t_midieventbuf *buffer, int32_t index) { return buffer->events + index; }

int32_t midieventbuf_getnext(t_midieventbuf *buffer, int32_t *index, t_midievent **event) {
  if (*index >= buffer->count) return -1;
  *event = buffer->events + *index;
  ++*index;
  return 0;
}

void midieventbuf_copy(t_midieventbuf *source, t_midieventbuf *destination, int32_t clear_source) {
  const int32_t n = source->count < destination->capacity ? source->count : destination->capacity;
  for (int32_t i = 0; i < n; i++) destination->events[i] = source->events[i];
  destination->count = n;
  if (clear_source) source->count = 0;
}

namespace {

// Adds an event at sample 0 behind the others, which are all at sample 0.
// The toolkit's addEvent searches the buffer for the place each time; a short
// message is appended to its raw data instead, stored as addEvent stores it
// (sample position, byte count, bytes). System exclusive and meta events and
// bytes below 0x80 go through addEvent, which measures or skips them.
void add_at_zero(juce::MidiBuffer &midi, const unsigned char *bytes, int size) {
  const unsigned char status = bytes[0];
  if (status < 0x80 || status == 0xF0 || status == 0xF7 || status == 0xFF) {
    midi.addEvent(bytes, size, 0);
    return;
  }
  const int n = juce::jmin(size, juce::MidiMessage::getMessageLengthFromFirstByte(status));
  const int32_t sample = 0;
  const uint16_t count = (uint16_t)n;
  const int at = midi.data.size();
  midi.data.resize(at + (int)(sizeof sample + sizeof count) + n);
  unsigned char *d = midi.data.begin() + at;
  memcpy(d, &sample, sizeof sample);
  memcpy(d + sizeof sample, &count, sizeof count);
  memcpy(d + sizeof sample + sizeof count, bytes, (size_t)n);
}

}  // namespace

void midieventbuf_tojucemidibuffer(const t_midieventbuf *buffer, juce::MidiBuffer &midi) {
  midi.clear();
  if (!buffer) return;
  for (int32_t i = 0; i < buffer->count; i++) {
    const t_midievent &e = buffer->events[i];
    const int size = (e.status >= 0xC0 && e.status <= 0xDF) ? 2 : 3;
    add_at_zero(midi, &e.status, size);
  }
}

void midieventbuf_fromjucemidibuffer(t_midieventbuf *buffer, const juce::MidiBuffer &midi) {
  buffer->count = 0;
  for (const juce::MidiMessageMetadata m : midi) {
    const int size = m.numBytes;
    if (midieventbuf_append(buffer, size > 0 ? m.data[0] : 0, size > 1 ? m.data[1] : 0, size > 2 ? m.data[2] : 0, 0))
      return;
  }
}
