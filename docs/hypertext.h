// A flowing text of styled runs and links: wraps to its width, shows a
// pointing hand and the link's title over a link, and tells its listeners
// (newest first) the action text of a clicked link.
#pragma once

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "docs/token_layout.h"

class HypertextComponent : public juce::Component, public juce::SettableTooltipClient {
 public:
  struct Link {
    virtual ~Link() = default;
    juce::String actionText;
    juce::String title;
    int firstToken = 0;
    int lastToken = -1;  // inclusive; firstToken - 1 when the link has no token
  };

  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void linkClicked(HypertextComponent *source, juce::String &actionText) = 0;
    virtual void mouseOverLink(HypertextComponent *, juce::String &) {}
  };

  explicit HypertextComponent(bool autoHeight);
  ~HypertextComponent() override;

  void appendText(const juce::String &text, const juce::Font &font, juce::Colour colour);
  void appendLink(const juce::String &displayText, const juce::String &actionText, const juce::String &title,
                  const juce::Font &font, juce::Colour colour);
  // Empties the text and the links; neither lays out nor repaints.
  void clear();

  void setBorder(int x, int y);
  void setJustification(juce::Justification j);
  juce::Justification getJustification() const { return justification; }
  void setDefaultTextColour(juce::Colour c) { defaultTextColour = c; }

  void addLinkListener(Listener *l);
  void removeLinkListener(Listener *l);

  // The text to append after what came before: words kept apart by one space
  // token (appended here), punctuation kept against the previous word.
  juce::String verifyText(const juce::String &text, const juce::Font &font, juce::Colour colour);
  bool isMouseOverLink(const juce::MouseEvent &e, Link *&link) const;
  void relayout();
  // Between the two, appends lay the text out once, at the end (an owner
  // appending many runs in one go).
  void beginUpdate() { ++updating; }
  void endUpdate();

  const TokenLayout &getTokenLayout() const { return tokens; }
  int getNumLinks() const { return (int)links.size(); }
  const Link &getLink(int index) const { return *links[(size_t)index]; }

  void mouseMove(const juce::MouseEvent &e) override;
  void mouseEnter(const juce::MouseEvent &) override {}
  void mouseExit(const juce::MouseEvent &) override {}
  void mouseDown(const juce::MouseEvent &e) override;
  void mouseDrag(const juce::MouseEvent &) override {}
  void mouseUp(const juce::MouseEvent &e) override;
  void paint(juce::Graphics &g) override;
  void resized() override;

 private:
  TokenLayout tokens;
  std::vector<std::unique_ptr<Link>> links;
  std::vector<Listener *> listeners;
  juce::Colour defaultTextColour = juce::Colours::black;
  juce::Justification justification = juce::Justification::centredLeft;
  Link *pressedLink = nullptr;
  bool autoHeight;
  int borderX = 0, borderY = 0;
  juce::juce_wchar lastCharacter = 0;
  int updating = 0;
  bool relayoutPending = false;
};
