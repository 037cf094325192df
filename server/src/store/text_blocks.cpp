/*
 * Keeps text for the clinic store in large blocks and hands out views into them. Texts up to 2 MiB
 * are packed one behind another into a shared 8 MiB block, while a longer one gets a block of its
 * own. The pair next_ and left_ marks the free tail of the shared block, and Release frees a block
 * the way it was obtained.
 */
#include "store/clinic_store.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>

namespace mivora::server {

void ClinicStore::TextBlocks::adopt(TextBlocks&& other)
{
    for (auto& block : other.blocks_)
        blocks_.push_back(std::move(block));
    other.blocks_.clear();
    // The old cursor points into a block that now belongs to this object. With left_ at 0 the
    // other starts a new block at its next text.
    other.next_ = nullptr;
    other.left_ = 0;
}

void ClinicStore::TextBlocks::Release::operator()(char* block) const
{
#if defined(__linux__)
    if (mapped > 0) {
        munmap(block, mapped);
        return;
    }
#endif
    delete[] block;
}

// A large block is mapped on huge-page bounds and asks for huge pages: hundreds of megabytes read at open
// otherwise fault in 4 KiB at a time.
ClinicStore::TextBlocks::Block ClinicStore::TextBlocks::newBlock(std::size_t size) const
{
#if defined(__linux__)
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (hugePages_ && size % kHuge == 0) {
        void* mapped = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            auto* start = static_cast<char*>(mapped);
            // Bytes up to the next 2 MiB bound: a start 1 MiB past one gives 1 MiB, an aligned
            // start gives 0. The spare 2 MiB is then unmapped on both sides.
            const std::size_t skip = (kHuge - reinterpret_cast<std::uintptr_t>(start) % kHuge) % kHuge;
            if (skip > 0)
                munmap(start, skip);
            if (kHuge - skip > 0)
                munmap(start + skip + size, kHuge - skip);
            madvise(start + skip, size, MADV_HUGEPAGE);
            return Block(start + skip, Release{size});
        }
    }
#endif
    return Block(new char[size], Release{});
}

std::string_view ClinicStore::TextBlocks::keep(std::string_view text)
{
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    char* at = nullptr;
    // The shared block stays current here, and a text that doesn't fit later wastes less than 2
    // MiB of its tail.
    if (text.size() > kBlock / 4) {
        blocks_.push_back(newBlock(text.size()));
        at = blocks_.back().get();
    } else {
        if (left_ < text.size()) {
            blocks_.push_back(newBlock(kBlock));
            next_ = blocks_.back().get();
            left_ = kBlock;
        }
        at = next_;
        next_ += text.size();
        left_ -= text.size();
    }
    std::copy(text.begin(), text.end(), at);
    return {at, text.size()};
}

} // namespace mivora::server
