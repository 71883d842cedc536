/*
 * Collects styled text and links into one token list and maps mouse positions back to the links.
 * Each append goes through verifyText, which uses the last character of the previous append to
 * settle the spacing, then through relayout, which wraps the tokens or, during an update, just
 * notes that it must. A link is stored as a range of token indexes, so a hit test on the tokens is
 * enough to find it. A click counts when press and release fall on the same link.
 */
#include "docs/hypertext.h"

#include <algorithm>

namespace {

// Characters that attach to the word before them.
bool is_spacing_mark(juce::juce_wchar c) { return juce::String(":;\"'.,)!?/><&=").containsChar(c) && c != 0; }

juce::String without_leading_spaces(const juce::String &text) {
  int i = 0;
  while (i < text.length() && text[i] == ' ') ++i;
  return text.substring(i);
}

}  // namespace

HypertextComponent::HypertextComponent(bool autoHeight_) : autoHeight(autoHeight_) { setName("hypertext"); }

HypertextComponent::~HypertextComponent() = default;

// After "Hello", the text "world" gets a space token appended before it, " world" comes back
// unchanged with its own space, and " ," comes back as "," to sit against the word. At the start,
// or after whitespace, leading spaces are dropped.
juce::String HypertextComponent::verifyText(const juce::String &text, const juce::Font &font, juce::Colour colour) {
  const juce::String trimmed = without_leading_spaces(text);
  juce::String result = trimmed;
  if (lastCharacter != 0 && !juce::CharacterFunctions::isWhitespace(lastCharacter)) {
    if (trimmed.isEmpty() || !is_spacing_mark(trimmed[0])) {
      result = text;
      const juce::juce_wchar first = text[0];
      if (first == 0 || (!juce::CharacterFunctions::isWhitespace(first) && !is_spacing_mark(first)))
        tokens.appendText(" ", font, colour);
    }
  }
  if (result.isNotEmpty()) lastCharacter = result.getLastCharacter();
  return result;
}

void HypertextComponent::appendText(const juce::String &text, const juce::Font &font, juce::Colour colour) {
  tokens.appendText(verifyText(text, font, colour), font, colour);
  relayout();
}

void HypertextComponent::appendLink(const juce::String &displayText, const juce::String &actionText,
                                    const juce::String &title, const juce::Font &font, juce::Colour colour) {
  auto link = std::make_unique<Link>();
  link->actionText = actionText;
  link->title = title;
  // Taken before verifyText runs, so a separating space token added there falls inside the link's
  // range.
  link->firstToken = tokens.getTokenCount();
  tokens.appendText(verifyText(displayText.trimCharactersAtEnd(" "), font, colour), font, colour);
  link->lastToken = tokens.getTokenCount() - 1;
  links.push_back(std::move(link));
  relayout();
}

void HypertextComponent::clear() {
  tokens.clear();
  links.clear();
  // Must go along with the links, which own the object it points to.
  pressedLink = nullptr;
  lastCharacter = 0;
}

void HypertextComponent::setBorder(int x, int y) {
  borderX = x;
  borderY = y;
  relayout();
}

void HypertextComponent::setJustification(juce::Justification j) {
  if (j.getFlags() == justification.getFlags()) return;
  justification = j;
  relayout();
}

void HypertextComponent::addLinkListener(Listener *l) {
  if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) listeners.push_back(l);
}

void HypertextComponent::removeLinkListener(Listener *l) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

// Takes the border off because paint draws the tokens shifted by it. The link argument is written
// on a hit alone, so callers set it to null first.
bool HypertextComponent::isMouseOverLink(const juce::MouseEvent &e, Link *&link) const {
  const int index = tokens.hitTest(e.x - borderX, e.y - borderY);
  if (index < 0) return false;
  for (const auto &l : links)
    if (l->firstToken <= index && index <= l->lastToken) {
      link = l.get();
      return true;
    }
  return false;
}

void HypertextComponent::relayout() {
  if (updating > 0) {
    relayoutPending = true;
    return;
  }
  relayoutPending = false;
  tokens.layout(getWidth() - 2 * borderX, justification, false);
  // A changed height makes setSize call resized, and so this method again. The width is the same,
  // so the second pass finds the same height and the recursion ends.
  if (autoHeight) setSize(getWidth(), tokens.getHeight() + 2 * borderY);
  repaint();
}

// Updates may nest: just the outermost end lays out, and just if something asked for it meanwhile.
// A call without a matching begin does nothing.
void HypertextComponent::endUpdate() {
  if (updating > 0 && --updating == 0 && relayoutPending) relayout();
}

void HypertextComponent::resized() { relayout(); }

void HypertextComponent::paint(juce::Graphics &g) {
  g.setColour(defaultTextColour);
  tokens.draw(g, borderX, borderY);
}

void HypertextComponent::mouseMove(const juce::MouseEvent &e) {
  Link *link = nullptr;
  // Off any link, the pressed one takes over, so the hand and its title stay while it is held.
  if (isMouseOverLink(e, link) || (link = pressedLink) != nullptr) {
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip(link->title);
    return;
  }
  setMouseCursor(juce::MouseCursor::NormalCursor);
  setTooltip({});
}

void HypertextComponent::mouseDown(const juce::MouseEvent &e) {
  Link *link = nullptr;
  if (isMouseOverLink(e, link)) {
    pressedLink = link;
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
  }
  setTooltip({});
}

void HypertextComponent::mouseUp(const juce::MouseEvent &e) {
  Link *link = nullptr;
  Link *pressed = pressedLink;
  pressedLink = nullptr;
  if (!isMouseOverLink(e, link) || link != pressed) return;
  // Copied because a listener may call clear, which destroys the link.
  juce::String action = link->actionText;
  // A copy to walk through, as listeners may add or remove others while being told; those removed
  // meanwhile are skipped below.
  const std::vector<Listener *> told(listeners);
  juce::Component::BailOutChecker checker(this);
  for (size_t i = told.size(); i-- > 0;) {
    if (std::find(listeners.begin(), listeners.end(), told[i]) == listeners.end()) continue;
    told[i]->linkClicked(this, action);
    // A listener may delete this component, so this test must come before the members are touched
    // again.
    if (checker.shouldBailOut()) return;
  }
}
