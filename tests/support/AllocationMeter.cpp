// SPDX-License-Identifier: MIT
#include "AllocationMeter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define KIVMERGE_METER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIVMERGE_METER_ASAN 1
#endif
#endif

namespace {

std::atomic<qint64> InUse{0};
std::atomic<qint64> Peak{0};
std::atomic<qint64> Base{0};
std::atomic<qint64> Made{0};
std::atomic<qint64> FailAt{0};

void Add(std::size_t aBytes) {
    const qint64 Now = InUse.fetch_add(qint64(aBytes), std::memory_order_relaxed) + qint64(aBytes);
    qint64 Seen = Peak.load(std::memory_order_relaxed);
    while (Now > Seen && !Peak.compare_exchange_weak(Seen, Now, std::memory_order_relaxed)) {
    }
}

void Remove(std::size_t aBytes) {
    InUse.fetch_sub(qint64(aBytes), std::memory_order_relaxed);
}

} // namespace

#ifdef KIVMERGE_METER_ASAN

// The sanitizer owns the heap; it tells us of every block that comes and goes.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*aMalloc)(const volatile void *, std::size_t),
                                              void (*aFree)(const volatile void *));
std::size_t __sanitizer_get_allocated_size(const volatile void *aBlock);
int __sanitizer_get_ownership(const volatile void *aBlock);
}

namespace {

void OnMalloc(const volatile void *, std::size_t aSize) {
    Add(aSize);
}

void OnFree(const volatile void *aBlock) {
    if (aBlock && __sanitizer_get_ownership(aBlock))
        Remove(__sanitizer_get_allocated_size(aBlock));
}

// Installed before main, so every block freed during the tests was counted when made.
[[maybe_unused]] const int Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);

} // namespace

#else

// glibc's own allocator under its exported names; we count and pass every call on.
extern "C" {
void *__libc_malloc(std::size_t) noexcept;
void *__libc_calloc(std::size_t, std::size_t) noexcept;
void *__libc_realloc(void *, std::size_t) noexcept;
void *__libc_memalign(std::size_t, std::size_t) noexcept;
void *__libc_valloc(std::size_t) noexcept;
void *__libc_pvalloc(std::size_t) noexcept;
void __libc_free(void *) noexcept;
}

namespace {

// Counts an allocation about to be made; false if it is the one to fail,
// with errno set as the C library's own failure sets it (some of its callers
// assert on it, such as the start of a thread).
bool Allowed() {
    const qint64 Number = Made.fetch_add(1, std::memory_order_relaxed) + 1;
    if (Number != FailAt.load(std::memory_order_relaxed))
        return true;
    errno = ENOMEM;
    return false;
}

void *Counted(void *aBlock) {
    if (aBlock)
        Add(malloc_usable_size(aBlock));
    return aBlock;
}

} // namespace

extern "C" {

void *malloc(std::size_t aSize) noexcept {
    if (!Allowed())
        return nullptr;
    return Counted(__libc_malloc(aSize));
}

void *calloc(std::size_t aCount, std::size_t aSize) noexcept {
    if (!Allowed())
        return nullptr;
    return Counted(__libc_calloc(aCount, aSize));
}

void free(void *aBlock) noexcept {
    if (aBlock)
        Remove(malloc_usable_size(aBlock));
    __libc_free(aBlock);
}

void *realloc(void *aBlock, std::size_t aSize) noexcept {
    if (aSize > 0 && !Allowed())
        return nullptr;
    const std::size_t Old = aBlock ? malloc_usable_size(aBlock) : 0;
    void *Moved = __libc_realloc(aBlock, aSize);
    // A failed realloc keeps the old block; realloc(p, 0) frees it.
    if (Moved || aSize == 0) {
        Remove(Old);
        Counted(Moved);
    }
    return Moved;
}

void *reallocarray(void *aBlock, std::size_t aCount, std::size_t aSize) noexcept {
    std::size_t Bytes;
    if (__builtin_mul_overflow(aCount, aSize, &Bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(aBlock, Bytes);
}

void *memalign(std::size_t aAlignment, std::size_t aSize) noexcept {
    if (!Allowed())
        return nullptr;
    return Counted(__libc_memalign(aAlignment, aSize));
}

void *aligned_alloc(std::size_t aAlignment, std::size_t aSize) noexcept {
    if (!Allowed())
        return nullptr;
    return Counted(__libc_memalign(aAlignment, aSize));
}

int posix_memalign(void **aBlock, std::size_t aAlignment, std::size_t aSize) noexcept {
    if (aAlignment % sizeof(void *) != 0 || (aAlignment & (aAlignment - 1)) != 0)
        return EINVAL;
    if (!Allowed())
        return ENOMEM;
    void *Block = Counted(__libc_memalign(aAlignment, aSize));
    if (!Block)
        return ENOMEM;
    *aBlock = Block;
    return 0;
}

void *valloc(std::size_t aSize) noexcept {
    if (!Allowed())
        return nullptr;
    return Counted(__libc_valloc(aSize));
}

void *pvalloc(std::size_t aSize) noexcept {
    if (!Allowed())
        return nullptr;
    return Counted(__libc_pvalloc(aSize));
}

} // extern "C"

#endif

namespace AllocationMeter {

void Start() {
    const qint64 Now = InUse.load(std::memory_order_relaxed);
    Base.store(Now, std::memory_order_relaxed);
    Peak.store(Now, std::memory_order_relaxed);
}

qint64 PeakSinceStart() {
    return Peak.load(std::memory_order_relaxed) - Base.load(std::memory_order_relaxed);
}

qint64 HeldSinceStart() {
    return InUse.load(std::memory_order_relaxed) - Base.load(std::memory_order_relaxed);
}

bool CanFailAllocations() {
#ifdef KIVMERGE_METER_ASAN
    return false;
#else
    return true;
#endif
}

qint64 FailAllocation(qint64 aNth) {
    FailAt.store(0, std::memory_order_relaxed);
    const qint64 Counted = Made.exchange(0, std::memory_order_relaxed);
    FailAt.store(aNth, std::memory_order_relaxed);
    return Counted;
}

} // namespace AllocationMeter
