#include "platform/large_memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace korvane::platform {

void returnLargeBlocksAtOnce()
{
#if defined(M_MMAP_THRESHOLD)
    // Setting it also stops glibc from moving it (and the heap trimming
    // threshold with it).
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace korvane::platform
