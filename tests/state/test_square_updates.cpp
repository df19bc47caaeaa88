// Describing chunks and squares: the protocol of the cursors, how a chunk is opened and
// continued, squares taken from and returned to the pools, the flag arithmetic of squareSet
// and of the four edge objects, squareSetNull, and chunkLightingDone.
#include <climits>
#include <functional>
#include <iterator>

#include "foundation_helpers.h"
#include "record_helpers.h"

namespace lumetra::test {
namespace {

// Cursor accessors for the state, chunk and square opened by the begin calls; the matching end
// calls clear the chunk and square cursors.
class SquareUpdatesTest : public FoundationTest {
protected:
    PlayerState* state() { return context().currentState; }
    Chunk* chunk() { return context().currentChunk; }
    Square* square() { return context().currentSquare; }
};

TEST_F(SquareUpdatesTest, ChunkBeginUpdateRecordsANewEmptyChunk) {
    begin(0);
    api.scrollLeft(0);
    api.chunkBeginUpdate(-2, 7);  // no check against the window
    expectNothingThrown();
    // Commands are recorded in call order. The new chunk becomes the chunk cursor, but it enters
    // chunkMap only when the recording is replayed.
    ASSERT_EQ(typesOf(state()->recording), (std::vector<CommandType>{ScrollLeft, InstallChunk}));
    Chunk* c = state()->recording.back()->chunk.get();
    EXPECT_EQ(chunk(), c);
    EXPECT_EQ(getChunk(state()->chunkMap, -2, 7), nullptr) << "the replay installs it";
    EXPECT_EQ(countOfType(state()->recording, InstallChunk), 1);
    EXPECT_EQ(c->chunkX, -2);
    EXPECT_EQ(c->chunkY, 7);
    // A new chunk has every square slot empty, isNew set and maxLevel -1, below level 0, since no
    // level holds a square yet.
    for (const auto& s : c->squares) ASSERT_EQ(s, nullptr);
    EXPECT_EQ(c->isNew, 1);
    EXPECT_EQ(c->needsRelight, 0);
    EXPECT_EQ(c->lit, 0);
    EXPECT_EQ(c->maxLevel, -1);
    api.chunkEndUpdate();
    EXPECT_EQ(chunk(), nullptr);
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, AChunkReopenedBeforeTheHandOverIsContinued) {
    startPlayer(0);  // Pending: recordings wait until the next hand-over
    begin(0);
    api.chunkBeginUpdate(1, 1);
    describeSquare(1, 1, 0);
    api.chunkEndUpdate();
    api.chunkBeginUpdate(1, 2);
    api.chunkEndUpdate();
    api.chunkBeginUpdate(1, 1);  // same update
    describeSquare(2, 2, 4);
    api.chunkEndUpdate();
    api.stateEndUpdate();
    begin(0);
    api.chunkBeginUpdate(1, 1);  // a later update, still before the hand-over
    PlayerState* s = state();
    // There are two InstallChunk commands, for (1, 1) and (1, 2). Reopening (1, 1) in the same
    // update, or in a later one before the hand-over, continues the first chunk, so both described
    // squares share it and maxLevel reaches 4.
    EXPECT_EQ(countOfType(s->recording, InstallChunk), 2);
    Chunk* c = chunk();
    EXPECT_EQ(c, s->recording[0]->chunk.get());
    EXPECT_NE(squareOf(*c, 1, 1, 0), nullptr);
    EXPECT_NE(squareOf(*c, 2, 2, 4), nullptr);
    EXPECT_EQ(c->maxLevel, 4);
    api.chunkEndUpdate();
    api.stateEndUpdate();

    // After the hand-over the same coordinates start a new, empty chunk.
    api.DoLightingUpdateNew(1);
    begin(0);
    api.stateEndUpdate();
    begin(0);
    api.chunkBeginUpdate(1, 1);
    EXPECT_NE(chunk(), c);
    EXPECT_EQ(squareOf(*chunk(), 1, 1, 0), nullptr);
    EXPECT_EQ(chunk()->maxLevel, -1);
    EXPECT_EQ(countOfType(state()->recording, InstallChunk), 1);
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, SquareBeginUpdatePlacesAPooledSquareAtItsWorldPosition) {
    begin(0);
    api.chunkBeginUpdate(-2, 3);
    // World position is chunk times 10 plus the local offset: x = -2 × 10 + 7 = -13 and y = 3 × 10
    // + 4 = 34. z is the level as given.
    api.squareBeginUpdate(7, 4, 5);
    Square* fresh = square();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->x, -13);
    EXPECT_EQ(fresh->y, 34);
    EXPECT_EQ(fresh->z, 5);
    EXPECT_EQ(fresh->flags, 0);
    EXPECT_EQ(fresh->blockMask, 0u);
    EXPECT_TRUE(fresh->objects.empty());
    EXPECT_EQ(squareOf(*chunk(), 7, 4, 5), fresh);
    EXPECT_EQ(chunk()->maxLevel, 5);
    api.squareEndUpdate();
    api.squareBeginUpdate(0, 0, 2);
    api.squareEndUpdate();
    EXPECT_EQ(chunk()->maxLevel, 5) << "the top level only rises";

