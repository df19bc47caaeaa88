// The darkness step: blend with brighter neighbours, fade toward the goal, final colour.
#pragma once

namespace lumetra {

struct PlayerRecord;
struct PlayerState;
struct Square;

void updateSquareDarkness(Square* square, PlayerState* state, const PlayerRecord* player);

}  // namespace lumetra
