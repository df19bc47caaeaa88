// Recycle pools: stacks of spare records, taken last in, first out.
#pragma once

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

/// Appends every record of `from`, in order, to `to`, and empties `from`.
template <class T>
void appendPool(RecyclePool<T>& to, RecyclePool<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

}  // namespace lumetra
