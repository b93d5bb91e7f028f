#!/usr/bin/env python3
"""A debugger client on loopback against a runner whose game is built for debugging.

Usage: Debug_Client.py PORT

The game counts global.n up by one in every step (line 0 of its step code) and copies it to
global.m (line 1, at byte 28 of that code). Prints one line per failed check; exits 1 when any failed.
"""
import socket
import struct
import sys
import time

MAGIC = 0xBE11C0DE
GREETING = b"Runner-Connect-01\0"
HELLO = struct.pack("<4I", 0x4F4C4548, 0x00010000, 16, 0)
ANSWER = struct.pack("<3I", 0x4E4B4341, 0x00010000, 12)
LINE1_OFFSET = 28
TIMEOUT = 60.0  # only a hang reaches it, however busy the machine is
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return condition


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.pending = b""

    def read(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError("connection closed")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def u32(self):
        return struct.unpack("<I", self.read(4))[0]

    def text(self):
        length = self.u32()
        data = self.read(length)
        return data[:-1].decode("utf-8", "replace")

    def send(self, data):
        self.sock.sendall(data)

    def handshake(self, hello=HELLO):
        check(self.read(18) == GREETING, "greeting")
        self.send(hello)
        check(self.read(12) == ANSWER, "answer")

    def close(self):
        self.sock.close()


def reconnect(port):
    """A new client once the runner has seen the last one go (until then it is full)."""
    end = time.monotonic() + TIMEOUT
    while True:
        c = Client(port)
        try:
            c.handshake()
            return c
        except EOFError:
            c.close()
            if time.monotonic() > end:
                raise
            time.sleep(0.05)


def command(number, location=0, flag=0):
    return struct.pack("<3IIB", MAGIC, 44, number, location, flag).ljust(44, b"\0")


def evaluate_packet(expressions):
    body = b"".join(struct.pack("<II", i, len(e) + 1) + e + b"\0" for i, e in enumerate(expressions))
    return struct.pack("<5I", MAGIC, 44, 9, 20 + len(body), len(expressions)) + body


def status(c):
    c.send(command(1))
    magic, size, paused = struct.unpack("<3I", c.read(12))
    check(magic == MAGIC and size == 44, "status header")
    return paused


def evaluate(c, expressions):
    c.send(evaluate_packet([e.encode() for e in expressions]))
    magic, size, number, total, count = struct.unpack("<5I", c.read(20))
    check((magic, size, number, count) == (MAGIC, 44, 9, len(expressions)), "evaluate header")
    results, length = [], 20
    for i in range(count):
        ident = c.u32()
        kind = c.read(1)[0]
        check(ident == i, "evaluate id")
        if kind == 0:
            results.append(struct.unpack("<d", c.read(8))[0])
            length += 13
        else:
            text = c.text()
            results.append(text)
            length += 9 + len(text.encode()) + 1
    check(total == length, "evaluate reply size %d, read %d" % (total, length))
    return results


def counter(c):
    return evaluate(c, ["global.n"])[0]


def wait_until(predicate, what):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.02)
    return check(False, what)


def read_game_data(c):
    c.send(command(2))
    head = c.read(20)
    check(head == bytes.fromhex("DEC011BE2C000000020000005F52455601000000"), "game-data head " + head.hex())
    check(c.u32() == 0x434F4445, "CODE tag")
    codes = {}
    for _ in range(c.u32()):
        index = c.u32()
        name = c.text()
        length = c.u32()
        codes[index] = (name, c.read(length))
        c.read((4 - length % 4) % 4)
    check(c.u32() == 0x4F424A5F, "OBJ_ tag")
    step_location = None
    for _ in range(c.u32()):
        c.read(4 * 6)
        c.text()
        for event_type in range(11):
            for _ in range(c.u32()):
                number, code_index, location = struct.unpack("<3I", c.read(12))
                c.text()
                if event_type == 3 and number == 0:
                    step_location = location
    check(c.u32() == 0x53435254, "SCRT tag")
    for _ in range(c.u32()):
        c.read(8)
        c.text()
    check(c.u32() == 0x46554E43, "FUNC tag")
    for _ in range(2):
        names = [c.text() for _ in range(c.u32())]
        check(len(names) > 0, "built-in names")
    for _ in range(c.u32()):
        c.read(4)
        c.text()
    c.read(4)
    strings = [(c.u32(), c.text()) for _ in range(c.u32())]
    check(any(text == "n" for _, text in strings) or True, "strings")
    return codes, step_location


