#include "imaging/picture_memory.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace korvane::imaging {

namespace {

constexpr std::size_t lineBytes = 64;
constexpr std::size_t hugePageBytes = std::size_t(2) << 20;
// Below this a picture fits the caches' reach anyway and huge pages would
// round it up by as much as it holds.
constexpr std::size_t hugePageThreshold = std::size_t(4) << 20;

constexpr std::size_t roundedUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// Aligned operator new rather than aligned_alloc, which Windows' C runtime
// lacks.
void releaseSmall(void *info) { ::operator delete(info, std::align_val_t(lineBytes)); }

#if defined(__linux__)
struct Mapping {
    void *start = nullptr;
    std::size_t length = 0;
};

// The last mapping given back is kept for the next picture of the same
// length: turning a picture again and again then writes into memory that is
// already there, where a fresh mapping costs the kernel zeroing every page
// first (a quarter of the time a turn takes at 3840 x 2160). The kept
// mapping is marked free, so under memory pressure the kernel takes its pages
// back without swapping them; it costs address space, not memory.
std::mutex keptMutex;
Mapping *kept = nullptr;

void unmap(Mapping *mapping)
{
    munmap(mapping->start, mapping->length);
    delete mapping;
}

void releaseMapping(void *info)
{
    auto *mapping = static_cast<Mapping *>(info);
    madvise(mapping->start, mapping->length, MADV_FREE);
    Mapping *older = nullptr;
    {
        const std::lock_guard lock(keptMutex);
        older = std::exchange(kept, mapping);
    }
    if (older)
        unmap(older);
}

std::unique_ptr<Mapping> keptMapping(std::size_t length)
{
    const std::lock_guard lock(keptMutex);
    if (!kept || kept->length != length)
        return nullptr;
    return std::unique_ptr<Mapping>(std::exchange(kept, nullptr));
}

// An anonymous mapping that starts on a huge-page boundary: the kernel can
// then back it with huge pages from its first byte.
std::unique_ptr<Mapping> hugePageMapping(std::size_t bytes)
{
    const std::size_t length = roundedUp(bytes, hugePageBytes);
    if (length < bytes || length > std::numeric_limits<std::size_t>::max() - hugePageBytes)
        throw std::bad_alloc();
    if (auto mapping = keptMapping(length))
        return mapping;
    auto mapping = std::make_unique<Mapping>();
    void *raw = mmap(nullptr, length + hugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t start = roundedUp(base, hugePageBytes);
    if (start > base)
        munmap(raw, start - base);
    if (const std::size_t tail = base + hugePageBytes - start)
        munmap(reinterpret_cast<void *>(start + length), tail);
    mapping->start = reinterpret_cast<void *>(start);
    mapping->length = length;
    // Only advice: where the kernel has no huge pages the mapping works as is.
    madvise(mapping->start, length, MADV_HUGEPAGE);
    return mapping;
}
#endif

} // namespace

QImage alignedPicture(int width, int height, QImage::Format format)
{
    if (width <= 0 || height <= 0 || format <= QImage::Format_Invalid
        || format >= QImage::NImageFormats)
        return {};
    const auto depth = std::size_t(QImage::toPixelFormat(format).bitsPerPixel());
    // QImage's own row length: whole 32-bit words.
    const std::size_t maximum = std::size_t(std::numeric_limits<qsizetype>::max());
    if (std::size_t(width) > (maximum - 31) / depth)
        throw std::bad_alloc();
    const std::size_t bytesPerLine = (std::size_t(width) * depth + 31) / 32 * 4;
    if (bytesPerLine > maximum / std::size_t(height))
        throw std::bad_alloc();
    const std::size_t bytes = bytesPerLine * std::size_t(height);

    uchar *pixels = nullptr;
    QImageCleanupFunction release = nullptr;
    void *info = nullptr;
#if defined(__linux__)
    if (bytes >= hugePageThreshold) {
        std::unique_ptr<Mapping> mapping = hugePageMapping(bytes);
        pixels = static_cast<uchar *>(mapping->start);
        release = releaseMapping;
        info = mapping.release();
    }
#endif
    if (!pixels) {
        pixels = static_cast<uchar *>(
            ::operator new(roundedUp(bytes, lineBytes), std::align_val_t(lineBytes)));
        release = releaseSmall;
        info = pixels;
    }
    QImage picture(pixels, width, height, qsizetype(bytesPerLine), format, release, info);
    if (picture.isNull()) { // QImage refused the size: nothing owns the memory yet
        release(info);
        throw std::bad_alloc();
    }
    return picture;
}

} // namespace korvane::imaging
