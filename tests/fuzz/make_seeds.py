#!/usr/bin/env python3
"""Writes the hand-made seeds of tests/fuzz/corpus/ (the other seeds there were found by the
fuzzer and minimised). Each seed is a short game session in the harness's input format (see
fuzz_native.cpp): an operation byte followed by its arguments. seed-recorded-demo is the
committed recording of the demo (tests/replay/demo.lrec, docs/recording.md) converted call by
call, thinned to fit the fuzzer's 4 KB inputs.

    python3 tests/fuzz/make_seeds.py tests/fuzz/corpus
"""
import os
import struct
import sys

# Operation numbers of fuzz_native.cpp.
LIGHT, STATE_BEGIN, END_FRAME, STATE_END, CONFIGURE = 0, 2, 3, 4, 6
ADD_LIGHT, ADD_ROOM_LIGHT = 33, 38
SCROLL_RIGHT, TELEPORT, PLAYER_SET = 9, 12, 13
ADD_TEMP_LIGHT, REMOVE_LIGHT, SET_LIGHT_ACTIVE, SET_LIGHT_COLOR = 34, 35, 36, 37
REMOVE_ROOM_LIGHT, SET_ROOM_ACTIVE, TORCH, REMOVE_TORCH = 39, 40, 41, 42
HAND_OVER, FILL_CHUNK, FRAME, LIGHT_PUBLISH, CHECK, NEAR_LIGHT, NEAR_ROOM = 43, 45, 47, 48, 49, 50, 51

# Indices into the harness's tables of extreme values.
INT_MIN, INT_MAX = 0, 1
NAN, INF, NEG_INF, FLT_MAX = 0, 2, 3, 10


def small(v):
    """An integer in -128..127."""
    return bytes([1, v & 0xFF])


def raw(v):
    return bytes([3]) + struct.pack("<i", v)


def extreme(index):
    return bytes([0, index])


def fsmall(quarters):
    """A float in quarters: fsmall(22) is 5.5."""
    return bytes([1, quarters & 0xFF])


def fextreme(index):
    return bytes([0, index])


def fraw(v):
    return bytes([3]) + struct.pack("<f", v)


def time_ms(ms):
    return bytes([0, ms])


def frame(player, x_quarters, y_quarters):
    return bytes([FRAME, player]) + fsmall(x_quarters) + fsmall(y_quarters)


def fill(player, cx, cy, levels=0x01, pattern=0x2F, building=0, room=-1):
    return bytes([FILL_CHUNK, player]) + small(cx) + small(cy) + bytes([levels, pattern]) + \
        small(building) + small(room)


def light_publish(ms=16):
    return bytes([LIGHT_PUBLISH]) + time_ms(ms)


def near_light(light_id, x, y, z, radius):
    return bytes([NEAR_LIGHT]) + light_id + bytes([x & 0xFF, y & 0xFF]) + z + radius


def near_room(room_id, x, y, w, h, room=small(0), z=0):
    return bytes([NEAR_ROOM]) + room_id + bytes([x & 0xFF, y & 0xFF]) + w + h + room + bytes([z])


def torch(torch_id, x, y, rng, strength, focus):
    return bytes([TORCH]) + torch_id + x + y + fsmall(0) + fsmall(4) + fsmall(0) + rng + \
        strength + bytes([1]) + fsmall(-2) + focus


def session():
    """A small lit world: a player, two chunks, a light, a room light, a torch, frames."""
    s = frame(0, 22, 22) + fill(0, 0, 0) + fill(0, 1, 0, pattern=0x6F, room=1)
    s += near_light(small(1), 5, 5, small(0), small(6))
    s += near_room(small(2), 2, 2, small(3), small(3), room=small(1))
    s += torch(small(3), fsmall(24), fsmall(20), fsmall(24), fsmall(2), small(2))
    s += light_publish() + light_publish() + bytes([CHECK, 0])
    s += frame(0, 26, 22) + light_publish() + bytes([CHECK, 0])
    return s


def hostile_lights():
    """A lit world, then lights of extreme radius, level and colour."""
    s = frame(1, 10, 10) + fill(1, 0, 0, levels=0x03) + fill(1, 1, 1, levels=0x81)
    s += near_light(small(7), 3, 3, small(0), extreme(INT_MAX))
    s += near_light(small(8), -100, 4, extreme(INT_MIN), small(10))
    s += near_light(small(9), 4, -100, small(9), small(11))
    s += bytes([SET_LIGHT_COLOR]) + small(7) + fextreme(NAN) + fextreme(INF) + fextreme(NEG_INF)
    s += bytes([ADD_TEMP_LIGHT]) + small(10) + small(5) + small(5) + small(0) + raw(1 << 24) + \
        fextreme(FLT_MAX) + fsmall(4) + fsmall(-4) + small(3)
    s += near_room(small(4), -3, -3, extreme(INT_MAX), extreme(INT_MAX))
    s += light_publish() + light_publish() + light_publish() + bytes([CHECK, 1])
    return s


