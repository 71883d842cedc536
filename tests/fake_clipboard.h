// A clipboard of the test program's own in place of the desktop's: every
// program that includes this header installs it before its tests run.
// clipboard_settext and clipboard_gettext put and read its text directly;
// the text cache of the layer above is renewed with the event number.
#pragma once

#include <string.h>

#include <string>

#include "core/objects/legacy_install.h"
#include "toolwindows/systemclip.h"

class FakeClipboard : public QorClipboardLayer {
 public:
  juce::String text;
  juce::Image image;
  bool hasImage = false;
  int textReads = 0, imageAsks = 0;

  juce::String getText() override {
    ++textReads;
    return text;
  }
  void putText(const juce::String &t) override { text = t; }
  bool getImage(juce::Image &out, bool load) override {
    ++imageAsks;
    if (hasImage && load) out = image;
    return hasImage;
  }
};

inline FakeClipboard &fake_clipboard() {
  static FakeClipboard fake;
  return fake;
}

inline const bool fake_clipboard_installed = (systemclip_setlayer(&fake_clipboard()), true);

// Another program's copy: a new event reads it.
inline void clipboard_settext(const char *text) {
  fake_clipboard().text = systemclip_text_frombytes(text, text ? strlen(text) : 0);
  evnum_incr();
}

inline std::string clipboard_gettext() { return fake_clipboard().text.toStdString(); }
