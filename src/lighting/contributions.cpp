#include "lighting/contributions.h"

#include "core/numeric.h"

namespace lumetra {

namespace {

/// A colour component as a byte: clamped to [0, 1] (NaN gives 0), times 255, truncated.
uint32_t componentByte(float c) {
    const float capped = clampOrLow(c, 0.0f, 1.0f);
    return lowByteOfTrunc(capped * 255.0f);
}

}  // namespace

void addContribution(LightContributionList& list, int32_t id, int32_t x, int32_t y, int32_t z,
                     int32_t reach, float r, float g, float b, uint32_t kind) {
    if (list.count >= MAX_CONTRIBUTIONS) return;
    LightContribution& entry = list.entries[list.count];
    entry.id = id;
    entry.x = x;
    entry.y = y;
    entry.z = z;
    entry.reach = static_cast<uint32_t>(reach) & 0xFFu;
    entry.colour =
        componentByte(r) | (componentByte(g) << 8) | (componentByte(b) << 16) | (kind << 24);
    list.count += 1;
}

}  // namespace lumetra
