"""The holvane program's reading and writing of its files and its responses;
see the holvane package."""
from typing import List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

__version__: str
METHODS: List[str]

# (category, text): category "accuracy" or "not positive"
Warnings = List[Tuple[str, str]]

def parameter_rows() -> List[Tuple[str, str, str, float]]: ...
def read_parameter_file(path: str) -> List[float]: ...
def evaluate(wavelengths_nm: Optional[np.ndarray], fields: Sequence[np.ndarray], out: np.ndarray, codes: np.ndarray,
             method: str, figures: bool) -> List[Tuple[str, str, str, Tuple[str, int]]]: ...
def read_spectrum(path: str) -> Tuple[np.ndarray, np.ndarray, Warnings]: ...
def corrected_text(wavelengths_nm: npt.ArrayLike, measured: npt.ArrayLike, values: Sequence[float],
                   method: str) -> bytes: ...
def corrected_files(paths: Sequence[str], values: Sequence[float],
                    method: str) -> Tuple[List[Tuple[str, Optional[bytes], str]], Warnings]: ...