def hostile_frame():
    """Frame values, player values and times of every extreme kind."""
    s = frame(2, 8, 8) + fill(2, 0, 0)
    s += bytes([STATE_BEGIN, 2]) + small(0) + small(0) + bytes([0x05])  # 2 x 2, as created
    s += bytes([END_FRAME]) + fextreme(NAN) + fextreme(INF) + fextreme(NEG_INF) + \
        fextreme(NAN) + fextreme(FLT_MAX) + fraw(0.0) + fextreme(NAN) + bytes([0x80]) + \
        fextreme(INF)
    s += bytes([PLAYER_SET]) + fextreme(NAN) + fsmall(8) + fextreme(INF) + fextreme(NAN) + \
        fsmall(0) + bytes([0, 0, 2, 0xFF]) + fextreme(NAN) + fextreme(INF) + fextreme(NAN)
    s += bytes([STATE_END])
    s += bytes([CONFIGURE]) + fextreme(INF)
    s += bytes([LIGHT, 2, 1]) + bytes([LIGHT, 2, 0]) + bytes([LIGHT, 3]) + b"\xff" * 8
    s += bytes([HAND_OVER, 2]) + light_publish() + bytes([CHECK, 2])
    return s


def moving_window():
    """Scrolls, a teleport far away and a window of the largest size."""
    s = frame(3, 6, 6) + fill(3, 0, 0) + fill(3, 1, 0)
    s += bytes([SCROLL_RIGHT, 3]) + bytes([TELEPORT, 3]) + extreme(INT_MAX) + extreme(INT_MIN)
    s += light_publish() + bytes([CHECK, 3])
    s += bytes([STATE_BEGIN, 0]) + small(-1) + small(-1) + bytes([0xFF])  # 655 x 1
    s += bytes([PLAYER_SET]) + fsmall(-2) + fsmall(-2) + fsmall(0) + fsmall(4) + fsmall(0) + \
        bytes([0, 0, 0, 0]) + fsmall(2) + fsmall(8) + fsmall(0)
    s += bytes([STATE_END]) + fill(0, -1, -1, levels=0xFF) + fill(0, 653, -1)
    s += near_light(small(5), -5, -5, small(3), small(30))
    s += light_publish() + light_publish() + bytes([CHECK, 0])
    return s


def churn():
    """Lights, room lights and torches come and go while two players hold them; one player is
    re-created for another size."""
    s = frame(0, 22, 22) + frame(1, 30, 10) + fill(0, 0, 0) + fill(1, 1, 0, room=2)
    s += near_light(small(1), 5, 5, small(0), small(6)) + near_light(small(2), 12, 4, small(0), small(3))
    s += near_room(small(3), 2, 2, small(4), small(4), room=small(2))
    s += torch(small(4), fsmall(24), fsmall(20), fsmall(24), fsmall(2), small(5))
    s += light_publish() + light_publish()
    s += bytes([REMOVE_LIGHT]) + small(1) + bytes([SET_LIGHT_ACTIVE]) + small(2) + bytes([0])
    s += bytes([REMOVE_ROOM_LIGHT]) + small(3) + bytes([REMOVE_TORCH]) + small(4)
    s += light_publish() + bytes([CHECK, 0])
    s += bytes([STATE_BEGIN, 1]) + small(0) + small(0) + bytes([0x00])  # 1 x 1: re-created
    s += bytes([STATE_END]) + frame(1, 4, 4) + fill(1, 0, 0)
    s += light_publish() + light_publish() + bytes([CHECK, 1])
    return s


