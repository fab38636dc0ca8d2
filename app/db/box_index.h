// The in-memory index of an open box: key to entry, in key order, with look-up by key and by
// position in logarithmic time.
//
// It is a B+ tree whose inner nodes also count the entries below each child, so a position is
// found by walking down the counts. Leaves hold the keys and entries in sorted arrays, which keeps
// the common case of appending ascending integer keys cheap and cache-friendly.
#pragma once

#include "db/value.h"

#include <memory>
#include <optional>
#include <vector>

namespace vantro::db {

// One stored value and where its frame lies in the box file. A pending entry's value is not read
// yet: its frame was checked at opening, and the box decodes it when it is first asked for.
struct BoxEntry {
    Value value;
    qint64 offset = 0;
    quint32 length = 0;
    bool pending = false;
};
static_assert(sizeof(BoxEntry) <= 48, "an entry of every record of a box");

class BoxIndex {
public:
    BoxIndex();
    ~BoxIndex();
    BoxIndex(const BoxIndex &) = delete;
    BoxIndex &operator=(const BoxIndex &) = delete;

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // The entry under key, or nullptr. The pointer holds until the index next changes.
    BoxEntry *find(const Key &key);
    const BoxEntry *find(const Key &key) const;

    // Stores entry under key; returns the entry it replaced, if there was one.
    std::optional<BoxEntry> put(const Key &key, BoxEntry entry);
    // Removes key; returns its entry, if it was present.
    std::optional<BoxEntry> remove(const Key &key);

    // 0 <= position < size().
    const Key &keyAt(qsizetype position) const;
    BoxEntry &entryAt(qsizetype position);
    const BoxEntry &entryAt(qsizetype position) const;

    void clear();

    // Calls f(const Key &, const BoxEntry &) for every entry in key order.
    template <class F> void forEach(F &&f) const { visit(m_root.get(), f); }
    // Calls f(const Key &, BoxEntry &) for every entry in key order; f must not change the index.
    template <class F> void forEachMutable(F &&f) { visit(m_root.get(), f); }

    // Verifies the tree's invariants (orders, counts, fill); for tests.
    bool isConsistent() const;

private:
    static constexpr qsizetype maxItems = 64;
    static constexpr qsizetype minItems = maxItems / 2;

    struct Node {
        explicit Node(bool leaf)
            : isLeaf(leaf) {}
        virtual ~Node() = default;
        const bool isLeaf;
    };
    struct Leaf : Node {
        Leaf();
        std::vector<Key> keys;
        std::vector<BoxEntry> entries;
    };
    // separators[i] is a lower bound of the keys under children[i + 1] and above every key under
    // children[i]; counts[i] is the number of entries under children[i].
    struct Inner : Node {
        Inner();
        std::vector<Key> separators;
        std::vector<std::unique_ptr<Node>> children;
        std::vector<qsizetype> counts;
    };
    struct Split {
        Key separator;
        std::unique_ptr<Node> right;
    };

    template <class N, class F> static void visit(N *node, F &f) {
        if (node->isLeaf) {
            auto *leaf = static_cast<std::conditional_t<std::is_const_v<N>, const Leaf, Leaf> *>(node);
            for (size_t i = 0; i < leaf->keys.size(); ++i)
                f(leaf->keys[i], leaf->entries[i]);
            return;
        }
        auto *inner = static_cast<std::conditional_t<std::is_const_v<N>, const Inner, Inner> *>(node);
        for (const auto &child : inner->children)
            visit(static_cast<N *>(child.get()), f);
    }

    static qsizetype itemsOf(const Node *node);
    static qsizetype countOf(const Node *node);
    static qsizetype childIndex(const Inner *inner, const Key &key);
    std::optional<Split> insert(Node *node, const Key &key, BoxEntry &&entry,
                                std::optional<BoxEntry> &replaced);
    std::optional<BoxEntry> erase(Node *node, const Key &key);
    static void rebalance(Inner *parent, qsizetype i);
    const Leaf *leafAt(qsizetype &position) const;
    bool checkNode(const Node *node, const Key *low, const Key *high, bool isRoot, qsizetype &count,
                   int depth, int &leafDepth) const;

    std::unique_ptr<Node> m_root;
    qsizetype m_size = 0;
};

} // namespace vantro::db
