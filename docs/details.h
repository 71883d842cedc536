// The "details" box: a title (a name in bold, a dash and a digest), a
// description and up to three action links, or default texts and colours
// when no name is shown. A clicked link notifies "action" with its action.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "docs/token_layout.h"

class DetailsComponent : public juce::Component, public juce::Button::Listener {
 public:
  explicit DetailsComponent(t_object *owner);
  ~DetailsComponent() override;

  void setNameAndRole(t_symbol *name, t_symbol *role);
  t_symbol *getName() const { return name; }
  bool isShowingDefaults() const { return showingDefaults; }
  const TokenLayout *getTitleLayout() const { return title.get(); }
  const juce::String &getDescription() const { return description; }
  juce::HyperlinkButton *getLink(int i) const { return links[i].get(); }
  const juce::Font &getLinkFont() const { return linkFont; }

  void paint(juce::Graphics &g) override;
  void resized() override;
  void buttonClicked(juce::Button *b) override;

 private:
  void update();
  void makeActionButton(int slot, const juce::String &label);

  t_object *owner;
  t_symbol *name, *role;
  std::unique_ptr<juce::HyperlinkButton> links[3];
  t_symbol *actions[3];
  std::unique_ptr<TokenLayout> title;
  juce::String description;
  juce::Font linkFont;
  bool showingDefaults = false;
};

void details_initclass(void);
