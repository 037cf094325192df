#include "text.h"

#include <algorithm>
#include <new>

namespace mivora {

namespace detail {

TextBlock* TextBlock::make(std::size_t bytes)
{
    void* memory = ::operator new(sizeof(TextBlock) + bytes);
    return new (memory) TextBlock{1};
}

void TextBlock::destroy() noexcept
{
    this->~TextBlock();
    ::operator delete(static_cast<void*>(this));
}

} // namespace detail

Text::Text(std::string_view text)
{
    if (text.size() <= inlineMax)
        setInline(text.data(), text.size());
    else
        setOwned(text);
}

void Text::setOwned(std::string_view text)
{
    detail::TextBlock* block = detail::TextBlock::make(text.size() + 1);
    char* bytes = block->bytes();
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    adopt(block, bytes, text.size());
}

// The most bytes of a store's block, and the least; a text longer than a quarter of the most has a block of its
// own.
constexpr std::size_t storeBlockBytes = 16 * 1024 - sizeof(detail::TextBlock) - 64;
constexpr std::size_t leastBlockBytes = 256;

TextStore::~TextStore()
{
    if (block_)
        block_->release();
}

void TextStore::writeFar(Text& out, std::string_view text)
{
    const std::size_t needed = text.size() + 1;
    if (needed > storeBlockBytes / 4) {
        out.setOwned(text);
        return;
    }
    if (!block_ || room_ - used_ < needed) {
        if (block_)
            block_->release();
        // A short document's texts take a block no larger than the document.
        room_ = std::max(std::clamp(bound_, leastBlockBytes, storeBlockBytes), needed);
        block_ = detail::TextBlock::make(room_);
        used_ = 0;
    }
    char* bytes = block_->bytes() + used_;
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
    used_ += needed;
    block_->retain();
    out.adopt(block_, bytes, text.size());
}

} // namespace mivora
