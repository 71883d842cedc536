// Component animations run one after another on a shared animator, with a
// change broadcast when the run ends or is stopped.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// What a sequence asks of the animator that moves its components; it
// broadcasts a change whenever an animation starts or ends.
class SequenceAnimator : public juce::ChangeBroadcaster {
 public:
  ~SequenceAnimator() override = default;
  virtual void animateComponent(juce::Component *component, const juce::Rectangle<int> &destination, float finalAlpha,
                                int durationMs, bool useProxy, double startSpeed, double endSpeed) = 0;
  virtual bool isAnimating(juce::Component *component) const = 0;
};

// The desktop's component animator.
class DesktopSequenceAnimator : public SequenceAnimator, private juce::ChangeListener {
 public:
  DesktopSequenceAnimator();
  ~DesktopSequenceAnimator() override;
  void animateComponent(juce::Component *component, const juce::Rectangle<int> &destination, float finalAlpha,
                        int durationMs, bool useProxy, double startSpeed, double endSpeed) override;
  bool isAnimating(juce::Component *component) const override;

 private:
  void changeListenerCallback(juce::ChangeBroadcaster *) override { sendSynchronousChangeMessage(); }
};

// Moves components linearly to where a clock says when told to advance;
// for windows whose animation time is not the desktop's (tests, benches).
class ClockedSequenceAnimator : public SequenceAnimator {
 public:
  // Milliseconds.
  using Clock = std::function<double()>;
  explicit ClockedSequenceAnimator(Clock clock);
  void animateComponent(juce::Component *component, const juce::Rectangle<int> &destination, float finalAlpha,
                        int durationMs, bool useProxy, double startSpeed, double endSpeed) override;
  bool isAnimating(juce::Component *component) const override;
  void advance();

 private:
  struct Task {
    juce::Component::SafePointer<juce::Component> component;
    juce::Rectangle<int> from, to;
    float alphaFrom, alphaTo;
    double start;
    int ms;
  };
  Clock clock;
  std::vector<Task> tasks;
};

class ComponentAnimationSequence : public juce::ChangeBroadcaster, private juce::ChangeListener {
 public:
  using Clock = ClockedSequenceAnimator::Clock;
  // On the desktop's animator unless given another (not owned).
  explicit ComponentAnimationSequence(SequenceAnimator *animator = nullptr);
  ~ComponentAnimationSequence() override;

  void addAnimationStep(juce::Component *component, const juce::Rectangle<int> &destination, float finalAlpha,
                        int durationMs, bool useProxy, double startSpeed, double endSpeed);
  void startAnimating();
  // Ends the run (broadcasting when it ran); the running step goes on.
  void stopAnimating();
  // Ends the run (broadcasting when it ran) and deletes all steps.
  void clear();
  bool isAnimating() const { return animating; }
  // The destination of the component's last step, or the empty rectangle.
  juce::Rectangle<int> getComponentDestination(juce::Component *component) const;

  // Hands the steps to an animator of its own that follows the clock.
  void setClock(Clock clock);
  // Lets that animator follow its clock; nothing on the desktop's.
  void advance();

 private:
  struct Step {
    juce::Component *component;
    juce::Rectangle<int> destination;
    float finalAlpha;
    int durationMs;
    bool useProxy;
    double startSpeed, endSpeed;
  };
  void startNextStep();
  void changeListenerCallback(juce::ChangeBroadcaster *) override;
  void setAnimator(SequenceAnimator *a);

  std::vector<Step> steps;
  juce::Component *current = nullptr;
  bool animating = false;
  int nextStep = 0;
  std::unique_ptr<SequenceAnimator> ownAnimator;
  SequenceAnimator *animator = nullptr;
};