def int_boundary():
    """A window across the end of the int range: its second chunk's squares wrap to negative x."""
    s = frame(1, 6, 6)
    s += bytes([TELEPORT, 1]) + raw(214748364) + small(0)
    s += bytes([FILL_CHUNK, 1]) + raw(214748364) + small(0) + bytes([0x03, 0x2F]) + small(0) + \
        small(-1)
    s += bytes([FILL_CHUNK, 1]) + raw(214748365) + small(0) + bytes([0x01, 0x6F]) + small(0) + \
        small(1)
    s += bytes([ADD_LIGHT]) + small(21) + raw(2147483645) + small(5) + small(0) + small(6) + \
        fsmall(4) + fsmall(4) + fsmall(4) + small(0) + bytes([1])
    s += bytes([ADD_LIGHT]) + small(22) + raw(-2147483646) + small(5) + small(0) + small(30) + \
        fsmall(4) + fsmall(2) + fsmall(1) + small(0) + bytes([1])
    s += bytes([ADD_ROOM_LIGHT]) + small(23) + small(0) + small(1) + raw(2147483644) + small(2) + \
        small(0) + small(8) + small(4) + bytes([1])
    s += bytes([STATE_BEGIN, 1]) + small(0) + small(0) + bytes([0x05])
    # The player at x = 2^31, which truncates to the window's last int column.
    s += bytes([PLAYER_SET]) + fextreme(16) + fsmall(22) + fsmall(0) + fsmall(4) + fsmall(0) + \
        bytes([0, 0, 0, 0]) + fsmall(2) + fsmall(8) + fsmall(0)
    s += bytes([STATE_END])
    s += light_publish() + light_publish() + light_publish() + bytes([CHECK, 1])
    return s


# --- A recording converted ---------------------------------------------------------------------

# The methods of a recording by id, with their argument letters (docs/recording.md), and the
# harness's operation for each.
METHODS = [
    ("DoLightingUpdateNew", "j", "v", 0), ("WaitingForMain", "", "z", 1),
    ("addLight", "iiiiifffiz", "v", 33), ("addRoomLight", "iiiiiiiiz", "v", 38),
    ("addTempLight", "iiiiifffi", "v", 34), ("chunkBeginUpdate", "ii", "v", 14),
    ("chunkEndUpdate", "", "v", 15), ("chunkLightingDone", "ii", "z", 16), ("configure", "f", "v", 6),
    ("destroy", "", "v", 7), ("getCanSee", "iiii", "z", 26), ("getCouldSee", "iiii", "z", 27),
    ("getDarkMulti", "iiii", "f", 28), ("getLightInfo", "iiiii", "f", 30), ("getSeen", "iiii", "z", 25),
    ("getSquareLighting", "iiiia", "z", 32), ("getTargetDarkMulti", "iiii", "f", 29),
    ("getVertLight", "iiiii", "i", 31), ("playerSet", "fffffzzzzfff", "v", 13),
    ("removeLight", "i", "v", 35), ("removeRoomLight", "i", "v", 39), ("removeTorch", "i", "v", 42),
    ("scrollDown", "i", "v", 11), ("scrollLeft", "i", "v", 8), ("scrollRight", "i", "v", 9),
    ("scrollUp", "i", "v", 10), ("setLightActive", "iz", "v", 36), ("setLightColor", "ifff", "v", 37),
    ("setRoomLightActive", "iz", "v", 40), ("squareAddCurtain", "iz", "v", 19),
    ("squareAddDoor", "zzz", "v", 20), ("squareAddThumpable", "zzzz", "v", 21),
    ("squareAddWindow", "zzz", "v", 22), ("squareBeginUpdate", "iii", "v", 17),
    ("squareEndUpdate", "", "v", 23), ("squareSet", "zzzzziii", "v", 18),
    ("squareSetNull", "iii", "v", 24), ("stateBeginUpdate", "iiiii", "v", 2),
    ("stateEndFrame", "fffffffzf", "v", 3), ("stateEndUpdate", "", "v", 4),
    ("stateUpdateCounter", "i", "i", 5), ("teleport", "iii", "v", 12),
    ("updateTorch", "ifffffffzfi", "v", 41),
]
# Methods whose first int is a player index (the harness reads it as one byte).
PLAYER_FIRST = {"stateBeginUpdate", "stateUpdateCounter", "scrollLeft", "scrollRight", "scrollUp",
                "scrollDown", "teleport", "getSeen", "getCanSee", "getCouldSee", "getDarkMulti",
                "getTargetDarkMulti", "getLightInfo", "getVertLight", "getSquareLighting"}
BAD_PLAYERS = [-1, 4, -2**31, 2**31 - 1, 5, -4, 255, 256]


