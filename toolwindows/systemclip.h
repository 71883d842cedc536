// The system clipboard under the "clipboard" class: text in and out as UTF-8
// with a cache of the text read during the current event, and pictures in.
// The layer below it is the desktop's clipboard unless another is installed
// (tests install one of their own).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_types.h"


// What the system clipboard layer asks of a clipboard.
// Text from bytes another program handed over: UTF-8 when they are valid
// UTF-8, else each byte as one Latin-1 character (never read past the bytes).
juce::String systemclip_text_frombytes(const char *bytes, size_t size);
// Whether the bytes are well-formed UTF-8 without a nul.
bool systemclip_isutf8(const char *bytes, size_t size);

class QorClipboardLayer {
 public:
  virtual ~QorClipboardLayer() = default;
  virtual juce::String getText() = 0;
  virtual void putText(const juce::String &text) = 0;
  // True when a picture is there; with load, also reads it into image.
  virtual bool getImage(juce::Image &image, bool load) = 0;
};

// Installs a layer (not owned; null: the desktop's clipboard again) and
// forgets the cached text.
void systemclip_setlayer(QorClipboardLayer *layer);
// The desktop's clipboard: text through the toolkit, pictures as PNG.
QorClipboardLayer &systemclip_desktoplayer();

QOR_BEGIN_C

// The text's length in UTF-8 bytes in *length; with a handle, the text and a
// NUL in it. 0; -1 when the clipboard holds no text (or empty text).
QOR_API t_qor_err systemclip_gettext(t_qor_int type, t_qor_size *length, t_handle h);
QOR_API t_qor_err systemclip_puttext(const char *text, t_qor_size length);
// 0 when there is a picture, with surface non-null a new image surface of it
// in *surface; -1 when there is none or no surface could be made.
QOR_API t_qor_err systemclip_getimage(t_jsurface **surface);
QOR_API t_qor_err systemclip_clear(void);
QOR_API t_qor_err systemclip_putimage(void);
// How often the layer's text was read so far (each read asks the clipboard).
QOR_API t_qor_uint systemclip_textreads(void);

QOR_END_C
