// The completion pop-up's content: the list over a description pane whose
// links ("o" elements: "object <name>") open reference pages through the
// hidden "autocompletion_actant".
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"

namespace qor_view {

class AutoCompletionContentComp : public juce::Component {
 public:
  explicit AutoCompletionContentComp(juce::Component &listBox);
  ~AutoCompletionContentComp() override;

  // Lays out a marked-up description (plain text without a markup component).
  void setDescriptionText(const juce::String &text);
  juce::Component *getMarkupComponent() const { return markup.get(); }

  void resized() override;
  void paint(juce::Graphics &g) override;

 private:
  juce::Component::SafePointer<juce::Component> listBox;
  std::unique_ptr<juce::Component> markup;
  t_object *elements;  // hashtab of markup elements, values held by reference
  t_object *linkElement;
};

// The hidden object that receives the description pane's links.
t_object *autocompletion_actant(void);

}  // namespace qor_view