def read_recording(path):
    """The calls of a recording in the order they were made: (name, args, time, finished)."""
    data = open(path, "rb").read()
    if data[:4] != b"LREC" or data[4] | data[5] << 8 != 1:
        raise ValueError(path + " is not a recording of format 1")
    pos = 6

    def varint():
        nonlocal pos
        v, shift = 0, 0
        while True:
            b = data[pos]
            pos += 1
            v |= (b & 0x7F) << shift
            shift += 7
            if not b & 0x80:
                return v

    text = varint()  # the header's text
    pos += text
    streams = {}
    while pos < len(data):
        tag = data[pos]
        pos += 1
        if tag != ord("B"):
            break  # the end block
        thread, length = varint(), varint()
        streams[thread] = streams.get(thread, b"") + data[pos:pos + length]
        pos += length
    calls = []
    for thread, stream in streams.items():
        data, pos, seq, last_long = stream, 0, 0, 0
        while pos < len(data):
            first = data[pos]
            pos += 1
            name, sig, result, _ = METHODS[first & 0x3F]
            seq += varint() if first & 0x40 else 1
            args, time = [], 0
            for a in sig:
                if a in "ia":
                    v = varint()
                    args.append((v >> 1) ^ -(v & 1))
                elif a == "f":
                    args.append(struct.unpack("<f", data[pos:pos + 4])[0])
                    pos += 4
                elif a == "z":
                    args.append(data[pos])
                    pos += 1
                else:
                    v = varint()
                    last_long += (v >> 1) ^ -(v & 1)
                    time = last_long
            pos += {"z": 1, "f": 4, "v": 0}.get(result, 0)
            if result == "i":
                varint()
            finished = 0
            if name == "DoLightingUpdateNew":
                varint()
                finished = data[pos]
                pos += 1
                varint()
            if name == "getSquareLighting" and not first & 0x80 and data[pos - 1]:
                pos += 4
            if name == "stateEndUpdate":
                pos += 1
            if first & 0x80:
                pos += 1
                message = varint()
                pos += message
            calls.append((seq, name, args, time, finished))
    calls.sort()
    return [c[1:] for c in calls]


def converted(calls, squares_per_chunk=2, queries_per_update=3, limit=4000):
    """The calls as harness operations: lighting updates that lit a player (the others change
    nothing), the first squares of each described chunk, the first queries after each update;
    windows of more than 4 x 4 chunks as 4 x 4 (the largest the harness's small sizes give)."""
    out = b""
    squares = queries = 0
    skipping = False
    for name, args, time, finished in calls:
        _, sig, _, op = next(m for m in METHODS if m[0] == name)
        if name == "DoLightingUpdateNew" and not finished:
            continue
        if name == "chunkBeginUpdate":
            squares = 0
        if name == "squareBeginUpdate":
            squares += 1
            skipping = squares > squares_per_chunk
        if skipping and name.startswith("square"):
            if name == "squareEndUpdate":
                skipping = False
            continue
        if name == "stateEndUpdate":
            queries = 0
        if name.startswith("get") or name == "chunkLightingDone":
            queries += 1
            if queries > queries_per_update:
                continue
        step = bytes([op])
        rest = list(zip(sig, args)) if name != "DoLightingUpdateNew" else []
        if name in PLAYER_FIRST:
            p = args[0]
            step += bytes([p if 0 <= p <= 3 else 0xF0 + (BAD_PLAYERS.index(p) if p in BAD_PLAYERS else 0)])
            rest = rest[1:]
        if name == "stateBeginUpdate":
            w, h = min(max(args[3], 1), 4), min(max(args[4], 1), 4)
            step += small_or_raw(args[1]) + small_or_raw(args[2]) + bytes([(w - 1) | (h - 1) << 2])
            rest = []
        if name == "DoLightingUpdateNew":
            step += bytes([3]) + struct.pack("<q", time)
        if name == "destroy":
            step += bytes([0x7F])
        if name == "getSquareLighting":
            length = args[4]
            step += small_or_raw(args[1]) + small_or_raw(args[2]) + small_or_raw(args[3])
            step += bytes([4 if length < 0 else 0 if length == 0 else 1 if length < 43 else
                           2 if length == 43 else 3])
            rest = []
        for a, v in rest:
            if a == "i":
                step += small_or_raw(v)
            elif a == "f":
                step += fraw(v)
            else:
                step += bytes([v])
        if len(out) + len(step) > limit:
            break
        out += step
    return out


def small_or_raw(v):
    return small(v) if -128 <= v <= 127 else raw(v)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in [("session", session()), ("hostile-lights", hostile_lights()),
                       ("hostile-frame", hostile_frame()), ("moving-window", moving_window()),
                       ("churn", churn()), ("int-boundary", int_boundary())]:
        with open(os.path.join(out, "seed-" + name), "wb") as f:
            f.write(data)
    recording = os.path.join(os.path.dirname(__file__), "..", "replay", "demo.lrec")
    with open(os.path.join(out, "seed-recorded-demo"), "wb") as f:
        f.write(converted(read_recording(recording)))


if __name__ == "__main__":
    main()