    // Squares come from squarePool, the most recently pooled first.
    Square* a = state()->squarePool.emplace_back(std::make_unique<Square>()).get();
    Square* b = state()->squarePool.emplace_back(std::make_unique<Square>()).get();
    b->flags = 0xE3;
    b->objects.push_back(std::make_unique<SquareObject>());
    api.squareBeginUpdate(9, 9, 0);
    EXPECT_EQ(square(), b);
    // -2 × 10 + 9 = -11 and 3 × 10 + 9 = 39.
    EXPECT_EQ(b->x, -11);
    EXPECT_EQ(b->y, 39);
    EXPECT_EQ(b->z, 0);
    EXPECT_EQ(b->objects.size(), 1u) << "a recycled square keeps its objects until squareSet";
    EXPECT_EQ(b->flags, 0xE3);
    api.squareEndUpdate();
    EXPECT_EQ(pointersOf(state()->squarePool), (std::vector<Square*>{a}));

    // An occupied slot keeps its square as it is.
    api.squareBeginUpdate(7, 4, 5);
    EXPECT_EQ(square(), fresh);
    // The pool still holds only a, since nothing was taken from it.
    EXPECT_EQ(state()->squarePool.size(), 1u);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, SquareSetStoresItsBitsAndValuesAndKeepsTheTopThreeFlagBits) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(1, 1, 0);
    const struct {
        bool b[5];
        uint8_t flags;
    } cases[] = {
        {{true, false, false, false, false}, 0x01},  {{false, true, false, false, false}, 0x02},
        {{false, false, true, false, false}, 0x04},  {{false, false, false, true, false}, 0x08},
        {{false, false, false, false, true}, 0x10},  {{true, true, true, true, true}, 0x1F},
        {{false, false, false, false, false}, 0x00},
    };
    // For each upper pattern the low five bits start all set, so every false must clear its bit
    // while bits 5..7 come back unchanged. Bool k sets bit k.
    for (uint8_t high : {uint8_t(0x00), uint8_t(0xE0), uint8_t(0xA0)}) {
        for (const auto& c : cases) {
            square()->flags = static_cast<uint8_t>(high | 0x1F);
            api.squareSet(c.b[0], c.b[1], c.b[2], c.b[3], c.b[4], -1, 12, -1);
            EXPECT_EQ(square()->flags, high | c.flags);
        }
    }
    // The blockMask argument -1 is stored as 0xFFFFFFFF. buildingId and roomId are stored exactly
    // as given, int extremes included.
    EXPECT_EQ(square()->blockMask, 0xFFFFFFFFu);
    EXPECT_EQ(square()->buildingId, 12);
    EXPECT_EQ(square()->roomId, -1);
    api.squareSet(false, false, false, false, false, 0x4000 | 0x400, INT_MIN, INT_MAX);
    EXPECT_EQ(square()->blockMask, 0x4400u);
    EXPECT_EQ(square()->buildingId, INT_MIN);
    EXPECT_EQ(square()->roomId, INT_MAX);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, EdgeObjectsCarryTheirTypeAndFlags) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(3, 3, 0);
    api.squareSet(false, false, false, false, false, 0, 0, 0);
    struct Case {
        std::function<void()> add;
        SquareObjectType type;
        uint16_t flags;
    };
    // The expected flags are taken as listed. The curtain's edges argument is cut to its low 16
    // bits, so 0x10001 keeps 0x01 and -1 becomes 0xFFFF. The door's three bools map to 0x02, 0x01
    // and 0x04 in argument order.
    const Case cases[] = {
        {[&] { api.squareAddCurtain(0x10, false); }, Curtain, 0x10},
        {[&] { api.squareAddCurtain(0x20, true); }, Curtain, 0x23},
        {[&] { api.squareAddCurtain(0x08, false); }, Curtain, 0x0A},
        {[&] { api.squareAddCurtain(0x04, true); }, Curtain, 0x05},
        {[&] { api.squareAddCurtain(0x02, false); }, Curtain, 0x02},     // low bits act as flags
        {[&] { api.squareAddCurtain(0x10001, false); }, Curtain, 0x01},  // edges cut to 16 bits
        {[&] { api.squareAddCurtain(-1, false); }, Curtain, 0xFFFF},
        {[&] { api.squareAddDoor(false, false, false); }, Door, 0x00},
        {[&] { api.squareAddDoor(true, false, false); }, Door, 0x02},
        {[&] { api.squareAddDoor(false, true, false); }, Door, 0x01},
        {[&] { api.squareAddDoor(false, false, true); }, Door, 0x04},
        {[&] { api.squareAddThumpable(true, true, false, false); }, Thumpable, 0x03},
        {[&] { api.squareAddThumpable(false, false, true, false); }, Thumpable, 0x04},
        {[&] { api.squareAddThumpable(false, false, false, true); }, Thumpable, 0x08},
        {[&] { api.squareAddWindow(true, false, false); }, Window, 0x02},
        {[&] { api.squareAddWindow(false, true, true); }, Window, 0x05},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        cases[k].add();
        ASSERT_EQ(square()->objects.size(), k + 1) << "appended at the end";
        const SquareObject* object = square()->objects.back().get();
        // Each object points back to the square it was added to.
        EXPECT_EQ(object->square, square());
        EXPECT_EQ(object->type, cases[k].type);
        EXPECT_EQ(object->flags, cases[k].flags);
    }
    expectNothingThrown();
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, SquareSetReturnsTheObjectsToThePoolInListOrder) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(3, 3, 0);
    api.squareSet(false, false, false, false, false, 0, 0, 0);
    api.squareAddDoor(true, false, false);
    api.squareAddWindow(false, false, true);
    api.squareAddCurtain(0x10, false);
    const std::vector<SquareObject*> objects = pointersOf(square()->objects);
    ASSERT_TRUE(state()->objectPool.empty());
    // squareSet after squareAddDoor removes the door again.
    api.squareSet(true, false, false, false, false, 0, 0, 0);
    EXPECT_TRUE(square()->objects.empty());
    EXPECT_EQ(pointersOf(state()->objectPool), objects);
    // The next object reuses the record pooled last.
    api.squareAddThumpable(false, false, false, false);
    EXPECT_EQ(pointersOf(square()->objects), (std::vector<SquareObject*>{objects[2]}));
    EXPECT_EQ(objects[2]->type, Thumpable);
    EXPECT_EQ(objects[2]->flags, 0);
    EXPECT_EQ(state()->objectPool.size(), 2u);
    api.squareEndUpdate();
    // Objects of another square come from the same pool and point to their own square.
    api.squareBeginUpdate(4, 3, 0);
    // The next record from the back of the pool is the window's, which now becomes a door pointing
    // at square (4, 3, 0).
    api.squareAddDoor(false, false, false);
    EXPECT_EQ(pointersOf(square()->objects), (std::vector<SquareObject*>{objects[1]}));
    EXPECT_EQ(objects[1]->square, square());
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, SquareSetNullPoolsTheSquareAndLeavesTheTopLevel) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(4, 4, 6);
    api.squareAddDoor(true, true, true);
    Square* s = square();
    api.squareEndUpdate();
    const size_t pooled = state()->squarePool.size();
    // Slot (5, 5, 6) holds no square, so the pool does not grow and nothing is thrown.
    api.squareSetNull(5, 5, 6);  // an empty slot: nothing changes
    expectNothingThrown();
    EXPECT_EQ(state()->squarePool.size(), pooled);
    // The slot empties and the square goes to the back of squarePool with its door still attached.
    // maxLevel stays 6 although no square at level 6 remains.
    api.squareSetNull(4, 4, 6);
    EXPECT_EQ(squareOf(*chunk(), 4, 4, 6), nullptr);
    EXPECT_EQ(state()->squarePool.back().get(), s);
    EXPECT_EQ(s->objects.size(), 1u) << "objects stay attached until the square is reused";
    EXPECT_EQ(chunk()->maxLevel, 6);
    // The pooled square is the next one taken, with its objects, until squareSet.
    api.squareBeginUpdate(0, 0, 0);
    EXPECT_EQ(square(), s);
    EXPECT_EQ(s->objects.size(), 1u);
    api.squareSet(false, false, false, false, false, 0, 0, 0);
    EXPECT_TRUE(s->objects.empty());
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

