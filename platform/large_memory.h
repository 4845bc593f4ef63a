#pragma once

namespace korvane::platform {

// Makes every large block (a picture, its encodings, a long text) go back
// to the system as soon as it is freed. glibc gives blocks above a threshold
// mappings of their own, unmapped when freed, but raises the threshold to
// the size of each such block freed, up to 32 MB: after one 25 MB PNG had
// gone, the next encodings came from the heap of the thread that made them
// and stayed there when freed. A 4K picture's encodings then kept 39 MB
// after another program had taken the clipboard, 15 MB of it even after
// malloc_trim() (which leaves a thread's heap top alone); with the
// threshold fixed, 1 MB. Call once, at start.
void returnLargeBlocksAtOnce();

} // namespace korvane::platform
