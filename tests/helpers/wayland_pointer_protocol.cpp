// The virtual pointer's interface tables, compiled as C++ after the header
// that declares them extern.
#include "wlr-virtual-pointer-unstable-v1-client.h"

#include "wlr-virtual-pointer-unstable-v1-protocol.c"
