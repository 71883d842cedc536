#include "toolwindows/systemclip.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "core/objects/legacy_install.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/jgraphics_surface.h"
#include "toolwindows/systemclip_x11.h"

// The toolkit's clipboard window on X11: the owner of the selection while
// this process's text is on the clipboard.
namespace juce {
extern unsigned long juce_messageWindowHandle;
}

bool systemclip_isutf8(const char *bytes, size_t size) {
  const auto *b = (const unsigned char *)bytes;
  for (size_t i = 0; i < size;) {
    const unsigned c = b[i];
    if (c == 0) return false;
    if (c < 0x80) {
      i++;
      continue;
    }
    const size_t n = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc2 ? 1 : 0;
    if (!n || c > 0xf4 || i + n >= size) return false;
    unsigned cp = c & (0x3f >> n);
    for (size_t k = 1; k <= n; k++) {
      if ((b[i + k] & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (b[i + k] & 0x3f);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += n + 1;
  }
  return true;
}

juce::String systemclip_text_frombytes(const char *bytes, size_t size) {
  if (!bytes || !size) return {};
  if (systemclip_isutf8(bytes, size)) return juce::String::fromUTF8(bytes, (int)size);
  juce::String text;
  text.preallocateBytes(size * 2);
  for (size_t i = 0; i < size; i++) text += (juce::juce_wchar)(unsigned char)bytes[i];
  return text;
}

namespace {

constexpr int kAnswerMs = 2000;  // how long another program may take to answer

// Text targets, the best first.
const std::vector<std::string> kTextTargets = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT",
                                               "text/plain"};

// The PNG signature and a header chunk first: anything else is no picture.
bool looks_like_png(const std::vector<uint8_t> &b) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return b.size() >= 24 && memcmp(b.data(), signature, 8) == 0 && memcmp(b.data() + 12, "IHDR", 4) == 0;
}

// The toolkit's clipboard, asked only when there is a display to ask.
class DesktopLayer : public QorClipboardLayer {
 public:
  // Another program's text is read here, as the first text target it lists
  // (none listed: no text, as for a picture alone); this process's own, or
  // an owner that lists no targets, through the toolkit.
  juce::String getText() override {
    if (!hasDisplay()) return {};
    std::string served;
    if (systemclip_x11_served(&served)) return juce::String::fromUTF8(served.data(), (int)served.size());
    const unsigned long own = juce::juce_messageWindowHandle;
    std::vector<bool> offered;
    if (systemclip_x11_offered(own, kTextTargets, &offered, kAnswerMs)) {
      for (size_t i = 0; i < kTextTargets.size(); ++i) {
        std::vector<uint8_t> bytes;
        if (offered[i] && systemclip_x11_read(own, kTextTargets[i].c_str(), &bytes, kAnswerMs) && !bytes.empty())
          return systemclip_text_frombytes((const char *)bytes.data(), bytes.size());
      }
      return {};
    }
    std::vector<uint8_t> utf8;
    if (systemclip_x11_read(own, "UTF8_STRING", &utf8, kAnswerMs) && !utf8.empty())
      return systemclip_text_frombytes((const char *)utf8.data(), utf8.size());
    return juce::SystemClipboard::getTextFromClipboard();
  }
  void putText(const juce::String &text) override {
    if (!hasDisplay()) return;
    const std::string utf8 = text.toStdString();
    if (systemclip_x11_serve(&utf8)) return;
    juce::SystemClipboard::copyTextToClipboard(text);
    systemclip_x11_claim(juce::juce_messageWindowHandle);
  }
  // A picture is "image/png" that another program lists and whose bytes are
  // a PNG; it is decoded by the graphics layer's checked reader.
  bool getImage(juce::Image &image, bool load) override {
    if (!hasDisplay()) return false;
    const unsigned long own = juce::juce_messageWindowHandle;
    std::vector<bool> offered;
    if (!systemclip_x11_offered(own, {"image/png"}, &offered, kAnswerMs) || !offered[0]) return false;
    std::vector<uint8_t> png;
    if (!systemclip_x11_read(own, "image/png", &png, kAnswerMs) || !looks_like_png(png)) return false;
    if (!load) return true;
    t_jsurface *surface = jgraphics_image_surface_create_from_filedata(png.data(), png.size());
    if (!surface) return false;
    image = jgraphics_image_from_surface(surface);
    jgraphics_surface_destroy(surface);
    return image.isValid();
  }

 private:
  static bool hasDisplay() {
    const char *display = std::getenv("DISPLAY");
    return display && *display && juce::MessageManager::getInstanceWithoutCreating() != nullptr;
  }
};

QorClipboardLayer *s_layer = nullptr;

struct TextCache {
  t_qor_int evnum = -1;
  bool held = false;
  std::string utf8;
  // Whether a picture is there, asked once per event (-1: not yet).
  t_qor_int pictureEvnum = -1;
  bool picture = false;
};

// A function's own, so that a layer may be installed during static set-up.
TextCache &cache() {
  static TextCache c;
  return c;
}

t_qor_uint s_reads = 0;

QorClipboardLayer &layer() { return s_layer ? *s_layer : systemclip_desktoplayer(); }

juce::String readLayerText() {
  ++s_reads;
  return layer().getText();
}

}  // namespace

QorClipboardLayer &systemclip_desktoplayer() {
  static DesktopLayer desktop;
  return desktop;
}

void systemclip_setlayer(QorClipboardLayer *l) {
  s_layer = l;
  cache() = TextCache();
}

t_qor_err systemclip_gettext(t_qor_int, t_qor_size *length, t_handle h) {
  TextCache &c = cache();
  const t_qor_int now = evnum_get();
  if (now > c.evnum || !c.held) {
    c.evnum = now;
    c.held = false;
    c.utf8.clear();
    const juce::String text = readLayerText();
    if (!h) {
      const t_qor_size n = (t_qor_size)text.getNumBytesAsUTF8();
      if (length) *length = n;
      return n ? QOR_ERR_NONE : QOR_ERR_GENERIC;
    }
    c.utf8 = text.toStdString();
    c.held = true;
  }
  const t_qor_size n = (t_qor_size)c.utf8.size();
  if (length) *length = n;
  if (n == 0) return QOR_ERR_GENERIC;
  if (h) {
    if (sysmem_resizehandle(h, n + 1) != QOR_ERR_NONE) return QOR_ERR_GENERIC;
    memcpy(*h, c.utf8.c_str(), n + 1);
  }
  return QOR_ERR_NONE;
}

t_qor_err systemclip_puttext(const char *text, t_qor_size length) {
  const std::string utf8(text ? text : "", text ? length : 0);
  layer().putText(systemclip_text_frombytes(utf8.data(), utf8.size()));
  TextCache &c = cache();
  // What was written is what a read in this event must see.
  c.evnum = evnum_get();
  c.utf8 = utf8;
  c.held = true;
  c.pictureEvnum = -1;
  return QOR_ERR_NONE;
}

t_qor_err systemclip_getimage(t_jsurface **surface) {
  juce::Image image;
  if (!surface) {
    TextCache &c = cache();
    const t_qor_int now = evnum_get();
    if (c.pictureEvnum != now) {
      c.pictureEvnum = now;
      c.picture = layer().getImage(image, false);
    }
    return c.picture ? QOR_ERR_NONE : QOR_ERR_GENERIC;
  }
  if (!layer().getImage(image, true)) return QOR_ERR_GENERIC;
  if (!image.isValid()) return QOR_ERR_GENERIC;
  *surface = jgraphics_image_surface_create_from_juce_image(image);
  return *surface ? QOR_ERR_NONE : QOR_ERR_GENERIC;
}

t_qor_err systemclip_clear(void) { return QOR_ERR_NONE; }
t_qor_err systemclip_putimage(void) { return QOR_ERR_NONE; }
t_qor_uint systemclip_textreads(void) { return s_reads; }
