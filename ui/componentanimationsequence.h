// Steps of component bounds and alpha run one after another, with a change
// broadcast when the run starts and when it stops.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// Least form: steps move linearly on its own timer (not the toolkit's
// animator); proxies and start and end speeds are kept but not used yet.
class ComponentAnimationSequence : public juce::ChangeBroadcaster, private juce::Timer {
 public:
  // Milliseconds; the toolkit's high-resolution counter unless set.
  using Clock = std::function<double()>;
  ComponentAnimationSequence();
  ~ComponentAnimationSequence() override;

  void addAnimationStep(juce::Component *component, juce::Rectangle<int> target, float finalAlpha, int ms,
                        bool useProxy, double startSpeed, double endSpeed);
  void startAnimating();
  // Stops (broadcasting when it ran) and deletes all steps.
  void clear();
  bool isAnimating() const { return running; }
  // The target of the last step of that component, or empty bounds.
  juce::Rectangle<int> getComponentDestination(juce::Component *component) const;

  void setClock(Clock clock);
  // Moves the running step to where the clock says; the timer calls it.
  void advance();

 private:
  struct Step {
    juce::Component::SafePointer<juce::Component> component;
    juce::Rectangle<int> target;
    float alpha;
    int ms;
    bool useProxy;
    double startSpeed, endSpeed;
  };
  void timerCallback() override { advance(); }
  void beginStep();
  void stop();
  double now() const;

  std::vector<Step> steps;
  size_t current = 0;
  bool running = false;
  double stepStart = 0;
  juce::Rectangle<int> stepFrom;
  float alphaFrom = 1.0f;
  Clock clock;
};
