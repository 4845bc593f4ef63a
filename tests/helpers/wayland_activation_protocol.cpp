// The activation protocol's interface tables, compiled as C++ after the
// header that declares them extern.
#include "xdg-activation-v1-client.h"

#include "xdg-activation-v1-protocol.c"