// Emptying the slot of the open square also closes it, so no later call can write into a
// pooled record.
TEST_F(SquareUpdatesTest, SquareSetNullOfTheOpenSquareClosesIt) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    describeSquare(1, 0, 0);
    api.squareBeginUpdate(2, 0, 0);
    Square* open = square();
    api.squareSetNull(1, 0, 0);  // another square: the open one stays open
    EXPECT_EQ(square(), open);
    // Emptying the slot of the open square clears the square cursor.
    api.squareSetNull(2, 0, 0);
    EXPECT_EQ(square(), nullptr);
    const size_t objects = state()->objectPool.size();
    // With no open square, both calls throw kMissingSquareBegin and change neither the pooled
    // record nor objectPool.
    api.squareAddDoor(true, false, false);
    expectThrown(kMissingSquareBegin);
    api.squareSet(true, true, true, true, true, 5, 5, 5);
    expectThrown(kMissingSquareBegin);
    EXPECT_TRUE(open->objects.empty());
    EXPECT_EQ(open->blockMask, 0u);
    EXPECT_EQ(state()->objectPool.size(), objects);
    api.squareBeginUpdate(3, 0, 0);  // a new square may be opened at once
    expectNothingThrown();
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, ChunkEndUpdateLeavesAnOpenSquareOpen) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(0, 0, 0);
    Square* open = square();
    // chunkEndUpdate closes only the chunk. The open square still accepts squareSet and
    // squareEndUpdate, and bit 0 of its flags comes from the first bool.
    api.chunkEndUpdate();
    EXPECT_EQ(chunk(), nullptr);
    EXPECT_EQ(square(), open);
    api.squareSet(true, false, false, false, false, 0, 0, 0);
    api.squareEndUpdate();
    expectNothingThrown();
    EXPECT_EQ(square(), nullptr);
    EXPECT_EQ(open->flags & 0x1F, 0x01);
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, RebuildingChunksReusesTheirSquaresAndObjects) {
    begin(0);
    api.chunkBeginUpdate(0, 0);
    api.squareBeginUpdate(1, 1, 0);
    api.squareAddWindow(false, false, false);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    PlayerState* s = stateOf(0);
    // The square described at (1, 1, 0) of chunk (0, 0), reached through the replayed
    // InstallChunk.
    Square* first = squareOf(*s->replay[0]->chunk, 1, 1, 0);
    SquareObject* window = first->objects[0].get();
    api.DoLightingUpdateNew(1);
    begin(0);
    // Reopened after the hand-over, chunk (0, 0) starts empty. When the next pass replaces the old
    // chunk, its square lands in returnedSquares.
    api.chunkBeginUpdate(0, 0);  // the rebuild replaces the chunk: its square is returned
    api.chunkEndUpdate();
    api.stateEndUpdate();
    api.DoLightingUpdateNew(2);
    EXPECT_EQ(pointersOf(s->returnedSquares), (std::vector<Square*>{first}));
    begin(0);
    api.stateEndUpdate();  // hand-over: returned squares join squarePool
    EXPECT_EQ(s->squarePool.back().get(), first);
    begin(0);
    api.chunkBeginUpdate(0, 1);
    api.squareBeginUpdate(5, 5, 1);
    EXPECT_EQ(square(), first);
    // In chunk (0, 1): x = 0 × 10 + 5 = 5 and y = 1 × 10 + 5 = 15.
    EXPECT_EQ(first->x, 5);
    EXPECT_EQ(first->y, 15);
    EXPECT_EQ(first->z, 1);
    api.squareSet(false, false, false, false, false, 0, 0, 0);
    api.squareAddDoor(false, false, false);
    // squareSet returned the window record to objectPool, and squareAddDoor took it back as a
    // door.
    EXPECT_EQ(pointersOf(first->objects), (std::vector<SquareObject*>{window}));
    EXPECT_EQ(window->type, Door);
    api.squareEndUpdate();
    api.chunkEndUpdate();
    api.stateEndUpdate();
}

