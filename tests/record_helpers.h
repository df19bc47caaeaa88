// Reading the engine's owning record lists in tests: the records as plain pointers, and the
// command and object kinds by their short names.
#pragma once

#include <memory>
#include <vector>

#include "state/update_command.h"
#include "world/square_object.h"

namespace lumetra::test {

using enum CommandType;
using enum SquareObjectType;

/// The records of a list that owns them, in order.
template <class T>
std::vector<T*> pointersOf(const std::vector<std::unique_ptr<T>>& list) {
    std::vector<T*> pointers;
    for (const auto& record : list) pointers.push_back(record.get());
    return pointers;
}

}  // namespace lumetra::test
