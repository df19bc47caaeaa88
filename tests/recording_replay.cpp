#include "recording_replay.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>

namespace lumetra::replay {

namespace {

using recording::HandOver;
using recording::Method;

/// What the replay knows of a player's state, kept from the calls it made: which players a
/// lighting update will light is exactly the set of Pending ones.
enum class Slot : uint8_t { Empty, Unstarted, Pending, Ready };

const char* className(recording::Thrown kind) {
    switch (kind) {
        case recording::Thrown::IllegalArgument:
            return "java/lang/IllegalArgumentException";
        case recording::Thrown::IllegalState:
            return "java/lang/IllegalStateException";
        case recording::Thrown::OutOfMemory:
            return "java/lang/OutOfMemoryError";
        default:
            return "";
    }
}

recording::Thrown kindOf(const std::string& thrown) {
    for (auto kind : {recording::Thrown::IllegalArgument, recording::Thrown::IllegalState,
                      recording::Thrown::OutOfMemory}) {
        const std::string name = className(kind);
        if (thrown.compare(0, name.size(), name) == 0) return kind;
    }
    return recording::Thrown::Other;
}

std::string players(uint8_t set) {
    std::string text = "{";
    for (int i = 0; i < 4; ++i) {
        if (((set >> i) & 1) == 0) continue;
        if (text.size() > 1) text += ',';
        text += char('0' + i);
    }
    return text + "}";
}

}  // namespace

uint32_t callExport(const ExportTable& x, JNIEnv* e, const RecordedCall& c, jintArray array) {
    const int32_t* a = c.args;
    auto f = [&](int i) { return c.floatArg(i); };
    auto z = [&](int i) { return jboolean(a[i]); };
    switch (c.method) {
        case Method::DoLightingUpdateNew:
            x.DoLightingUpdateNew(e, nullptr, c.time);
            return 0;
        case Method::WaitingForMain:
            return x.WaitingForMain(e, nullptr);
        case Method::addLight:
            x.addLight(e, nullptr, a[0], a[1], a[2], a[3], a[4], f(5), f(6), f(7), a[8], z(9));
            return 0;
        case Method::addRoomLight:
            x.addRoomLight(e, nullptr, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], z(8));
            return 0;
        case Method::addTempLight:
            x.addTempLight(e, nullptr, a[0], a[1], a[2], a[3], a[4], f(5), f(6), f(7), a[8]);
            return 0;
        case Method::chunkBeginUpdate:
            x.chunkBeginUpdate(e, nullptr, a[0], a[1]);
            return 0;
        case Method::chunkEndUpdate:
            x.chunkEndUpdate(e, nullptr);
            return 0;
        case Method::chunkLightingDone:
            return x.chunkLightingDone(e, nullptr, a[0], a[1]);
        case Method::configure:
            x.configure(e, nullptr, f(0));
            return 0;
        case Method::destroy:
            x.destroy(e, nullptr);
            return 0;
        case Method::getCanSee:
            return x.getCanSee(e, nullptr, a[0], a[1], a[2], a[3]);
        case Method::getCouldSee:
            return x.getCouldSee(e, nullptr, a[0], a[1], a[2], a[3]);
        case Method::getDarkMulti:
            return recording::floatBits(x.getDarkMulti(e, nullptr, a[0], a[1], a[2], a[3]));
        case Method::getLightInfo:
            return recording::floatBits(x.getLightInfo(e, nullptr, a[0], a[1], a[2], a[3], a[4]));
        case Method::getSeen:
            return x.getSeen(e, nullptr, a[0], a[1], a[2], a[3]);
        case Method::getSquareLighting:
            return x.getSquareLighting(e, nullptr, a[0], a[1], a[2], a[3], array);
        case Method::getTargetDarkMulti:
            return recording::floatBits(x.getTargetDarkMulti(e, nullptr, a[0], a[1], a[2], a[3]));
        case Method::getVertLight:
            return uint32_t(x.getVertLight(e, nullptr, a[0], a[1], a[2], a[3], a[4]));
        case Method::playerSet:
            x.playerSet(e, nullptr, f(0), f(1), f(2), f(3), f(4), z(5), z(6), z(7), z(8), f(9),
                        f(10), f(11));
            return 0;
        case Method::removeLight:
            x.removeLight(e, nullptr, a[0]);
            return 0;
        case Method::removeRoomLight:
            x.removeRoomLight(e, nullptr, a[0]);
            return 0;
        case Method::removeTorch:
            x.removeTorch(e, nullptr, a[0]);
            return 0;
        case Method::scrollDown:
            x.scrollDown(e, nullptr, a[0]);
            return 0;
        case Method::scrollLeft:
            x.scrollLeft(e, nullptr, a[0]);
            return 0;
        case Method::scrollRight:
            x.scrollRight(e, nullptr, a[0]);
            return 0;
        case Method::scrollUp:
            x.scrollUp(e, nullptr, a[0]);
            return 0;
        case Method::setLightActive:
            x.setLightActive(e, nullptr, a[0], z(1));
            return 0;
        case Method::setLightColor:
            x.setLightColor(e, nullptr, a[0], f(1), f(2), f(3));
            return 0;
        case Method::setRoomLightActive:
            x.setRoomLightActive(e, nullptr, a[0], z(1));
            return 0;
        case Method::squareAddCurtain:
            x.squareAddCurtain(e, nullptr, a[0], z(1));
            return 0;
        case Method::squareAddDoor:
            x.squareAddDoor(e, nullptr, z(0), z(1), z(2));
            return 0;
        case Method::squareAddThumpable:
            x.squareAddThumpable(e, nullptr, z(0), z(1), z(2), z(3));
            return 0;
        case Method::squareAddWindow:
            x.squareAddWindow(e, nullptr, z(0), z(1), z(2));
            return 0;
        case Method::squareBeginUpdate:
            x.squareBeginUpdate(e, nullptr, a[0], a[1], a[2]);
            return 0;
        case Method::squareEndUpdate:
            x.squareEndUpdate(e, nullptr);
            return 0;
        case Method::squareSet:
            x.squareSet(e, nullptr, z(0), z(1), z(2), z(3), z(4), a[5], a[6], a[7]);
            return 0;
        case Method::squareSetNull:
            x.squareSetNull(e, nullptr, a[0], a[1], a[2]);
            return 0;
        case Method::stateBeginUpdate:
            x.stateBeginUpdate(e, nullptr, a[0], a[1], a[2], a[3], a[4]);
            return 0;
        case Method::stateEndFrame:
            x.stateEndFrame(e, nullptr, f(0), f(1), f(2), f(3), f(4), f(5), f(6), z(7), f(8));
            return 0;
        case Method::stateEndUpdate:
            x.stateEndUpdate(e, nullptr);
            return 0;
        case Method::stateUpdateCounter:
            return uint32_t(x.stateUpdateCounter(e, nullptr, a[0]));
        case Method::teleport:
            x.teleport(e, nullptr, a[0], a[1], a[2]);
            return 0;
        case Method::updateTorch:
            x.updateTorch(e, nullptr, a[0], f(1), f(2), f(3), f(4), f(5), f(6), f(7), z(8), f(9),
                          a[10]);
            return 0;
    }
    return 0;
}

