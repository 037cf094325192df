#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivora::server {

// Containers whose versions share structure: copying one copies a pointer, and a change makes a new version
// that shares everything but the path it touched (a few nodes of at most 32 entries), so neither grows in cost
// with the size. A node another version holds is never changed: a change copies it, and changes a node in place
// only while this version alone holds it (a run of writes to one new version copies each node once).

namespace shared_detail {

// The node itself when `node` is its only holder, otherwise a copy (an empty node for none).
template <class Node> std::shared_ptr<Node> own(const std::shared_ptr<const Node>& node)
{
    if (!node)
        return std::make_shared<Node>();
    if (node.use_count() == 1)
        return std::const_pointer_cast<Node>(node);
    return std::make_shared<Node>(*node);
}

} // namespace shared_detail

// A list by position (append and replace), as a trie of 32-way nodes.
template <class T> class SharedList {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const T& operator[](std::size_t index) const { return leafOf(index).items[index & kMask]; }

    void set(std::size_t index, T value) { root_ = replaced(root_, shift_, index, std::move(value)); }

    void push_back(T value)
    {
        if (root_ && size_ == (std::size_t{1} << (shift_ + kBits))) {
            auto top = std::make_shared<Node>();
            top->children.push_back(std::move(root_));
            root_ = std::move(top);
            shift_ += kBits;
        }
        root_ = appended(root_, shift_, size_, std::move(value));
        ++size_;
    }

    // body(index, item) for every index in [begin, end), in order.
    template <class F> void forEach(std::size_t begin, std::size_t end, F&& body) const
    {
        end = std::min(end, size_);
        for (std::size_t index = begin; index < end;) {
            const Node& leaf = leafOf(index);
            const std::size_t stop = std::min(end, (index | kMask) + 1);
            for (; index < stop; ++index)
                body(index, leaf.items[index & kMask]);
        }
    }
    template <class F> void forEach(F&& body) const { forEach(0, size_, std::forward<F>(body)); }

private:
    static constexpr unsigned kBits = 5;
    static constexpr std::size_t kMask = (std::size_t{1} << kBits) - 1;

    struct Node {
        std::vector<std::shared_ptr<const Node>> children;
        std::vector<T> items;
    };

    const Node& leafOf(std::size_t index) const
    {
        const Node* node = root_.get();
        for (unsigned shift = shift_; shift > 0; shift -= kBits)
            node = node->children[(index >> shift) & kMask].get();
        return *node;
    }

    static std::shared_ptr<const Node> replaced(
        const std::shared_ptr<const Node>& node, unsigned shift, std::size_t index, T&& value)
    {
        auto copy = shared_detail::own(node);
        if (shift == 0) {
            copy->items[index & kMask] = std::move(value);
        } else {
            auto& child = copy->children[(index >> shift) & kMask];
            child = replaced(child, shift - kBits, index, std::move(value));
        }
        return copy;
    }

    static std::shared_ptr<const Node> appended(
        const std::shared_ptr<const Node>& node, unsigned shift, std::size_t index, T&& value)
    {
        auto copy = shared_detail::own(node);
        if (shift == 0) {
            if (copy->items.empty())
                copy->items.reserve(kMask + 1);
            copy->items.push_back(std::move(value));
        } else {
            const std::size_t slot = (index >> shift) & kMask;
            if (slot == copy->children.size())
                copy->children.push_back(appended(nullptr, shift - kBits, index, std::move(value)));
            else
                copy->children[slot] = appended(copy->children[slot], shift - kBits, index, std::move(value));
        }
        return copy;
    }

    std::shared_ptr<const Node> root_;
    std::size_t size_ = 0;
    unsigned shift_ = 0;
};

// A map from text keys, as a trie on the keys' hash: small buckets that split into 32-way nodes. With Key
// std::string_view the map keeps views of the keys it is given: their texts must outlive every version.
template <class V, class Key = std::string> class SharedMap {
public:
    std::size_t size() const { return size_; }

    const V* find(std::string_view key) const
    {
        const std::size_t hash = std::hash<std::string_view>{}(key);
        const Node* node = root_.get();
        for (unsigned shift = 0; node; shift += kBits) {
            if (node->children.empty()) {
                for (const auto& entry : node->entries) {
                    if (entry.first == key)
                        return &entry.second;
                }
                return nullptr;
            }
            node = node->children[(hash >> shift) & kMask].get();
        }
        return nullptr;
    }

    void insert_or_assign(std::string_view key, V value) { put(key, std::move(value), true); }

    // Adds the key unless it is there already; whether it was added.
    bool insert(std::string_view key, V value) { return put(key, std::move(value), false); }

private:
    bool put(std::string_view key, V&& value, bool replace)
    {
        bool added = false;
        root_ = inserted(root_, 0, std::hash<std::string_view>{}(key), key, std::move(value), replace, added);
        if (added)
            ++size_;
        return added;
    }

    static constexpr unsigned kBits = 5;
    static constexpr std::size_t kMask = (std::size_t{1} << kBits) - 1;
    static constexpr std::size_t kBucket = 8;
    static constexpr unsigned kHashBits = sizeof(std::size_t) * 8;

    struct Node {
        std::vector<std::shared_ptr<const Node>> children; // empty: a bucket
        std::vector<std::pair<Key, V>> entries;
    };

    static std::shared_ptr<const Node> inserted(const std::shared_ptr<const Node>& node, unsigned shift,
        std::size_t hash, std::string_view key, V&& value, bool replace, bool& added)
    {
        if (!node) {
            auto bucket = std::make_shared<Node>();
            bucket->entries.emplace_back(Key(key), std::move(value));
            added = true;
            return bucket;
        }
        if (node->children.empty()) {
            for (std::size_t i = 0; i < node->entries.size(); ++i) {
                if (node->entries[i].first == key) {
                    if (!replace)
                        return node;
                    auto copy = shared_detail::own(node);
                    copy->entries[i].second = std::move(value);
                    return copy;
                }
            }
            if (node->entries.size() < kBucket || shift + kBits >= kHashBits) {
                auto copy = shared_detail::own(node);
                copy->entries.emplace_back(Key(key), std::move(value));
                added = true;
                return copy;
            }
            // A full bucket becomes a node whose children sort its entries by the next bits of their hash.
            auto branch = std::make_shared<Node>();
            branch->children.resize(std::size_t{1} << kBits);
            std::shared_ptr<const Node> split = std::move(branch);
            for (const auto& entry : node->entries) {
                bool ignored = false;
                V moved = entry.second;
                split = inserted(split, shift, std::hash<std::string_view>{}(entry.first), entry.first,
                    std::move(moved), true, ignored);
            }
            return inserted(split, shift, hash, key, std::move(value), replace, added);
        }
        auto copy = shared_detail::own(node);
        auto& child = copy->children[(hash >> shift) & kMask];
        child = inserted(child, shift + kBits, hash, key, std::move(value), replace, added);
        return copy;
    }

    std::shared_ptr<const Node> root_;
    std::size_t size_ = 0;
};

} // namespace mivora::server
