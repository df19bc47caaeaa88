// Recycle pools: stacks of spare records, taken last in, first out. A pool owns the records
// it holds.
#pragma once

#include <memory>
#include <vector>

#include "core/lists.h"

namespace lumetra {

template <class T>
using RecyclePool = std::vector<std::unique_ptr<T>>;

/// The most recently stored record, or null when the pool is empty.
template <class T>
std::unique_ptr<T> takeFromPool(RecyclePool<T>& pool) {
    if (pool.empty()) return nullptr;
    std::unique_ptr<T> record = std::move(pool.back());
    pool.pop_back();
    return record;
}

/// The most recently stored record, or a new one (value-initialised) when the pool is empty.
template <class T>
std::unique_ptr<T> takeOrCreate(RecyclePool<T>& pool) {
    std::unique_ptr<T> record = takeFromPool(pool);
    return record ? std::move(record) : std::make_unique<T>();
}

}  // namespace lumetra