namespace {

/// What a replay expects of the four players at some point of the calls, following the
/// recorded outcomes.
struct Expected {
    Slot slot[4] = {Slot::Empty, Slot::Empty, Slot::Empty, Slot::Empty};
    int32_t width[4] = {}, height[4] = {};
    int32_t open = -1;  ///< the player whose update is open

    /// Follows main-thread call `c`; true when it changed which players wait for a pass.
    bool follow(const RecordedCall& c) {
        if (c.threw) return false;
        if (c.method == Method::stateBeginUpdate) {
            const int32_t j = c.args[0];
            if (j < 0 || j > 3) return false;
            open = j;
            if (slot[j] != Slot::Empty && width[j] == c.args[3] && height[j] == c.args[4]) {
                return false;
            }
            slot[j] = Slot::Unstarted;
            width[j] = c.args[3];
            height[j] = c.args[4];
            return true;
        }
        if (c.method == Method::stateEndUpdate && open >= 0) {
            const int32_t j = open;
            open = -1;
            if (c.handOver == HandOver::Waited) return false;
            slot[j] = Slot::Pending;
            return true;
        }
        if (c.method == Method::destroy) {
            *this = Expected{};
            return true;
        }
        return false;
    }
};

/// Decides where each lighting update runs among the main thread's calls (Planner::plan), and
/// in which order those run.
///
/// A lighting update runs after every call that made a player it lit wait for a pass, and
/// after every stateEndUpdate of such a player that found no results yet; before the
/// stateEndUpdate that published what it lit, before a call that made a player it did not
/// light wait (the update had read that player's flags already), and before the calls made
/// after it ended. It runs at the earliest such place: the pass began when it read the flags.
///
/// The engine's update reads the players' flags one after the other, so a hand-over may fall
/// between two of them: it lit player 1, whose update then found no results, but not player
/// 0, whom the main thread handed over meanwhile. No place among the calls in their recorded
/// order has exactly player 1 waiting for a pass. The planner then runs player 1's update (and
/// the reads of player 1 right before it) before player 0's, when nothing between them depends
/// on the order: player 1's update names no other player and changes no light; the calls it
/// passes name neither player 1 nor create a state, and change no light if it hands over.
class Planner {
public:
    explicit Planner(const Recording& recording) : recording_(recording) {}