TEST_F(SquareUpdatesTest, ChunkLightingDoneReadsTheGridOfThePublishedWindow) {
    begin(0);
    describeTinyChunk(0, 0);
    describeTinyChunk(1, 0);
    setPlayerAt(0.5f, 0.5f, 0.0f);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(1);
    begin(0);
    // Results are published only at the hand-over that follows a pass, so before this
    // stateEndUpdate no chunk answers true.
    EXPECT_FALSE(api.chunkLightingDone(0, 0)) << "nothing published yet";
    api.stateEndUpdate();
    begin(0);
    EXPECT_TRUE(api.chunkLightingDone(0, 0));
    EXPECT_TRUE(api.chunkLightingDone(1, 0));
    // The window covers chunk columns and rows 0..2; (2, 0) is inside it but was never described.
    EXPECT_FALSE(api.chunkLightingDone(2, 0)) << "an empty slot";
    EXPECT_FALSE(api.chunkLightingDone(-1, 0)) << "one column left of the window";
    EXPECT_FALSE(api.chunkLightingDone(3, 0)) << "one column right of the window";
    EXPECT_FALSE(api.chunkLightingDone(0, -1));
    EXPECT_FALSE(api.chunkLightingDone(0, 3));
    expectNothingThrown();
    api.stateEndUpdate();

    // The window moves right; until the move is published the old window answers.
    api.scrollRight(0);
    api.DoLightingUpdateNew(2);
    begin(0);
    api.stateEndUpdate();  // hands the scroll over
    api.DoLightingUpdateNew(3);
    begin(0);
    EXPECT_TRUE(api.chunkLightingDone(0, 0)) << "still the published window";
    api.stateEndUpdate();  // publishes the scrolled window
    begin(0);
    // After publication the window starts at column 1: (0, 0) is left of it, (1, 0) is its column
    // 0, and (3, 0) is inside but was never described.
    EXPECT_FALSE(api.chunkLightingDone(0, 0)) << "left of the window now";
    EXPECT_TRUE(api.chunkLightingDone(1, 0)) << "the chunk moved to column 0, still lit";
    EXPECT_FALSE(api.chunkLightingDone(3, 0));
    api.stateEndUpdate();
    expectNothingThrown();
}

