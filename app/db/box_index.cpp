/*
 * Keeps a box's entries sorted in a tree and answers look-ups by key and by position. Puts and
 * removals descend recursively to one leaf, and the way back up repairs each level: insert hands a
 * Split to the caller when a node overflows, and erase has the parent rebalance a child that
 * became too small. put and remove finish the work at the root, the one place where the tree gains
 * or loses a level. The counts in the inner nodes must change together with the leaves, because
 * leafAt finds positions from them alone.
 */
#include "db/box_index.h"

#include <algorithm>
#include <iterator>

namespace vantro::db {

namespace {

// The index of the first key not less than key, or keys.size() when all are less. Callers must
// therefore check the bound and compare for equality before they treat the slot as a match.
qsizetype lowerBound(const std::vector<Key> &keys, const Key &key) {
    return std::lower_bound(keys.begin(), keys.end(), key, KeyLess()) - keys.begin();
}

// Moves the items from start onwards to the end of to, keeping their order. Splits use it to fill
// a new node, and merges call it with start 0 to empty the right one.
template <class T> void moveTail(std::vector<T> &from, qsizetype start, std::vector<T> &to) {
    to.insert(to.end(), std::make_move_iterator(from.begin() + start), std::make_move_iterator(from.end()));
    from.erase(from.begin() + start, from.end());
}

} // namespace

BoxIndex::Leaf::Leaf()
    : Node(true) {
    // One place beyond the maximum, because insert adds the item first and splits afterwards: a
    // leaf briefly holds 65 keys.
    keys.reserve(maxItems + 1);
    entries.reserve(maxItems + 1);
}

BoxIndex::Inner::Inner()
    : Node(false) {
    // There is one separator fewer than children, so the brief 65 children before a split need 64.
    separators.reserve(maxItems);
    children.reserve(maxItems + 1);
    counts.reserve(maxItems + 1);
}

BoxIndex::BoxIndex()
    : m_root(std::make_unique<Leaf>()) {}

BoxIndex::~BoxIndex() = default;

// The fill that is measured against minItems and maxItems: keys in a leaf, but children, not
// entries, in an inner node.
qsizetype BoxIndex::itemsOf(const Node *node) {
    return node->isLeaf ? qsizetype(static_cast<const Leaf *>(node)->keys.size())
                        : qsizetype(static_cast<const Inner *>(node)->children.size());
}

// The number of entries in the whole subtree. An inner node sums its own counts without
// descending, so those must already be right when this is called.
qsizetype BoxIndex::countOf(const Node *node) {
    if (node->isLeaf)
        return qsizetype(static_cast<const Leaf *>(node)->keys.size());
    const auto &counts = static_cast<const Inner *>(node)->counts;
    qsizetype total = 0;
    for (qsizetype c : counts)
        total += c;
    return total;
}

// A key equal to a separator belongs to the child on its right, hence upper_bound. With separators
// 10 and 20, key 9 gives child 0, key 10 gives child 1 and key 25 gives child 2.
qsizetype BoxIndex::childIndex(const Inner *inner, const Key &key) {
    const auto &seps = inner->separators;
    return std::upper_bound(seps.begin(), seps.end(), key, KeyLess()) - seps.begin();
}

const BoxEntry *BoxIndex::find(const Key &key) const {
    const Node *node = m_root.get();
    while (!node->isLeaf) {
        const auto *inner = static_cast<const Inner *>(node);
        node = inner->children[childIndex(inner, key)].get();
    }
    const auto *leaf = static_cast<const Leaf *>(node);
    const qsizetype pos = lowerBound(leaf->keys, key);
    if (pos < qsizetype(leaf->keys.size()) && compareKeys(leaf->keys[pos], key) == 0)
        return &leaf->entries[pos];
    return nullptr;
}

BoxEntry *BoxIndex::find(const Key &key) {
    // as_const picks the const overload; without it this method would call itself forever. Casting
    // the const away is allowed because the index itself is not const here.
    return const_cast<BoxEntry *>(std::as_const(*this).find(key));
}

// A replacement leaves size, counts and shape alone. Only a new key can split the root, and then a
// new root is put above the two halves.
std::optional<BoxEntry> BoxIndex::put(const Key &key, BoxEntry entry) {
    std::optional<BoxEntry> replaced;
    std::optional<Split> split = insert(m_root.get(), key, std::move(entry), replaced);
    if (!replaced)
        ++m_size;
    if (split) {
        auto root = std::make_unique<Inner>();
        const qsizetype rightCount = countOf(split->right.get());
        // m_size already includes the new entry, so the old root's share is the rest. When the
        // 65th key splits a lone leaf, the right half has 33 and the counts become 32 and 33.
        root->counts = {m_size - rightCount, rightCount};
        root->separators.push_back(std::move(split->separator));
        root->children.push_back(std::move(m_root));
        root->children.push_back(std::move(split->right));
        m_root = std::move(root);
    }
    return replaced;
}

// Adds the entry below node and reports through replaced whether the key existed. A returned Split
// carries a new right sibling that the caller must link in directly after node; until then its
// entries cannot be reached from the root.
std::optional<BoxIndex::Split> BoxIndex::insert(Node *node, const Key &key, BoxEntry &&entry,
                                                std::optional<BoxEntry> &replaced) {
    if (node->isLeaf) {
        auto *leaf = static_cast<Leaf *>(node);
        const qsizetype pos = lowerBound(leaf->keys, key);
        if (pos < qsizetype(leaf->keys.size()) && compareKeys(leaf->keys[pos], key) == 0) {
            replaced = std::exchange(leaf->entries[pos], std::move(entry));
            return std::nullopt;
        }
        // Inserting an rvalue copy skips the aliasing temporary of insert(const T &).
        leaf->keys.insert(leaf->keys.begin() + pos, Key(key));
        leaf->entries.insert(leaf->entries.begin() + pos, std::move(entry));
        if (qsizetype(leaf->keys.size()) <= maxItems)
            return std::nullopt;
        auto right = std::make_unique<Leaf>();
        // Of 65 keys, 32 stay and 33 move, so both halves meet the minimum of 32.
        const qsizetype half = leaf->keys.size() / 2;
        moveTail(leaf->keys, half, right->keys);
        moveTail(leaf->entries, half, right->entries);
        // Keys that come in ascending order (records added one after another, a box read at its
        // opening) never come back to a leaf left behind: it gives up the room it keeps for more.
        if (pos == maxItems) {
            leaf->keys.shrink_to_fit();
            leaf->entries.shrink_to_fit();
        }
        // A copy, since the right leaf keeps its first key: separators only guide the descent, and
        // the record's key stays in the leaf.
        Key separator = right->keys.front();
        return Split{std::move(separator), std::move(right)};
    }

    auto *inner = static_cast<Inner *>(node);
    const qsizetype i = childIndex(inner, key);
    std::optional<Split> split = insert(inner->children[i].get(), key, std::move(entry), replaced);
    if (!replaced)
        ++inner->counts[i];
    if (!split)
        return std::nullopt;
    const qsizetype rightCount = countOf(split->right.get());
    // counts[i] was raised for the new entry above and still covers both halves. A full leaf goes
    // from 64 to 65, then gives 33 to its new sibling and keeps 32.
    inner->counts[i] -= rightCount;
    // The separator goes in at i but the new child and its count at i + 1, so that separators[i]
    // still divides children i and i + 1.
    inner->separators.insert(inner->separators.begin() + i, std::move(split->separator));
    inner->children.insert(inner->children.begin() + i + 1, std::move(split->right));
    inner->counts.insert(inner->counts.begin() + i + 1, rightCount);
    if (qsizetype(inner->children.size()) <= maxItems)
        return std::nullopt;

    // Children [0, half) stay; the separator between the halves moves up.
    auto right = std::make_unique<Inner>();
    const qsizetype half = inner->children.size() / 2;
    moveTail(inner->children, half, right->children);
    moveTail(inner->counts, half, right->counts);
    // With 65 children and 64 separators, each side gets 32 separators here. The left side has
    // only 32 children and needs 31, so its last one is taken out and handed to the parent rather
    // than copied.
    moveTail(inner->separators, half, right->separators);
    Key up = std::move(inner->separators.back());
    inner->separators.pop_back();
    return Split{std::move(up), std::move(right)};
}

// A root leaf may shrink to nothing, as the minimum fill does not bind the root. An inner root
// left with one child is replaced by that child; one check is enough, since a removal merges at
// most one pair of the root's children.
std::optional<BoxEntry> BoxIndex::remove(const Key &key) {
    std::optional<BoxEntry> removed = erase(m_root.get(), key);
    if (!removed)
        return std::nullopt;
    --m_size;
    if (!m_root->isLeaf) {
        auto *root = static_cast<Inner *>(m_root.get());
        if (root->children.size() == 1)
            m_root = std::move(root->children.front());
    }
    return removed;
}

// Separators are not touched when a leaf's first key goes. If 10 is removed, a separator 10 may
// remain above it: it is still a lower bound of the keys on its right, so look-ups go the right
// way.
std::optional<BoxEntry> BoxIndex::erase(Node *node, const Key &key) {
    if (node->isLeaf) {
        auto *leaf = static_cast<Leaf *>(node);
        const qsizetype pos = lowerBound(leaf->keys, key);
        if (pos == qsizetype(leaf->keys.size()) || compareKeys(leaf->keys[pos], key) != 0)
            return std::nullopt;
        std::optional<BoxEntry> removed(std::move(leaf->entries[pos]));
        leaf->keys.erase(leaf->keys.begin() + pos);
        leaf->entries.erase(leaf->entries.begin() + pos);
        return removed;
    }
    auto *inner = static_cast<Inner *>(node);
    const qsizetype i = childIndex(inner, key);
    std::optional<BoxEntry> removed = erase(inner->children[i].get(), key);
    if (!removed)
        return std::nullopt;
    --inner->counts[i];
    // The child may be one item short, 31, only until this call returns; the parent's own
    // shortfall is dealt with one level up.
    if (itemsOf(inner->children[i].get()) < minItems)
        rebalance(inner, i);
    return removed;
}

// Child i has fallen below the minimum fill: borrow from a sibling that can spare an item, or
// merge with one.
void BoxIndex::rebalance(Inner *parent, qsizetype i) {
    // These refer to the parent's vectors, so changes below act on the parent directly. counts[i]
    // must already reflect the removal.
    auto &children = parent->children;
    auto &seps = parent->separators;
    auto &counts = parent->counts;
    const qsizetype n = children.size();
    Node *child = children[i].get();

    if (i > 0 && itemsOf(children[i - 1].get()) > minItems) {
        Node *left = children[i - 1].get();
        qsizetype moved = 1;
        if (child->isLeaf) {
            auto *l = static_cast<Leaf *>(left);
            auto *c = static_cast<Leaf *>(child);
            c->keys.insert(c->keys.begin(), std::move(l->keys.back()));
            c->entries.insert(c->entries.begin(), std::move(l->entries.back()));
            l->keys.pop_back();
            l->entries.pop_back();
            // The borrowed key is now the child's smallest, so it becomes the new border with the
            // left sibling.
            seps[i - 1] = c->keys.front();
        } else {
            auto *l = static_cast<Inner *>(left);
            auto *c = static_cast<Inner *>(child);
            // One child changes sides, but the parent counts entries, so the whole subtree's count
            // has to move with it.
            moved = l->counts.back();
            c->children.insert(c->children.begin(), std::move(l->children.back()));
            c->counts.insert(c->counts.begin(), moved);
            // Separators rotate through the parent: the old border comes down to stand between the
            // borrowed child and the former first one, and the sibling's last separator goes up.
            // The old border must be moved out before its slot is overwritten.
            c->separators.insert(c->separators.begin(), std::move(seps[i - 1]));
            seps[i - 1] = std::move(l->separators.back());
            l->children.pop_back();
            l->counts.pop_back();
            l->separators.pop_back();
        }
        counts[i - 1] -= moved;
        counts[i] += moved;
        return;
    }

    if (i + 1 < n && itemsOf(children[i + 1].get()) > minItems) {
        Node *right = children[i + 1].get();
        qsizetype moved = 1;
        if (child->isLeaf) {
            auto *r = static_cast<Leaf *>(right);
            auto *c = static_cast<Leaf *>(child);
            c->keys.push_back(std::move(r->keys.front()));
            c->entries.push_back(std::move(r->entries.front()));
            r->keys.erase(r->keys.begin());
            r->entries.erase(r->entries.begin());
            // Read after the erase, so it is the sibling's new first key. There is one, as the
            // sibling had more than 32.
            seps[i] = r->keys.front();
        } else {
            auto *r = static_cast<Inner *>(right);
            auto *c = static_cast<Inner *>(child);
            moved = r->counts.front();
            c->children.push_back(std::move(r->children.front()));
            c->counts.push_back(moved);
            c->separators.push_back(std::move(seps[i]));
            seps[i] = std::move(r->separators.front());
            r->children.erase(r->children.begin());
            r->counts.erase(r->counts.begin());
            r->separators.erase(r->separators.begin());
        }
        counts[i] += moved;
        counts[i + 1] -= moved;
        return;
    }

    // Neither sibling can spare an item: merge the pair (j, j + 1).
    if (n < 2)
        return;
    // Pairs with the left sibling where there is one; child 0 takes child 1. One side has 31 items
    // and the other 32, so the result of 63 fits in a node.
    const qsizetype j = i > 0 ? i - 1 : i;
    Node *left = children[j].get();
    Node *right = children[j + 1].get();
    if (left->isLeaf) {
        auto *l = static_cast<Leaf *>(left);
        auto *r = static_cast<Leaf *>(right);
        moveTail(r->keys, 0, l->keys);
        moveTail(r->entries, 0, l->entries);
    } else {
        auto *l = static_cast<Inner *>(left);
        auto *r = static_cast<Inner *>(right);
        // The border comes down between the two separator lists and must be added before the right
        // one's. With 31 and 32 children, 30 + 1 + 31 = 62 separators result for 63 children.
        l->separators.push_back(std::move(seps[j]));
        moveTail(r->separators, 0, l->separators);
        moveTail(r->children, 0, l->children);
        moveTail(r->counts, 0, l->counts);
    }
    // Added before the right child's slot is erased, which also destroys the emptied node.
    counts[j] += counts[j + 1];
    seps.erase(seps.begin() + j);
    children.erase(children.begin() + j + 1);
    counts.erase(counts.begin() + j + 1);
}

// Finds the leaf and rewrites position to the index inside it. With counts 32 and 33, position 40
// skips the first child and becomes 8 in the second. The assertion is absent from release builds,
// and a position outside the range would run past the counts.
const BoxIndex::Leaf *BoxIndex::leafAt(qsizetype &position) const {
    Q_ASSERT(position >= 0 && position < m_size);
    const Node *node = m_root.get();
    while (!node->isLeaf) {
        const auto *inner = static_cast<const Inner *>(node);
        qsizetype i = 0;
        while (position >= inner->counts[i]) {
            position -= inner->counts[i];
            ++i;
        }
        node = inner->children[i].get();
    }
    return static_cast<const Leaf *>(node);
}

const Key &BoxIndex::keyAt(qsizetype position) const {
    // This relies on leafAt running before the subscript is read, an order that C++17 guarantees:
    // position is by then the index within the leaf.
    return leafAt(position)->keys[position];
}

BoxEntry &BoxIndex::entryAt(qsizetype position) {
    return const_cast<Leaf *>(leafAt(position))->entries[position];
}

const BoxEntry &BoxIndex::entryAt(qsizetype position) const {
    return leafAt(position)->entries[position];
}

// Frees the whole tree, so pointers and references handed out earlier no longer hold.
void BoxIndex::clear() {
    m_root = std::make_unique<Leaf>();
    m_size = 0;
}

bool BoxIndex::isConsistent() const {
    qsizetype count = 0;
    int leafDepth = -1;
    return checkNode(m_root.get(), nullptr, nullptr, true, count, 0, leafDepth) && count == m_size;
}

// Checks that the keys below node lie in [low, high), where a null bound is open, and adds their
// number to count. leafDepth is -1 until the first leaf sets it; every later leaf must lie equally
// deep.
bool BoxIndex::checkNode(const Node *node, const Key *low, const Key *high, bool isRoot, qsizetype &count,
                         int depth, int &leafDepth) const {
    const qsizetype items = itemsOf(node);
    if (items > maxItems || (!isRoot && items < minItems) || (isRoot && !node->isLeaf && items < 2))
        return false;
    if (node->isLeaf) {
        const auto *leaf = static_cast<const Leaf *>(node);
        if (leaf->keys.size() != leaf->entries.size())
            return false;
        for (size_t k = 0; k < leaf->keys.size(); ++k) {
            if ((low && compareKeys(leaf->keys[k], *low) < 0) ||
                (high && compareKeys(leaf->keys[k], *high) >= 0))
                return false;
            if (k > 0 && compareKeys(leaf->keys[k - 1], leaf->keys[k]) >= 0)
                return false;
        }
        if (leafDepth < 0)
            leafDepth = depth;
        count += items;
        return leafDepth == depth;
    }
    const auto *inner = static_cast<const Inner *>(node);
    if (inner->separators.size() + 1 != inner->children.size() ||
        inner->counts.size() != inner->children.size())
        return false;
    for (size_t k = 0; k < inner->children.size(); ++k) {
        // The outermost children inherit the node's own bounds, so a key is checked against the
        // borders of all levels above it.
        const Key *childLow = k == 0 ? low : &inner->separators[k - 1];
        const Key *childHigh = k + 1 == inner->children.size() ? high : &inner->separators[k];
        qsizetype childCount = 0;
        if (!checkNode(inner->children[k].get(), childLow, childHigh, false, childCount, depth + 1,
                       leafDepth))
            return false;
        if (childCount != inner->counts[k])
            return false;
        count += childCount;
    }
    return true;
}

} // namespace vantro::db
