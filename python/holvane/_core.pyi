"""The holvane program's reading and writing of its files and its responses;
see the holvane package."""
from typing import List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
METHODS: List[str]

# (category, text): category "accuracy", "not positive" or "file"
Warnings = List[Tuple[str, str]]
FIGURE_WAVELENGTHS: Tuple[float, float]

def parameter_rows() -> List[Tuple[str, str, str, float]]: ...
def read_parameter_file(path: str) -> List[float]: ...
def evaluate(wavelengths_nm: Optional[np.ndarray], fields: Sequence[np.ndarray], out: np.ndarray, codes: np.ndarray,
             method: str, figures: bool, threads: int) -> List[Tuple[str, str, str, Tuple[str, int]]]: ...
def read_spectrum(path: str) -> Tuple[np.ndarray, np.ndarray, Warnings]: ...
def write_corrected(path: str, wavelengths_nm: npt.ArrayLike, measured: npt.ArrayLike, values: Sequence[float],
                    method: str, threads: int) -> None: ...
# (spectrum, corrected, written, message, reason, errno) for each spectrum;
# (category, text, spectrum) for each note; the refusal; the count of failures
def correct_files(paths: Sequence[str], values: Sequence[float], method: str, output_dir: str,
                  threads: int) -> Tuple[List[Tuple[str, str, bool, str, str, int]], List[Tuple[str, str, str]],
                                         str, str]: ...
def thread_request() -> Tuple[int, str, str]: ...
def parameter_text(numbers: Sequence[str]) -> str: ...