    struct Plan {
        std::vector<size_t> order;  ///< main-thread calls (indices), in the order they run
        /// Lighting updates (indices) to run before the call at each position of `order`
        /// (the last entry: after every call).
        std::vector<std::vector<size_t>> lightingBefore;
        int64_t moved = 0;  ///< updates run before others
    };

    Plan plan() {
        const std::vector<RecordedCall>& calls = recording_.calls;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].method != Method::DoLightingUpdateNew) plan_.order.push_back(i);
        }
        plan_.lightingBefore.resize(plan_.order.size() + 1);
        size_t cur = 0;  // the expectation below holds before position cur
        Expected now, atFloor;
        size_t floor = 0;  // no lighting update runs before this position
        for (size_t i = 0; i < calls.size(); ++i) {
            const RecordedCall& lighting = calls[i];
            if (lighting.method != Method::DoLightingUpdateNew) continue;
            while (cur < plan_.order.size() && at(cur).seq < lighting.seq) {
                if (step(now, cur)) {
                    atFloor = now;
                    floor = cur + 1;
                }
                ++cur;
            }
            const size_t runAt = place(lighting, floor, atFloor);
            plan_.lightingBefore[runAt].push_back(i);
            // Follow the calls again from the floor: the order may have changed there, and this
            // update now runs at runAt.
            now = atFloor;
            cur = floor;
        }
        return std::move(plan_);
    }

