/*
 * Samples each box on a timer and turns the growth of its object's time counters into a tint. The
 * previous totals live in the box component's own properties, so the controller keeps no table of
 * boxes. Clearing runs through the same pass: once the timer is stopped, sampling only removes
 * tints.
 */
#include "patcherview/cpuusage.h"

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {
namespace {

t_symbol *s_getcpuusage() {
  static t_symbol *const s = gensym("signal_getcpuusage");
  return s;
}

const juce::Identifier kLastUsed("last_cputime_used"), kLastAvailable("last_cputime_available"),
    kLastChain("last_cputime_entirechain");

}  // namespace

PatcherCPUUsageController::PatcherCPUUsageController(PatcherComponent *pc) : patcherComponent(pc) {
  startTimer((int)updateInterval);
}

// The timer must stop first: sample() clears a box when it finds the timer stopped. The patcher
// component must still exist here.
PatcherCPUUsageController::~PatcherCPUUsageController() {
  stopTimer();
  timerCallback();
}

void PatcherCPUUsageController::setColorMapping(float full, float none) {
  fullLoadHue = full;
  noLoadHue = none;
}

void PatcherCPUUsageController::setUpdateInterval(unsigned ms) {
  updateInterval = ms;
  startTimer((int)ms);
}

// With the default hues, usage 0.25 gives 0.4 + (0 - 0.4) * 0.25 = 0.3.
juce::Colour PatcherCPUUsageController::getHeatColourForCpuUsage(double usage) const {
  const float u = (float)juce::jlimit(0.0, 1.0, usage);
  return juce::Colour::fromHSV(noLoadHue + (fullLoadHue - noLoadHue) * u, saturation, brightness, alpha);
}

void PatcherCPUUsageController::timerCallback() {
  if (!patcherComponent) return;
  for (BoxComponent *box : patcherComponent->getBoxComponents()) sample(box);
}

void PatcherCPUUsageController::sample(BoxComponent *box) {
  const juce::Colour none = juce::Colours::transparentBlack;
  t_object *o = jbox_get_object(box->getObject());
  if (!isTimerRunning() || !o || !zgetfn(o, s_getcpuusage())) {
    box->setHeatColour(none);
    return;
  }
  double used = 0, available = 0, chain = 0;
  object_method(o, s_getcpuusage(), &used, &available, &chain);  // answers through the three out pointers
  // Written as a negation so that NaN is rejected too.
  if (!(available > 0)) {
    box->setHeatColour(none);
    return;
  }
  juce::NamedValueSet &last = box->getProperties();
  double usage = 0;
  const juce::var *lastUsed = last.getVarPointer(kLastUsed);
  const double lastChain = last.getWithDefault(kLastChain, 0.0);
  // The first sample has nothing to compare with and stays 0; an unchanged chain total would
  // divide by zero. Used going from 100 to 130 while the chain goes from 1000 to 1100 gives 0.3.
  if (lastUsed && chain != lastChain) usage = (used - (double)*lastUsed) / (chain - lastChain);
  last.set(kLastUsed, used);
  last.set(kLastAvailable, available);
  last.set(kLastChain, chain);
  box->setHeatColour(usage == 0 ? none : getHeatColourForCpuUsage(usage));
}

}  // namespace qor_view
