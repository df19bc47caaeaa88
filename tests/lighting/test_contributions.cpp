// The contribution store of a level block: records and entries freed go back to the store
// and are taken again before it grows; lists keep their order, stop at five entries, and
// copy and compare across stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lighting/contributions.h"

namespace lumetra::test {
namespace {

using List = ContributionList;

/// The ids in list `which` of `handle`, in order.
std::vector<int32_t> idsOf(const ContributionStore& store, uint32_t handle, List which) {
    std::vector<int32_t> ids;
    forEachContribution(store, handle, which,
                        [&](const LightContribution& c) { ids.push_back(c.id); });
    return ids;
}

void add(ContributionStore& store, uint32_t& handle, List which, int32_t id) {
    addContribution(store, handle, which, id, id, 2 * id, 0, 5, 0.5f, 0.25f, 1.0f, KindLight);
}

TEST(ContributionStoreTest, FreedRecordsAndEntriesAreTakenAgainBeforeTheStoreGrows) {
    ContributionStore store;
    std::vector<uint32_t> handles(50, 0);
    auto fill = [&](int32_t base) {
        for (size_t s = 0; s < handles.size(); ++s) {
            for (int32_t k = 0; k < 7; ++k) add(store, handles[s], List::Lights, base + k);
            add(store, handles[s], List::Torches, base + 100);
        }
    };
    fill(1);
    const size_t entries = store.entries.size(), records = store.lists.size();
    EXPECT_EQ(records, 51u) << "one record per square with any, index 0 unused";
    EXPECT_EQ(entries, 1u + 50u * 6u) << "five lights and a torch each: later arrivals ignored";
    for (uint32_t& h : handles) {
        clearContributions(store, h, List::Lights);
        EXPECT_NE(h, 0u) << "the torch list keeps the record";
        clearContributions(store, h, List::Torches);
        EXPECT_EQ(h, 0u);
    }
    fill(20);  // as many again: everything comes from the freed ones
    EXPECT_EQ(store.entries.size(), entries);
    EXPECT_EQ(store.lists.size(), records);
    for (uint32_t h : handles) {
        EXPECT_EQ(idsOf(store, h, List::Lights), (std::vector<int32_t>{20, 21, 22, 23, 24}));
        EXPECT_EQ(idsOf(store, h, List::Torches), (std::vector<int32_t>{120}));
    }
    // Past the most ever held the store grows, and the lists already there stay as they were.
    uint32_t extra = 0;
    add(store, extra, List::Lights, 99);
    EXPECT_EQ(store.lists.size(), records + 1);
    EXPECT_EQ(idsOf(store, extra, List::Lights), (std::vector<int32_t>{99}));
    EXPECT_EQ(idsOf(store, handles[0], List::Lights), (std::vector<int32_t>{20, 21, 22, 23, 24}));
}

TEST(ContributionStoreTest, ListsCopyAndCompareAcrossStores) {
    ContributionStore a, b;
    uint32_t ha = 0, hb = 0;
    EXPECT_TRUE(sameContributions(a, ha, b, hb)) << "no record on either side";
    add(a, ha, List::Lights, 1);
    add(a, ha, List::Lights, 2);
    add(a, ha, List::Torches, 3);
    EXPECT_FALSE(sameContributions(a, ha, b, hb));
    copyContributions(b, hb, a, ha, List::Lights);
    EXPECT_FALSE(sameContributions(a, ha, b, hb)) << "the torch list differs";
    copyContributions(b, hb, a, ha, List::Torches);
    EXPECT_TRUE(sameContributions(a, ha, b, hb));
    EXPECT_EQ(idsOf(b, hb, List::Lights), (std::vector<int32_t>{1, 2}));

    uint32_t hc = 0;  // the same entries in another order
    add(b, hc, List::Lights, 2);
    add(b, hc, List::Lights, 1);
    add(b, hc, List::Torches, 3);
    EXPECT_FALSE(sameContributions(a, ha, b, hc));
    copyContributions(b, hc, a, 0, List::Lights);  // copying an empty list empties it
    EXPECT_EQ(contributionCount(b, hc, List::Lights), 0);
    EXPECT_EQ(idsOf(b, hc, List::Torches), (std::vector<int32_t>{3}));
}

}  // namespace
}  // namespace lumetra::test
