// Hostile inputs, table-driven: every native method that takes arguments is called with each
// argument in turn set to every extreme value of its type (NaN, infinities, INT_MIN, INT_MAX,
// -1, 0, huge, odd boolean bytes), the others at ordinary values, on a small lit world. Each
// call must give exactly the exception its checks define (or none) and change nothing beyond
// what the method may change; when it threw, nothing at all. Then the lighting thread's update
// must still return, and every query must stay consistent and in range.
//
// Sections: values - fingerprints - the method table - the fixture - tests.
#include <jni.h>
#include <varrow_iso_LightingJNI.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "lighting/player_record.h"
#include "lights/light_registry.h"
#include "query_invariants.h"
#include "record_helpers.h"
#include "state/context.h"
#include "state/player_state.h"
#include "state/update_command.h"
#include "world/chunk.h"
#include "world/chunk_map.h"
#include "world/square.h"

namespace lumetra::test {
namespace {

// ---- Values ------------------------------------------------------------------------------

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each argument that is an int takes all eighteen of these values. Some sit on either side of the
// limits the expectations test: 3 and 7 are the largest valid player index and level, 9, 10 and 11
// bracket the largest local coordinate, and 655 and 656 bracket the chunk-map area limit in
// stateBeginUpdate.
const int32_t kInts[] = {
    INT32_MIN, INT32_MIN + 1, -1000000, -11,           -1,       0, 1, 3, 7, 9, 10, 11, 655,
    656,       65536,         1 << 24,  INT32_MAX - 1, INT32_MAX};
// Each float argument takes all fourteen of these values. -kNaN is a NaN with the sign bit set,
// 1e-45f rounds to the smallest denormal, and 2147483648.0f is 2^31, one past INT32_MAX, so it
// cannot be converted to an int32 without overflow.
const float kFloats[] = {kNaN,  -kNaN, kInf,  -kInf, -FLT_MAX, FLT_MAX,       -1e30f,
                         1e30f, -1.0f, -0.0f, 0.0f,  1e-45f,   2147483648.0f, 0.5f};
// JNI hands booleans over as raw unsigned bytes. Besides 0 and 1 these values test that any
// nonzero byte, including 2, 0x7F, 0x80 and 0xFF, is read as true.
const jboolean kBools[] = {0, 1, 2, 0x7F, 0x80, 0xFF};
// The long argument (the lighting update's time) takes both int64 limits, values around zero and
// one ordinary large time.
const jlong kTimes[] = {INT64_MIN, -1, 0, 1, 1999999999, INT64_MAX};
// Index 0 stands for a null jintArray and 1 to 4 select the arrays built in SetUp, as
// HostileInputTest::array maps them.
constexpr int kArrays = 5;  // null, and int arrays of 0, 42, 43 and 1000 elements

enum class Kind { Int, Float, Bool, Long, Array };

// A tagged value: only the field that matches kind is meaningful. The call lambdas read a[k].i,
// .f, .b, .l or .array according to the argument's position.
struct Arg {
    Kind kind = Kind::Int;
    int32_t i = 0;
    float f = 0.0f;
    jboolean b = 0;
    jlong l = 0;
    // Array selector from 0 to kArrays - 1, turned into a jintArray only when the call is made.
    int array = 0;
};

// One builder per kind sets the tag and the matching field, so a baseline reads like the call it
// describes, e.g. {I(0), F(0.5f), B(1)}.
Arg I(int32_t v) {
    Arg a;
    a.kind = Kind::Int;
    a.i = v;
    return a;
}
Arg F(float v) {
    Arg a;
    a.kind = Kind::Float;
    a.f = v;
    return a;
}
Arg B(jboolean v) {
    Arg a;
    a.kind = Kind::Bool;
    a.b = v;
    return a;
}
Arg L(jlong v) {
    Arg a;
    a.kind = Kind::Long;
    a.l = v;
    return a;
}
Arg A(int which) {
    Arg a;
    a.kind = Kind::Array;
    a.array = which;
    return a;
}

/// Every extreme of an argument's kind.
std::vector<Arg> extremesOf(Kind kind) {
    // The list is built fresh on each call from the tables above, in their order, so cases run in
    // a fixed, reproducible sequence.
    std::vector<Arg> values;
    switch (kind) {
        case Kind::Int:
            for (int32_t v : kInts) values.push_back(I(v));
            break;
        case Kind::Float:
            for (float v : kFloats) values.push_back(F(v));
            break;
        case Kind::Bool:
            for (jboolean v : kBools) values.push_back(B(v));
            break;
        case Kind::Long:
            for (jlong v : kTimes) values.push_back(L(v));
            break;
        case Kind::Array:
            for (int v = 0; v < kArrays; ++v) values.push_back(A(v));
            break;
    }
    return values;
}

// Renders one argument for failure messages, with its kind visible: ints bare, floats with an "f",
// bools as their byte, longs with an "L".
std::string show(const Arg& a) {
    std::ostringstream s;
    switch (a.kind) {
        case Kind::Int:
            s << a.i;
            break;
        case Kind::Float:
            // The sign bit is checked explicitly so that a message tells kNaN apart from -kNaN,
            // which stream output need not distinguish.
            if (std::isnan(a.f)) {
                s << (std::signbit(a.f) ? "-NaN" : "NaN");
            } else {
                s << a.f << "f";
            }
            break;
        case Kind::Bool:
            s << "byte " << int(a.b);
            break;
        case Kind::Long:
            s << a.l << "L";
            break;
        case Kind::Array:
            s << "array#" << a.array;
            break;
    }
    return s.str();
}

// Gives the full call as text, e.g. teleport(0, -1, 0), used as the "where" of every assertion in
// a case.
std::string show(const char* name, const std::vector<Arg>& args) {
    std::string text = std::string(name) + "(";
    for (size_t k = 0; k < args.size(); ++k) text += (k ? ", " : "") + show(args[k]);
    return text + ")";
}

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// ---- Fingerprints ------------------------------------------------------------------------

/// Parts of the engine a call may change.
enum Part : unsigned {
    // Bit flags, one per fingerprinted area. A method's mayChange is an OR of these, and runCase
    // tests each flag with &.
    Cursors = 1,
    Slots = 2,
    Recording = 4,
    Registry = 8,
    Config = 16,
    Results = 32,
};
// The order runCase snapshots and compares the parts; each appears exactly once.
constexpr Part kParts[] = {Cursors, Slots, Recording, Registry, Config, Results};

// Names a part in failure messages; the default arm covers Results, the only value without its own
// case.
const char* partName(Part part) {
    switch (part) {
        case Cursors:
            return "cursors";
        case Slots:
            return "slots";
        case Recording:
            return "recorded commands";
        case Registry:
            return "light registry";
        case Config:
            return "configuration";
        default:
            return "published results";
    }
}

// Prints every field of a square plus the type and flags of each object on it, so any change to
// square contents shows up in the recording fingerprint.
void printSquare(std::ostringstream& s, const Square* q) {
    s << "[" << q->x << "," << q->y << "," << int(q->z) << " f" << int(q->flags) << " m"
      << q->blockMask << " b" << q->buildingId << " r" << q->roomId;
    for (const auto& o : q->objects) s << " o" << int(o->type) << ":" << o->flags;
    s << "]";
}

// Serialises a command list with its type and payload; float payloads go through bits() so NaN and
// -0.0 compare exactly.
void printCommands(std::ostringstream& s, const CommandList& list) {
    for (const auto& c : list) {
        s << " t" << int(c->type);
        switch (c->type) {
            // An installed chunk prints its position, top level and every non-null square; null
            // squares are skipped.
            case InstallChunk: {
                const Chunk* chunk = c->chunk.get();
                s << "(" << chunk->chunkX << "," << chunk->chunkY << " top" << chunk->maxLevel;
                for (const auto& q : chunk->squares) {
                    if (q != nullptr) printSquare(s, q.get());
                }
                s << ")";
                break;
            }
            case SetPlayer: {
                const PlayerRecord* p = c->player.get();
                s << "(" << bits(p->x) << " " << bits(p->y) << " " << bits(p->z) << " "
                  << bits(p->lookX) << " " << bits(p->lookY) << " " << p->seeAll
                  << p->seeAllSuppressed << p->spareFlag << p->slowFade << " "
                  << bits(p->nearDistance) << " " << bits(p->nearFactor) << " "
                  << bits(p->coneThreshold) << ")";
                break;
            }
            case EndFrame:
                s << "(" << bits(c->red) << " " << bits(c->green) << " " << bits(c->blue) << " "
                  << bits(c->scalar0) << " " << bits(c->scalar1) << " " << bits(c->scalar2) << " "
                  << bits(c->scalar3) << " " << c->resetVisibility << " " << bits(c->relightScore)
                  << " " << c->frameCount << " " << c->topPlayerIndex << ")";
                break;
            case Teleport:
                s << "(" << c->chunkX << "," << c->chunkY << ")";
                break;
            case LightChanges:
                // Light changes are summarised by the sizes of their add and remove lists only.
                s << "(+" << c->lightsToAdd.size() << " -" << c->lightsToRemove.size() << ")";
                break;
            // Any other command type contributes its type number alone.
            default:
                break;
        }
    }
}

// Takes a textual snapshot of one part of the shared engine context. runCase takes one per part
// before and after a call, and string inequality means the part changed.
std::string fingerprint(Part part) {
    Context& ctx = context();
    std::ostringstream s;
    switch (part) {
        case Cursors:
            // A value of -1 means no state is open; chunk and square appear only when open.
            s << "state " << (ctx.currentState ? ctx.currentState->playerIndex : -1);
            if (ctx.currentChunk) {
                s << " chunk " << ctx.currentChunk->chunkX << "," << ctx.currentChunk->chunkY;
            }
            // Which square is open; its contents belong to the recorded commands.
            if (ctx.currentSquare) {
                s << " square " << ctx.currentSquare->x << "," << ctx.currentSquare->y << ","
                  << int(ctx.currentSquare->z);
            }
            break;
        case Slots:
        case Recording:
        case Results:
            // All four slots are walked, matching the index range badIndex accepts (0 to 3). An
            // empty slot adds only its number, so filling or emptying a slot still changes the
            // text.
            for (int i = 0; i < 4; ++i) {
                const PlayerState* st = ctx.playerStates[i].load();
                s << "|" << i << ":";
                if (st == nullptr) continue;
                // The slot part covers the started and results-ready flags, the update counter and
                // the chunk-map geometry.
                if (part == Slots) {
                    s << st->started.load() << st->resultsReady.load() << " n" << st->updateCounter
                      << " " << st->chunkMap.widthChunks << "x" << st->chunkMap.heightChunks << " @"
                      << st->chunkMap.minChunkX << "," << st->chunkMap.minChunkY;
                } else if (part == Recording) {
                    s << "rec";
                    printCommands(s, st->recording);
                    s << " replay";
                    printCommands(s, st->replay);
                } else {
                    // The results part records each published level's origin and storage address,
                    // plus every chunk-lit byte. A fresh publish into new storage therefore counts
                    // as a change even when the values are equal.
                    for (const LevelBlock& b : st->lighting.publishedLevels) {
                        s << " " << b.originX << "," << b.originY << "/" << b.storage.get();
                    }
                    for (uint8_t lit : st->chunkMap.chunkLit) s << int(lit);
                }
            }
            break;
        case Registry: {
            const LightRegistry& reg = ctx.registry;
            // Both the live and the retired lists are included, so moving a light between them is
            // detected, as is any change to its colour, life or active flag.
            for (const auto* list : {&reg.lights, &reg.retiredLights}) {
                s << "|";
                for (const auto& l : *list) {
                    s << " " << l->id << "@" << l->x << "," << l->y << "," << l->z << " r"
                      << l->radius << " c" << bits(l->r.load()) << "," << bits(l->g.load()) << ","
                      << bits(l->b.load()) << " a" << l->active << " life" << l->life.load() << "/"
                      << l->startLife;
                }
            }
            s << "| ids";
            for (const auto& [id, light] : reg.lightsById) s << " " << id;
            for (const auto* list : {&reg.roomLights, &reg.retiredRoomLights}) {
                s << "|";
                for (const auto& r : *list) {
                    s << " " << r->id << " b" << r->buildingId << " r" << r->roomId << "@" << r->x
                      << "," << r->y << "," << r->z << " " << r->width << "x" << r->height << " a"
                      << r->active;
                }
            }
            s << "| torches";
            for (auto* t : pointersOf(reg.torches)) {
                s << " " << t->id.load() << "@" << bits(t->x.load()) << "," << bits(t->y.load())
                  << "," << bits(t->z.load()) << " d" << bits(t->dirX.load()) << ","
                  << bits(t->dirY.load()) << " r" << bits(t->range.load()) << " s"
                  << bits(t->strength.load()) << " c" << t->cone.load() << ","
                  << bits(t->coneDot.load()) << " f" << t->focus.load();
            }
            break;
        }
        case Config:
            // Configuration is only the dark-multiplier rate, compared bit for bit.
            s << bits(ctx.darkMultiRate.load());
            break;
    }
    return s.str();
}

// ---- The method table --------------------------------------------------------------------

class HostileInputTest;

/// What must be open when the method is called.
enum class Needs { Nothing, Update, Chunk, Square };

using Args = std::vector<Arg>;

// One table row describes one native method: the state it must be called in, ordinary values for
// every argument, the parts it may change, and optional hooks for the expected exception, a check
// of the stored result and an undo.
struct Method {
    using Call = std::function<void(HostileInputTest&, const Args&)>;
    using Expect = std::function<std::string(HostileInputTest&, const Args&)>;

