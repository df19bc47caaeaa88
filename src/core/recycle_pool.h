// Recycle pools: stacks of spare records, taken last in, first out.
#pragma once

#include <vector>

#include "core/lists.h"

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

}  // namespace lumetra
