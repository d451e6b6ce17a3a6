#!/usr/bin/env python3
"""An independent SipHash-c-d written from the paper, used to produce the SipHash-1-3 values that
shuffle_test.cpp checks (the published test vectors cover SipHash-2-4 only; this script
reproduces two of them before it prints anything)."""

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v0, v1, v2, v3 = v
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return [v0, v1, v2, v3]


def siphash(c, d, key, msg):
    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D, k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    padded = msg + bytes((8 - (len(msg) + 1) % 8) % 8) + bytes([len(msg) & 0xFF])
    for i in range(0, len(padded), 8):
        m = int.from_bytes(padded[i:i + 8], "little")
        v[3] ^= m
        for _ in range(c):
            v = sipround(v)
        v[0] ^= m
    v[2] ^= 0xFF
    for _ in range(d):
        v = sipround(v)
    return v[0] ^ v[1] ^ v[2] ^ v[3]


paper_key = bytes(range(16))
# From the paper's appendix: the 15-byte message 00..0e, and the first vector of the reference
# implementation's table (empty message).
assert siphash(2, 4, paper_key, bytes(range(15))) == 0xA129CA6149BE45E5
assert siphash(2, 4, paper_key, b"") == 0x726FDB47DD0E0E31

for length in (0, 1, 7, 8, 9, 15, 16, 63):
    print("2-4 paper key len %2d: 0x%016x" % (length, siphash(2, 4, paper_key, bytes(range(length)))))
for length in (0, 1, 7, 8, 9, 15, 16, 63):
    print("1-3 zero key  len %2d: 0x%016x" % (length, siphash(1, 3, bytes(16), bytes(range(length)))))
for length in (0, 8, 15):
    print("1-3 paper key len %2d: 0x%016x" % (length, siphash(1, 3, paper_key, bytes(range(length)))))


def u64(n):
    return n.to_bytes(8, "little")


def shuffle(names, seed):
    m = u64(len(names))
    for name in names:
        m += u64(2) + name.encode() + b"\xff" + u64(0)
    digest = siphash(1, 3, bytes(16), m)
    order = list(names)
    state = seed
    for i in range(len(order)):
        state = siphash(1, 3, bytes(16), u64(state) + u64(digest))
        j = i + state % (len(order) - i)
        order[i], order[j] = order[j], order[i]
    return order


intake = ["message_file_body_accepted", "positional_mangled_body_rejected", "stdin_body_accepted"]
for seed in (0, 1, 42):
    print("shuffle seed %d: %s" % (seed, shuffle(intake, seed)))