    // Only name, needs, baseline, mayChange and call are required. Rows that leave expected null
    // must never throw, and rows without undo must leave the world fit for the next case by
    // themselves.
    Method(const char* name, Needs needs, Args baseline, unsigned mayChange, Call call,
           Expect expected = nullptr, Call verify = nullptr, Call undo = nullptr,
           bool query = false)
        : name(name),
          needs(needs),
          baseline(std::move(baseline)),
          mayChange(mayChange),
          call(std::move(call)),
          expected(std::move(expected)),
          verify(std::move(verify)),
          undo(std::move(undo)),
          query(query) {}

    // Used both to find the row for the test parameter and to name the generated test.
    const char* name;
    Needs needs;
    // Its length is the method's argument count, and each element's kind decides which extremes
    // run() substitutes for it.
    Args baseline;
    unsigned mayChange;  ///< parts that may change when the call throws nothing
    Call call;
    /// The exception the call must throw, as "class: message", or "" (null: never throws).
    Expect expected;
    /// Checks what the call stored or returned (optional).
    Call verify;
    /// Restores the world after the case has been lit (optional).
    Call undo;
    bool query;  ///< reads only: checked through the queries instead of a lighting run
};

// Prefixes in the form takeException reports, so an expectation is compared as a whole string
// against the thrown class and message.
const char* const kIAE = "java/lang/IllegalArgumentException: ";
const char* const kISE = "java/lang/IllegalStateException: ";

std::string iae(const char* message) {
    return std::string(kIAE) + message;
}
std::string ise(const char* message) {
    return std::string(kISE) + message;
}

// Casting to unsigned folds negatives to huge values, so one comparison rejects both p < 0 and p >
// 3. For example, -1 becomes 4294967295, which is greater than 3.
bool badIndex(int32_t p) {
    return static_cast<uint32_t>(p) > 3u;
}
// The same unsigned trick: local x and y must lie in 0 to 9 and the level z in 0 to 7.
bool badLocal(int32_t x, int32_t y, int32_t z) {
    return static_cast<uint32_t>(x) > 9u || static_cast<uint32_t>(y) > 9u ||
           static_cast<uint32_t>(z) > 7u;
}

// Ids of the world's records; none of them is among the extreme ints.
constexpr int32_t kLightId = 4242;
// Each case only ever targets one of these known records, or kNewId for records it adds and its
// undo removes.
constexpr int32_t kLargeLightId = 4343;
constexpr int32_t kRoomLightId = 4444;
constexpr int32_t kTorchId = 4545;
constexpr int32_t kNewId = 5000;  // the baseline id of records a case adds

// The fixture is run once per table row, with the method's name as the test parameter.
class HostileInputTest : public EngineTest, public ::testing::WithParamInterface<const char*> {
public:
    using EngineTest::api;
    JNIEnv* env() { return jni.env(); }
    // Maps an array selector to a JNI array: 0 gives null, and 1 to 4 give arrays_[0] to
    // arrays_[3], holding 0, 42, 43 and 1000 elements.
    jintArray array(int which) { return which == 0 ? nullptr : arrays_[which - 1]; }
    // Reads the slot without a range check, so callers must pass an index that badIndex has
    // already accepted.
    bool slotEmpty(int32_t p) { return context().playerStates[p].load() == nullptr; }

