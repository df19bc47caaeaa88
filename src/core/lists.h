// Small operations on the engine's record lists (std::vector of record pointers), stated once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace lumetra {

/// Makes the capacity at least `count`: room for `count` elements once the list has been
/// emptied (clear keeps the capacity). Grows geometrically: reserve(size + 1) alone would
/// reallocate and copy the whole vector on every append.
template <class T>
void reserveCapacity(std::vector<T>& list, size_t count) {
    if (count <= list.capacity()) return;
    const size_t doubled = list.capacity() < 4 ? 8 : list.capacity() * 2;
    list.reserve(count > doubled ? count : doubled);
}

/// Makes room for `more` further elements, so that the appends that follow cannot fail after a
/// record has left its pool or list.
template <class T>
void reserveMore(std::vector<T>& list, size_t more = 1) {
    reserveCapacity(list, list.size() + more);
}

/// Makes room for one more element (see reserveMore).
template <class T>
void reserveOneMore(std::vector<T>& list) {
    reserveMore(list, 1);
}

/// Moves every element of `from`, in order, to the end of `to`, and empties `from`.
template <class T>
void appendAll(std::vector<T>& to, std::vector<T>& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

/// Removes every occurrence of `record`, keeping the order of the others.
template <class T>
void eraseAll(std::vector<T*>& list, const T* record) {
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

/// Takes the record out of a list that owns it, keeping the order of the others; null when the
/// record is not in the list.
template <class T>
std::unique_ptr<T> takeOut(std::vector<std::unique_ptr<T>>& list, const T* record) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() != record) continue;
        std::unique_ptr<T> taken = std::move(*it);
        list.erase(it);
        return taken;
    }
    return nullptr;
}

/// Removes the first occurrence of `record`, if any.
template <class T>
void eraseFirst(std::vector<T*>& list, const T* record) {
    auto it = std::find(list.begin(), list.end(), record);
    if (it != list.end()) list.erase(it);
}

}  // namespace lumetra