private:
    struct Bounds {
        size_t lower, lowerEvent, upper;
    };

    const RecordedCall& at(size_t pos) const { return recording_.calls[plan_.order[pos]]; }

    /// Follows the lighting updates planned before position `pos`, then its call; true when
    /// the players waiting for a pass changed.
    bool step(Expected& e, size_t pos) const {
        bool changed = false;
        for (size_t index : plan_.lightingBefore[pos]) {
            const uint8_t finished = recording_.calls[index].finished;
            for (int k = 0; k < 4; ++k) {
                if (((finished >> k) & 1) && e.slot[k] == Slot::Pending) e.slot[k] = Slot::Ready;
            }
            changed = true;
        }
        return e.follow(at(pos)) || changed;
    }

    Bounds bounds(const RecordedCall& lighting, size_t from, Expected e) const {
        uint8_t published = 0;  // players whose results from this update were published
        Bounds b{from, SIZE_MAX, SIZE_MAX};
        size_t p = from;
        for (; p < plan_.order.size(); ++p) {
            const RecordedCall& c = at(p);
            if (c.seq > lighting.seqEnd || c.method == Method::destroy) break;
            if (c.threw) continue;
            if (c.method != Method::stateEndUpdate || e.open < 0) {
                e.follow(c);
                continue;
            }
            const int32_t j = e.open;
            const bool lit = ((lighting.finished & ~published) >> j) & 1;
            const bool waitsForPass = e.slot[j] == Slot::Pending;
            e.follow(c);
            if (c.handOver == HandOver::Waited) {
                if (lit && waitsForPass) b.lower = p + 1, b.lowerEvent = p;
            } else if (waitsForPass) {
                if (lit) {
                    b.upper = std::min(b.upper, p);  // publishes what this update lit
                    published |= uint8_t(1u << j);
                }
            } else if (lit) {
                b.lower = p + 1, b.lowerEvent = p;
            } else {
                b.upper = std::min(b.upper, p);
            }
        }
        b.upper = std::min(b.upper, p);
        return b;
    }

    /// The position of the stateBeginUpdate that opened the update `end` closes.
    size_t updateStart(size_t end, size_t from) const {
        for (size_t p = end; p-- > from;) {
            if (at(p).method == Method::stateBeginUpdate && !at(p).threw) return p;
        }
        return SIZE_MAX;
    }

    static bool changesLights(Method m) {
        switch (m) {
            case Method::addLight:
            case Method::removeLight:
            case Method::setLightActive:
            case Method::setLightColor:
            case Method::addRoomLight:
            case Method::removeRoomLight:
            case Method::setRoomLightActive:
            case Method::addTempLight:
            case Method::updateTorch:
            case Method::removeTorch:
            case Method::configure:
            case Method::destroy:
                return true;
            default:
                return false;
        }
    }

    /// The player a call names by its index, or -1.
    static int32_t playerOf(const RecordedCall& c) {
        switch (c.method) {
            case Method::getSeen:
            case Method::getCanSee:
            case Method::getCouldSee:
            case Method::getDarkMulti:
            case Method::getTargetDarkMulti:
            case Method::getLightInfo:
            case Method::getVertLight:
            case Method::getSquareLighting:
            case Method::stateUpdateCounter:
            case Method::scrollLeft:
            case Method::scrollRight:
            case Method::scrollUp:
            case Method::scrollDown:
            case Method::teleport:
            case Method::stateBeginUpdate:
                return c.args[0];
            default:
                return -1;
        }
    }

    /// A call that only reads what player j's state published (or WaitingForMain).
    static bool readsOnly(const RecordedCall& c, int32_t j) {
        if (c.method == Method::WaitingForMain) return true;
        return recording::isHashedQuery(c.method) && c.method != Method::chunkLightingDone &&
               playerOf(c) == j;
    }

    /// Whether the calls at positions [start, end], reads of a player and then its update,
    /// may run before position `to` (see the class comment).
    bool canMove(size_t start, size_t end, size_t to, const Expected& e) const {
        size_t begin = start;
        while (begin < end && at(begin).method != Method::stateBeginUpdate) ++begin;
        const int32_t j = at(begin).args[0];
        if (j < 0 || j > 3 || e.slot[j] == Slot::Empty) return false;
        if (e.width[j] != at(begin).args[3] || e.height[j] != at(begin).args[4]) return false;
        for (size_t p = start; p <= end; ++p) {
            const RecordedCall& c = at(p);
            if (changesLights(c.method)) return false;
            const int32_t named = playerOf(c);
            if (named >= 0 && named != j) return false;
        }
        const bool handsOver = at(end).handOver != HandOver::Waited;
        for (size_t p = to; p < start; ++p) {
            const RecordedCall& c = at(p);
            if (playerOf(c) == j || c.method == Method::destroy) return false;
            if (c.method == Method::stateBeginUpdate && !c.threw) {
                const int32_t k = c.args[0];
                if (k < 0 || k > 3 || e.slot[k] == Slot::Empty || e.width[k] != c.args[3] ||
                    e.height[k] != c.args[4]) {
                    return false;  // creates a state: the moved stateEndFrame would see it
                }
            }
            if (handsOver && changesLights(c.method)) return false;
        }
        return true;
    }

    /// Where `lighting` runs, from position `floor` on (`e` holds there).
    size_t place(const RecordedCall& lighting, size_t floor, const Expected& e) {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const Bounds b = bounds(lighting, floor, e);
            if (b.lower <= b.upper) return b.lower;
            size_t start = updateStart(b.lowerEvent, floor);
            const size_t to = updateStart(b.upper, floor);
            if (start == SIZE_MAX || to == SIZE_MAX || to >= start) return b.upper;
            // Reads of the player right before its update (its counter, say) move with it.
            const int32_t j = at(start).args[0];
            while (start > to + 1 && readsOnly(at(start - 1), j)) --start;
            Expected atTo = e;
            for (size_t p = floor; p < to; ++p) atTo.follow(at(p));
            if (!canMove(start, b.lowerEvent, to, atTo)) return b.upper;
            std::rotate(plan_.order.begin() + std::ptrdiff_t(to),
                        plan_.order.begin() + std::ptrdiff_t(start),
                        plan_.order.begin() + std::ptrdiff_t(b.lowerEvent + 1));
            ++plan_.moved;
        }
        return bounds(lighting, floor, e).upper;
    }

    const Recording& recording_;
    Plan plan_;
};

