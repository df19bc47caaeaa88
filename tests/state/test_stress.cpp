// Two threads through the whole engine: the main thread drives four players through random but
// protocol-following updates while a lighting thread loops DoLightingUpdateNew, and every
// publication is checked through the queries. Windows change size whatever the player's state
// (a Pending state's record is replaced while the lighting thread may be lighting it). Built
// with ThreadSanitizer it must stay silent.
//
// Environment:
//   LUMETRA_STRESS_SEED     the seed (default: taken from the clock); printed by every run
//   LUMETRA_STRESS_SECONDS  how long the main thread drives (default 1.5)
//   LUMETRA_STRESS_INLINE   1: no second thread; the main thread runs the lighting updates at
//                           points the generator picks, so a seed replays exactly
// With two threads a seed replays the main thread's calls, not their interleaving with the
// lighting thread.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine_fixture.h"
#include "query_invariants.h"
#include "state/context.h"
#include "state/player_state.h"

namespace lumetra::test {
namespace {

using Clock = std::chrono::steady_clock;

/// splitmix64: small, fast and the same everywhere.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// Uniform in [lo, hi].
    int32_t range(int32_t lo, int32_t hi) {
        return lo + int32_t(next() % uint64_t(int64_t(hi) - lo + 1));
    }
    float real(float lo, float hi) {
        return lo + (hi - lo) * float(next() >> 40) / float(1ull << 24);
    }
    bool chance(int percent) { return range(0, 99) < percent; }

private:
    uint64_t s_;
};

struct StressSettings {
    uint64_t seed = 0;
    double seconds = 1.5;
    bool inlineLighting = false;
};

StressSettings stressSettings() {
    StressSettings settings;
    if (const char* seed = std::getenv("LUMETRA_STRESS_SEED")) {
        settings.seed = std::strtoull(seed, nullptr, 0);
    } else {
        settings.seed = uint64_t(Clock::now().time_since_epoch().count());
    }
    if (const char* seconds = std::getenv("LUMETRA_STRESS_SECONDS")) {
        settings.seconds = std::strtod(seconds, nullptr);
    }
    if (const char* mode = std::getenv("LUMETRA_STRESS_INLINE")) {
        settings.inlineLighting = std::string(mode) == "1";
    }
    return settings;
}

PlayerState* slot(int32_t player) {
    return context().playerStates[player].load(std::memory_order_acquire);
}

/// Pending: started and not ready, the only time the lighting thread owns the state.
bool isPending(int32_t player) {
    const PlayerState* state = slot(player);
    return state != nullptr && state->started.load(std::memory_order_acquire) &&
           !state->resultsReady.load(std::memory_order_acquire);
}

bool isReady(int32_t player) {
    const PlayerState* state = slot(player);
    return state != nullptr && state->started.load(std::memory_order_acquire) &&
           state->resultsReady.load(std::memory_order_acquire);
}

/// What the main thread knows of one player: the window as recorded so far.
struct PlayerModel {
    bool exists = false;
    int32_t widthChunks = 0;
    int32_t heightChunks = 0;
    int32_t chunkX = 0;  ///< window origin after the recorded scrolls and teleports [chunks]
    int32_t chunkY = 0;
    int32_t counter = -1;
    int64_t publications = 0;
    int32_t levels = 1;  ///< levels described so far
};

constexpr int32_t kLightIds = 12;      // permanent lights 1..12
constexpr int32_t kTempIdBase = 1000;  // temporary lights 1000..1007, never removed by id
constexpr int32_t kRoomLightIds = 8;
constexpr int32_t kTorchIds = 6;
constexpr int32_t kBuildings = 3;
constexpr int32_t kRooms = 4;

// Game-like values keep the dark multipliers in [0, 2.5]: targets are at most 1 for a visible
// square and 2.5 with torches, never negative with non-negative frame scalars and strengths.
const DarkRange kGameDarkRange{true, 0.0f, 2.5f};

class StressTest : public EngineTest {
protected:
    void TearDown() override {
        stopLighting();
        EngineTest::TearDown();
    }

