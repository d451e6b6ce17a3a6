#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/. Run once by hand when a
seed list changes; the results are kept in the tree. Real terminal descriptions come from
the machine's terminfo directories."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SEP = b"\n--\n"
TERMINFO_DIRS = ["/lib/terminfo", "/usr/share/terminfo"]
TERMINALS = [
    "xterm", "xterm-256color", "xterm-direct", "xterm-16color", "xterm-mono", "linux", "linux-16color",
    "vt100", "vt220", "vt52", "screen", "screen-256color", "tmux", "tmux-256color", "rxvt",
    "rxvt-unicode", "rxvt-unicode-256color", "dumb", "ansi", "cygwin", "putty", "st-256color",
    "kitty", "konsole", "gnome-256color", "alacritty", "mintty", "ms-terminal", "cons25", "sun",
    "wy50", "hp2621", "adm3a", "eterm-color", "iterm2", "foot", "xterm-kitty",
]


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def terminfo_file(term):
    for d in TERMINFO_DIRS:
        for sub in (term[0], "%x" % ord(term[0])):
            p = os.path.join(d, sub, term)
            if os.path.isfile(p):
                return p
    return None


def parameterized_strings(data):
    """The string capabilities holding '%' of a compiled description."""
    magic, names, nbool, nnum, nstr, tsize = struct.unpack_from("<6h", data, 0)
    numsize = 4 if magic == 0o1036 else 2
    at = 12 + names + nbool
    at += at % 2
    at += nnum * numsize
    offsets = struct.unpack_from("<%dh" % nstr, data, at)
    table = data[at + 2 * nstr: at + 2 * nstr + tsize]
    out = []
    for off in offsets:
        if off < 0:
            continue
        end = table.find(b"\0", off)
        s = table[off:end]
        if b"%" in s and s not in out:
            out.append(s)
    return out