TEST_F(SquareUpdatesTest, ChunkLightingDoneWorksForAWindowAtNegativeCoordinates) {
    // A 2 × 2 window at chunk (-3, -3) covers chunks -3..-2, that is squares -30..-11, so the
    // player at -25.5 stands in chunk (-3, -3).
    api.stateBeginUpdate(0, -3, -3, 2, 2);
    describeTinyChunk(-3, -3);
    describeTinyChunk(-2, -2);
    setPlayerAt(-25.5f, -25.5f, 0.0f);
    api.stateEndUpdate();
    api.DoLightingUpdateNew(1);
    api.stateBeginUpdate(0, 0, 0, 2, 2);
    api.stateEndUpdate();
    api.stateBeginUpdate(0, 0, 0, 2, 2);
    // Answers come from the published window at (-3, -3). The two described chunks answer true,
    // (-2, -3) is inside but empty, (-4, -3) and (-1, -2) lie one chunk outside, and (0, 0) is far
    // outside.
    EXPECT_TRUE(api.chunkLightingDone(-3, -3));
    EXPECT_TRUE(api.chunkLightingDone(-2, -2));
    EXPECT_FALSE(api.chunkLightingDone(-2, -3));
    EXPECT_FALSE(api.chunkLightingDone(-4, -3));
    EXPECT_FALSE(api.chunkLightingDone(-1, -2));
    EXPECT_FALSE(api.chunkLightingDone(0, 0));
    api.stateEndUpdate();
}

}  // namespace
}  // namespace lumetra::test
