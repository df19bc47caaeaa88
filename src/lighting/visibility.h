// Per-square visibility: the seen, can-see and could-see flags, the target darkness and torches.
#pragma once

namespace lumetra {

struct PlayerRecord;
struct PlayerState;
struct Square;

void updateSquareVisibility(Square* square, PlayerState* state, const PlayerRecord* player);
/// Stores the square's eight same-level neighbours (none outside the window).
void linkNeighbours(Square* square, const PlayerState* state);

}  // namespace lumetra
