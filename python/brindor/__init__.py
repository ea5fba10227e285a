"""R-R data files (.hrv) of Holter recordings as NumPy arrays.

>>> import brindor
>>> rec = brindor.read("rec01.hrv")
>>> rec.rr_ms, rec.time_s, rec.classes       # one entry per beat
>>> rec.write("rec01.time-rr.txt", "time-rr")

read() takes a recording the way the hrv2csv converter reads it, and Recording.write()
writes the very bytes hrv2csv writes: the module binds the converter's own reader and
writers.
"""

from ._brindor import FORMATS, MAX_BEATS, NotRegularFileError, Recording, read

__all__ = ["FORMATS", "MAX_BEATS", "NotRegularFileError", "Recording", "read"]

# Named where scripts import them from, not in the private extension module.
Recording.__module__ = __name__
read.__module__ = __name__
