import os
from typing import Iterable, Literal, Optional, TypedDict, Union

import numpy as np
import numpy.typing as npt
import pandas

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Format = Literal["csv", "rr", "time-rr"]

FORMATS: tuple[str, ...]
MAX_BEATS: int

_Summary = TypedDict(
    "_Summary",
    {
        "patient_id": str,
        "start": str,
        "beats": int,
        "duration_s": Optional[float],
        "count_N": int,
        "count_O": int,
        "count_V": int,
        "count_U": int,
        "count_S": int,
        "count_B": int,
        "count_K": int,
        "count_A": int,
        "nn": int,
        "nn_pct": Optional[float],
        "mean_nn_ms": Optional[float],
        "sdnn_ms": Optional[float],
        "sdann_ms": Optional[float],
        "sdnn_index_ms": Optional[float],
        "rmssd_ms": Optional[float],
        "nn50": Optional[int],
        "pnn50_pct": Optional[float],
        "hrv_ti": Optional[float],
        "mean_hr_bpm": Optional[float],
        "spectral_segments": Optional[int],
        "vlf_ms2": Optional[float],
        "lf_ms2": Optional[float],
        "hf_ms2": Optional[float],
        "total_ms2": Optional[float],
        "lf_hf": Optional[float],
        "lf_nu": Optional[float],
        "hf_nu": Optional[float],
    },
)

class NotRegularFileError(OSError):
    """A path that names a FIFO, a device or a socket where a regular file is needed."""

class Recording:
    """One recording as read by brindor.read()."""

    def __len__(self) -> int: ...
    @property
    def path(self) -> Union[str, bytes]:
        """The path the recording was read from, as os.fspath() gave it."""
    @property
    def rr_ms(self) -> npt.NDArray[np.float64]:
        """Each beat's R-R interval in ms, as the CSV writes it; NaN where invalid."""
    @property
    def time_s(self) -> npt.NDArray[np.float64]:
        """Seconds from the start to the end of each beat's interval, as time-rr writes it."""
    @property
    def classes(self) -> npt.NDArray[np.str_]:
        """Each beat's class initial (dtype <U1): N, O, V, U, S, B, K or A."""
    @property
    def raw_intervals(self) -> npt.NDArray[np.uint16]:
        """Each beat's interval as stored, in units of header['ms_per_rr_unit']."""
    @property
    def raw_classes(self) -> npt.NDArray[np.uint8]:
        """Each beat's class code as stored, 0 (NORMAL) to 7 (ARTIFACT)."""
    @property
    def class_names(self) -> dict[str, str]:
        """Each class initial to its full name, in the order of the class codes."""
    @property
    def header(self) -> dict[str, Union[int, float, str]]:
        """The 14 header fields in file order."""
    @property
    def patient(self) -> dict[str, str]:
        """The 23 patient fields in file order, decoded from code page 932."""
    @property
    def patient_bytes(self) -> dict[str, bytes]:
        """The 23 patient fields as raw bytes, each up to its first NUL."""
    @property
    def warnings(self) -> list[str]:
        """What the read found missing or left out, in hrv2csv's words."""
    @property
    def nn(self) -> npt.NDArray[np.bool_]:
        """Whether each beat is an NN interval, by the rule summary() counts by."""
    def summary(self) -> _Summary:
        """The HRV summary: hrv2csv --summary's columns but `file`; None where empty."""
    def segments(self) -> pandas.DataFrame:
        """The 300-second segments: hrv2csv --segments' columns but `file`; NaN where empty."""
    def write(
        self,
        path: _Path,
        format: _Format = "csv",
        *,
        full_names: bool = False,
        patient: bool = True,
    ) -> None:
        """Write the recording to `path` in `format`, byte for byte as hrv2csv does."""
    def to_csv(self, path: _Path, full_names: bool = False, patient: bool = True) -> None:
        """Write the CSV to `path`, as write(path, 'csv', ...)."""
    def to_dataframe(self) -> pandas.DataFrame:
        """A DataFrame with the columns time_s, rr_ms and cls, one row per beat."""

def read(path: _Path, *, all_beats: bool = False) -> Recording:
    """Read the R-R data file at `path`; every beat with all_beats, else up to 200000."""

def summary_table(paths: Iterable[_Path], *, workers: Optional[int] = None) -> pandas.DataFrame:
    """The HRV summary of each file, one row per path in order, `file` first."""
