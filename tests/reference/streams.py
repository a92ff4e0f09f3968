#!/usr/bin/env python3
"""The first draws of per-run streams, computed from the stream rule alone.

k = mix(mix(mix(mix(seed) ^ file) ^ run) ^ chain), mix(x) = SplitMix64's
output function of x + 0x9E3779B97F4A7C15 (mod 2^64). The 34 ring words are
the 17 outputs of SplitMix64 from state k, low half then high half of each;
RANROT type W (two words a slot, ring of 17, lag 10) starts from them at
write position 0 and lag position 10 and discards 31 steps, as after its own
seeding. Prints `seed file run chain` and the next 6 BRandom results, one
case a line; its output is tests/reference/streams.txt:

    python3 tests/reference/streams.py > tests/reference/streams.txt
"""

M64 = (1 << 64) - 1
M32 = (1 << 32) - 1
GOLDEN = 0x9E3779B97F4A7C15


def output(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & M64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & M64
    return z ^ (z >> 31)


def mix(x):
    return output((x + GOLDEN) & M64)


def rotl(x, r):
    return ((x << r) | (x >> (32 - r))) & M32


class RanrotW:
    def __init__(self, words):
        self.ring = [[words[2 * i], words[2 * i + 1]] for i in range(17)]
        self.write, self.lag = 0, 10
        for _ in range(31):
            self.next()

    def next(self):
        w, l = self.ring[self.write], self.ring[self.lag]
        y = (rotl(w[0], 19) + l[0]) & M32
        z = (rotl(w[1], 27) + l[1]) & M32
        self.ring[self.write] = [z, y]
        self.write = 16 if self.write == 0 else self.write - 1
        self.lag = 16 if self.lag == 0 else self.lag - 1
        return z


def stream(seed, file, run, chain):
    k = mix(seed & M32)
    for part in (file, run, chain):
        k = mix(k ^ (part & M32))
    words = []
    for _ in range(17):
        k = (k + GOLDEN) & M64
        z = output(k)
        words += [z & M32, z >> 32]
    return RanrotW(words)


CASES = [
    (17, 0, 0, 0),
    (17, 0, 0, 1),
    (17, 0, 0, 2),
    (17, 0, 1, 0),
    (17, 1, 0, 0),
    (17, 2, 5, 3),
    (0, 0, 0, 0),
    (4294967295, 3, 1000, 7),
]

def check_generator():
    """The generator against its own seeding: seed 1's first three Random()."""
    s, words = 1, []
    for _ in range(34):
        s = (s * 2891336453 + 1) & M32
        words.append(s)
    g = RanrotW(words)
    for expected in (0.38295560106238, 0.25917885202429, 0.18273972840577):
        b = g.next()
        assert abs((((b & 0x7FFFFFFF) << 32) + b) / 2**63 - expected) < 1e-14


if __name__ == "__main__":
    check_generator()
    for case in CASES:
        g = stream(*case)
        print(*case, *(g.next() for _ in range(6)))
