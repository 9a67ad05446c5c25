"""The holvane program's reading and writing of its files and its responses;
see the holvane package."""
from typing import List, Sequence, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
METHODS: List[str]

# (category, text): category "accuracy" or "not positive"
Warnings = List[Tuple[str, str]]

def parameter_rows() -> List[Tuple[str, str, str, float]]: ...
def read_parameter_file(path: str) -> List[float]: ...
def responses(wavelengths_nm: npt.ArrayLike, values: npt.ArrayLike, method: str) -> Tuple[np.ndarray, Warnings]: ...
def suppressions(values: npt.ArrayLike, method: str) -> Tuple[np.ndarray, Warnings]: ...
def read_spectrum(path: str) -> Tuple[np.ndarray, np.ndarray]: ...
def corrected_text(wavelengths_nm: npt.ArrayLike, measured: npt.ArrayLike, values: Sequence[float],
                   method: str) -> bytes: ...
