// Recycle pools: stacks of spare records, taken last in, first out.
#pragma once

#include <cstddef>
#include <vector>

namespace lumetra {

template <class T>
using RecyclePool = std::vector<T*>;

/// The most recently stored record, or null when the pool is empty.
template <class T>
T* takeFromPool(RecyclePool<T>& pool) {
    if (pool.empty()) return nullptr;
    T* record = pool.back();
    pool.pop_back();
    return record;
}

/// Makes room for `more` further elements, so that the appends that follow cannot fail after a
/// record has left its pool or list. Grows geometrically: reserve(size + 1) alone would
/// reallocate and copy the whole vector on every append.
template <class T>
void reserveMore(std::vector<T>& list, size_t more = 1) {
    const size_t needed = list.size() + more;
    if (needed <= list.capacity()) return;
    const size_t doubled = list.capacity() < 4 ? 8 : list.capacity() * 2;
    list.reserve(needed > doubled ? needed : doubled);
}

/// Makes room for one more element (see reserveMore).
template <class T>
void reserveOneMore(std::vector<T>& list) {
    reserveMore(list, 1);
}

/// Appends every record of `from`, in order, to `to`, and empties `from`.
template <class T>
void appendPool(RecyclePool<T>& to, RecyclePool<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

}  // namespace lumetra