    void run(const StressSettings& settings);
    /// After run(): one more lighting call, then a main-thread call frees every replaced record.
    void expectReplacedRecordsFreed();

    // The lighting side.
    void startLighting();
    void stopLighting();
    void lightInline();

    // One random step of the main thread.
    void step();
    void updatePlayerState(int32_t p);
    void resize(int32_t p);
    void describeChunk(int32_t p, int32_t cx, int32_t cy);
    void setPlayer(int32_t p);
    void endFrame();
    void moveWindow(int32_t p);
    void changeLights();
    void closeUpdate(int32_t p);
    /// Resizes `p` right after a hand-over now and then, while it is most likely Pending.
    void maybeResizeAfterHandOver(int32_t p);

    /// The queries of `p` over its recorded window (plus a margin), sampled or whole.
    void checkPublished(int32_t p, bool whole);
    /// Liveness: every started player publishes twice more once the load stops.
    void expectEveryPlayerStillPublishes();

    /// Where a failure happened, to rerun it.
    std::string where() const {
        return " (seed " + std::to_string(seed_) + ", step " + std::to_string(steps_) + ")";
    }

    void expectNoException(const char* call) {
        const std::string e = takeException();
        if (!e.empty()) {
            ADD_FAILURE() << call << " threw " << e << where();
        }
    }

    Rng rng_{0};
    uint64_t seed_ = 0;
    bool inline_ = false;
    PlayerModel players_[4];
    bool lightIds_[kLightIds + 1] = {};
    bool roomLightIds_[kRoomLightIds + 1] = {};
    int64_t time_ = 1'000'000'000;

