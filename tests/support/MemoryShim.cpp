// SPDX-License-Identifier: MIT
// Preloaded into kivmerge-cli by the tests (LD_PRELOAD) to make memory run
// out where a test wants it to, whatever the machine has:
//   KIVMERGE_SHIM_LARGEST=N  every allocation of more than N bytes fails (malloc,
//                            calloc and realloc return null with ENOMEM, and
//                            so operator new throws), as when a large library
//                            meets a process short of memory.
// Not for a sanitizer build, whose allocator this would bypass.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {

// Read once; getenv and strtoull allocate nothing, so this may run inside the
// first malloc.
size_t Largest() {
    static const size_t Limit = [] {
        const char *Value = std::getenv("KIVMERGE_SHIM_LARGEST");
        return Value ? size_t(std::strtoull(Value, nullptr, 10)) : size_t(0);
    }();
    return Limit;
}

bool Refused(size_t aBytes) {
    const size_t Limit = Largest();
    if (Limit == 0 || aBytes <= Limit)
        return false;
    errno = ENOMEM;
    return true;
}

} // namespace

extern "C" void *malloc(size_t aBytes) {
    return Refused(aBytes) ? nullptr : __libc_malloc(aBytes);
}

extern "C" void *calloc(size_t aCount, size_t aSize) {
    const size_t Bytes = aSize != 0 && aCount > SIZE_MAX / aSize ? SIZE_MAX : aCount * aSize;
    return Refused(Bytes) ? nullptr : __libc_calloc(aCount, aSize);
}

extern "C" void *realloc(void *aBlock, size_t aBytes) {
    return Refused(aBytes) ? nullptr : __libc_realloc(aBlock, aBytes);
}
