"""hrv2csv's texts taken apart, to compare the module's values with them."""

import math
from decimal import ROUND_HALF_EVEN, Context, Decimal

_EXACT = Context(prec=400)
_CONTROL_ESCAPES = {"n": b"\n", "t": b"\t", "r": b"\r", "\\": b"\\"}


def interval_text(ms):
    """The text hrv2csv writes for an interval in ms: the exact binary value rounded half to
    even at the fourth decimal, no sign on a zero, +INF/-INF/+NAN/-NAN."""
    if math.isnan(ms):
        return "-NAN" if math.copysign(1.0, ms) < 0 else "+NAN"
    if math.isinf(ms):
        return "-INF" if ms < 0 else "+INF"
    text = format(Decimal(ms).quantize(Decimal("0.0001"), ROUND_HALF_EVEN, _EXACT), "f")
    return text[1:] if text.startswith("-") and set(text[1:]) <= set("0.") else text


def unescape_info(value):
    """The UTF-8 bytes of one --info value: its escapes undone."""
    out = bytearray()
    i = 0
    while i < len(value):
        b = value[i]
        if b == ord("\\"):
            kind = chr(value[i + 1])
            if kind == "x":
                out.append(int(value[i + 2 : i + 4], 16))
                i += 4
            else:
                out += _CONTROL_ESCAPES[kind]
                i += 2
        else:
            out.append(b)
            i += 1
    return bytes(out)


def info_fields(text):
    """--info's lines as (name, value as UTF-8 bytes), the file line left out."""
    fields = []
    for line in text.split(b"\n"):
        if not line:
            continue
        name, value = line.split(b"\t", 1)
        if name != b"file":
            fields.append((name.decode(), unescape_info(value)))
    return fields
