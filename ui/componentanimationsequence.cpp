#include "ui/componentanimationsequence.h"

namespace {
constexpr int kFrameMs = 10;

int mix(int a, int b, double t) { return a + juce::roundToInt((b - a) * t); }
}  // namespace

ComponentAnimationSequence::ComponentAnimationSequence() = default;
ComponentAnimationSequence::~ComponentAnimationSequence() { stopTimer(); }

void ComponentAnimationSequence::setClock(Clock c) { clock = std::move(c); }

double ComponentAnimationSequence::now() const {
  return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void ComponentAnimationSequence::addAnimationStep(juce::Component *component, juce::Rectangle<int> target,
                                                  float finalAlpha, int ms, bool useProxy, double startSpeed,
                                                  double endSpeed) {
  steps.push_back({component, target, finalAlpha, ms, useProxy, startSpeed, endSpeed});
}

void ComponentAnimationSequence::startAnimating() {
  if (steps.empty() || running) return;
  running = true;
  current = 0;
  sendSynchronousChangeMessage();
  beginStep();
  startTimer(kFrameMs);
  advance();
}

void ComponentAnimationSequence::beginStep() {
  stepStart = now();
  if (juce::Component *c = steps[current].component.getComponent()) {
    stepFrom = c->getBounds();
    alphaFrom = c->getAlpha();
  }
}

void ComponentAnimationSequence::advance() {
  while (running) {
    Step &s = steps[current];
    juce::Component *c = s.component.getComponent();
    const double t = s.ms > 0 ? juce::jlimit(0.0, 1.0, (now() - stepStart) / s.ms) : 1.0;
    if (c) {
      const juce::Rectangle<int> b(mix(stepFrom.getX(), s.target.getX(), t), mix(stepFrom.getY(), s.target.getY(), t),
                                   mix(stepFrom.getWidth(), s.target.getWidth(), t),
                                   mix(stepFrom.getHeight(), s.target.getHeight(), t));
      if (b != c->getBounds()) c->setBounds(b);
      c->setAlpha(alphaFrom + (s.alpha - alphaFrom) * (float)t);
    }
    if (t < 1.0) return;
    if (++current >= steps.size()) {
      stop();
      return;
    }
    beginStep();
  }
}

void ComponentAnimationSequence::stop() {
  stopTimer();
  running = false;
  sendSynchronousChangeMessage();
}

void ComponentAnimationSequence::clear() {
  if (running) stop();
  steps.clear();
  current = 0;
}

juce::Rectangle<int> ComponentAnimationSequence::getComponentDestination(juce::Component *component) const {
  for (auto it = steps.rbegin(); it != steps.rend(); ++it)
    if (it->component.getComponent() == component) return it->target;
  return {};
}