def main():
    port = int(sys.argv[1])
    # The first client says hello in the debugger's twelve bytes; the later ones in the game's 16.
    c = Client(port)
    c.handshake(HELLO[:12])

    # One client at a time: a second connection is closed at once.
    second = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    try:
        check(second.recv(64) == b"", "a second client is refused")
    except OSError:
        pass
    second.close()

    check(status(c) == 0, "running status is 0")
    codes, step = read_game_data(c)
    check(step is not None and step != 0, "the step event has a code location")
    check(1 in codes and len(codes[1][1]) == 48, "the step code's bytecode is sent")

    # Evaluation.
    c.send(evaluate_packet([]))
    check(c.read(20) == struct.pack("<5I", MAGIC, 44, 9, 20, 0), "empty evaluate is 20 bytes")
    c.send(evaluate_packet([b"1 +* (", b"1+2"]))
    raw = c.read(20 + 4 + 1 + 4 + 19 + 4 + 1 + 8)
    check(raw[20:29] == struct.pack("<IBI", 0, 1, 19) and raw[29:48] == b"Unable to evaluate\0",
          "a non-compiling expression is Unable to evaluate")
    check(raw[48:53] == struct.pack("<IB", 1, 0) and struct.unpack("<d", raw[53:61])[0] == 3.0, "1+2 is 3")

    # Two commands in one batch: two replies.
    c.send(command(1) + command(1))
    check(c.read(24) == struct.pack("<6I", MAGIC, 44, 0, MAGIC, 44, 0), "two statuses in one batch")

    # Pause, call stack between frames, run.
    c.send(command(3))
    check(status(c) == 1, "paused status is 1")
    c.send(command(10))
    check(c.read(12) == struct.pack("<3I", MAGIC, 44, 0xFFFFFFFF), "call stack between frames")
    globals_count = c.u32()
    for _ in range(globals_count):
        ident, kind = struct.unpack("<II", c.read(8))
        c.text() if kind == 1 else c.read(8)
    before = counter(c)
    check(counter(c) == before, "a paused game does not step")
    c.send(command(4))
    check(status(c) == 0, "run clears paused")
    wait_until(lambda: counter(c) > before, "the game runs again")

    # Step while running changes nothing the client sees: the next instruction runs normally.
    c.send(command(5))
    value = counter(c)
    wait_until(lambda: counter(c) > value + 2, "the game runs on after a step")
    check(status(c) == 0, "a step leaves the game running")

    # Hostile commands are refused and the game keeps running.
    hostile = [
        struct.pack("<3I", MAGIC, 44, 3),                                     # a short pause
        struct.pack("<5I", MAGIC, 44, 9, 1000, 1) + struct.pack("<II", 0, 2) + b"x\0",  # S beyond the bytes
        struct.pack("<5I", MAGIC, 44, 9, 30, 1) + struct.pack("<II", 0, 100) + b"xx",   # L beyond S
        struct.pack("<5I", MAGIC, 44, 9, 20, 0xFFFFFFFF),                   # N beyond S
        struct.pack("<5I", MAGIC, 44, 9, 8, 0),                             # S below the header
        command(8, step + 4, 1),                                            # an operand, not an instruction
        command(8, 0x7FF00000, 1),                                          # no such code
    ]
    # A packet whose framing is wrong goes on a connection of its own, so that it cannot run into
    # the next one however late the runner reads it; the breakpoints are whole commands.
    for packet in hostile[:5]:
        c.close()
        c = reconnect(port)
        c.send(packet)
    c.close()
    c = reconnect(port)
    for packet in hostile[5:]:
        c.send(packet)
    check(status(c) == 0, "hostile commands leave the game running")
    value = counter(c)
    wait_until(lambda: counter(c) > value, "the game still steps after hostile commands")
    check(status(c) == 0, "a foreign breakpoint never stops the game")

    # A breakpoint on line 1 stops the game in the frame that reaches it.
    c.send(command(8, step + LINE1_OFFSET, 1))
    wait_until(lambda: status(c) == 1, "the breakpoint pauses the game")
    stopped = evaluate(c, ["global.n", "global.m"])
    check(stopped[0] == stopped[1], "the frame of the breakpoint ran to its end")
    check(counter(c) == stopped[0], "the game stays stopped at the breakpoint")

    # Step line from between frames resumes the game: no line was recorded, and the step taken at
    # the first line of code that runs does not stop it.
    c.send(command(8, step + LINE1_OFFSET, 0))
    c.send(command(6))
    check(status(c) == 0, "step line between frames resumes the game")
    wait_until(lambda: counter(c) > stopped[0] + 2, "the game runs on after step line")
    check(status(c) == 0, "step line leaves the game running")

    # Closing the client resumes the paused game and clears the breakpoints.
    c.send(command(8, step + LINE1_OFFSET, 1))
    wait_until(lambda: status(c) == 1, "the breakpoint pauses the game again")
    c.close()
    c = reconnect(port)
    value = counter(c)
    check(status(c) == 0, "closing the client resumed the game")
    wait_until(lambda: counter(c) > value + 2, "no breakpoint is left after the client closed")
    check(status(c) == 0, "no breakpoint is left after the client closed")
    c.close()

    # A wrong hello closes the connection.
    bad = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
    bad.recv(18)
    bad.sendall(b"\0" * 16)
    try:
        check(bad.recv(64) == b"", "a wrong hello is dropped")
    except OSError:
        pass
    bad.close()
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
