#pragma once

// The texts records hold. A text never changes once made: up to thirty bytes are kept in place, a longer one in
// a counted block that copies share, and the texts of a page read from a reply share the blocks of one store, so
// reading a page and dropping it allocate a few blocks instead of a buffer for every long text.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>

namespace mivora {

namespace detail {

// Bytes shared by texts; freed with the last text that points into it.
struct TextBlock {
    std::atomic<std::size_t> refs;
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    static TextBlock* make(std::size_t bytes);
    void retain() noexcept { refs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroy();
    }

private:
    void destroy() noexcept;
};

} // namespace detail

class TextStore;

class Text {
public:
    // The longest text kept in place.
    static constexpr std::size_t inlineMax = 30;

    Text() noexcept
    {
        bytes_[0] = '\0';
        bytes_[tagAt] = 0;
    }
    Text(std::string_view text); // NOLINT: a text converts implicitly
    Text(const std::string& text) // NOLINT
        : Text(std::string_view(text))
    {
    }
    Text(const char* text) // NOLINT
        : Text(std::string_view(text))
    {
    }
    Text(const Text& other) noexcept
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        if (isFar())
            far().block->retain();
    }
    Text(Text&& other) noexcept
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[0] = '\0';
        other.bytes_[tagAt] = 0;
    }
    Text& operator=(const Text& other) noexcept
    {
        Text copy(other);
        swap(copy);
        return *this;
    }
    Text& operator=(Text&& other) noexcept
    {
        Text moved(std::move(other));
        swap(moved);
        return *this;
    }
    Text& operator=(std::string_view text) { return *this = Text(text); }
    Text& operator=(const std::string& text) { return *this = Text(std::string_view(text)); }
    Text& operator=(const char* text) { return *this = Text(std::string_view(text)); }
    ~Text()
    {
        if (isFar())
            far().block->release();
    }

    void clear() noexcept { reset(); }

    void swap(Text& other) noexcept
    {
        char held[sizeof bytes_];
        std::memcpy(held, bytes_, sizeof bytes_);
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memcpy(other.bytes_, held, sizeof bytes_);
    }

    const char* data() const noexcept { return isFar() ? far().data : bytes_; }
    // Always ends in a zero byte.
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return isFar() ? far().size : static_cast<unsigned char>(bytes_[tagAt]); }
    bool empty() const noexcept { return size() == 0; }

    std::string_view view() const noexcept
    {
        if (isFar()) {
            const Far f = far();
            return {f.data, f.size};
        }
        return {bytes_, static_cast<unsigned char>(bytes_[tagAt])};
    }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); } // NOLINT
    operator std::string() const { return str(); } // NOLINT

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
    friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }
    friend std::strong_ordering operator<=>(const Text& a, const std::string& b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const Text& a, const char* b) noexcept
    {
        return a.view() <=> std::string_view(b);
    }
    friend std::string operator+(const Text& a, const Text& b) { return std::string(a.view()).append(b.view()); }
    friend std::string operator+(const Text& a, const char* b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const Text& a, const std::string& b) { return std::string(a.view()).append(b); }
    friend std::string operator+(const Text& a, std::string_view b) { return std::string(a.view()).append(b); }
    friend std::string operator+(std::string_view a, const Text& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const std::string& a, const Text& b) { return std::string(a).append(b.view()); }
    friend std::string operator+(const char* a, const Text& b) { return std::string(a).append(b.view()); }

private:
    friend class TextStore;

    static constexpr std::size_t tagAt = 31;
    static constexpr unsigned char farTag = 0xff;

    struct Far {
        detail::TextBlock* block;
        const char* data;
        std::size_t size;
    };

    bool isFar() const noexcept { return static_cast<unsigned char>(bytes_[tagAt]) == farTag; }
    Far far() const noexcept
    {
        Far f;
        std::memcpy(&f, bytes_, sizeof f);
        return f;
    }
    // Lets go of a block it points into, and is empty.
    void reset() noexcept
    {
        if (isFar())
            far().block->release();
        bytes_[0] = '\0';
        bytes_[tagAt] = 0;
    }
    void setInline(const char* from, std::size_t size) noexcept
    {
        if (size != 0)
            std::memcpy(bytes_, from, size);
        bytes_[size] = '\0';
        bytes_[tagAt] = static_cast<char>(size);
    }
    // A block of its own.
    void setOwned(std::string_view text);
    // Points at bytes in `block`, taking a share of it the caller has already counted.
    void adopt(detail::TextBlock* block, const char* data, std::size_t size) noexcept
    {
        const Far f{block, data, size};
        std::memcpy(bytes_, &f, sizeof f);
        bytes_[tagAt] = static_cast<char>(farTag);
    }
    // A short text, from bytes of which thirty-two may be read.
    void setInlinePadded(const char* from, std::size_t size) noexcept
    {
        std::memcpy(bytes_, from, sizeof bytes_);
        bytes_[size] = '\0';
        bytes_[tagAt] = static_cast<char>(size);
    }

    alignas(8) char bytes_[32];
};

static_assert(sizeof(Text) == 32);

// Makes the texts of one read: long texts are written one after another into shared blocks.
class TextStore {
public:
    // `bound`: no more than this many bytes of text will be made (the length of the document read).
    explicit TextStore(std::size_t bound = std::size_t(-1))
        : bound_(bound)
    {
    }
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;
    ~TextStore();

    // Each sets `out` to `text`, letting go of what it held.
    void write(Text& out, std::string_view text)
    {
        out.reset();
        if (text.size() <= Text::inlineMax)
            out.setInline(text.data(), text.size());
        else
            writeFar(out, text);
    }
    // For bytes followed by at least thirty-two readable bytes (a text of the document read).
    void writePadded(Text& out, std::string_view text)
    {
        out.reset();
        if (text.size() <= Text::inlineMax)
            out.setInlinePadded(text.data(), text.size());
        else
            writeFar(out, text);
    }

private:
    void writeFar(Text& out, std::string_view text);

    std::size_t bound_;
    detail::TextBlock* block_ = nullptr;
    std::size_t used_ = 0;
    std::size_t room_ = 0;
};

} // namespace mivora
