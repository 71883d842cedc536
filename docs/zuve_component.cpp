#include "docs/zuve_component.h"

MyWebComponent::MyWebComponent(t_zuve *b, t_object *v, juce::Component *parent)
    : juce::ComponentMovementWatcher(parent ? parent : this), box(b), view(v), web(NewQorWebInstance(nullptr, b)) {
  setOpaque(false);
  if (web) startTimer(20);
}

// The toolkit's embedding answers some events of its host window with a call
// on itself queued for later: it lets the page's window go at once and is
// deleted, out of every window, once those calls have run.
MyWebComponent::~MyWebComponent() {
  if (embedded) {
    embedded->removeClient();
    removeChildComponent(embedded.get());
    std::shared_ptr<juce::XEmbedComponent> late(std::move(embedded));
    juce::Timer::callAfterDelay(kEmbeddingGraceMs, [late] {});
  }
  FreeQorWebInstance(web);
}

void MyWebComponent::resized() {
  if (embedded) embedded->setBounds(getLocalBounds());
}

// Embeds the host's window once it has reported it.
void MyWebComponent::timerCallback() {
  unsigned long id = QorWebWindow(web);
  if (!id) return;
  stopTimer();
  embedded = std::make_unique<juce::XEmbedComponent>(id, true, false);
  addAndMakeVisible(*embedded);
  resized();
}

void MyWebComponent::find(const char *text, bool forward) {
  bool restart = lastSearch != text;
  if (forward) SearchForward(web, text, restart);
  else SearchBackward(web, text, restart);
  lastSearch = text;
}
