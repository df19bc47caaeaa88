/*
 * Frees a chunk: each present square through freeSquare, its slot emptied, then the chunk.
 */
#include "world/chunk.h"

#include "world/square.h"

namespace lumetra {

void freeChunk(Chunk* chunk) {
    for (Square*& square : chunk->squares) {
        if (square != nullptr) freeSquare(square);
        square = nullptr;
    }
    delete chunk;
}

}  // namespace lumetra