    TestJni lightingJni_;  // created here, before the thread, so no registration races
    std::thread lighting_;
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> passes_{0};
    jintArray scratch_ = jni.newIntArray(64);
    int64_t publications_ = 0;
    int64_t steps_ = 0;
    int extraResizePercent_ = 0;  ///< share of steps that change a window's size, beyond 8 %
    int resizeAfterHandOverPercent_ = 0;  ///< share of hand-overs followed by a size change
    enum SlotState { Unstarted, Pending, Ready };
    int64_t resizedIn_[3] = {};  ///< size changes by the state the player was in
};

void StressTest::startLighting() {
    stop_.store(false);
    lighting_ = std::thread([this] {
        Api lightingApi{lightingJni_};
        int64_t time = 1'000'000'000;
        uint64_t k = 0;
        while (!stop_.load(std::memory_order_acquire)) {
            time += 1'000'000 + int64_t(++k % 40) * 1'000'000;
            lightingApi.DoLightingUpdateNew(time);
            passes_.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    });
}

void StressTest::stopLighting() {
    stop_.store(true, std::memory_order_release);
    if (lighting_.joinable()) lighting_.join();
}

void StressTest::lightInline() {
    time_ += int64_t(rng_.range(1, 40)) * 1'000'000;
    api.DoLightingUpdateNew(time_);
    passes_.fetch_add(1, std::memory_order_relaxed);
}

void StressTest::run(const StressSettings& settings) {
    seed_ = settings.seed;
    inline_ = settings.inlineLighting;
    rng_ = Rng(seed_);
    std::printf("[ stress   ] seed %llu, %.1f s, %s (LUMETRA_STRESS_SEED=%llu reruns it)\n",
                static_cast<unsigned long long>(seed_), settings.seconds,
                inline_ ? "lighting inline" : "lighting thread",
                static_cast<unsigned long long>(seed_));
    RecordProperty("seed", std::to_string(seed_));
    if (!inline_) startLighting();
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(settings.seconds));
    while (Clock::now() < deadline && !HasFailure()) {
        step();
        ++steps_;
        if (inline_ && rng_.chance(30)) lightInline();
    }
    if (!HasFailure()) expectEveryPlayerStillPublishes();
    stopLighting();
    std::printf("[ stress   ] %lld steps, %lld lighting updates, %lld publications\n",
                static_cast<long long>(steps_), static_cast<long long>(passes_.load()),
                static_cast<long long>(publications_));
    EXPECT_GT(publications_, 0) << "nothing was ever published" << where();
}

void StressTest::step() {
    const int32_t p = rng_.range(0, 3);
    if (extraResizePercent_ > 0 && rng_.chance(extraResizePercent_)) {
        if (players_[p].exists) resize(p);
        return;
    }
    const int roll = rng_.range(0, 99);
    if (roll < 55) {
        updatePlayerState(p);
    } else if (roll < 63) {
        if (players_[p].exists) resize(p);
    } else if (roll < 70) {
        // Scrolls and teleports need no open update.
        if (players_[p].exists) moveWindow(p);
    } else if (roll < 90) {
        changeLights();
    } else if (roll < 93) {
        api.configure(rng_.real(0.0f, 0.01f));
    } else {
        // Queries of any player at any time read the published results.
        if (players_[p].exists) checkPublished(p, false);
    }
}

void StressTest::resize(int32_t p) {
    PlayerModel& m = players_[p];
    int32_t w = m.widthChunks, h = m.heightChunks;
    while (w == m.widthChunks && h == m.heightChunks) {
        w = rng_.range(1, 4);
        h = rng_.range(1, 4);
    }
    // Any state: a Ready or Unstarted one is re-created in place, a Pending one (which the
    // lighting thread may be lighting right now) gets a fresh record.
    resizedIn_[isPending(p) ? Pending : isReady(p) ? Ready : Unstarted] += 1;
    m.chunkX = rng_.range(-3, 3);
    m.chunkY = rng_.range(-3, 3);
    api.stateBeginUpdate(p, m.chunkX, m.chunkY, w, h);
    expectNoException("stateBeginUpdate with a new size");
    m.widthChunks = w;
    m.heightChunks = h;
    m.levels = 1;
    EXPECT_EQ(api.stateUpdateCounter(p), 0) << "a re-created state starts counting again";
    m.counter = 0;
    // The first update of a new state describes its window and sets the player.
    for (int32_t cy = 0; cy < h; ++cy) {
        for (int32_t cx = 0; cx < w; ++cx) describeChunk(p, m.chunkX + cx, m.chunkY + cy);
    }
    setPlayer(p);
    closeUpdate(p);
}

void StressTest::updatePlayerState(int32_t p) {
    PlayerModel& m = players_[p];
    if (!m.exists) {
        m.exists = true;
        m.widthChunks = rng_.range(1, 4);
        m.heightChunks = rng_.range(1, 4);
        m.chunkX = rng_.range(-3, 3);
        m.chunkY = rng_.range(-3, 3);
        api.stateBeginUpdate(p, m.chunkX, m.chunkY, m.widthChunks, m.heightChunks);
        expectNoException("stateBeginUpdate creating a state");
        m.counter = 0;
        for (int32_t cy = 0; cy < m.heightChunks; ++cy) {
            for (int32_t cx = 0; cx < m.widthChunks; ++cx) {
                describeChunk(p, m.chunkX + cx, m.chunkY + cy);
            }
        }
        setPlayer(p);
        closeUpdate(p);
        return;
    }
    // Same size: the origin arguments are ignored.
    api.stateBeginUpdate(p, rng_.range(-100, 100), rng_.range(-100, 100), m.widthChunks,
                         m.heightChunks);
    expectNoException("stateBeginUpdate");
    const int actions = rng_.range(0, 4);
    for (int a = 0; a < actions; ++a) {
        const int roll = rng_.range(0, 99);
        if (roll < 35) {
            // Mostly chunks of the window, sometimes one just outside (released at replay).
            describeChunk(p, m.chunkX + rng_.range(-1, m.widthChunks),
                          m.chunkY + rng_.range(-1, m.heightChunks));
        } else if (roll < 65) {
            setPlayer(p);
        } else if (roll < 80) {
            endFrame();
        } else if (roll < 90) {
            moveWindow(p);
        } else {
            const bool done = api.chunkLightingDone(m.chunkX + rng_.range(-2, m.widthChunks + 1),
                                                    m.chunkY + rng_.range(-2, m.heightChunks + 1));
            (void)done;  // any answer is fine; it must not throw
            expectNoException("chunkLightingDone");
        }
    }
    closeUpdate(p);
}

void StressTest::describeChunk(int32_t p, int32_t cx, int32_t cy) {
    PlayerModel& m = players_[p];
    api.chunkBeginUpdate(cx, cy);
    const int32_t levels = rng_.chance(10) ? rng_.range(1, 8) : rng_.range(1, 2);
    if (levels > m.levels) m.levels = levels;
    const int32_t building = rng_.range(0, kBuildings - 1);
    for (int32_t z = 0; z < levels; ++z) {
        const int presence = z == 0 ? 95 : 60;
        for (int32_t x = 0; x < 10; ++x) {
            for (int32_t y = 0; y < 10; ++y) {
                if (!rng_.chance(presence)) {
                    if (rng_.chance(20)) api.squareSetNull(x, y, z);
                    continue;
                }
                api.squareBeginUpdate(x, y, z);
                // A few walls, rooms in blocks, stairs now and then.
                uint32_t mask = 0;
                if (rng_.chance(15)) mask = uint32_t(rng_.next()) & 0x07FFDFFFu;
                const int32_t room = (x < 5 && y < 5 && z == 0) ? rng_.range(-1, kRooms - 1) : -1;
                api.squareSet(rng_.chance(30), rng_.chance(30), rng_.chance(30), rng_.chance(30),
                              rng_.chance(5), int32_t(mask), building, room);
                if (rng_.chance(6)) {
                    switch (rng_.range(0, 3)) {
                        case 0:
                            api.squareAddDoor(rng_.chance(50), rng_.chance(50), rng_.chance(50));
                            break;
                        case 1:
                            api.squareAddWindow(rng_.chance(50), rng_.chance(50), rng_.chance(50));
                            break;
                        case 2:
                            api.squareAddCurtain(int32_t(rng_.next() & 0x3C), rng_.chance(50));
                            break;
                        default:
                            api.squareAddThumpable(rng_.chance(50), rng_.chance(50),
                                                   rng_.chance(50), rng_.chance(50));
                            break;
                    }
                }
                api.squareEndUpdate();
            }
        }
    }
    api.chunkEndUpdate();
    expectNoException("describing a chunk");
}

void StressTest::setPlayer(int32_t p) {
    const PlayerModel& m = players_[p];
    // Mostly inside the recorded window; now and then outside (no player square).
    const float x0 = float(m.chunkX * 10), y0 = float(m.chunkY * 10);
    const bool outside = rng_.chance(5);
    const float x = outside ? x0 - 25.0f : rng_.real(x0, x0 + float(m.widthChunks * 10));
    const float y = rng_.real(y0, y0 + float(m.heightChunks * 10));
    const float z = float(rng_.range(0, m.levels > 1 ? 1 : 0));
    api.playerSet(x, y, z, rng_.real(-1.0f, 1.0f), rng_.real(-1.0f, 1.0f), rng_.chance(3),
                  rng_.chance(30), rng_.chance(50), rng_.chance(30), rng_.real(0.0f, 1.0f),
                  rng_.real(0.0f, 5.0f), rng_.real(-1.0f, 1.0f));
    expectNoException("playerSet");
}

void StressTest::endFrame() {
    api.stateEndFrame(rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f),
                      rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f),
                      rng_.real(0.0f, 1.0f), rng_.chance(20), rng_.real(0.0f, 60.0f));
    expectNoException("stateEndFrame");
}

