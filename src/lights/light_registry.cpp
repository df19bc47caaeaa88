#include "lights/light_registry.h"

#include <utility>

namespace lumetra {

namespace {

constexpr auto relaxed = std::memory_order_relaxed;

/// Adds a light or room light: a record from the spare pool (last released first) or a new
/// all-zero one, filled by `write`, appended to `list` and entered under `id`.
///
/// All or nothing: everything that allocates (room in `list`, a new record, the id's map node)
/// is had before anything changes. A new record is made before the id entry, so a failed entry
/// frees it again; a pooled record leaves its pool only after the entry exists. Otherwise a
/// failure could leave a light that shines without an id (never removable, and added twice
/// when the game retries) or an empty entry.
template <class Record, class Write>
Record* addRecord(std::vector<std::unique_ptr<Record>>& list, RecyclePool<Record>& spare,
                  std::map<int32_t, Record*>& byId, int32_t id, Write write) {
    reserveOneMore(list);
    std::unique_ptr<Record> record = spare.empty() ? std::make_unique<Record>() : nullptr;
    // An existing entry (a temporary light's id) is kept and pointed at the new record below.
    auto entry = byId.try_emplace(id, nullptr).first;
    if (record == nullptr) record = takeFromPool(spare);
    write(*record);
    Record* added = record.get();
    list.push_back(std::move(record));
    entry->second = added;
    return added;
}

/// Removes a light or room light: its id entry goes, and the record moves to the retired list
/// while a player state still holds it, else to the spare pool.
template <class Record>
void removeRecord(std::vector<std::unique_ptr<Record>>& list,
                  std::vector<std::unique_ptr<Record>>& retired, RecyclePool<Record>& spare,
                  std::map<int32_t, Record*>& byId, Record* record) {
    // Room first: a record that left `list` but reached neither list would stay in the states
    // that hold it for good.
    reserveOneMore(retired);
    reserveOneMore(spare);
    byId.erase(record->id);
    std::unique_ptr<Record> owned = takeOut(list, record);
    (heldByAnyState(*owned) ? retired : spare).push_back(std::move(owned));
}

void writeLight(Light& light, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius, float r,
                float g, float b, bool active, int32_t life) {
    light.id = id;
    light.x = x;
    light.y = y;
    light.z = z;
    light.radius = radius;
    light.r.store(r, relaxed);
    light.g.store(g, relaxed);
    light.b.store(b, relaxed);
    light.active = active;
    light.life.store(life, relaxed);
    light.startLife = life;
    for (auto& held : light.inState) held.store(0, relaxed);
}

template <class Record>
Record* findById(std::map<int32_t, Record*>& byId, int32_t id) {
    auto it = byId.find(id);
    return it == byId.end() ? nullptr : it->second;
}

}  // namespace

Light* findLight(LightRegistry& reg, int32_t id) {
    return findById(reg.lightsById, id);
}

RoomLight* findRoomLight(LightRegistry& reg, int32_t id) {
    return findById(reg.roomLightsById, id);
}

void addLight(LightRegistry& reg, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius,
              float r, float g, float b, bool active) {
    addRecord(reg.lights, reg.spareLights, reg.lightsById, id,
              [&](Light& light) { writeLight(light, id, x, y, z, radius, r, g, b, active, -1); });
}

void removeLight(LightRegistry& reg, Light* light) {
    removeRecord(reg.lights, reg.retiredLights, reg.spareLights, reg.lightsById, light);
}

void setLightActive(Light* light, bool active) {
    light->active = active;
}

void setLightColor(Light* light, float r, float g, float b) {
    light->r.store(r, relaxed);
    light->g.store(g, relaxed);
    light->b.store(b, relaxed);
}

void addRoomLight(LightRegistry& reg, int32_t id, int32_t buildingId, int32_t roomId, int32_t x,
                  int32_t y, int32_t z, int32_t width, int32_t height, bool active) {
    addRecord(reg.roomLights, reg.spareRoomLights, reg.roomLightsById, id,
              [&](RoomLight& roomLight) {
                  roomLight.id = id;
                  roomLight.buildingId = buildingId;
                  roomLight.roomId = roomId;
                  roomLight.x = x;
                  roomLight.y = y;
                  roomLight.z = z;
                  roomLight.width = width;
                  roomLight.height = height;
                  roomLight.active = active;
                  for (uint8_t& held : roomLight.inState) held = 0;
              });
}

void removeRoomLight(LightRegistry& reg, RoomLight* roomLight) {
    removeRecord(reg.roomLights, reg.retiredRoomLights, reg.spareRoomLights, reg.roomLightsById,
                 roomLight);
}

void setRoomLightActive(RoomLight* roomLight, bool active) {
    roomLight->active = active;
}

void updateTorch(LightRegistry& reg, int32_t id, float x, float y, float z, float dirX, float dirY,
                 float range, float strength, bool cone, float coneDot, int32_t focus) {
    Torch* torch = nullptr;
    for (const auto& candidate : reg.torches) {
        if (candidate->id.load(relaxed) == id) {
            torch = candidate.get();
            break;
        }
    }
    if (torch == nullptr) {
        reserveOneMore(reg.torches);
        reg.torches.push_back(std::make_unique<Torch>());
        torch = reg.torches.back().get();
        torch->id.store(id, relaxed);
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
    for (const auto& torch : reg.torches) {
        if (torch->id.load(relaxed) == id) {
            torch->id.store(0, relaxed);
            return;
        }
    }
}

void addTempLight(LightRegistry& reg, int32_t id, int32_t x, int32_t y, int32_t z, int32_t radius,
                  float r, float g, float b, int32_t life) {
    addRecord(reg.lights, reg.spareLights, reg.lightsById, id,
              [&](Light& light) { writeLight(light, id, x, y, z, radius, r, g, b, true, life); });
}

void forgetPlayerIndex(LightRegistry& reg, int32_t playerIndex) {
    for (auto* list : {&reg.lights, &reg.retiredLights}) {
        for (const auto& light : *list) {
            light->inState[playerIndex].store(0, std::memory_order_release);
            light->activeInState[playerIndex] = 0;
        }
    }
    for (auto* list : {&reg.roomLights, &reg.retiredRoomLights}) {
        for (const auto& roomLight : *list) {
            roomLight->inState[playerIndex] = 0;
            roomLight->activeInState[playerIndex] = 0;
        }
    }
    for (const auto& torch : reg.torches) torch->inState[playerIndex] = 0;
}

void clearRegistry(LightRegistry& reg) {
    reg.lights.clear();
    reg.spareLights.clear();
    reg.spareLights.shrink_to_fit();
    reg.retiredLights.clear();
    reg.lightsById.clear();
    reg.roomLights.clear();
    reg.spareRoomLights.clear();
    reg.spareRoomLights.shrink_to_fit();
    reg.retiredRoomLights.clear();
    reg.roomLightsById.clear();
    reg.torches.clear();
}

}  // namespace lumetra
