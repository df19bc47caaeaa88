/*
 * Implements the per-block contribution store: each square with light contributions owns a record
 * (its handle) with two singly linked entry chains, and both records and entries come from pools
 * with intrusive free chains. takeEntry and takeLists reuse the head of a free chain or grow the
 * pool. Appending walks to the tail so arrival order is kept. Clearing a list splices its whole
 * chain back onto the free entries and releases the record once both lists are empty, zeroing the
 * caller's handle. Comparison and copying walk the chains in order.
 */
#include "lighting/contributions.h"

#include <cstring>

#include "core/numeric.h"

namespace lumetra {

namespace {

/// A colour component as a byte: clamped to [0, 1] (NaN gives 0), times 255, truncated.
uint32_t componentByte(float c) {
    const float capped = clampOrLow(c, 0.0f, 1.0f);
    return lowByteOfTrunc(capped * 255.0f);
}

// Pops the head of the free entry chain, or grows the pool. Index 0 is never returned because the
// pool starts with one element and 0 ends the free chain.
uint32_t takeEntry(ContributionStore& store) {
    if (store.freeEntries != 0) {
        const uint32_t e = store.freeEntries;
        store.freeEntries = store.entries[e].next;
        // The popped entry's next still points into the free chain; resetting it makes the entry a
        // valid list end.
        store.entries[e].next = 0;
        return e;
    }
    store.entries.emplace_back();
    return uint32_t(store.entries.size() - 1);
}

uint32_t takeLists(ContributionStore& store) {
    if (store.freeLists != 0) {
        const uint32_t l = store.freeLists;
        store.freeLists = store.lists[l].nextFree;
        // Resetting the reused record drops the first entries and counts left over from its
        // previous square.
        store.lists[l] = ContributionStore::Lists{};
        return l;
    }
    store.lists.emplace_back();
    return uint32_t(store.lists.size() - 1);
}

/// The last entry of a list that has one.
uint32_t lastEntry(const ContributionStore& store, uint32_t first) {
    // Linear walk; a list holds at most MAX_CONTRIBUTIONS entries, so this is at most four steps.
    uint32_t e = first;
    while (store.entries[e].next != 0) e = store.entries[e].next;
    return e;
}

/// Appends one entry (the list has room) and returns it.
LightContribution& appendEntry(ContributionStore& store, uint32_t handle, int which) {
    // The entry first: growing the pool may fail, and the record must not change before.
    const uint32_t e = takeEntry(store);
    ContributionStore::Lists& lists = store.lists[handle];
    if (lists.first[which] == 0) {
        lists.first[which] = e;
    } else {
        // Appending at the tail keeps arrival order, which sameContributions compares entry by
        // entry.
        store.entries[lastEntry(store, lists.first[which])].next = e;
    }
    lists.count[which] += 1;
    return store.entries[e].contribution;
}

}  // namespace

LightContribution* appendContribution(ContributionStore& store, uint32_t& handle,
                                      ContributionList which) {
    const int w = int(which);
    // A full list is rejected before a record is taken. With count 5, nothing is allocated and the
    // caller gets null.
    if (handle != 0 && store.lists[handle].count[w] >= MAX_CONTRIBUTIONS) return nullptr;
    if (handle == 0) handle = takeLists(store);
    return &appendEntry(store, handle, w);
}

void addContribution(ContributionStore& store, uint32_t& handle, ContributionList which, int32_t id,
                     int32_t x, int32_t y, int32_t z, int32_t reach, float r, float g, float b,
                     uint32_t kind) {
    LightContribution* added = appendContribution(store, handle, which);
    if (added == nullptr) return;
    LightContribution& entry = *added;
    entry.id = id;
    entry.x = x;
    entry.y = y;
    entry.z = z;
    // Only the low byte is kept: a reach of 300 is stored as 44.
    entry.reach = static_cast<uint32_t>(reach) & 0xFFu;
    // For example r=1, g=0.5, b=0 and kind 2 give bytes 255, 127 and 0, packed as 0x02007FFF.
    entry.colour =
        componentByte(r) | (componentByte(g) << 8) | (componentByte(b) << 16) | (kind << 24);
}

void clearContributions(ContributionStore& store, uint32_t& handle, ContributionList which) {
    if (handle == 0) return;
    ContributionStore::Lists& lists = store.lists[handle];
    const int w = int(which);
    if (lists.first[w] != 0) {
        const uint32_t last = lastEntry(store, lists.first[w]);
        // The freed chain is prepended to the free entries as a whole, so its entries are reused
        // last freed first.
        store.entries[last].next = store.freeEntries;
        store.freeEntries = lists.first[w];
        lists.first[w] = 0;
        lists.count[w] = 0;
    }
    // This also runs when the cleared list was already empty. It frees a record whose other list
    // is empty too, and sets the handle to 0 so the block sees no record.
    if (lists.first[0] == 0 && lists.first[1] == 0) {
        lists.nextFree = store.freeLists;
        store.freeLists = handle;
        handle = 0;
    }
}

bool sameContributions(const ContributionStore& a, uint32_t aHandle, const ContributionStore& b,
                       uint32_t bHandle) {
    if (aHandle == 0 && bHandle == 0) return true;
    for (ContributionList which : {ContributionList::Lights, ContributionList::Torches}) {
        const int w = int(which);
        // contributionCount gives 0 for handle 0, so a missing record equals a record whose list
        // is empty.
        if (contributionCount(a, aHandle, which) != contributionCount(b, bHandle, which)) {
            return false;
        }
        if (aHandle == 0 || bHandle == 0) continue;  // both lists empty
        // The counts are equal here, so f stays nonzero exactly as long as e does.
        for (uint32_t e = a.lists[aHandle].first[w], f = b.lists[bHandle].first[w]; e != 0;
             e = a.entries[e].next, f = b.entries[f].next) {
            if (std::memcmp(&a.entries[e].contribution, &b.entries[f].contribution,
                            sizeof(LightContribution)) != 0) {
                return false;
            }
        }
    }
    return true;
}

void copyContributions(ContributionStore& store, uint32_t& handle, const ContributionStore& from,
                       uint32_t fromHandle, ContributionList which) {
    // Clearing first may release the record; appendContribution then takes a new one when the
    // source list has entries.
    clearContributions(store, handle, which);
    forEachContribution(from, fromHandle, which, [&](const LightContribution& c) {
        *appendContribution(store, handle, which) = c;
    });
}

}  // namespace lumetra