void StressTest::moveWindow(int32_t p) {
    PlayerModel& m = players_[p];
    switch (rng_.range(0, 4)) {
        case 0:
            api.scrollLeft(p), m.chunkX -= 1;
            break;
        case 1:
            api.scrollRight(p), m.chunkX += 1;
            break;
        case 2:
            api.scrollUp(p), m.chunkY -= 1;
            break;
        case 3:
            api.scrollDown(p), m.chunkY += 1;
            break;
        default:
            m.chunkX = rng_.range(-5, 5);
            m.chunkY = rng_.range(-5, 5);
            api.teleport(p, m.chunkX, m.chunkY);
            break;
    }
    expectNoException("moving the window");
}

void StressTest::changeLights() {
    const int roll = rng_.range(0, 99);
    const float cx = rng_.real(-40.0f, 40.0f), cy = rng_.real(-40.0f, 40.0f);
    const int32_t x = int32_t(cx), y = int32_t(cy), z = rng_.range(0, 2);
    if (roll < 25) {
        const int32_t id = rng_.range(1, kLightIds);
        if (lightIds_[id]) {
            api.removeLight(id);
            lightIds_[id] = false;
        } else {
            // Radii above 10 take the large-light path.
            const int32_t radius = rng_.chance(15) ? rng_.range(11, 24) : rng_.range(0, 10);
            api.addLight(id, x, y, z, radius, rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f),
                         rng_.real(0.0f, 1.0f), 0, rng_.chance(80));
            lightIds_[id] = true;
        }
    } else if (roll < 40) {
        const int32_t id = rng_.range(1, kLightIds);
        if (lightIds_[id]) {
            if (rng_.chance(50)) {
                api.setLightActive(id, rng_.chance(50));
            } else {
                api.setLightColor(id, rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f),
                                  rng_.real(0.0f, 1.0f));
            }
        }
    } else if (roll < 55) {
        const int32_t id = rng_.range(1, kRoomLightIds);
        if (roomLightIds_[id]) {
            if (rng_.chance(50)) {
                api.removeRoomLight(id);
                roomLightIds_[id] = false;
            } else {
                api.setRoomLightActive(id, rng_.chance(50));
            }
        } else {
            api.addRoomLight(id, rng_.range(0, kBuildings - 1), rng_.range(-1, kRooms - 1), x, y, z,
                             rng_.range(1, 8), rng_.range(1, 8), rng_.chance(70));
            roomLightIds_[id] = true;
        }
    } else if (roll < 80) {
        const int32_t id = rng_.range(1, kTorchIds);
        if (rng_.chance(20)) {
            api.removeTorch(id);
        } else {
            api.updateTorch(id, cx, cy, float(z), rng_.real(-1.0f, 1.0f), rng_.real(-1.0f, 1.0f),
                            rng_.real(0.0f, 12.0f), rng_.real(0.0f, 1.0f), rng_.chance(50),
                            rng_.real(-1.0f, 1.0f), rng_.range(0, 5));
        }
    } else {
        api.addTempLight(kTempIdBase + rng_.range(0, 7), x, y, z, rng_.range(1, 12),
                         rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f), rng_.real(0.0f, 1.0f),
                         rng_.range(1, 30));
    }
    expectNoException("a light-registry call");
}

