// The process-wide light registry: every light, room light and torch, with id lookup and
// recycling. Records are never freed before destroy (torches excepted, once no state holds
// them): removed records wait in the retired lists until no player state holds them, then go
// to the spare pools. The lists own their records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/recycle_pool.h"
#include "lights/light.h"

namespace lumetra {

/// Members are constructed in this order and destroyed in reverse; the lists keep the order of
/// addition, the spare pools are stacks (last released, first reused).
struct LightRegistry {
    std::vector<std::unique_ptr<Light>> lights;
    std::vector<std::unique_ptr<Light>> retiredLights;
    std::map<int32_t, Light*> lightsById;
    RecyclePool<Light> spareLights;
    std::vector<std::unique_ptr<RoomLight>> roomLights;
    std::vector<std::unique_ptr<RoomLight>> retiredRoomLights;
    std::map<int32_t, RoomLight*> roomLightsById;
    RecyclePool<RoomLight> spareRoomLights;
    std::vector<std::unique_ptr<Torch>> torches;
};

// Registry methods. The boundary checks ids first (findLight / findRoomLight).
Light* findLight(LightRegistry& reg, int32_t id);
RoomLight* findRoomLight(LightRegistry& reg, int32_t id);

void addLight(LightRegistry& reg, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius,
              float r, float g, float b, bool active);
void removeLight(LightRegistry& reg, Light* light);
void setLightActive(Light* light, bool active);
void setLightColor(Light* light, float r, float g, float b);
void addRoomLight(LightRegistry& reg, int32_t id, int32_t buildingId, int32_t roomId, int32_t x,
                  int32_t y, int32_t z, int32_t width, int32_t height, bool active);
void removeRoomLight(LightRegistry& reg, RoomLight* roomLight);
void setRoomLightActive(RoomLight* roomLight, bool active);

// Torches and temporary lights.
void updateTorch(LightRegistry& reg, int32_t id, float x, float y, float z, float dirX, float dirY,
                 float range, float strength, bool cone, float coneDot, int32_t focus);
void removeTorch(LightRegistry& reg, int32_t id);
void addTempLight(LightRegistry& reg, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius,
                  float r, float g, float b, int32_t life);

/// Clears byte playerIndex of inState and activeInState in every record, so that a state
/// created anew for that index receives every light at its first synchronisation.
void forgetPlayerIndex(LightRegistry& reg, int32_t playerIndex);

/// Frees every record and empties every container (destroy).
void clearRegistry(LightRegistry& reg);

}  // namespace lumetra