    /// The lit world every case starts from: players 0 and 1 in a window of 2 x 1 chunks at
    /// the origin, squares on two levels with a room and walls, two lights (one large), a room
    /// light and a torch; lit and published twice.
    void buildWorld();
    /// Puts the window of players 0 and 1 back at the origin with the world's chunks.
    void rebuildChunks();
    void run(const Method& method);

protected:
    // The arrays and the scratch array must exist before buildWorld, because buildWorld's lighting
    // checks pass scratch_ to every query.
    void SetUp() override {
        EngineTest::SetUp();
        for (size_t n : {size_t(0), size_t(42), size_t(43), size_t(1000)}) {
            arrays_.push_back(jni.newIntArray(n, 7));
        }
        scratch_ = jni.newIntArray(64);
        buildWorld();
    }

private:
    // Sends one complete chunk: both levels, all 10 x 10 squares, through the same native calls a
    // case exercises.
    void describeChunk(int32_t cx, int32_t cy);
    void open(Needs needs);
    void closeAll();
    void lightAndCheck(const std::string& where);
    void runCase(const Method& method, const Args& args);

    // Held in selector order, so A(k) for k >= 1 reaches arrays_[k - 1].
    std::vector<jintArray> arrays_;
    // A 64-element output array that checkSquareQueries fills during the lighting checks.
    jintArray scratch_ = nullptr;
    // The timestamp passed to each lighting update; lightAndCheck moves it forward by 16,000,000
    // per run, so successive updates get increasing times.
    int64_t time_ = 1'000'000'000;
};

// Square positions are sent in local coordinates, while the layout is decided in world
// coordinates. For example, chunk (1, 0) local (2, 2) is world (12, 2), the one level-0 square
// whose fifth squareSet flag is true.
void HostileInputTest::describeChunk(int32_t cx, int32_t cy) {
    api.chunkBeginUpdate(cx, cy);
    for (int32_t z = 0; z < 2; ++z) {
        for (int32_t x = 0; x < 10; ++x) {
            for (int32_t y = 0; y < 10; ++y) {
                const int32_t wx = cx * 10 + x, wy = cy * 10 + y;
                // The room covers world squares 3 to 7 on both axes on level 0 only, so it lies
                // entirely in chunk (0, 0). Its squares get building 1 and room 2; every other
                // square gets building 1 and room -1.
                const bool room = wx >= 3 && wx < 8 && wy >= 3 && wy < 8 && z == 0;
                api.squareBeginUpdate(x, y, z);
                // The room's east column, wx == 7, carries a wall except at wy == 5, where a door
                // is added instead. A window goes on the north row at wx == 5.
                const int32_t wall = (room && wx == 7 && wy != 5) ? int32_t(stepBit(1, 0, 0)) : 0;
                api.squareSet(true, true, true, true, z == 0 && wx == 12 && wy == 2, wall, 1,
                              room ? 2 : -1);
                if (room && wx == 7 && wy == 5) api.squareAddDoor(false, true, false);
                if (room && wy == 3 && wx == 5) api.squareAddWindow(true, false, false);
                api.squareEndUpdate();
            }
        }
    }
    api.chunkEndUpdate();
}

// Restores the two world windows after a case moved or resized them. It teleports only occupied
// slots, because teleport throws "state is null" on an empty one.
void HostileInputTest::rebuildChunks() {
    closeAll();
    for (int32_t p = 0; p < 2; ++p) {
        if (!slotEmpty(p)) api.teleport(p, 0, 0);
        api.stateBeginUpdate(p, 0, 0, 2, 1);
        describeChunk(0, 0);
        describeChunk(1, 0);
        // Player 0 stands at x 5.5 and player 1 at 6.5, both inside the room on level 0.
        api.playerSet(5.5f + float(p), 5.5f, 0.0f, 1.0f, 0.0f, false, false, false, false, 0.2f,
                      3.0f, 0.1f);
        api.stateEndFrame(0.6f, 0.6f, 0.7f, 0.8f, 0.5f, 0.9f, 0.5f, false, 40.0f);
        api.stateEndUpdate();
    }
}

// The exception check runs after all light setup calls, so a failure in any of them stops the
// world from being built before lighting starts.
void HostileInputTest::buildWorld() {
    rebuildChunks();
    api.addLight(kLightId, 4, 4, 0, 6, 1.0f, 0.8f, 0.5f, 0, true);
    api.addLight(kLargeLightId, 15, 5, 1, 14, 0.3f, 0.3f, 1.0f, 0, true);
    api.addRoomLight(kRoomLightId, 1, 2, 3, 3, 0, 5, 5, true);
    api.updateTorch(kTorchId, 6.0f, 5.5f, 0.0f, 1.0f, 0.0f, 6.0f, 0.8f, true, 0.5f, 2);
    ASSERT_EQ(takeException(), "");
    lightAndCheck("building the world");
    lightAndCheck("building the world");
}

// stateEndUpdate is called only when an update is open. The pending exception is cleared so one
// left by a case cannot leak into the next call.
void HostileInputTest::closeAll() {
    // stateEndUpdate closes an open square and chunk too.
    if (context().currentState != nullptr) api.stateEndUpdate();
    jni.clearException();
}

// Every need except Nothing opens player 0 with the world's own 2 x 1 window at the origin. Chunk
// reopens chunk (1, 0) after sending it whole, and Square then opens local (3, 4, 0), which is
// world (13, 4, 0).
void HostileInputTest::open(Needs needs) {
    closeAll();
    if (needs == Needs::Nothing) return;
    api.stateBeginUpdate(0, 0, 0, 2, 1);
    if (needs == Needs::Update) return;
    // The whole chunk, reopened: the case changes one square of a complete chunk.
    describeChunk(1, 0);
    api.chunkBeginUpdate(1, 0);
    if (needs == Needs::Chunk) return;
    api.squareBeginUpdate(3, 4, 0);
}

// Runs one lighting update after a case, then checks the published results of players 0 and 1
// around their window. Any exception or inconsistent query fails the case fatally.
void HostileInputTest::lightAndCheck(const std::string& where) {
    closeAll();
    // The lighting thread's update must return whatever it was given; every pending state is
    // replayed and lit.
    api.DoLightingUpdateNew(time_ += 16'000'000);
    // Each occupied slot is opened and closed again with its own current width and height, so this
    // step leaves the chunk-map size as the case left it.
    for (int32_t p = 0; p < 4; ++p) {
        const PlayerState* state = context().playerStates[p].load();
        if (state == nullptr) continue;
        api.stateBeginUpdate(p, 0, 0, state->chunkMap.widthChunks, state->chunkMap.heightChunks);
        api.stateEndUpdate();
    }
    ASSERT_EQ(takeException(), "") << where;
    // The published results of both world players, on the levels in use and just outside.
    for (int32_t p = 0; p < 2; ++p) {
        const PlayerState* state = context().playerStates[p].load();
        // An empty slot has no published origin, so queries fall back to origin (0, 0).
        const int32_t x0 = state ? state->lighting.publishedLevels[0].originX : 0;
        const int32_t y0 = state ? state->lighting.publishedLevels[0].originY : 0;
        // k runs -1, 2, 5, ... 20, and levels 0 to 2 include one level the world does not use. For
        // k = 5 the points are (5, 2), (14, 8) and (5, 5); for k = -1 they are (-1, 0), (20, 9)
        // and (-1, 5), which lie just outside the 20 x 10 window.
        for (int32_t k = -1; k <= 20; k += 3) {
            for (int32_t z : {0, 1, 2}) {
                const int32_t points[][2] = {{k, k / 2}, {19 - k, 9 - k / 3}, {k, 5}};
                for (const auto& pt : points) {
                    // The offset is added in 64 bits, so an origin near the int32 limits does not
                    // cause signed overflow in the sum.
                    const std::string failure =
                        checkSquareQueries(api, jni, scratch_, p, int32_t(int64_t(x0) + pt[0]),
                                           int32_t(int64_t(y0) + pt[1]), z);
                    ASSERT_EQ(failure, "") << where;
                }
            }
        }
    }
}

// Opens what the method needs and snapshots every part. It then calls the method, compares the
// exception with the expected one, and requires every part to be unchanged unless the call
// succeeded and the part is in mayChange. After that it checks the result, lights or queries the
// world, and undoes the change.
void HostileInputTest::runCase(const Method& method, const Args& args) {
    const std::string where = show(method.name, args);
    open(method.needs);
    // Opening must itself succeed, so a failure here is reported as setup rather than as the
    // method's outcome.
    ASSERT_EQ(takeException(), "") << "opening for " << where;
    std::map<Part, std::string> before;
    for (Part part : kParts) before[part] = fingerprint(part);

    method.call(*this, args);

    const std::string thrown = takeException();
    // The expectation is evaluated after the call, so expectations that read slotEmpty see the
    // slots as the call left them.
    const std::string expected = method.expected ? method.expected(*this, args) : "";
    EXPECT_EQ(thrown, expected) << where;
    for (Part part : kParts) {
        // An exception forbids any change at all, whatever mayChange allows.
        const bool may = thrown.empty() && (method.mayChange & part) != 0;
        if (!may) {
            EXPECT_EQ(fingerprint(part), before[part])
                << where << " changed the " << partName(part)
                << (thrown.empty() ? "" : " although it threw");
        }
    }
    // verify runs only on success, because its checks assume the call stored what it was given.
    if (thrown.empty() && method.verify) method.verify(*this, args);
    // Query methods change nothing, so instead of a lighting run the exact square the case asked
    // about is checked, and only when its player index is valid.
    if (method.query) {
        if (!badIndex(args[0].i)) {
            const std::string failure =
                checkSquareQueries(api, jni, scratch_, args[0].i, args[1].i, args[2].i, args[3].i);
            EXPECT_EQ(failure, "") << where;
        }
    } else {
        lightAndCheck(where);
    }
    // undo runs after lighting, so the changed world has been lit and checked once before it is
    // restored.
    if (method.undo) method.undo(*this, args);
    jni.clearException();
}

// Varies one argument at a time over every extreme of its kind, with the others at baseline. For
// example, teleport's three ints give 3 x 18 = 54 cases and squareSet gives 5 x 6 + 3 x 18 = 84.
void HostileInputTest::run(const Method& method) {
    for (size_t k = 0; k < method.baseline.size(); ++k) {
        for (const Arg& extreme : extremesOf(method.baseline[k].kind)) {
            Args args = method.baseline;
            args[k] = extreme;
            runCase(method, args);
            // A fatal failure stops the row, since later cases would start from a world left in an
            // unknown state.
            if (HasFatalFailure()) return;
        }
    }
}

// The calls, written out: JNI passes every argument as is, booleans as raw bytes.
#define JNI_CALL(name, ...)                                                      \
    [](HostileInputTest& t, const Args& a) {                                     \
        (void)a;                                                                 \
        (void)Java_varrow_iso_LightingJNI_##name(t.env(), nullptr, __VA_ARGS__); \
    }

// For methods whose only checked failure is the player index: a bad index gives
// IllegalArgumentException and anything else gives no exception.
std::string expectIndex(HostileInputTest&, const Args& a) {
    return badIndex(a[0].i) ? iae("invalid playerIndex") : "";
}

/// Numeric queries: index, then empty slot.
std::string expectNumericQuery(HostileInputTest& t, const Args& a) {
    // The index is checked first, so for an index such as -1, IllegalArgumentException wins over
    // the empty-slot IllegalStateException.
    if (badIndex(a[0].i)) return iae("invalid playerIndex");
    return t.slotEmpty(a[0].i) ? ise("state is null") : "";
}

// Only players 0 and 1 own world windows, so only a scroll or teleport of one of them needs the
// chunks rebuilt. A bad index changed nothing and is skipped.
void undoScroll(HostileInputTest& t, const Args& a) {
    if (!badIndex(a[0].i) && a[0].i < 2) t.rebuildChunks();
}

// Removes the light only if it exists, which avoids the "unknown light id" exception for a case
// whose addLight threw and so stored nothing.
void removeLightIfThere(HostileInputTest& t, int32_t id) {
    if (findLight(context().registry, id) != nullptr) t.api.removeLight(id);
}

// Built once on first use and shared by methodNames and the test body, so test names and the rows
// they run come from the same table.
const std::vector<Method>& methods() {
    static const std::vector<Method> table = {
        {"DoLightingUpdateNew",
         Needs::Nothing,
         {L(2'000'000'000)},
         Slots | Recording | Registry,
         [](HostileInputTest& t, const Args& a) {
             // The lighting update has no expected exception, so it must accept every time value,
             // including INT64_MIN and INT64_MAX, without throwing.
             Java_varrow_iso_LightingJNI_DoLightingUpdateNew(t.env(), nullptr, a[0].l);
         }},
        {"stateBeginUpdate",
         Needs::Nothing,
         {I(2), I(0), I(0), I(2), I(1)},
         Cursors | Slots | Recording | Results,
         [](HostileInputTest& t, const Args& a) {
             // The baseline opens slot 2, which is empty in the world, with a 2 x 1 window;
             // varying the index also reaches the occupied slots 0 and 1.
             Java_varrow_iso_LightingJNI_stateBeginUpdate(t.env(), nullptr, a[0].i, a[1].i, a[2].i,
                                                          a[3].i, a[4].i);
         },
         [](HostileInputTest&, const Args& a) {
             if (badIndex(a[0].i)) return iae("invalid playerIndex");
             const int32_t w = a[3].i, h = a[4].i;
             // The area check is done in 64 bits. For example, 655 x 1 is valid and 656 x 1 is
             // not, INT32_MAX x 1 exceeds 655, and a width of 0, -1 or INT32_MIN fails w >= 1
             // before the product matters.
             const bool valid = w >= 1 && h >= 1 && int64_t(w) * int64_t(h) <= 655;
             return valid ? std::string() : iae("invalid chunk-map size");
         },
         [](HostileInputTest&, const Args& a) {
             // The update is open on a state of the size asked for.
             const PlayerState* state = context().currentState;
             // On success the update must be open on the index given, with exactly the requested
             // width and height.
             ASSERT_NE(state, nullptr);
             EXPECT_EQ(state->playerIndex, a[0].i);
             EXPECT_EQ(state->chunkMap.widthChunks, a[3].i);
             EXPECT_EQ(state->chunkMap.heightChunks, a[4].i);
         }},
        {"stateEndFrame",
         Needs::Update,
         {F(0.5f), F(0.5f), F(0.5f), F(1.0f), F(0.5f), F(1.0f), F(0.5f), B(0), F(10.0f)},
         Recording,
         JNI_CALL(stateEndFrame, a[0].f, a[1].f, a[2].f, a[3].f, a[4].f, a[5].f, a[6].f, a[7].b,
                  a[8].f),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // Merged into the one EndFrame command: the latest colour and scalars as given.
             const UpdateCommand* frame = nullptr;
             // The loop keeps the last EndFrame found in the recording.
             for (const auto* c : pointersOf(context().currentState->recording)) {
                 if (c->type == EndFrame) frame = c;
             }
             ASSERT_NE(frame, nullptr);
             EXPECT_EQ(bits(frame->red), bits(a[0].f));
             EXPECT_EQ(bits(frame->scalar0), bits(a[3].f));
             EXPECT_EQ(bits(frame->scalar3), bits(a[6].f));
         }},
        {"stateUpdateCounter",
         Needs::Nothing,
         {I(0)},
         0,
         [](HostileInputTest& t, const Args& a) {
             // The counter itself reports -1 for a bad index or an empty slot. A bad index also
             // leaves IllegalArgumentException pending, as expectIndex requires, while an empty
             // slot throws nothing.
             const jint n =
                 Java_varrow_iso_LightingJNI_stateUpdateCounter(t.env(), nullptr, a[0].i);
             if (badIndex(a[0].i) || t.slotEmpty(a[0].i)) {
                 EXPECT_EQ(n, -1) << show(a[0]);
             }
             if (!badIndex(a[0].i) && !t.slotEmpty(a[0].i)) {
                 EXPECT_GE(n, 0) << show(a[0]);
             }
         },
         expectIndex},
        {"configure",
         Needs::Nothing,
         {F(0.002f)},
         Config,
         JNI_CALL(configure, a[0].f),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // The rate is stored bit for bit, NaN and infinities included, and undo puts back the
             // world's 0.002.
             EXPECT_EQ(bits(context().darkMultiRate.load()), bits(a[0].f));
         },
         [](HostileInputTest& t, const Args&) { t.api.configure(0.002f); }},
        {"scrollLeft",
         Needs::Nothing,
         {I(0)},
         Recording,
         JNI_CALL(scrollLeft, a[0].i),
         expectIndex,
         nullptr,
         undoScroll},
        {"scrollRight",
         Needs::Nothing,
         {I(0)},
         Recording,
         JNI_CALL(scrollRight, a[0].i),
         expectIndex,
         nullptr,
         undoScroll},
        {"scrollUp",
         Needs::Nothing,
         {I(0)},
         Recording,
         JNI_CALL(scrollUp, a[0].i),
         expectIndex,
         nullptr,
         undoScroll},
        {"scrollDown",
         Needs::Nothing,
         {I(0)},
         Recording,
         JNI_CALL(scrollDown, a[0].i),
         expectIndex,
         nullptr,
         undoScroll},
        {"teleport",
         Needs::Nothing,
         {I(0), I(0), I(0)},
         Recording,
         JNI_CALL(teleport, a[0].i, a[1].i, a[2].i),
         expectNumericQuery,
         nullptr,
         undoScroll},
        {"playerSet",
         Needs::Update,
         {F(5.5f), F(5.5f), F(0.0f), F(1.0f), F(0.0f), B(0), B(0), B(0), B(0), F(0.2f), F(3.0f),
          F(0.1f)},
         Recording,
         JNI_CALL(playerSet, a[0].f, a[1].f, a[2].f, a[3].f, a[4].f, a[5].b, a[6].b, a[7].b, a[8].b,
                  a[9].f, a[10].f, a[11].f),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // The loop takes the player record of the last SetPlayer command recorded.
             const PlayerRecord* p = nullptr;
             for (const auto* c : pointersOf(context().currentState->recording)) {
                 if (c->type == SetPlayer) p = c->player.get();
             }
             ASSERT_NE(p, nullptr);
             EXPECT_EQ(bits(p->x), bits(a[0].f));
             EXPECT_EQ(bits(p->z), bits(a[2].f));
             // Any nonzero byte, e.g. 0x80, must become true.
             EXPECT_EQ(p->seeAll, a[5].b != 0);
             EXPECT_EQ(p->slowFade, a[8].b != 0);
             // The tenth argument lands in nearFactor and the eleventh in nearDistance.
             EXPECT_EQ(bits(p->nearFactor), bits(a[9].f));
             EXPECT_EQ(bits(p->nearDistance), bits(a[10].f));
         }},
        {"chunkBeginUpdate",
         Needs::Update,
         {I(1), I(0)},
         Cursors | Recording,
         JNI_CALL(chunkBeginUpdate, a[0].i, a[1].i),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // With no expected exception, opening any chunk coordinates must succeed, including
             // ones far outside the 2 x 1 window.
             const Chunk* chunk = context().currentChunk;
             ASSERT_NE(chunk, nullptr);
             EXPECT_EQ(chunk->chunkX, a[0].i);
             EXPECT_EQ(chunk->chunkY, a[1].i);
         }},
        {"chunkLightingDone",
         Needs::Update,
         {I(0), I(0)},
         0,
         [](HostileInputTest& t, const Args& a) {
             // Only chunks of the published window report done; every other coordinate, including
             // both int32 limits, must report false without an exception.
             const jboolean done =
                 Java_varrow_iso_LightingJNI_chunkLightingDone(t.env(), nullptr, a[0].i, a[1].i);
             // The published window covers chunks (0, 0) and (1, 0) only.
             const bool inside = (a[0].i == 0 || a[0].i == 1) && a[1].i == 0;
             if (!inside) {
                 EXPECT_EQ(done, JNI_FALSE) << show(a[0]) << ", " << show(a[1]);
             }
             if (inside) {
                 EXPECT_NE(done, JNI_FALSE) << "a lit chunk of the window";
             }
         }},
        {"squareBeginUpdate",
         Needs::Chunk,
         {I(3), I(4), I(0)},
         Cursors | Recording,
         JNI_CALL(squareBeginUpdate, a[0].i, a[1].i, a[2].i),
         [](HostileInputTest&, const Args& a) {
             // Any coordinate outside local 0 to 9 or level 0 to 7 must give
             // IllegalArgumentException and leave the square cursor as it was.
             return badLocal(a[0].i, a[1].i, a[2].i) ? iae("invalid x,y,z") : std::string();
         },
         [](HostileInputTest&, const Args& a) {
             const Square* square = context().currentSquare;
             ASSERT_NE(square, nullptr);
             // The open chunk is (1, 0), so a local x becomes world x 10 + x, e.g. local 3 is
             // world 13.
             EXPECT_EQ(square->x, 10 + a[0].i);
             EXPECT_EQ(square->y, a[1].i);
             EXPECT_EQ(square->z, a[2].i);
         }},
        {"squareSetNull",
         Needs::Chunk,
         {I(3), I(4), I(1)},
         Cursors | Recording,
         JNI_CALL(squareSetNull, a[0].i, a[1].i, a[2].i),
         [](HostileInputTest&, const Args& a) {
             // Same bounds as squareBeginUpdate; the baseline uses level 1, which the world also
             // fills.
             return badLocal(a[0].i, a[1].i, a[2].i) ? iae("invalid x,y,z") : std::string();
         }},
        {"squareSet",
         Needs::Square,
         {B(1), B(0), B(1), B(0), B(0), I(0), I(1), I(-1)},
         Recording,
         JNI_CALL(squareSet, a[0].b, a[1].b, a[2].b, a[3].b, a[4].b, a[5].i, a[6].i, a[7].i),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             const Square* square = context().currentSquare;
             ASSERT_NE(square, nullptr);
             // The five booleans map to bits 1, 2, 4, 8 and 16, and only those low bits are
             // compared. For bytes (2, 0, 0x80, 0, 0) the expected value is 1 | 4 = 5.
             const int flags = (a[0].b ? 1 : 0) | (a[1].b ? 2 : 0) | (a[2].b ? 4 : 0) |
                               (a[3].b ? 8 : 0) | (a[4].b ? 16 : 0);
             EXPECT_EQ(square->flags & 0x1F, flags);
             // The int is reinterpreted as unsigned, so -1 must be stored as 0xFFFFFFFF.
             EXPECT_EQ(square->blockMask, static_cast<uint32_t>(a[5].i));
             EXPECT_EQ(square->buildingId, a[6].i);
             EXPECT_EQ(square->roomId, a[7].i);
         }},
        {"squareAddCurtain",
         Needs::Square,
         {I(0x14), B(0)},
         Recording,
         JNI_CALL(squareAddCurtain, a[0].i, a[1].b),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // objects.back() is the object this call just added.
             const SquareObject* o = context().currentSquare->objects.back().get();
             const uint32_t edges = static_cast<uint32_t>(a[0].i);
             // Worked through: the baseline edges 0x14 with a false flag give 0x14 & 0x28 == 0, so
             // flags are 0x14. Edges of -1 set 0x02 and keep 0xFFFF, giving 0xFFFF.
             const uint16_t flags =
                 uint16_t(((edges & 0x28) ? 0x02 : 0) | (a[1].b ? 0x01 : 0) | (edges & 0xFFFF));
             EXPECT_EQ(o->type, Curtain);
             EXPECT_EQ(o->flags, flags);
         }},
        {"squareAddDoor",
         Needs::Square,
         {B(0), B(1), B(0)},
         Recording,
         JNI_CALL(squareAddDoor, a[0].b, a[1].b, a[2].b)},
        {"squareAddThumpable",
         Needs::Square,
         {B(0), B(0), B(1), B(0)},
         Recording,
         JNI_CALL(squareAddThumpable, a[0].b, a[1].b, a[2].b, a[3].b)},
        {"squareAddWindow",
         Needs::Square,
         {B(1), B(0), B(0)},
         Recording,
         JNI_CALL(squareAddWindow, a[0].b, a[1].b, a[2].b),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             const SquareObject* o = context().currentSquare->objects.back().get();
             EXPECT_EQ(o->type, Window);
             // The first boolean maps to bit 2, the second to bit 1 and the third to bit 4.
             EXPECT_EQ(o->flags, (a[0].b ? 2 : 0) | (a[1].b ? 1 : 0) | (a[2].b ? 4 : 0));
         }},
        {"getSeen",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0)},
         0,
         JNI_CALL(getSeen, a[0].i, a[1].i, a[2].i, a[3].i),
         expectIndex,
         nullptr,
         nullptr,
         true},
        {"getCanSee",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0)},
         0,
         JNI_CALL(getCanSee, a[0].i, a[1].i, a[2].i, a[3].i),
         expectIndex,
         nullptr,
         nullptr,
         true},
        {"getCouldSee",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0)},
         0,
         JNI_CALL(getCouldSee, a[0].i, a[1].i, a[2].i, a[3].i),
         expectIndex,
         nullptr,
         nullptr,
         true},
        {"getDarkMulti",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0)},
         0,
         JNI_CALL(getDarkMulti, a[0].i, a[1].i, a[2].i, a[3].i),
         expectNumericQuery,
         nullptr,
         nullptr,
         true},
        {"getTargetDarkMulti",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0)},
         0,
         JNI_CALL(getTargetDarkMulti, a[0].i, a[1].i, a[2].i, a[3].i),
         expectNumericQuery,
         nullptr,
         nullptr,
         true},
        {"getLightInfo",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0), I(1)},
         0,
         [](HostileInputTest& t, const Args& a) {
             const float v = Java_varrow_iso_LightingJNI_getLightInfo(
                 t.env(), nullptr, a[0].i, a[1].i, a[2].i, a[3].i, a[4].i);
             // The range test is written so that NaN fails it, because every comparison with NaN
             // is false.
             EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
         },
         expectNumericQuery,
         nullptr,
         nullptr,
         true},
        {"getVertLight",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0), I(2)},
         0,
         [](HostileInputTest& t, const Args& a) {
             const jint v = Java_varrow_iso_LightingJNI_getVertLight(
                 t.env(), nullptr, a[0].i, a[1].i, a[2].i, a[3].i, a[4].i);
             // A corner outside 0 to 7 must yield 0; corners in range are left to the query
             // invariants.
             if (static_cast<uint32_t>(a[4].i) > 7u) {
                 EXPECT_EQ(v, 0) << "corner " << a[4].i;
             }
         },
         expectNumericQuery,
         nullptr,
         nullptr,
         true},
        {"getSquareLighting",
         Needs::Nothing,
         {I(0), I(5), I(5), I(0), A(4)},
         0,
         [](HostileInputTest& t, const Args& a) {
             (void)Java_varrow_iso_LightingJNI_getSquareLighting(
                 t.env(), nullptr, a[0].i, a[1].i, a[2].i, a[3].i, t.array(a[4].array));
         },
         [](HostileInputTest& t, const Args& a) {
             // A bad index throws before anything else, including the array check.
             if (badIndex(a[0].i)) return iae("invalid playerIndex");
             // An empty slot or a square outside the results: false before the array is looked at.
             const int32_t z = a[3].i;
             // The published window is 20 x 10 squares and levels run 0 to 7. For example, (5, 5,
             // 0) on player 0 is inside, while x = 20 or z = -1 is not.
             const bool inside = !t.slotEmpty(a[0].i) && static_cast<uint32_t>(z) <= 7u &&
                                 a[1].i >= 0 && a[1].i < 20 && a[2].i >= 0 && a[2].i < 10;
             const bool arrayOk = a[4].array >= 3;  // 43 or 1000 elements
             // Inside the results, a null array or one of 0 or 42 elements must give
             // IllegalArgumentException, while arrays of 43 or 1000 elements succeed.
             return inside && !arrayOk ? iae("output array is too small") : std::string();
         },
         nullptr,
         nullptr,
         true},
        {"addLight",
         Needs::Nothing,
         {I(kNewId), I(6), I(6), I(0), I(5), F(1.0f), F(0.5f), F(0.2f), I(0), B(1)},
         Registry,
         JNI_CALL(addLight, a[0].i, a[1].i, a[2].i, a[3].i, a[4].i, a[5].f, a[6].f, a[7].f, a[8].i,
                  a[9].b),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // Stored as given: the engine's arithmetic makes every value safe where it is used.
             const Light* light = findLight(context().registry, a[0].i);
             // The light must be findable under the id it was added with, with position, radius,
             // colour and active flag exactly as passed.
             ASSERT_NE(light, nullptr);
             EXPECT_EQ(light->x, a[1].i);
             EXPECT_EQ(light->z, a[3].i);
             EXPECT_EQ(light->radius, a[4].i);
             EXPECT_EQ(bits(light->r.load()), bits(a[5].f));
             EXPECT_EQ(light->active, a[9].b != 0);
         },
         [](HostileInputTest& t, const Args& a) { removeLightIfThere(t, a[0].i); }},
        {"addTempLight",
         Needs::Nothing,
         {I(kNewId), I(6), I(6), I(0), I(5), F(1.0f), F(0.5f), F(0.2f), I(3)},
         Registry,
         JNI_CALL(addTempLight, a[0].i, a[1].i, a[2].i, a[3].i, a[4].i, a[5].f, a[6].f, a[7].f,
                  a[8].i),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // The last argument is stored as the light's start life.
             const Light* light = findLight(context().registry, a[0].i);
             ASSERT_NE(light, nullptr);
             EXPECT_EQ(light->startLife, a[8].i);
             EXPECT_EQ(light->radius, a[4].i);
         },
         [](HostileInputTest& t, const Args& a) { removeLightIfThere(t, a[0].i); }},
        {"removeLight",
         Needs::Nothing,
         {I(kLightId)},
         Registry,
         JNI_CALL(removeLight, a[0].i),
         [](HostileInputTest&, const Args& a) {
             // Only the world's light can be removed; none of the extreme ints equals its id, so
             // every other case expects "unknown light id" and no change.
             return a[0].i == kLightId ? std::string() : ise("unknown light id");
         },
         nullptr,
         [](HostileInputTest& t, const Args& a) {
             // The undo adds the light back with the same values buildWorld used.
             if (a[0].i == kLightId)
                 t.api.addLight(kLightId, 4, 4, 0, 6, 1.0f, 0.8f, 0.5f, 0, true);
         }},
        {"setLightActive",
         Needs::Nothing,
         {I(kLightId), B(1)},
         Registry,
         JNI_CALL(setLightActive, a[0].i, a[1].b),
         [](HostileInputTest&, const Args& a) {
             return a[0].i == kLightId ? std::string() : ise("unknown light id");
         },
         [](HostileInputTest&, const Args& a) {
             // Looked up by the fixed id, because every successful case targets the world's light.
             EXPECT_EQ(findLight(context().registry, kLightId)->active, a[1].b != 0);
         }},
        {"setLightColor",
         Needs::Nothing,
         {I(kLargeLightId), F(0.3f), F(0.3f), F(1.0f)},
         Registry,
         JNI_CALL(setLightColor, a[0].i, a[1].f, a[2].f, a[3].f),
         [](HostileInputTest&, const Args& a) {
             // Colours go to the large light; verify then requires the three channels to be stored
             // bit for bit, NaN included.
             return a[0].i == kLargeLightId ? std::string() : ise("unknown light id");
         },
         [](HostileInputTest&, const Args& a) {
             const Light* light = findLight(context().registry, kLargeLightId);
             EXPECT_EQ(bits(light->r.load()), bits(a[1].f));
             EXPECT_EQ(bits(light->g.load()), bits(a[2].f));
             EXPECT_EQ(bits(light->b.load()), bits(a[3].f));
         }},
        {"addRoomLight",
         Needs::Nothing,
         {I(kNewId), I(1), I(2), I(3), I(3), I(0), I(4), I(4), B(1)},
         Registry,
         JNI_CALL(addRoomLight, a[0].i, a[1].i, a[2].i, a[3].i, a[4].i, a[5].i, a[6].i, a[7].i,
                  a[8].b),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // The room light must be findable under the new id, with the position and size as
             // passed.
             const RoomLight* room = findRoomLight(context().registry, a[0].i);
             ASSERT_NE(room, nullptr);
             EXPECT_EQ(room->x, a[3].i);
             EXPECT_EQ(room->width, a[6].i);
             EXPECT_EQ(room->height, a[7].i);
         },
         [](HostileInputTest& t, const Args& a) { t.api.removeRoomLight(a[0].i); }},
        {"removeRoomLight",
         Needs::Nothing,
         {I(kRoomLightId)},
         Registry,
         JNI_CALL(removeRoomLight, a[0].i),
         [](HostileInputTest&, const Args& a) {
             // As with removeLight, any id other than the world's room light must throw and change
             // nothing.
             return a[0].i == kRoomLightId ? std::string() : ise("unknown room-light id");
         },
         nullptr,
         [](HostileInputTest& t, const Args& a) {
             // The undo restores the room light exactly as buildWorld made it.
             if (a[0].i == kRoomLightId)
                 t.api.addRoomLight(kRoomLightId, 1, 2, 3, 3, 0, 5, 5, true);
         }},
        {"setRoomLightActive",
         Needs::Nothing,
         {I(kRoomLightId), B(1)},
         Registry,
         JNI_CALL(setRoomLightActive, a[0].i, a[1].b),
         [](HostileInputTest&, const Args& a) {
             // Toggling requires a known room-light id; no verify is given, so only the exception
             // and the change mask are checked.
             return a[0].i == kRoomLightId ? std::string() : ise("unknown room-light id");
         }},
        {"updateTorch",
         Needs::Nothing,
         {I(kTorchId), F(6.0f), F(5.5f), F(0.0f), F(1.0f), F(0.0f), F(6.0f), F(0.8f), B(1), F(0.5f),
          I(2)},
         Registry,
         JNI_CALL(updateTorch, a[0].i, a[1].f, a[2].f, a[3].f, a[4].f, a[5].f, a[6].f, a[7].f,
                  a[8].b, a[9].f, a[10].i),
         nullptr,
         [](HostileInputTest&, const Args& a) {
             // Verify requires a torch with the given id after success, so an update under an
             // unknown id must create one.
             const Torch* torch = nullptr;
             for (const auto* t : pointersOf(context().registry.torches)) {
                 if (t->id.load() == a[0].i) torch = t;
             }
             ASSERT_NE(torch, nullptr);
             EXPECT_EQ(bits(torch->range.load()), bits(a[6].f));
             EXPECT_EQ(torch->focus.load(), a[10].i);
         },
         [](HostileInputTest& t, const Args& a) {
             // The undo removes any torch other than the world's, so an id-varied case leaves no
             // extra torch for the next one.
             if (a[0].i != kTorchId) t.api.removeTorch(a[0].i);
         }},
        {"removeTorch", Needs::Nothing, {I(kNewId)}, Registry, JNI_CALL(removeTorch, a[0].i)},
    };
    // The table holds 38 rows, the count the coverage test below requires.
    return table;
}

