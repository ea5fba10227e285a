"""The README's example computes what it says on a recording whose NN intervals are known."""

import math
import re
from pathlib import Path

README = Path(__file__).resolve().parents[2] / "README.md"

# Units of 4 ms. NN intervals: beats 1, 2, 5, 6 and 9 (840, 760, 820, 780, 880 ms); beat 0
# has no beat before it, beats 4 and 8 follow a V and an A. Next to each other: 1-2 and 5-6.
BEATS = """ms_per_rr_unit = 4
beats:
200 N
210 N
190 N
150 V
250 N
205 N
195 N
100 A
200 N
220 N
"""


def example():
    text = README.read_text()
    python = text[text.index("\n## Python\n") :]
    return re.search(r"```python\n(.*?)```", python, re.S).group(1)


def test_the_readme_example_gives_mean_nn_sdnn_and_rmssd(mkhrv, capsys):
    path = mkhrv.make(BEATS)
    code = example().replace('"samples/rec01-day.hrv"', repr(str(path)))
    names = {}
    exec(compile(code, str(README), "exec"), names)
    assert names["mean_nn"] == 816.0
    assert math.isclose(names["sdnn"], math.sqrt(9120 / 4))
    assert math.isclose(names["rmssd"], math.sqrt((80**2 + 40**2) / 2))
    assert "5 NN" in capsys.readouterr().out


def test_the_readme_example_runs_on_a_sample(monkeypatch, capsys):
    monkeypatch.chdir(README.parent)
    exec(compile(example(), str(README), "exec"), {})
    assert re.fullmatch(r"\d+ NN: mean [\d.]+ ms, SDNN [\d.]+ ms, RMSSD [\d.]+ ms\n",
                        capsys.readouterr().out)
