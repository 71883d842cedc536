// Shared between the routing objects.
#pragma once

// Builds the route class when it is not built yet, so that the class
// registered under "route" is route's even when a messfilt (whose class
// carries the same name) is made first.
void route_class_ensure(void);
