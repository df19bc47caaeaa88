/*
 * Frees a square record together with each of its objects.
 */
#include "world/square.h"

namespace lumetra {

void freeSquare(Square* square) {
    for (SquareObject* object : square->objects) delete object;
    delete square;
}

}  // namespace lumetra
