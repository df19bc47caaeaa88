// The light sources that reached a square: two short lists per square (lights, room lights and
// light through openings; torches), the first five of each to arrive. Most squares have none,
// so a level block keeps them in a store of recycled records instead of in every square.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumetra {

/// One source that reached a square in a pass.
struct LightContribution {
    int32_t id;  ///< light, room-light or torch id; -1 for light through an opening
    int32_t x;   ///< source position [squares]
    int32_t y;
    int32_t z;
    uint32_t reach;   ///< low 8 bits used: 5 for lights, rooms, openings; torch range
    uint32_t colour;  ///< red bits 0-7, green 8-15, blue 16-23, kind 24-31
};
static_assert(sizeof(LightContribution) == 24, "contribution is 6 ints");

/// Contribution kinds, in bits 24..31 of LightContribution::colour.
enum ContributionKind : uint32_t { KindLight = 0, KindRoomLight = 1, KindTorch = 2 };

/// Entries a list keeps; later arrivals are ignored.
constexpr int32_t MAX_CONTRIBUTIONS = 5;

/// The two lists of a square.
enum class ContributionList : uint8_t { Lights = 0, Torches = 1 };

/// The contribution lists of one level block. A square with any contribution has a record
/// (its handle, 0 for none, is kept by the block) holding the first entry and the length of
/// each list; entries are chained. Freed records and entries are reused last freed first, so
/// once a game has settled nothing is allocated. Index 0 of both pools is unused: it ends a
/// chain.
struct ContributionStore {
    struct Entry {
        LightContribution contribution;
        uint32_t next = 0;  ///< the list's next entry, 0 at its end
    };
    struct Lists {
        uint32_t first[2] = {0, 0};  ///< first entry of each list
        uint8_t count[2] = {0, 0};   ///< entries in each list [0..5]
        uint32_t nextFree = 0;       ///< chains the free records
    };
    std::vector<Entry> entries{1};
    std::vector<Lists> lists{1};
    uint32_t freeEntries = 0;  ///< first free entry, chained through `next`
    uint32_t freeLists = 0;    ///< first free record, chained through `nextFree`
};

/// Entries in list `which` of the record `handle` (0: none).
inline int32_t contributionCount(const ContributionStore& store, uint32_t handle,
                                 ContributionList which) {
    return handle == 0 ? 0 : store.lists[handle].count[int(which)];
}

/// Calls fn(contribution) for each entry of list `which`, in order.
template <class Fn>
void forEachContribution(const ContributionStore& store, uint32_t handle, ContributionList which,
                         Fn fn) {
    if (handle == 0) return;
    for (uint32_t e = store.lists[handle].first[int(which)]; e != 0; e = store.entries[e].next) {
        fn(store.entries[e].contribution);
    }
}

/// A new last entry of list `which` of the square whose record handle is `handle` (the record
/// is created when the square has none), for the caller to fill; null when the list is full.
LightContribution* appendContribution(ContributionStore& store, uint32_t& handle,
                                      ContributionList which);
/// Appends a contribution to list `which` of the square whose record handle is `handle`,
/// unless the list is full; r, g, b are clamped to [0, 1] (NaN to 0) and packed as bytes with
/// `kind` in the top byte. Creates the record when the square has none. This is the one way a
/// contribution enters a list.
void addContribution(ContributionStore& store, uint32_t& handle, ContributionList which, int32_t id,
                     int32_t x, int32_t y, int32_t z, int32_t reach, float r, float g, float b,
                     uint32_t kind);
/// Empties list `which`; the record goes when both lists are empty.
void clearContributions(ContributionStore& store, uint32_t& handle, ContributionList which);
/// Whether two squares' lists hold the same entries, in the same order.
bool sameContributions(const ContributionStore& a, uint32_t aHandle, const ContributionStore& b,
                       uint32_t bHandle);
/// Makes list `which` of `handle` a copy of the same list of `fromHandle` in `from`.
void copyContributions(ContributionStore& store, uint32_t& handle, const ContributionStore& from,
                       uint32_t fromHandle, ContributionList which);

}  // namespace lumetra
