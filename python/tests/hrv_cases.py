"""The fixture recordings, as mkhrv descriptions, and the beats the listed one holds."""

from dataclasses import dataclass, field
from pathlib import Path

import pytest

SAMPLES = sorted((Path(__file__).resolve().parents[2] / "samples").glob("*.hrv"))

# Every class, the extreme intervals, a marker record between beats (never a beat itself),
# a beat word with the unused bits 9-12 set, and texts in code page 932: 日本 表 (the second
# byte of 表 is 0x5C, a backslash in ASCII), テスト, a lead byte without its second byte (0x81),
# a line feed, and bytes hidden behind a NUL.
BEAT_LINES = [
    "100 N",
    "128 V",
    "511 S",
    "0 A",
    "1 O",
    "marker 1 2",
    "200 U",
    "300 B",
    "400 K",
    "word 0xFFFE",
    "word 0x1E64",
]
LISTED_INTERVALS = [100, 128, 511, 0, 1, 200, 300, 400, 510, 100]
LISTED_CLASSES = [0, 2, 4, 7, 1, 3, 5, 6, 7, 0]
LISTED_INITIALS = ["N", "V", "S", "A", "O", "U", "B", "K", "A", "N"]

LISTED = "\n".join(
    [
        "creator_name = tests",
        r"modifier_name = \x83\x65\x83\x58\x83\x67",
        "ms_per_rr_unit = 7.8125",
        r"p_name = \x93\xfa\x96\x7b \x95\x5c",
        r"doc = line one\nline two",
        r"city = bad \x81 byte",
        r"id = abc\0hidden",
        "age = 62",
        "beats:",
        *BEAT_LINES,
        "",
    ]
)

BEAT_STREAM_AT = 128  # heading_size 124 + 4, mkhrv's default
LISTED_WORDS = sum(3 if line.startswith("marker") else 1 for line in BEAT_LINES)
LISTED_PATIENT_AT = BEAT_STREAM_AT + 2 * LISTED_WORDS + 6  # after the end mark

# No zero interval: an infinite calibration then gives infinities, not an invalid product.
NONZERO = "\n".join(["beats:", "100 N", "128 V", "1 S", "511 N", ""])


@dataclass(frozen=True)
class Fixture:
    name: str
    description: str
    settings: dict = field(default_factory=dict)
    writable: bool = True  # False: every writer meets an invalid floating-point operation

    def __str__(self):
        return self.name


FIXTURES = [
    Fixture("listed", LISTED),
    Fixture("no_end_mark", LISTED, {"end_mark": "no"}),
    Fixture("cut_in_beats", LISTED, {"cut": BEAT_STREAM_AT + 2 * 4 + 1}),
    Fixture("cut_in_header", LISTED, {"cut": 40}),
    Fixture("cut_in_patient", LISTED, {"cut": LISTED_PATIENT_AT + 30}),
    Fixture("empty", LISTED, {"cut": 0}),
    Fixture("patient_offset_negative", LISTED, {"patient_info_offset": -5}),
    Fixture("patient_past_end", LISTED, {"patient_block": "no", "patient_info_offset": 1 << 30}),
    Fixture("beats_before_file", "heading_size = -10\nend_mark = no\n"),
    Fixture("nan", LISTED, {"ms_per_rr_unit": "nan"}),
    Fixture("minus_nan", LISTED, {"ms_per_rr_unit": "-nan"}),
    Fixture("signalling_nan", LISTED, {"ms_per_rr_unit": "snan"}, writable=False),
    Fixture("inf_and_zero_interval", LISTED, {"ms_per_rr_unit": "inf"}, writable=False),
    Fixture("minus_inf", NONZERO, {"ms_per_rr_unit": "-inf"}),
    Fixture("zero", LISTED, {"ms_per_rr_unit": "0"}),
    Fixture("minus_zero", LISTED, {"ms_per_rr_unit": "0x80000000"}),
    Fixture("largest_float", LISTED, {"ms_per_rr_unit": "0x7F7FFFFF"}),
    Fixture("smallest_float", LISTED, {"ms_per_rr_unit": "0x00000001"}),
    Fixture("halves", LISTED, {"ms_per_rr_unit": "0.00005"}),
    Fixture("max_beats", "ms_per_rr_unit = 3.90625\nsynth_beats = 200000\n"),
    Fixture("over_max_beats", "synth_beats = 200003\nseed = 7\n"),
]

WRITABLE = [f for f in FIXTURES if f.writable]
NOT_WRITABLE = [f for f in FIXTURES if not f.writable]


def cases(fixtures):
    """Every sample and the given fixtures, as test parameters."""
    return [pytest.param(p, id=p.name) for p in SAMPLES] + [
        pytest.param(f, id=f.name) for f in fixtures
    ]


def path_of(case, fixture_files):
    return fixture_files[case.name] if isinstance(case, Fixture) else case
