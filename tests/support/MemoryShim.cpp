// SPDX-License-Identifier: MIT
// Preloaded into kivmerge-cli by the tests (LD_PRELOAD) to make memory run
// out where a test wants it to, whatever the machine has:
//   KIVMERGE_SHIM_LARGEST=N  every allocation of more than N bytes fails (malloc,
//                            calloc and realloc return null with ENOMEM, and
//                            so operator new throws), as when a large library
//                            meets a process short of memory;
//   KIVMERGE_SHIM_FAIL_AT=N  the N-th allocation of the program fails, and only
//                            that one, as one of libfiu's random faults would:
//                            counted from the program's own start (its static
//                            objects, then main), after the libraries it uses
//                            have set themselves up;
//   KIVMERGE_SHIM_FAIL_AFTER_RENAME=1  once a file has been renamed into place
//                            (rename, renameat, renameat2), every allocation fails;
//   KIVMERGE_SHIM_COUNT=FILE the number of allocations counted as FAIL_AT counts
//                            them is written to FILE at exit.
// Not for a sanitizer build, whose allocator this would bypass.
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {

// Read once; getenv and strtoull allocate nothing, so this may run inside the
// first malloc.
size_t Setting(const char *aName) {
    const char *Value = std::getenv(aName);
    return Value ? size_t(std::strtoull(Value, nullptr, 10)) : size_t(0);
}

size_t Largest() {
    static const size_t Limit = Setting("KIVMERGE_SHIM_LARGEST");
    return Limit;
}

size_t FailAt() {
    static const size_t At = Setting("KIVMERGE_SHIM_FAIL_AT");
    return At;
}

std::atomic<bool> Started{false}; // the program's own start has come
std::atomic<size_t> Allocations{0};
std::atomic<bool> Renamed{false};

bool Refused(size_t aBytes) {
    const size_t Limit = Largest();
    const bool Large = Limit != 0 && aBytes > Limit;
    const bool Chosen = Started.load() && ++Allocations == FailAt();
    if (!Large && !Chosen && !Renamed.load())
        return false;
    errno = ENOMEM;
    return true;
}

template <typename F> F Real(const char *aName) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, aName));
}

int Placed(int aResult) {
    static const bool Fails = Setting("KIVMERGE_SHIM_FAIL_AFTER_RENAME") == 1;
    if (aResult == 0 && Fails)
        Renamed.store(true);
    return aResult;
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

// The program's own start: the libraries' constructors have run, its own
// have not.
using TStartMain = int (*)(int (*)(int, char **, char **), int, char **, void (*)(), void (*)(),
                           void (*)(), void *);
extern "C" int __libc_start_main(int (*aMain)(int, char **, char **), int argc, char **argv,
                                 void (*aInit)(), void (*aFini)(), void (*aRtldFini)(),
                                 void *aStackEnd) {
    auto Start = reinterpret_cast<TStartMain>(dlvsym(RTLD_NEXT, "__libc_start_main", "GLIBC_2.34"));
    if (!Start)
        Start = Real<TStartMain>("__libc_start_main");
    Started.store(true);
    return Start(aMain, argc, argv, aInit, aFini, aRtldFini, aStackEnd);
}

extern "C" int rename(const char *aFrom, const char *aTo) {
    return Placed(Real<int (*)(const char *, const char *)>("rename")(aFrom, aTo));
}

extern "C" int renameat(int aFromDirectory, const char *aFrom, int aToDirectory, const char *aTo) {
    return Placed(Real<int (*)(int, const char *, int, const char *)>("renameat")(
        aFromDirectory, aFrom, aToDirectory, aTo));
}

extern "C" int renameat2(int aFromDirectory, const char *aFrom, int aToDirectory, const char *aTo,
                         unsigned aFlags) {
    return Placed(Real<int (*)(int, const char *, int, const char *, unsigned)>("renameat2")(
        aFromDirectory, aFrom, aToDirectory, aTo, aFlags));
}

__attribute__((destructor)) static void WriteAllocationCount() {
    const char *Path = std::getenv("KIVMERGE_SHIM_COUNT");
    if (!Path)
        return;
    if (FILE *Count = std::fopen(Path, "w")) {
        std::fprintf(Count, "%zu\n", Allocations.load());
        std::fclose(Count);
    }
}