class Replayer {
public:
    Replayer(const Recording& recording, const ExportTable& exports, test::TestJni& jni,
             const ReplayOptions& options)
        : recording_(recording), x_(exports), jni_(jni), env_(jni.env()), options_(options) {}

    ReplayResult run() {
        result_.recordedHash = recording_.answerHash();
        const std::vector<RecordedCall>& calls = recording_.calls;
        answers_.resize(calls.size());
        const Planner::Plan plan = Planner(recording_).plan();
        result_.updatesMoved = plan.moved;
        for (size_t pos = 0; pos <= plan.order.size(); ++pos) {
            for (size_t index : plan.lightingBefore[pos]) runWaiting(calls[index]);
            if (pos == plan.order.size()) break;
            const size_t index = plan.order[pos];
            replayMain(calls[index], answers_[index]);
        }
        // The answers in the recorded order, whatever order the calls ran in.
        for (const Answer& a : answers_) {
            if (!a.query) continue;
            if (a.threw) {
                hash_.threw(a.method, a.kind);
            } else {
                hash_.answered(a.method, a.value, a.hasSquare, a.squareHash);
            }
        }
        result_.answerHash = hash_.value();
        return result_;
    }

private:
    /// A replayed query's answer.
    struct Answer {
        bool query = false;
        Method method = Method::WaitingForMain;
        bool threw = false;
        recording::Thrown kind = recording::Thrown::Other;
        uint32_t value = 0;
        bool hasSquare = false;
        uint32_t squareHash = 0;
    };

    uint8_t pendingSet() const {
        uint8_t set = 0;
        for (int i = 0; i < 4; ++i) {
            if (slot_[i] == Slot::Pending) set |= uint8_t(1u << i);
        }
        return set;
    }

    void note(const RecordedCall& c, const std::string& what) {
        if (result_.notes.size() < options_.maxNotes) {
            result_.notes.push_back("call " + std::to_string(c.seq) + " " + describe(c) + ": " +
                                    what);
        }
    }

    /// Runs a lighting update at its planned place. One that lit nothing is left out when
    /// players wait here: the recorded outcome could not be followed.
    void runWaiting(const RecordedCall& lighting) {
        result_.calls += lighting.count;
        if (lighting.finished == 0 && pendingSet() != 0) {
            ++result_.lightingDiffering;
            note(lighting, "lit no player when recorded; here players " + players(pendingSet()) +
                               " wait, so it is left out");
            return;
        }
        runLighting(lighting);
    }

    void runLighting(const RecordedCall& c) {
        const uint8_t lit = pendingSet();
        jni_.clearException();
        const auto start = std::chrono::steady_clock::now();
        x_.DoLightingUpdateNew(env_, nullptr, c.time);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++result_.lightingUpdates;
        result_.lightingSeconds += seconds;
        checkException(c);
        for (int i = 0; i < 4; ++i) {
            if ((lit >> i) & 1) slot_[i] = Slot::Ready;
        }
        if (lit != c.finished) {
            ++result_.lightingDiffering;
            note(c, "lit players " + players(lit) + ", recorded " + players(c.finished));
        }
        if (options_.onLighting) options_.onLighting(c, seconds);
    }

    /// Compares what the call threw with the recording; returns whether it threw.
    bool checkException(const RecordedCall& c) {
        std::string thrown;
        for (const std::string& t : jni_.thrown()) thrown += (thrown.empty() ? "" : "; ") + t;
        jni_.clearException();
        std::string expected;
        if (c.threw) {
            expected = className(c.thrown);
            expected += (expected.empty() ? "" : ": ") + c.message;
        }
        const bool matches = c.threw && c.thrown == recording::Thrown::Other
                                 ? thrown.size() >= c.message.size() &&
                                       thrown.compare(thrown.size() - c.message.size(),
                                                      std::string::npos, c.message) == 0
                                 : thrown == expected;
        if (!matches) {
            ++result_.exceptionsDiffering;
            note(c, "threw \"" + thrown + "\", recorded \"" + expected + "\"");
        }
        lastThrown_ = thrown;
        return !thrown.empty();
    }

    jintArray array(int32_t length) {
        if (length < 0) return nullptr;
        auto found = arrays_.find(length);
        if (found != arrays_.end()) return found->second;
        return arrays_[length] = jni_.newIntArray(size_t(length));
    }

