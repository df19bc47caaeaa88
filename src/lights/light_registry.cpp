#include "lights/light_registry.h"

#include <algorithm>

namespace lumetra {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

/// Whether any player state still holds the light. Acquire pairs with the lighting thread's
/// release when it lets go, so reusing the record comes after its last read there.
bool heldByAnyState(const Light* light) {
    for (const auto& held : light->inState) {
        if (held.load(std::memory_order_acquire) != 0) return true;
    }
    return false;
}

bool heldByAnyState(const RoomLight* roomLight) {
    for (uint8_t held : roomLight->inState) {
        if (held != 0) return true;
    }
    return false;
}

/// A light record from the spare pool (last released first), or a new all-zero record.
Light* takeLight(LightRegistry& reg) {
    reserveOneMore(reg.lights);
    if (reg.spareLights.empty()) return new Light();
    Light* light = reg.spareLights.back();
    reg.spareLights.pop_back();
    return light;
}

void writeLight(Light* light, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius,
                float r, float g, float b, bool active, int32_t life) {
    light->id = id;
    light->x = x;
    light->y = y;
    light->z = z;
    light->radius = radius;
    light->r.store(r, relaxed);
    light->g.store(g, relaxed);
    light->b.store(b, relaxed);
    light->active = active;
    light->life.store(life, relaxed);
    light->startLife = life;
    for (auto& held : light->inState) held.store(0, relaxed);
}

}  // namespace

Light* findLight(LightRegistry& reg, int32_t id) {
    auto it = reg.lightsById.find(id);
    return it == reg.lightsById.end() ? nullptr : it->second;
}

RoomLight* findRoomLight(LightRegistry& reg, int32_t id) {
    auto it = reg.roomLightsById.find(id);
    return it == reg.roomLightsById.end() ? nullptr : it->second;
}

void addLight(LightRegistry& reg, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius,
              float r, float g, float b, bool active) {
    Light* light = takeLight(reg);
    writeLight(light, id, x, y, z, radius, r, g, b, active, -1);
    reg.lights.push_back(light);
    reg.lightsById[id] = light;
}

void removeLight(LightRegistry& reg, Light* light) {
    // Room first: a record that left `lights` but reached neither list would stay in the
    // states that hold it for good.
    reserveOneMore(reg.retiredLights);
    reserveOneMore(reg.spareLights);
    reg.lightsById.erase(light->id);
    eraseAll(reg.lights, light);
    if (heldByAnyState(light)) {
        reg.retiredLights.push_back(light);
    } else {
        reg.spareLights.push_back(light);
    }
}

void setLightActive(Light* light, bool active) { light->active = active; }

void setLightColor(Light* light, float r, float g, float b) {
    light->r.store(r, relaxed);
    light->g.store(g, relaxed);
    light->b.store(b, relaxed);
}

void addRoomLight(LightRegistry& reg, int32_t id, int32_t buildingId, int32_t roomId, int32_t x,
                  int32_t y, int32_t z, int32_t width, int32_t height, bool active) {
    reserveOneMore(reg.roomLights);
    RoomLight* roomLight;
    if (reg.spareRoomLights.empty()) {
        roomLight = new RoomLight();
    } else {
        roomLight = reg.spareRoomLights.back();
        reg.spareRoomLights.pop_back();
    }
    roomLight->id = id;
    roomLight->buildingId = buildingId;
    roomLight->roomId = roomId;
    roomLight->x = x;
    roomLight->y = y;
    roomLight->z = z;
    roomLight->width = width;
    roomLight->height = height;
    roomLight->active = active;
    for (uint8_t& held : roomLight->inState) held = 0;
    reg.roomLights.push_back(roomLight);
    reg.roomLightsById[id] = roomLight;
}

void removeRoomLight(LightRegistry& reg, RoomLight* roomLight) {
    reserveOneMore(reg.retiredRoomLights);
    reserveOneMore(reg.spareRoomLights);
    reg.roomLightsById.erase(roomLight->id);
    eraseAll(reg.roomLights, roomLight);
    if (heldByAnyState(roomLight)) {
        reg.retiredRoomLights.push_back(roomLight);
    } else {
        reg.spareRoomLights.push_back(roomLight);
    }
}

void setRoomLightActive(RoomLight* roomLight, bool active) { roomLight->active = active; }

void updateTorch(LightRegistry& reg, int32_t id, float x, float y, float z, float dirX,
                 float dirY, float range, float strength, bool cone, float coneDot,
                 int32_t focus) {
    Torch* torch = nullptr;
    for (Torch* candidate : reg.torches) {
        if (candidate->id.load(relaxed) == id) {
            torch = candidate;
            break;
        }
    }
    if (torch == nullptr) {
        reserveOneMore(reg.torches);
        torch = new Torch();
        torch->id.store(id, relaxed);
        reg.torches.push_back(torch);
    }
    torch->x.store(x, relaxed);
    torch->y.store(y, relaxed);
    torch->z.store(z, relaxed);
    torch->dirX.store(dirX, relaxed);
    torch->dirY.store(dirY, relaxed);
    torch->range.store(range, relaxed);
    torch->strength.store(strength, relaxed);
    torch->cone.store(cone, relaxed);
    torch->coneDot.store(coneDot, relaxed);
    torch->focus.store(focus, relaxed);
}

void removeTorch(LightRegistry& reg, int32_t id) {
    for (Torch* torch : reg.torches) {
        if (torch->id.load(relaxed) == id) {
            torch->id.store(0, relaxed);
            return;
        }
    }
}

void addTempLight(LightRegistry& reg, int32_t id, int32_t x, int32_t y, int32_t z,
                  int32_t radius, float r, float g, float b, int32_t life) {
    Light* light = takeLight(reg);
    writeLight(light, id, x, y, z, radius, r, g, b, true, life);
    reg.lights.push_back(light);
    reg.lightsById[id] = light;  // an existing entry now points to the new record
}

void forgetPlayerIndex(LightRegistry& reg, int32_t playerIndex) {
    for (auto* list : {&reg.lights, &reg.retiredLights}) {
        for (Light* light : *list) {
            light->inState[playerIndex].store(0, std::memory_order_release);
            light->activeInState[playerIndex] = 0;
        }
    }
    for (auto* list : {&reg.roomLights, &reg.retiredRoomLights}) {
        for (RoomLight* roomLight : *list) {
            roomLight->inState[playerIndex] = 0;
            roomLight->activeInState[playerIndex] = 0;
        }
    }
    for (Torch* torch : reg.torches) torch->inState[playerIndex] = 0;
}

void clearRegistry(LightRegistry& reg) {
    for (Light* light : reg.lights) delete light;
    reg.lights.clear();
    for (Light* light : reg.spareLights) delete light;
    reg.spareLights.clear();
    reg.spareLights.shrink_to_fit();
    for (Light* light : reg.retiredLights) delete light;
    reg.retiredLights.clear();
    reg.lightsById.clear();
    for (RoomLight* roomLight : reg.roomLights) delete roomLight;
    reg.roomLights.clear();
    for (RoomLight* roomLight : reg.spareRoomLights) delete roomLight;
    reg.spareRoomLights.clear();
    reg.spareRoomLights.shrink_to_fit();
    for (RoomLight* roomLight : reg.retiredRoomLights) delete roomLight;
    reg.retiredRoomLights.clear();
    reg.roomLightsById.clear();
    for (Torch* torch : reg.torches) delete torch;
    reg.torches.clear();
}

}  // namespace lumetra