void StressTest::closeUpdate(int32_t p) {
    PlayerModel& m = players_[p];
    // Only this thread moves a state out of Ready, so a state Ready here is still Ready when
    // stateEndUpdate looks; one that is Pending here may become Ready before it looks.
    const bool ready = isReady(p);
    api.stateEndUpdate();
    expectNoException("stateEndUpdate");
    const int32_t counter = api.stateUpdateCounter(p);
    if (ready) {
        ASSERT_EQ(counter, m.counter + 1) << "a hand-over counts once" << where();
    } else {
        ASSERT_TRUE(counter == m.counter || counter == m.counter + 1)
            << "the counter went from " << m.counter << " to " << counter << where();
    }
    if (counter == m.counter) return;
    m.counter = counter;
    ++m.publications;
    ++publications_;
    checkPublished(p, m.publications % 16 == 1);
    maybeResizeAfterHandOver(p);
}

void StressTest::maybeResizeAfterHandOver(int32_t p) {
    if (resizeAfterHandOverPercent_ == 0 || !rng_.chance(resizeAfterHandOverPercent_)) return;
    if (HasFatalFailure()) return;
    resize(p);
}

void StressTest::expectReplacedRecordsFreed() {
    api.DoLightingUpdateNew(time_ += 1'000'000);
    for (int32_t p = 0; p < 4; ++p) {
        const PlayerModel& m = players_[p];
        if (!m.exists) continue;
        api.stateBeginUpdate(p, 0, 0, m.widthChunks, m.heightChunks);
        api.stateEndUpdate();
        expectNoException("an update after the run");
    }
    EXPECT_TRUE(context().retiredStates.empty())
        << context().retiredStates.size() << " replaced records were never freed" << where();
}

