"""The scattered-light response of the holvane program, from Python.

A spectrometer on the ground looks at the night sky towards a town some
kilometres away; what it measures is the town's light after air molecules
(Rayleigh scattering) and aerosol (Henyey-Greenstein scattering) have
scattered it into the line of sight, attenuated on both legs of its path.
The response is the share of the lamps' light that single scattering
delivers into the line of sight, per wavelength; the corrected spectrum is
the measured one divided by it.

These functions run the console program's own C++ code: the same reading of
its files, and responses with the same bits as the divisors the program
uses.

    >>> import holvane
    >>> p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    >>> holvane.response([450, 550, 600], p)          # per m^2 and steradian
    >>> holvane.suppression(p)                        # R(450 nm) / R(600 nm)
    >>> wavelength_nm, measured = holvane.read_spectrum("night-sky.txt")
    >>> corrected = holvane.correct(wavelength_nm, measured, p)
"""
from __future__ import annotations

import dataclasses
import math
import os
from typing import Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _core

__all__ = ["Parameters", "response", "correct", "suppression", "read_spectrum"]

PathLike = Union[str, "os.PathLike[str]"]
ArrayLike = npt.ArrayLike

# The parameter file's rows, in order: how write() annotates each value.
_REMARKS = (
    "zenith angle of the spectrometer's line of sight [deg]",
    "distance to the light source [km]",
    "shielding zenith angle of the lamps [deg]",
    "aerosol optical depth at the reference wavelength [-]",
    "reference wavelength of the aerosol optical depth [um]",
    "Angstrom exponent [-]",
    "asymmetry coefficient of the aerosol phase function [-]",
    "characteristic height of the aerosol layer [km]",
    "characteristic height of the molecular atmosphere [km]",
    "scaling factor of the corrected spectrum [-]",
)


@dataclasses.dataclass(frozen=True)
class Parameters:
    """The ten values of a parameter file, in the file's own units.

    The defaults are the program's built-in values. The values are converted
    to the model's units (radians, metres) exactly as the program converts
    the rows of holvaneconfig.txt, so Parameters.read(f) and Parameters with
    the same numbers give the same responses, bit for bit.

    Attributes:
        zenith_deg: zenith angle of the spectrometer's line of sight [deg].
        distance_km: distance from the spectrometer to the light source [km].
        shielding_deg: shielding zenith angle, the largest emission zenith
            angle of the lamps [deg].
        aerosol_depth: aerosol optical depth at the reference wavelength [-].
        reference_wavelength_um: reference wavelength of the aerosol optical
            depth [um].
        angstrom_exponent: Angstrom exponent of the aerosol optical depth [-].
        asymmetry: asymmetry coefficient of the Henyey-Greenstein phase
            function [-].
        aerosol_height_km: characteristic height of the aerosol layer [km].
        molecular_height_km: characteristic height of the molecular
            atmosphere [km].
        scale: scaling factor of the corrected spectrum [-].
    """

    zenith_deg: float = 60.0
    distance_km: float = 8.0
    shielding_deg: float = 180.0
    aerosol_depth: float = 0.4
    reference_wavelength_um: float = 0.5
    angstrom_exponent: float = 1.0
    asymmetry: float = 0.9
    aerosol_height_km: float = 2.0
    molecular_height_km: float = 8.0
    scale: float = 100000.0

    def __post_init__(self) -> None:
        for field in dataclasses.fields(self):
            object.__setattr__(self, field.name, float(getattr(self, field.name)))

    @classmethod
    def read(cls, path: PathLike) -> "Parameters":
        """Reads a parameter file (such as holvaneconfig.txt) by the program's
        rules: ten lines, one number at the start of each, the rest of a line
        a remark; a UTF-8 byte order mark is skipped.

        Raises:
            OSError: the file cannot be opened or read (FileNotFoundError,
                IsADirectoryError, ...).
            ValueError: a row is missing, does not begin with a number or has
                a decimal comma, with the program's message ("Unable to read
                parameter 4 from the file: ...").
        """
        return cls(*_core.read_parameter_file(os.fspath(path)))

    def write(self, path: PathLike) -> None:
        """Writes a parameter file that the program reads back to exactly
        these values, each row with a remark that names it."""
        with open(path, "w", encoding="ascii", newline="\n") as out:
            for value, remark in zip(self._values(), _REMARKS):
                out.write(f"{_exact(value):<24} {remark}\n")

    def replace(self, **changes: float) -> "Parameters":
        """A copy with these values changed, for sweeps:
        p.replace(aerosol_depth=0.2)."""
        return dataclasses.replace(self, **changes)

    def _values(self) -> Tuple[float, ...]:
        return tuple(getattr(self, field.name) for field in dataclasses.fields(self))


def _exact(value: float) -> str:
    """The shortest text that the program's "%lf" reads back as value."""
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return repr(value)


def response(wavelength_nm: ArrayLike, parameters: Parameters) -> Union[np.ndarray, float]:
    """The response at each wavelength [nm], per square metre and steradian:
    the divisor of the corrected spectrum.

    Any array-like of any shape; the result has its shape (a float for a
    scalar). Each value is, bit for bit, what the program divides by on a
    line of that wavelength (not-a-numbers, 0 and -0 included); all distinct
    wavelengths of one call are integrated together, on all cores.

    Raises:
        ValueError, TypeError: the wavelengths are not numbers.
        TypeError: parameters is not a Parameters.
    """
    if not isinstance(parameters, Parameters):
        raise TypeError(f"parameters must be holvane.Parameters, not {type(parameters).__name__}")
    wavelengths = np.asarray(wavelength_nm, dtype=np.float64)
    values = _core.responses(np.ascontiguousarray(wavelengths).reshape(-1), parameters._values())
    values = values.reshape(wavelengths.shape)
    return float(values) if wavelengths.ndim == 0 else values


def correct(wavelength_nm: ArrayLike, measured: ArrayLike,
            parameters: Parameters) -> Union[np.ndarray, float]:
    """The corrected spectrum: measured / response(wavelength_nm), as the
    corrected file has it ("%.3e" of each value gives the file's digits).

    measured is broadcast against wavelength_nm by numpy's rules. A response
    of zero gives an infinity (a not-a-number for a measured 0), as in the
    file, without a warning.

    Raises:
        ValueError: the two cannot be broadcast together, or are not numbers.
        TypeError: they are not numbers.
    """
    wavelengths, values = np.broadcast_arrays(np.asarray(wavelength_nm, dtype=np.float64),
                                              np.asarray(measured, dtype=np.float64))
    with np.errstate(divide="ignore", invalid="ignore"):
        corrected = values / response(wavelengths, parameters)
    return float(corrected) if np.ndim(corrected) == 0 else corrected


def suppression(parameters: Parameters) -> float:
    """The suppression figure R(450 nm) / R(600 nm): "%f" of it is the
    figure the program prints."""
    r600, r450 = response(np.array([600.0, 450.0]), parameters)
    return float(r450 / r600)


def read_spectrum(path: PathLike) -> Tuple[np.ndarray, np.ndarray]:
    """The wavelengths [nm] and measured values of a spectrum file's data
    lines, by the program's reading rules: a line whose first byte is # is a
    comment, a data line begins with two numbers separated by blanks or
    tabs, lines of any length; other lines are skipped.

    Returns two float64 arrays (empty for a file of comments only).

    Raises:
        OSError: the file cannot be opened or read.
        ValueError: it has lines but no data line ("Unable to find a data
            line in the file: ...").
    """
    return _core.read_spectrum(os.fspath(path))