#undef JNI_CALL

// Gives the parameter list for INSTANTIATE_TEST_SUITE_P and the size the coverage test counts.
std::vector<const char*> methodNames() {
    std::vector<const char*> names;
    for (const Method& m : methods()) names.push_back(m.name);
    return names;
}

// ---- Tests -------------------------------------------------------------------------------

TEST_P(HostileInputTest, EveryArgumentAtEveryExtremeGivesTheDefinedOutcome) {
    // The row is looked up by name, so each generated test runs exactly one method's cases.
    for (const Method& method : methods()) {
        if (std::string(method.name) == GetParam()) {
            run(method);
            return;
        }
    }
    // Reached only when a parameter names no row; methodNames is built from the same table, so
    // this does not happen while the two agree.
    FAIL() << "no table entry for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(NativeMethods, HostileInputTest, ::testing::ValuesIn(methodNames()),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Each generated test is named after its method, e.g.
                             // NativeMethods/HostileInputTest.EveryArgumentAtEveryExtremeGivesTheDefinedOutcome/teleport.
                             return std::string(info.param);
                         });

// Pins the table's size, so adding or dropping a row without updating the count fails here.
TEST(HostileInputTable, CoversEveryExportThatTakesArguments) {
    // The five exports without arguments (WaitingForMain, stateEndUpdate, chunkEndUpdate,
    // squareEndUpdate, destroy) have nothing to vary; the other 38 are in the table.
    EXPECT_EQ(methodNames().size(), 38u);
}

}  // namespace
}  // namespace lumetra::test
