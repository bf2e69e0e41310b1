#pragma once
// Allocator for the router's large scratch buffers: the searches jump around buffers of several
// megabytes, and on 4 KiB pages the address translations cost more than the reads themselves.
// Small blocks start on a cache line; large blocks are aligned to 2 MiB and offered to the kernel for transparent huge pages.

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace gatterbau::routing {

template <class T>
struct ScratchAllocator {
    using value_type = T;

    ScratchAllocator() = default;
    template <class U>
    ScratchAllocator(const ScratchAllocator<U>&) {}

    static constexpr std::size_t kHugePage = std::size_t{2} << 20;
    static constexpr std::size_t kLarge = kHugePage / 2;
    static constexpr std::align_val_t kLine{64};

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLarge) return static_cast<T*>(::operator new(bytes, kLine));
        const std::size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint; without it the buffer still works
#endif
        return static_cast<T*>(p);
    }

    void deallocate(T* p, std::size_t count) {
        if (count * sizeof(T) < kLarge) {
            ::operator delete(p, kLine);
        } else {
            std::free(p);
        }
    }

    template <class U>
    bool operator==(const ScratchAllocator<U>&) const { return true; }
};

}  // namespace gatterbau::routing
