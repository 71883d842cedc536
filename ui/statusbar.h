// The bar below the canvas that repeats the clue text of the item under the
// mouse, shown only in the active window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

class StatusBarComponent;

QOR_BEGIN_C

// Attached to the clue object, it copies each new clue text into its bar.
typedef struct _jcluelistener {
  t_object l_ob;
  t_object *l_clue;
  StatusBarComponent *l_statusbar;
} t_jcluelistener;

QOR_API void jcluelistener_initclass(void);
QOR_API t_jcluelistener *jcluelistener_new(StatusBarComponent *bar);

QOR_END_C

class StatusBarComponent : public juce::Component, public juce::TooltipClient {
 public:
  static constexpr int kHeight = 20;
  static constexpr int kMargin = 6;
  static constexpr int kFontInset = 6;
  StatusBarComponent();
  ~StatusBarComponent() override;

  // Stores the text when the bar's window is the active one, else the empty text.
  void setMessage(const juce::String &text);
  const juce::String &getText() const { return text; }
  const juce::Font &getFont() const { return font; }
  juce::String getTooltip() override { return text; }
  void resized() override;
  void paint(juce::Graphics &g) override;

 private:
  juce::Font font;
  juce::String text;
  t_jcluelistener *listener = nullptr;
};