def terminfo_seeds():
    caps = []
    count = 0
    for term in TERMINALS:
        p = terminfo_file(term)
        if not p:
            continue
        data = open(p, "rb").read()
        write("read_description_fuzz", term, data)
        count += 1
        for s in parameterized_strings(data):
            if s not in caps:
                caps.append(s)
    xterm = open(terminfo_file("xterm"), "rb").read()
    write("read_description_fuzz", "truncated-xterm", xterm[: len(xterm) // 2])
    write("read_description_fuzz", "magic-433", struct.pack("<h", 0o433) + xterm[2:64])
    write("read_description_fuzz", "huge-sizes", struct.pack("<6h", 0o432, 32767, 44, 39, 414, 32767) + b"x|y\0")
    write("read_description_fuzz", "minus-one", struct.pack("<6h", 0o432, 2, -1, -1, -1, -1) + b"x\0")
    return caps


def expand_seeds(caps):
    params = struct.pack("<9i", 1, 2, 3, 4, 5, 6, 7, 8, 9)
    samples = [
        b"%p1%d", b"%p1%{10}%+%d", b"%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", b"%p1%c", b"%p1%:-4d|",
        b"%p1%.3d", b"%p1%#x", b"%d", b"%z", b"%p1%{0}%/%d", b"%{2147483647}%{1}%+%d",
        b"%p1%p2%m%d", b"%p1%99999999999999999999d", b"%p1%.99999999d", b"%p1%65536d",
        b"%'a'%PA%gA%c", b"%p1%Pz%gz%X", b"%l", b"%s", b"%p1%:+ #10.5o",
    ]
    # INT_MIN / -1 and INT_MIN % -1.
    int_min = struct.pack("<9i", -2147483648, -1, 0, 0, 0, 0, 0, 0, 0)
    write("expand_capability_fuzz", "int-min-div", int_min + b"\x3c" + b"%p1%p2%/%d")
    write("expand_capability_fuzz", "int-min-mod", int_min + b"\x3c" + b"%p1%p2%m%d")
    for i, s in enumerate(samples):
        write("expand_capability_fuzz", "sample-%02d" % i, params + b"\x27" + s)
    for i, s in enumerate(caps[:30]):
        write("expand_capability_fuzz", "real-%02d" % i, params + b"\x27" + s)


def cli_seeds():
    # (mask of set variables, their values, arguments)
    cases = [
        (0, [], []),
        (0, [], ["stdin", "--exact"]),
        (0, [], ["a", "--list", "b", "--", "c", "-q", "--exact"]),
        (0, [], ["--", "--exact"]),
        (0, [], ["-", ""]),
        (0, [], ["--skip", "a", "--skip=b", "--skip", "--exact"]),
        (0, [], ["--bench", "--test"]),
        (0, [], ["--logfile", "out.txt"]),
        (0, [], ["--test-threads", "+4"]),
        (0, [], ["--test-threads", "18446744073709551616"]),
        (0, [], ["--test-threads=-1"]),
        (0, [], ["--color", "--exact"]),
        (0, [], ["-hq"]),
        (0, [], ["--help", "--colour"]),
        (0, [], ["-qZx"]),
        (0, [], ["--exact=1", "-y"]),
        (0, [], ["-q\xc3".encode("latin-1").decode("latin-1")]),
        (0, [], ["--ignored", "--include-ignored"]),
        (0, [], ["-Z", "a", "-Z", "b"]),
        (0, [], ["--format", "json"]),
        (1 << 6, [""], ["-Z", "unstable-options", "--format", "json", "--shuffle-seed", "7"]),
        (1 << 6, ["0"], ["-Zunstable-options", "--shuffle", "--fail-fast", "--format=junit"]),
        (1 << 6, ["1"], ["-Zfoo"]),
        (1 << 6 | 1 << 3, ["1", "100,50"], ["-Z", "unstable-options", "--report-time"]),
        (1 << 6 | 1 << 3, ["1", "100"], ["-Z", "unstable-options", "--ensure-time"]),
        (1 << 6 | 1 << 4, ["1", "50,50"], ["-Z", "unstable-options", "--report-time"]),
        (1 << 6 | 1 << 5, ["1", "1,2,3"], ["-Z", "unstable-options", "--report-time"]),
        (1 << 6 | 1 << 2, ["1", "x"], ["-Z", "unstable-options"]),
        (1 << 6 | 1 << 2 | 1 << 1, ["1", "1", "42"], ["-Z", "unstable-options", "--exclude-should-panic"]),
        (1 << 0, ["0"], ["--nocapture", "--nocapture"]),
        (1 << 0, ["false"], ["--show-output", "--list"]),
        (0, [], ["--force-run-in-process"]),
        # Bit 7: the first argument is the program's name.
        (1 << 7, [], ["C:\\build\\new_alarm_intake.exe", "--help"]),
        (1 << 7 | 1 << 6, ["1"], ["", "-Z", "unstable-options", "-h"]),
    ]
    for i, (mask, values, args) in enumerate(cases):
        fields = [v.encode() for v in values] + [a.encode("utf-8", "surrogateescape") for a in args]
        write("cli_parse_fuzz", "case-%02d" % i, bytes([mask]) + SEP.join(fields))
    write("cli_parse_fuzz", "not-utf8", bytes([0]) + SEP.join([b"--color", b"\xff\xfe", b"-\xc3"]))


LOSSY = [
    b"", b"plain ascii text", "grüße, 名前, 😀".encode(), b"\xff", b"\xc0\xaf", b"\xe0\x80\xaf",
    b"\xed\xa0\x80", b"\xed\x9f\xbf", b"\xf4\x90\x80\x80", b"\xf4\x8f\xbf\xbf", b"\xe2\x82", b"\xf0\x9f\x98",
    b"a\x80b", b"\xc2\xc2\xa9", b"\xf5\x80\x80\x80", b"\xef\xbf\xbe\xef\xbf\xbf",
    b"\xe1\x80\xe2\xf0\x91\x92\xf1\xbf\x41", b"0123456789abcdef\xe2\x82\xac0123456789abcdef",
    b"\x00\x01\x1b[31m\x7f", "€uro ü ß".encode() + b"\xfe",
]


def lossy_seeds():
    for i, s in enumerate(LOSSY):
        write("lossy_utf8_fuzz", "text-%02d" % i, s)


OUTPUTS = [
    b"", b"boom\n", b"\nthread 'x' (1) panicked at suite/tests/new_alarm_intake.cpp:10:5:\nassertion failed\n",
    b"quote \" backslash \\ tab \t cr \r ff \f bs \b nul \x00 esc \x1b del \x7f", "grüße 名前".encode() + b" \xff\xfe",
    b"a]]>b<?x<![CDATA[y]]>\n\n\r\n", b"\xef\xbf\xbe and \xef\xbf\xbf", b"<testcase name=\"x\"/>&amp;",
]


def report_seeds():
    names = [b"stdin_body_accepted", b"mod::sub::test", b"escape \"quote\" & <tag> \\ \x01 end",
             "unicode_名前_ü".encode(), b"bad\xffname", b"line\nfeed"]
    n = 0
    for kind in range(6):
        for j, out in enumerate(OUTPUTS):
            if (kind + j) % 2:
                continue
            control = bytes([kind | ((j % 4) << 3) | (0x20 if j % 3 else 0) | (0x40 if j % 2 else 0),
                             j % 16]) + struct.pack("<Q", 250_000_000 * j + 1_500_000)
            fields = [control, names[(kind + j) % len(names)], out, b"panicked after reporting success",
                      b"suite\\tests\\new_alarm_intake.cpp"]
            write("json_report_fuzz", "result-%02d" % n, SEP.join(fields))
            n += 1
    n = 0
    for j in range(0, len(OUTPUTS), 2):
        control = bytes([j % 2])
        fields = [b""]
        for i in range(4):
            kind = (i + j) % 5
            control += bytes([kind | (i % 4) << 3 | 0x20, 60 * i + j])
            fields += [names[(i + j) % len(names)], OUTPUTS[(i + j) % len(OUTPUTS)], b"message \"<&>\"\n"]
        fields[0] = control
        write("junit_report_fuzz", "run-%02d" % n, SEP.join(fields))
        n += 1
    for j, out in enumerate(OUTPUTS):
        control = bytes([1, 1 | 1 << 3, 0])
        write("junit_report_fuzz", "failed-%02d" % j, SEP.join([control, names[j % len(names)], out, b""]))


def main():
    caps = terminfo_seeds()
    expand_seeds(caps)
    cli_seeds()
    lossy_seeds()
    report_seeds()


if __name__ == "__main__":
    sys.exit(main())
