/*
 * Plays a list of component animations in order, each starting when the one before has ended.
 * startAnimating hands the first step to the animator, whose change broadcasts come back through
 * changeListenerCallback; that starts the next step once the current component is at rest, and
 * after the last step the sequence itself broadcasts. The desktop variant relays the animator
 * shared by the whole desktop, while the clocked one moves nothing until advance is called, so its
 * owner has to call that repeatedly. The broadcasts sent here are synchronous: listeners run
 * inside the call that causes them.
 */
#include "ui/componentanimationsequence.h"

namespace {
// With t at 0 this is a, with t at 1 exactly b; mix(100, 200, 0.25) is 125.
int mix(int a, int b, double t) { return a + juce::roundToInt((b - a) * t); }
}  // namespace

// ---- Animators -----------------------------------------------------------------

DesktopSequenceAnimator::DesktopSequenceAnimator() { juce::Desktop::getInstance().getAnimator().addChangeListener(this); }

DesktopSequenceAnimator::~DesktopSequenceAnimator() {
  juce::Desktop::getInstance().getAnimator().removeChangeListener(this);
}

void DesktopSequenceAnimator::animateComponent(juce::Component *c, const juce::Rectangle<int> &destination,
                                               float finalAlpha, int ms, bool useProxy, double startSpeed,
                                               double endSpeed) {
  juce::Desktop::getInstance().getAnimator().animateComponent(c, destination, finalAlpha, ms, useProxy, startSpeed,
                                                               endSpeed);
}

bool DesktopSequenceAnimator::isAnimating(juce::Component *c) const {
  return juce::Desktop::getInstance().getAnimator().isAnimating(c);
}

ClockedSequenceAnimator::ClockedSequenceAnimator(Clock c) : clock(std::move(c)) {}

void ClockedSequenceAnimator::animateComponent(juce::Component *c, const juce::Rectangle<int> &destination,
                                               float finalAlpha, int ms, bool, double, double) {
  if (!c) return;
  // A component has at most one task: a second request restarts it from where the component stands
  // now, without a broadcast.
  for (Task &t : tasks)
    if (t.component == c) {
      t = {c, c->getBounds(), destination, c->getAlpha(), finalAlpha, clock(), ms};
      return;
    }
  tasks.push_back({c, c->getBounds(), destination, c->getAlpha(), finalAlpha, clock(), ms});
  sendSynchronousChangeMessage();
}

bool ClockedSequenceAnimator::isAnimating(juce::Component *c) const {
  for (const Task &t : tasks)
    if (t.component == c) return true;
  return false;
}

void ClockedSequenceAnimator::advance() {
  const double now = clock();
  for (size_t i = 0; i < tasks.size();) {
    Task &t = tasks[i];
    juce::Component *c = t.component.getComponent();
    // The share of the time gone, held to 0..1: started at 1000 for 200 ms, a clock of 1050 gives
    // 0.25. A duration of 0 or less finishes at once.
    const double f = t.ms > 0 ? juce::jlimit(0.0, 1.0, (now - t.start) / t.ms) : 1.0;
    if (c) {
      const juce::Rectangle<int> b(mix(t.from.getX(), t.to.getX(), f), mix(t.from.getY(), t.to.getY(), f),
                                   mix(t.from.getWidth(), t.to.getWidth(), f),
                                   mix(t.from.getHeight(), t.to.getHeight(), f));
      if (b != c->getBounds()) c->setBounds(b);
      c->setAlpha(t.alphaFrom + (t.alphaTo - t.alphaFrom) * (float)f);
    }
    if (c && f < 1.0) {
      ++i;
      continue;
    }
    // Reached when the task is done or its component was deleted. The task is removed before the
    // broadcast so that isAnimating no longer finds it; i stays, as the next task has moved into
    // this place.
    tasks.erase(tasks.begin() + (long)i);
    sendSynchronousChangeMessage();  // may start the next task
  }
}

// ---- Sequence ------------------------------------------------------------------

ComponentAnimationSequence::ComponentAnimationSequence(SequenceAnimator *a) {
  if (!a) {
    ownAnimator = std::make_unique<DesktopSequenceAnimator>();
    a = ownAnimator.get();
  }
  animator = a;
  animator->addChangeListener(this);
}

ComponentAnimationSequence::~ComponentAnimationSequence() { animator->removeChangeListener(this); }

void ComponentAnimationSequence::setAnimator(SequenceAnimator *a) {
  animator->removeChangeListener(this);
  animator = a;
  animator->addChangeListener(this);
}

void ComponentAnimationSequence::setClock(Clock clock) {
  auto clocked = std::make_unique<ClockedSequenceAnimator>(std::move(clock));
  // The old animator must still be alive here, since setAnimator unregisters from it; only
  // afterwards is it replaced.
  setAnimator(clocked.get());
  ownAnimator = std::move(clocked);
}

void ComponentAnimationSequence::advance() {
  if (auto *clocked = dynamic_cast<ClockedSequenceAnimator *>(animator)) clocked->advance();
}

void ComponentAnimationSequence::addAnimationStep(juce::Component *component, const juce::Rectangle<int> &destination,
                                                  float finalAlpha, int ms, bool useProxy, double startSpeed,
                                                  double endSpeed) {
  steps.push_back({component, destination, finalAlpha, ms, useProxy, startSpeed, endSpeed});
}

void ComponentAnimationSequence::startAnimating() {
  if (steps.empty()) return;
  animating = true;
  nextStep = 0;
  startNextStep();
}

void ComponentAnimationSequence::startNextStep() {
  if (!animating) {
    current = nullptr;
    return;
  }
  if (nextStep < (int)steps.size()) {
    // A copy, with nextStep and current moved on beforehand, because animateComponent may
    // broadcast before it returns and re-enter changeListenerCallback, which must find this step
    // running.
    const Step s = steps[(size_t)nextStep++];
    current = s.component;
    animator->animateComponent(s.component, s.destination, s.finalAlpha, s.durationMs, s.useProxy, s.startSpeed,
                               s.endSpeed);
    return;
  }
  animating = false;
  sendSynchronousChangeMessage();
  current = nullptr;
}

void ComponentAnimationSequence::changeListenerCallback(juce::ChangeBroadcaster *) {
  // The desktop's broadcasts also tell of other components' animations, so the current one is
  // checked before moving on.
  if (animating && (!current || !animator->isAnimating(current))) startNextStep();
}

void ComponentAnimationSequence::stopAnimating() {
  if (!animating) return;
  animating = false;
  sendSynchronousChangeMessage();
}

void ComponentAnimationSequence::clear() {
  // Stopped first, so listeners told of the end can still ask for destinations.
  stopAnimating();
  steps.clear();
}

juce::Rectangle<int> ComponentAnimationSequence::getComponentDestination(juce::Component *component) const {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (it->component == component) return it->destination;
  return {};
}
