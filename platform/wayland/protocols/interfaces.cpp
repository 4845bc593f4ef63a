// The interface tables wayland-scanner generates, compiled as C++: the
// headers first, so that the tables are declared extern and keep external
// linkage (a const object at namespace scope would otherwise be local to
// this file).
#include "ext-data-control-v1-client.h"
#include "wlr-data-control-unstable-v1-client.h"

#include "ext-data-control-v1-protocol.c"
#include "wlr-data-control-unstable-v1-protocol.c"
