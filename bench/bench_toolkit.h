// The toolkit for benchmarks that keep components past one benchmark: started
// once and never shut down. Its shutdown at exit would run after the toolkit's
// own function-local statics (made after it, so gone before it) and crash.
#pragma once

#include <juce_events/juce_events.h>

namespace bench_toolkit {

inline void start() { static auto *kept = new juce::ScopedJuceInitialiser_GUI; (void)kept; }

}  // namespace bench_toolkit