void StressTest::checkPublished(int32_t p, bool whole) {
    const PlayerModel& m = players_[p];
    // The published window may lag the recorded one by the scrolls not yet lit: a margin of
    // two chunks keeps both in view; everything beyond answers "outside".
    const int32_t x0 = (m.chunkX - 2) * 10, y0 = (m.chunkY - 2) * 10;
    const int32_t x1 = (m.chunkX + m.widthChunks + 2) * 10;
    const int32_t y1 = (m.chunkY + m.heightChunks + 2) * 10;
    std::string failure;
    if (whole) {
        failure =
            checkRectQueries(api, jni, scratch_, p, x0, y0, x1, y1, 0, m.levels, kGameDarkRange);
    } else {
        for (int k = 0; k < 60 && failure.empty(); ++k) {
            failure = checkSquareQueries(api, jni, scratch_, p, rng_.range(x0, x1 - 1),
                                         rng_.range(y0, y1 - 1), rng_.range(-1, 8), kGameDarkRange);
        }
    }
    if (!failure.empty()) {
        ADD_FAILURE() << failure << where();
    }
}

void StressTest::expectEveryPlayerStillPublishes() {
    for (int32_t p = 0; p < 4; ++p) {
        PlayerModel& m = players_[p];
        if (!m.exists) continue;
        const int64_t before = m.publications;
        const auto limit = Clock::now() + std::chrono::seconds(60);
        while (m.publications < before + 2 && Clock::now() < limit && !HasFailure()) {
            if (inline_) lightInline();
            api.stateBeginUpdate(p, 0, 0, m.widthChunks, m.heightChunks);
            setPlayer(p);
            closeUpdate(p);
            std::this_thread::yield();
        }
        EXPECT_GE(m.publications, before + 2) << "player " << p << " stopped publishing" << where();
    }
}

TEST_F(StressTest, FourPlayersAndALightingThreadKeepEveryPublicationConsistent) {
    run(stressSettings());
    expectReplacedRecordsFreed();
}

// The same driver with the lighting updates interleaved by the generator on this thread: a
// fixed seed replays exactly, and the ordering is one no two-thread run is guaranteed to hit.
TEST_F(StressTest, AFixedSeedInterleavedOnOneThreadKeepsEveryPublicationConsistent) {
    StressSettings settings = stressSettings();
    settings.inlineLighting = true;
    if (std::getenv("LUMETRA_STRESS_SEED") == nullptr) settings.seed = 20240611;
    settings.seconds = settings.seconds < 1.0 ? settings.seconds : 1.0;
    run(settings);
    expectReplacedRecordsFreed();
}

// Window sizes change often, Pending and Ready players alike (sizes 1 to 4 chunks), many of
// them right after a hand-over, while the lighting thread is most likely lighting that player:
// its record is replaced and freed later, and no publication of any player is inconsistent.
TEST_F(StressTest, ResizingPendingAndReadyPlayersWhileTheyAreLitKeepsEveryPublicationConsistent) {
    StressSettings settings = stressSettings();
    settings.seconds = std::min(settings.seconds, 5.0);
    extraResizePercent_ = 15;
    resizeAfterHandOverPercent_ = 30;
    run(settings);
    std::printf("[ stress   ] sizes changed: %lld Pending, %lld Ready, %lld Unstarted\n",
                static_cast<long long>(resizedIn_[Pending]),
                static_cast<long long>(resizedIn_[Ready]),
                static_cast<long long>(resizedIn_[Unstarted]));
    EXPECT_GT(resizedIn_[Pending], 0) << "no Pending state was resized" << where();
    EXPECT_GT(resizedIn_[Ready], 0) << "no Ready state was resized" << where();
    expectReplacedRecordsFreed();
}

}  // namespace
}  // namespace lumetra::test