    void replayMain(const RecordedCall& c, Answer& given) {
        ++result_.calls;
        const int32_t updating = open_;
        int32_t counterBefore = 0;
        if (c.method == Method::stateEndUpdate && updating >= 0) {
            counterBefore = x_.stateUpdateCounter(env_, nullptr, updating);
        }
        jni_.clearException();
        uint32_t squareHash = 0;
        jintArray out = c.method == Method::getSquareLighting ? array(c.args[4]) : nullptr;
        const uint32_t answer = callExport(x_, env_, c, out);
        if (c.method == Method::getSquareLighting && answer != 0 && out != nullptr) {
            squareHash = recording::squareLightingHash(jni_.arrayData(out).data());
        }
        const bool threw = checkException(c);

        switch (c.method) {
            case Method::stateBeginUpdate:
                if (!threw) begin(c.args[0], c.args[3], c.args[4]);
                break;
            case Method::playerSet:
                if (!threw && open_ >= 0) hasPlayer_[open_] = true;
                break;
            case Method::stateEndUpdate:
                if (!threw && updating >= 0) endUpdate(c, updating, counterBefore);
                open_ = -1;
                break;
            case Method::destroy:
                for (int i = 0; i < 4; ++i) slot_[i] = Slot::Empty;
                open_ = -1;
                break;
            case Method::WaitingForMain:
                if ((answer != 0) != (c.result != 0)) ++result_.timingDiffering;
                break;
            default:
                break;
        }
        if (!recording::isHashedQuery(c.method)) return;
        ++result_.queries;
        const bool answeredTrue = recording::info(c.method).result == 'z' && answer != 0;
        const bool hasSquare = c.method == Method::getSquareLighting && !threw && answeredTrue;
        given.query = true;
        given.method = c.method;
        given.threw = threw;
        given.kind = kindOf(lastThrown_);
        given.value = recording::info(c.method).result == 'z' ? uint32_t(answer != 0) : answer;
        given.hasSquare = hasSquare;
        given.squareHash = squareHash;
        const uint32_t recorded =
            recording::info(c.method).result == 'z' ? uint32_t(c.result != 0) : c.result;
        const uint32_t replayed =
            recording::info(c.method).result == 'z' ? uint32_t(answer != 0) : answer;
        if (!threw && !c.threw &&
            (recorded != replayed || hasSquare != c.hasSquareHash ||
             (hasSquare && squareHash != c.squareHash))) {
            ++result_.answersDiffering;
            note(c, "answered differently");
        }
    }

    void begin(int32_t index, int32_t width, int32_t height) {
        if (index < 0 || index > 3) return;
        if (slot_[index] == Slot::Empty || width_[index] != width || height_[index] != height) {
            slot_[index] = Slot::Unstarted;
            hasPlayer_[index] = false;
            width_[index] = width;
            height_[index] = height;
        }
        open_ = index;
    }

    void endUpdate(const RecordedCall& c, int32_t index, int32_t counterBefore) {
        HandOver done = HandOver::Waited;
        if (x_.stateUpdateCounter(env_, nullptr, index) != counterBefore) {
            done = HandOver::Published;
        } else if (slot_[index] == Slot::Unstarted && hasPlayer_[index]) {
            done = HandOver::Started;
        }
        if (done != HandOver::Waited) slot_[index] = Slot::Pending;
        if (done != c.handOver) {
            static const char* const names[] = {"waited", "started", "published"};
            ++result_.handOversDiffering;
            note(c, std::string("player ") + std::to_string(index) + " " + names[int(done)] +
                        ", recorded " + names[int(c.handOver) % 3]);
        }
    }

    const Recording& recording_;
    const ExportTable& x_;
    test::TestJni& jni_;
    JNIEnv* env_;
    const ReplayOptions& options_;
    ReplayResult result_;
    recording::AnswerHash hash_;

    Slot slot_[4] = {Slot::Empty, Slot::Empty, Slot::Empty, Slot::Empty};
    int32_t width_[4] = {}, height_[4] = {};
    bool hasPlayer_[4] = {};
    int32_t open_ = -1;            ///< the player whose update is open
    std::vector<Answer> answers_;  ///< by recorded index
    std::map<int32_t, jintArray> arrays_;
    std::string lastThrown_;
};

}  // namespace

ReplayResult replayRecording(const Recording& recording, const ExportTable& exports,
                             test::TestJni& jni, const ReplayOptions& options) {
    return Replayer(recording, exports, jni, options).run();
}

std::string hex64(uint64_t v) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

}  // namespace lumetra::replay
