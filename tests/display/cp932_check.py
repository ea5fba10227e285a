"""rr::display::cp932_to_utf8 against Python's own codec: every text of one and two bytes,
every lead byte before every pair, and random texts, decoded by cp932_decode (its path the
first argument) must give what bytes.decode("cp932", "replace") gives."""

import random
import subprocess
import sys


def texts():
    yield b""
    for a in range(256):
        yield bytes([a])
        for b in range(256):
            yield bytes([a, b])
    # A lead byte, then a byte that may or may not pair with it, then one more.
    for a in range(0x80, 0x100):
        for b in range(256):
            yield bytes([a, b, 0x81])
    rng = random.Random(932)
    for _ in range(20000):
        yield bytes(rng.choice(range(256)) for _ in range(rng.randrange(1, 40)))
    yield "山田太郎 ﾔﾏﾀﾞ ①Ⅱ㈱ 表示 ソ".encode("cp932")


def main():
    cases = list(texts())
    given = b"".join(bytes([len(t)]) + t for t in cases)
    done = subprocess.run([sys.argv[1]], input=given, capture_output=True, check=True)
    got = done.stdout.split(b"\xff")
    assert got[-1] == b"" and len(got) == len(cases) + 1, "one answer for each text"
    wrong = [(t, g) for t, g in zip(cases, got)
             if g != t.decode("cp932", "replace").encode("utf-8")]
    for t, g in wrong[:20]:
        print(f"{t.hex(' ')}: {g.decode('utf-8', 'replace')!r}, Python: "
              f"{t.decode('cp932', 'replace')!r}")
    print(f"{len(cases)} texts, {len(wrong)} decoded otherwise than by Python")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
