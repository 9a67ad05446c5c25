"""The scattered-light response of the holvane program, from Python.

A spectrometer on the ground looks at the night sky towards a town some
kilometres away; what it measures is the town's light after air molecules
(Rayleigh scattering) and aerosol (Henyey-Greenstein scattering) have
scattered it into the line of sight, attenuated on both legs of its path.
The response is the share of the lamps' light that single scattering
delivers into the line of sight, per wavelength; the corrected spectrum is
the measured one divided by it.

These functions run the console program's own C++ code: the same reading
and writing of its files, and responses with the same bits as the divisors
the program uses. Every field of `Parameters` may be an array: the
functions broadcast the wavelengths against them by numpy's rules and
integrate all the parameter sets in one call, on all cores.

The default method here is ``method="exact"`` (tanh-sinh quadrature, the
bits of ``holvane --exact``), where the console program's default is the
refining trapezoid rule of its reference results. The trapezoid's responses
jump when a parameter moves a little, because each refinement can stop at
another pass: at the default parameters, d(suppression)/d(aerosol_depth) by
finite differences is -1.4534 at a step of 1e-3 and +6339 at 1e-8, where
the exact method gives -1.45331 at every step from 1e-3 to 1e-8; fits and
derivatives need the exact method, which is also the faster of the two.
``method="trapezoid"`` gives the program's default bits, to compare with
earlier results.

Examples
--------
>>> import holvane
>>> p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
>>> holvane.response([450, 550, 600], p)            # doctest: +ELLIPSIS
array([5.350...e-16, 3.571...e-16, 2.878...e-16])
>>> round(holvane.suppression(p), 4)               # R(450 nm) / R(600 nm)
1.8584
>>> maps = holvane.suppression(holvane.Parameters(zenith_deg=[30, 45, 60], shielding_deg=[[45], [90]]),
...                            method="exact")
>>> maps.shape
(2, 3)
"""
from __future__ import annotations

import dataclasses
import math
import sys
import os
import textwrap
import time
import warnings
from typing import Any, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _astro, _core

__version__ = _core.__version__

__all__ = ["Parameters", "response", "correct", "suppression", "sky", "read_spectrum", "write_corrected",
           "correct_file", "correct_spectrum", "Outcome", "HolvaneWarning", "AccuracyWarning", "ModelWarning",
           "__version__"]

PathLike = Union[str, "os.PathLike[str]"]
ArrayLike = npt.ArrayLike

# The parameter file's rows, as the program has them: (key, label, unit,
# built-in value, meaning).
_ROWS = tuple(_core.parameter_rows())
# The methods of integration, as the program has them.
_METHODS = tuple(_core.METHODS)


class HolvaneWarning(UserWarning):
    """A note of the program's, as it gives it on its error stream: the base
    of holvane's warnings, and itself the class of the notes on a spectrum
    file (skipped lines, decimal commas, UTF-16, no data line).

    Attributes
    ----------
    wavelengths : numpy.ndarray or None
        The wavelengths [nm] the note concerns (of a suppression figure's,
        450 and 600).
    mask : numpy.ndarray or None
        A boolean array of the result's shape, true where the note
        concerns the element: to drop or redo the flagged elements. None
        for the notes on files.
    """

    wavelengths: Any = None
    mask: Any = None


class AccuracyWarning(HolvaneWarning):
    """The refining trapezoid rule's responses (the program's default, the
    reference results' integration) differ from the exact ones by more than
    1e-3, an integration stopped before it met its tolerance, or the exact
    one estimates its error above 1e-8. ``method="exact"`` gives the exact
    responses, with the same digits on every system."""


class ModelWarning(HolvaneWarning, RuntimeWarning):
    """The responses are not the scattered light of any lamps: parameters
    outside the model's domain, responses that are not finite positive
    numbers (with their cause), rays below the horizon, or wavelengths that
    look like micrometres or metres."""


# The warning classes of the program's kinds of note, by their names in its
# table: those written above with their docstrings, and for a kind the
# table holds and this module does not, a HolvaneWarning of its own, so
# that a new kind needs no more than its row in the program.
_WARNINGS = {}
for _name in _core.WARNING_CLASSES:
    if _name not in globals():
        globals()[_name] = type(_name, (HolvaneWarning,), {
            "__doc__": "A note of the program's kind %s, as it gives it on its error stream." % _name,
            "__module__": __name__})
        __all__.append(_name)
    _WARNINGS[_name] = globals()[_name]
del _name

# Python's one default of its own: fully shielded lamps, not the
# program's 180 degrees.
_PYTHON_DEFAULTS = {"shielding_deg": 90.0}

_PARAMETERS_DOC = """The ten values of a parameter file, in the file's own units.

    The values are converted to the model's units (radians, metres) exactly
    as the program converts the rows of holvaneconfig.txt, so
    ``Parameters.read(f)`` and Parameters with the same numbers give the
    same responses, bit for bit.

    The defaults are the program's built-in values but for the shielding
    angle: 90 degrees, fully shielded lamps, where the program's built-in
    180 degrees would take rays below the horizon into the integral, where
    the model gives no response (not a number from 100 degrees on, and a
    figure without meaning before).

    Every field may be a scalar or an array-like; the functions broadcast
    the wavelengths against all array fields by numpy's rules. Scalars are
    converted with ``float()``, so ints, numpy scalars and numeric strings
    work; None and booleans are refused.

    Parameters
    ----------
{fields}

    Raises
    ------
    TypeError
        A value is None or a boolean.
    ValueError
        A value is a string that is no number.

    Examples
    --------
    >>> Parameters(zenith_deg=45, shielding_deg="45").zenith_deg
    45.0
    >>> Parameters().shielding_deg
    90.0
    >>> Parameters(distance_km=[2, 8, 30]).distance_km
    array([ 2.,  8., 30.])
    """


class _ParameterSet:
    """The methods of Parameters, whose fields are the program's rows."""

    def __post_init__(self) -> None:
        for field in dataclasses.fields(self):
            object.__setattr__(self, field.name, _number(field.name, getattr(self, field.name)))

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Parameters):
            return NotImplemented
        return all(np.array_equal(a, b) for a, b in zip(self._values(), other._values()))

    def __hash__(self) -> int:
        if self._is_array():
            raise TypeError("array-valued Parameters are not hashable")
        return hash(self._values())

    @classmethod
    def read(cls, path: PathLike) -> "Parameters":
        """Reads a parameter file (such as holvaneconfig.txt) by the program's
        rules: ten lines, one number at the start of each, the rest of a line
        a remark; a UTF-8 byte order mark is skipped.

        Parameters
        ----------
        path : str or os.PathLike
            The parameter file.

        Returns
        -------
        Parameters
            Its ten values.

        Raises
        ------
        OSError
            The file cannot be opened or read (FileNotFoundError,
            IsADirectoryError, ...), with the system's errno.
        ValueError
            A row is missing, does not begin with a number or has a decimal
            comma, with the program's message naming the file ("Unable to
            read parameter 4 from the file: ...") and, for a decimal comma,
            the row as it should be written.

        Examples
        --------
        >>> import os, tempfile
        >>> path = os.path.join(tempfile.mkdtemp(), "holvaneconfig.txt")
        >>> Parameters(zenith_deg=45, shielding_deg=45).write(path)
        >>> Parameters.read(path).shielding_deg
        45.0
        """
        values, found = _core.read_parameter_file(os.fspath(path))
        _warn(found, 2)
        return cls(*values)

    def write(self, path: PathLike) -> None:
        """Writes a parameter file that the program reads back to exactly
        these values, each row with a remark that names it.

        Parameters
        ----------
        path : str or os.PathLike
            Where to write it.

        Raises
        ------
        ValueError
            A field holds an array: a parameter file holds one set.
        OSError
            The file cannot be written.

        Examples
        --------
        >>> import os, tempfile
        >>> path = os.path.join(tempfile.mkdtemp(), "holvaneconfig.txt")
        >>> Parameters(zenith_deg=52.25).write(path)
        >>> print(open(path).readline().rstrip())
        52.25                    Zenith angle of the spectrometer [deg]
        """
        arrays = [f.name for f in dataclasses.fields(self) if np.ndim(getattr(self, f.name)) > 0]
        if arrays:
            raise ValueError("a parameter file holds one parameter set, but %s %s an array"
                             % (", ".join(arrays), "holds" if len(arrays) == 1 else "hold"))
        text = _core.parameter_text([_exact(value) for value in self._values()])
        with open(path, "w", encoding="ascii", newline="\n") as out:
            out.write(text)

    def replace(self, **changes: Any) -> "Parameters":
        """A copy with these values changed, for sweeps.

        Parameters
        ----------
        **changes
            Fields and their new values.

        Returns
        -------
        Parameters
            The copy.

        Examples
        --------
        >>> Parameters().replace(aerosol_depth=0.2).aerosol_depth
        0.2
        """
        return dataclasses.replace(self, **changes)

    def _values(self) -> Tuple[Any, ...]:
        return tuple(getattr(self, field.name) for field in dataclasses.fields(self))

    def _is_array(self) -> bool:
        return any(np.ndim(v) > 0 for v in self._values())


def _field_doc(key: str, meaning: str) -> str:
    """A field's lines in the docstring: its name, and its meaning from the
    program's row, capitalised and wrapped."""
    text = textwrap.fill(meaning[0].upper() + meaning[1:] + ".", width=72, initial_indent="        ",
                         subsequent_indent="        ")
    return f"    {key} : float or array_like\n{text}"


# One field for each of the program's rows, in its order, with the row's
# built-in value and its meaning: a new row is a new field.
Parameters = dataclasses.make_dataclass(
    "Parameters",
    [(key, Any, dataclasses.field(default=_PYTHON_DEFAULTS.get(key, built_in)))
     for key, _, _, built_in, _ in _ROWS],
    bases=(_ParameterSet,), frozen=True, eq=False)
Parameters.__module__ = __name__
Parameters.__doc__ = _PARAMETERS_DOC.format(fields="\n".join(_field_doc(key, meaning)
                                                             for key, _, _, _, meaning in _ROWS))


def _number(name: str, value: Any) -> Any:
    """A field's value as a float, or a read-only float64 array."""
    if value is None or isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be a number or an array of numbers, not {value!r}")
    _refuse_non_numbers(name, value)
    if isinstance(value, (str, bytes)) or np.ndim(value) == 0:
        return float(value)
    array = np.array(value)
    _refuse_non_numbers(name, array)
    array = array.astype(np.float64)
    array.flags.writeable = False
    return array


def _refuse_non_numbers(name: str, value: Any) -> None:
    """Refuses what numpy would turn into a number without meaning: complex
    values (their real part), dates and durations (a count of days or
    seconds), objects, masked arrays (their mask lost) and booleans, also
    inside a list ([True, 550] reads as 1 nm)."""
    if isinstance(value, np.ma.MaskedArray):
        raise TypeError(f"{name} must not be a masked array: the mask would be lost (fill it first)")
    if isinstance(value, (complex, np.complexfloating, np.datetime64, np.timedelta64)):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    if isinstance(value, (list, tuple)):
        for element in np.array(value, dtype=object).flat:
            if element is None or isinstance(element, (bool, np.bool_)):
                raise TypeError(f"{name} must hold numbers, not None or booleans")
            _refuse_non_numbers(name, element)
        return
    kind = getattr(getattr(value, "dtype", None), "kind", None)
    if kind == "b":
        raise TypeError(f"{name} must hold numbers, not booleans")
    if kind in ("c", "M", "m", "O"):
        what = {"c": "complex values", "M": "dates", "m": "durations", "O": "objects"}[kind]
        raise TypeError(f"{name} must hold real numbers, not {what}")


def _exact(value: float) -> str:
    """The shortest text that the program's number reading takes back as
    value."""
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return repr(value)


def _wavelengths(wavelength_nm: ArrayLike, name: str = "wavelength_nm") -> np.ndarray:
    _refuse_non_numbers(name, wavelength_nm)
    array = np.asarray(wavelength_nm)
    _refuse_non_numbers(name, array)
    if array.dtype.kind in "US":
        array = array.astype(np.float64)
    return np.asarray(array, dtype=np.float64)


def _check(parameters: Any, method: str) -> None:
    if not isinstance(parameters, Parameters):
        raise TypeError(f"parameters must be holvane.Parameters, not {type(parameters).__name__}")
    if method not in _METHODS:
        names = ", ".join(f'"{m}"' for m in _METHODS[:-1]) + f' or "{_METHODS[-1]}"'
        raise ValueError(f"method must be {names}, not {method!r}")


def _warn_one(category: str, text: str, stacklevel: int, wavelengths: Any = None, mask: Any = None) -> None:
    """Warns the program's note, in Python's words already, as the warning
    class its kind names (the program's table of notes names it)."""
    warning = _WARNINGS[category](text)
    warning.wavelengths = wavelengths
    warning.mask = mask
    warnings.warn(warning, stacklevel=stacklevel + 1)


def _warn(found, stacklevel: int) -> None:
    for category, text in found:
        _warn_one(category, text, stacklevel + 1)


class _Progress:
    """How far a long call has got, where the caller asked to see it: tqdm's
    bar where tqdm is installed (Debian's python3-tqdm), else one plain line
    on the error stream, redrawn in place and cleared at the end."""

    def __init__(self, total: int, unit: str):
        self.total, self.unit, self.done, self.width = total, unit, 0, 0
        self.started = time.monotonic()
        try:
            from tqdm import tqdm
            self.bar = tqdm(total=total, unit=unit, unit_scale=True, leave=False, file=sys.stderr)
        except ImportError:
            self.bar = None

    def __call__(self, done: int) -> None:
        if self.bar is not None:
            self.bar.update(done - self.done)
        else:
            seconds = time.monotonic() - self.started
            line = "holvane: %d of %d %s (%.0f%%)" % (done, self.total, self.unit, 100 * done / max(self.total, 1))
            if 0 < done < self.total:
                line += ", about %.0f s left" % (seconds * (self.total / done - 1))
            sys.stderr.write("\r" + line + " " * max(0, self.width - len(line)))
            sys.stderr.flush()
            self.width = len(line)
        self.done = done

    def close(self) -> None:
        if self.bar is not None:
            self.bar.close()
        elif self.width:
            sys.stderr.write("\r" + " " * self.width + "\r")
            sys.stderr.flush()


def _evaluate(parameters: Parameters, wavelengths: Any, method: str, stacklevel: int, threads: int = 0,
              progress: bool = False) -> np.ndarray:
    """The responses at the wavelengths (an array), or with wavelengths None
    the suppression figures, of the parameter sets, in their broadcast
    shape; warns what the integrations found, each warning with the
    elements it concerns. The broadcast is never copied: the module reads
    views of it a stretch at a time."""
    fields = [np.asarray(v, dtype=np.float64) for v in parameters._values()]
    leading = [] if wavelengths is None else [wavelengths]
    shapes = [a.shape for a in leading + fields]
    try:
        # Scalars alone (a fit's call) need no broadcast.
        shape = np.broadcast_shapes(*shapes) if any(shapes) else ()
    except ValueError:
        raise ValueError(_not_broadcasting(parameters, tuple(leading), fields)) from None
    out = np.empty(shape)
    codes = np.zeros(shape, dtype=np.uint32)
    # The module broadcasts the arrays itself, by numpy's rules.
    shown = _Progress(out.size, "figures" if wavelengths is None else "responses") if progress else None
    try:
        found = _core.evaluate(wavelengths, fields, out, codes, method, wavelengths is None, threads,
                               None if shown is None else lambda done, n: shown(done))
    finally:
        if shown is not None:
            shown.close()
    for category, text, _, (kind, value) in found:
        if kind == "bits":
            mask = (codes & np.uint32(value)) != 0
        elif kind == "cause":
            mask = (codes >> np.uint32(24)) == np.uint32(value)
        else:
            mask = np.ones(shape, dtype=bool)
        concerned = (np.unique(np.broadcast_to(wavelengths, shape)[mask]) if leading
                     else np.array(_core.FIGURE_WAVELENGTHS))
        _warn_one(category, text, stacklevel + 1, wavelengths=concerned, mask=mask)
    return out


def _not_broadcasting(parameters: Parameters, leading: Tuple[np.ndarray, ...], fields: List[np.ndarray]) -> str:
    """Names the arrays that do not broadcast together: the first pair."""
    leading_names = ["wavelength_nm", "measured"][:len(leading)]
    named = list(zip(leading_names, leading)) + [(f.name, a) for f, a in zip(dataclasses.fields(parameters), fields)]
    named = [(n, a) for n, a in named if a.ndim > 0]
    for i, (first, a) in enumerate(named):
        for second, b in named[i + 1:]:
            try:
                np.broadcast_shapes(a.shape, b.shape)
            except ValueError:
                return f"{first} of shape {a.shape} and {second} of shape {b.shape} do not broadcast together"
    return "the arrays do not broadcast together: " + ", ".join(f"{n} {a.shape}" for n, a in named)


def _columns(columns: Optional[Tuple[int, int]]) -> Tuple[int, int]:
    """The columns for the program: (0, 0) for its own choice."""
    if columns is None:
        return (0, 0)
    if (len(columns) != 2 or any(isinstance(c, bool) or not isinstance(c, (int, np.integer)) or c < 1 for c in columns)
            or columns[0] == columns[1]):
        raise ValueError(f"columns must be two different column numbers from 1, not {columns!r}")
    return (int(columns[0]), int(columns[1]))


def _threads(threads: Optional[int]) -> int:
    """The threads for the program: 0 for its own choice, which is
    $HOLVANE_THREADS where it is set (a value that is no count refused, one
    above the cores capped with a warning)."""
    if threads is None:
        _, refusal, note = _core.thread_request()
        if refusal:
            raise ValueError(refusal)
        if note:
            warnings.warn(HolvaneWarning(note), stacklevel=3)
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)) or threads < 1:
        raise ValueError(f"threads must be a whole number of 1 or more, or None, not {threads!r}")
    return int(threads)


def _response(wavelength_nm: ArrayLike, parameters: Parameters, method: str, stacklevel: int,
              threads: Optional[int] = None, progress: bool = False) -> np.ndarray:
    _check(parameters, method)
    # A Quantity of any spectral unit, in nanometres.
    wavelengths = _astro.to_nm(wavelength_nm) if _astro.is_quantity(wavelength_nm) else _wavelengths(wavelength_nm)
    small = np.isfinite(wavelengths) & (wavelengths <= 10)
    responses = _evaluate(parameters, wavelengths, method, stacklevel + 1, _threads(threads), progress)
    if small.any():
        _warn_one("ModelWarning", f"holvane: wavelengths at or below 10 nm, such as {wavelengths[small].flat[0]!r}:"
                  " wavelengths are in nanometres; were these in micrometres or metres?", stacklevel + 1,
                  wavelengths=np.unique(wavelengths[small]), mask=np.broadcast_to(small, np.shape(responses)))
    return responses


# The docstrings' shared parameters, written once: a line "@NAME@" in a
# docstring stands for the block of that name.
_DOC_BLOCKS = {
    "THREADS": """    threads : int, optional
        How many threads integrate (default: every core the process may
        use, or $HOLVANE_THREADS where it is set): 1 in each worker of a
        cluster that runs many workers on one machine.
""",
    "PROGRESS": """    progress : bool, optional
        Show how far the call has got on the error stream: tqdm's bar where
        tqdm is installed, else one plain line, cleared at the end.
""",
}


def _shared_doc(function):
    for name, block in _DOC_BLOCKS.items():
        function.__doc__ = function.__doc__.replace("    @%s@\n" % name, block)
    return function


def _scalar_or(array: np.ndarray) -> Union[np.ndarray, float]:
    return float(array) if np.ndim(array) == 0 else array


@_shared_doc
def response(wavelength_nm: ArrayLike, parameters: Parameters,
             method: str = "exact", threads: Optional[int] = None,
             progress: bool = False) -> Union[np.ndarray, float]:
    """The response at each wavelength, per square metre and steradian: the
    divisor of the corrected spectrum.

    Parameters
    ----------
    wavelength_nm : array_like
        Wavelengths [nm], of any shape, broadcast against the array fields
        of parameters.
    parameters : Parameters
        The parameter set, or sets.
    method : {"exact", "trapezoid"}
        "exact" (the default): tanh-sinh quadrature to a relative error of
        1e-10 or less, the bits of ``holvane --exact``; smooth in every
        parameter, as fits and derivatives need.
        "trapezoid": the refining trapezoid rule of the program's default
        run, its bits; it is checked against the exact responses, and an
        AccuracyWarning says where the two differ by more than 1e-3.
    @THREADS@
    @PROGRESS@

    Returns
    -------
    numpy.ndarray or float
        The responses, of the broadcast shape (a float for a scalar). Each
        value is, bit for bit, what the program divides by on a line of
        that wavelength with that parameter set (not-a-numbers, 0 and -0
        included); all of one call are integrated together, on all cores.

    Raises
    ------
    TypeError
        parameters is not a Parameters, or a wavelength is None or a
        boolean.
    ValueError
        The shapes do not broadcast, a wavelength is no number, or method
        is neither of the two.

    Warns
    -----
    AccuracyWarning
        The trapezoid rule is off the exact responses by more than 1e-3.
    ModelWarning
        Responses that are not finite positive numbers, naming the cause;
        wavelengths at or below 10 nm (micrometres or metres by mistake).

    Examples
    --------
    >>> p = Parameters(zenith_deg=45, shielding_deg=45)
    >>> float("%.4e" % response(550, p))
    3.5713e-16
    >>> response([450, 600], p, method="exact").shape
    (2,)
    """
    responses = _scalar_or(_response(wavelength_nm, parameters, method, stacklevel=2, threads=threads,
                                     progress=progress))
    if _astro.is_quantity(wavelength_nm):
        return responses * _astro.units().Unit(_astro.RESPONSE_UNIT)
    return responses


@_shared_doc
def correct(wavelength_nm: ArrayLike, measured: ArrayLike, parameters: Parameters,
            method: str = "exact", threads: Optional[int] = None,
            progress: bool = False) -> Union[np.ndarray, float]:
    """The corrected spectrum: measured / response(wavelength_nm), as the
    corrected file has it ("%.3e" of each value gives the file's digits).

    Parameters
    ----------
    wavelength_nm : array_like
        Wavelengths [nm].
    measured : array_like
        The measured values, broadcast against the responses.
    parameters : Parameters
        The parameter set, or sets.
    method : {"exact", "trapezoid"}
        As in `response`.
    @THREADS@
    @PROGRESS@

    Returns
    -------
    numpy.ndarray or float
        The corrected values. A response of zero gives an infinity (a
        not-a-number for a measured 0), as in the file; the warning on it is
        the program's, not numpy's "divide by zero".

    Raises
    ------
    ValueError
        The shapes do not broadcast, or are not numbers.
    TypeError
        They are None or booleans.

    Warns
    -----
    AccuracyWarning, ModelWarning
        As `response`.

    Examples
    --------
    >>> p = Parameters(zenith_deg=45, shielding_deg=45)
    >>> "%.3e" % correct(550, 3.5713e-13, p)
    '1.000e+03'
    """
    responses = _response(wavelength_nm, parameters, method, stacklevel=2, threads=threads, progress=progress)
    measured, mask = _astro.unmasked(measured)
    measured, unit = _astro.value_and_unit(measured)
    values = _wavelengths(measured, "measured")
    with np.errstate(divide="ignore", invalid="ignore"):
        corrected = values / responses
    # A measured Quantity keeps its unit, times m^2 sr, and a Masked one
    # its mask.
    if unit is not None or _astro.is_quantity(wavelength_nm):
        u = _astro.units()
        return _astro.masked(_scalar_or(corrected) * ((unit if unit is not None else u.dimensionless_unscaled)
                                                      * u.m ** 2 * u.sr), mask)
    return _astro.masked(_scalar_or(corrected), mask)


@_shared_doc
def sky(wavelength_nm: ArrayLike, lamp: ArrayLike, parameters: Parameters,
        method: str = "exact", threads: Optional[int] = None,
        progress: bool = False) -> Union[np.ndarray, float]:
    """What the spectrometer would measure of a known lamp spectrum: the
    forward direction of `correct`, for planning a measurement.

    Parameters
    ----------
    wavelength_nm : array_like
        Wavelengths [nm].
    lamp : array_like
        The lamps' spectrum in the corrected file's units (that is, with the
        scaling factor of parameters), broadcast against the responses.
    parameters : Parameters
        The parameter set, or sets.
    method : {"exact", "trapezoid"}
        As in `response`.
    @THREADS@
    @PROGRESS@

    Returns
    -------
    numpy.ndarray or float
        lamp * response(wavelength_nm): the measured spectrum that
        `correct` turns back into lamp.

    Examples
    --------
    >>> p = Parameters(zenith_deg=45, shielding_deg=45)
    >>> "%.3e" % correct(550, sky(550, 1000.0, p), p)
    '1.000e+03'
    """
    responses = _response(wavelength_nm, parameters, method, stacklevel=2, threads=threads, progress=progress)
    lamp, mask = _astro.unmasked(lamp)
    lamp, unit = _astro.value_and_unit(lamp)
    measured = _scalar_or(_wavelengths(lamp, "lamp") * responses)
    if unit is not None or _astro.is_quantity(wavelength_nm):
        u = _astro.units()
        return _astro.masked(measured * ((unit if unit is not None else u.dimensionless_unscaled)
                                         / (u.m ** 2 * u.sr)), mask)
    return _astro.masked(measured, mask)


def correct_spectrum(spectrum: Any, parameters: Parameters, method: str = "exact",
                     threads: Optional[int] = None) -> Any:
    """Corrects a specutils ``Spectrum1D``: its flux divided by the response
    at each point of its spectral axis (of any unit: wavelength, frequency,
    energy, wave number), its uncertainty corrected by its kind and its
    mask kept, as the program corrects a spectrum file's values.

    Parameters
    ----------
    spectrum : specutils.Spectrum1D
        The measured spectrum, its spectral axis the last axis of its flux.
    parameters : Parameters
        One parameter set.
    method : {"exact", "trapezoid"}
        As in `response`.
    threads : int, optional
        As in `response`.

    Returns
    -------
    specutils.Spectrum1D
        The corrected spectrum: its flux in the measured unit times m^2 sr,
        the same spectral axis, the uncertainty corrected by the same
        responses where it has one (a StdDevUncertainty divided by the
        response r, a VarianceUncertainty by r twice, an InverseVariance
        multiplied by r twice), the mask as it was, and in
        ``meta["holvane"]`` the program's version, the method and the ten
        parameters.

    Raises
    ------
    ValueError
        An uncertainty of another kind, which has no rule of correction.

    Examples
    --------
    >>> import numpy as np, astropy.units as u
    >>> from specutils import Spectrum1D
    >>> measured = Spectrum1D(flux=[3.5713e-13] * u.Jy, spectral_axis=[5500] * u.AA)
    >>> corrected = correct_spectrum(measured, Parameters(zenith_deg=45, shielding_deg=45))
    >>> "%.3e %s" % (corrected.flux.value[0], corrected.flux.unit)
    '1.000e+03 Jy m2 sr'
    """
    specutils = _astro.specutils()
    _check(parameters, method)
    if parameters._is_array():
        raise ValueError("a spectrum is corrected with one parameter set, not arrays of them")
    from astropy.nddata import InverseVariance, StdDevUncertainty, VarianceUncertainty
    kinds = {StdDevUncertainty: _astro.STD, VarianceUncertainty: _astro.VARIANCE,
             InverseVariance: _astro.INVERSE_VARIANCE}
    if spectrum.uncertainty is not None and type(spectrum.uncertainty) not in kinds:
        raise ValueError(f"an uncertainty of the kind {type(spectrum.uncertainty).__name__} is not corrected: give a"
                         " StdDevUncertainty, a VarianceUncertainty or an InverseVariance")
    responses = _response(spectrum.spectral_axis, parameters, method, stacklevel=2, threads=threads)
    u = _astro.units()
    with np.errstate(divide="ignore", invalid="ignore"):
        flux = (spectrum.flux.value / responses) * (spectrum.flux.unit * u.m ** 2 * u.sr)
    uncertainty = None
    if spectrum.uncertainty is not None:
        kind = kinds[type(spectrum.uncertainty)]
        uncertainty = type(spectrum.uncertainty)(
            _astro.corrected_uncertainty(np.asarray(spectrum.uncertainty.array, dtype=np.float64), kind, responses),
            unit=None if spectrum.uncertainty.unit is None else _astro.corrected_unit(spectrum.uncertainty.unit, kind))
    meta = _astro.spectrum_meta(spectrum.meta, {f.name: getattr(parameters, f.name)
                                                for f in dataclasses.fields(parameters)}, method, __version__)
    return specutils.Spectrum1D(flux=flux, spectral_axis=spectrum.spectral_axis, uncertainty=uncertainty,
                                mask=None if spectrum.mask is None else np.array(spectrum.mask), meta=meta)


@_shared_doc
def suppression(parameters: Parameters, method: str = "exact",
                threads: Optional[int] = None, progress: bool = False) -> Union[np.ndarray, float]:
    """The suppression figure R(450 nm) / R(600 nm): "%f" of it is the
    figure the program prints.

    Parameters
    ----------
    parameters : Parameters
        The parameter set, or sets: the result has the broadcast shape of
        its array fields.
    method : {"exact", "trapezoid"}
        As in `response`; with "trapezoid" an AccuracyWarning says where
        the figure is off the exact one by more than 1e-3.
    @THREADS@
    @PROGRESS@

    Returns
    -------
    numpy.ndarray or float
        The figures.

    Examples
    --------
    >>> "%f" % suppression(Parameters(zenith_deg=30, shielding_deg=20))
    '1.942377'
    >>> "%f" % suppression(Parameters(zenith_deg=30, shielding_deg=20), method="trapezoid")  # the program's
    '1.942401'
    >>> suppression(Parameters(shielding_deg=[45, 60, 90])).shape
    (3,)
    """
    _check(parameters, method)
    return _scalar_or(_evaluate(parameters, None, method, stacklevel=2, threads=_threads(threads),
                                progress=progress))


def read_spectrum(path: PathLike, columns: Optional[Tuple[int, int]] = None) -> Tuple[np.ndarray, np.ndarray]:
    """The wavelengths and measured values of a spectrum file's data lines,
    by the program's reading rules.

    A line whose first byte is # is a comment, a data line begins with two
    numbers separated by blanks or tabs, lines of any length; other lines
    are skipped. A spectrometer's export of values separated by semicolons,
    tabs, commas or blanks, with header rows and decimal points or commas,
    in UTF-8 or Latin-1, is read as the program reads it: its columns by
    their headers' names and units (a wavelength in Å or µm, a frequency,
    a wave number or an energy converted to nm), a pixel index never the
    wavelength. The whole file is read, block after block. A FITS file is
    read through astropy (see `correct_file`).

    Parameters
    ----------
    path : str or os.PathLike
        The spectrum file.
    columns : (int, int), optional
        In a file of delimited values, the wavelength's and the measured
        value's columns, from 1, as the program's ``--columns W,V``.

    Returns
    -------
    wavelength_nm, measured : numpy.ndarray
        Two float64 arrays (empty for a file of comments only).

    Raises
    ------
    OSError
        The file cannot be opened or read, with the system's errno.
    ValueError
        It has lines but no data line ("Unable to find a data line in the
        file: ..."), with the program's note on the skipped lines; or it
        could mean two things ("Unable to read the file: ..."), with the
        note that names the line or the column: a pixel index where the
        wavelength would be, a mark that could be a thousands mark, two
        columns of values, a Raman shift, an axis without its unit.

    Warns
    -----
    HolvaneWarning
        The program's notes on the file: lines skipped (and the first of
        them that shows another format, such as a decimal comma), a UTF-16
        file, a file without a data line.

    Examples
    --------
    >>> import os, tempfile
    >>> path = os.path.join(tempfile.mkdtemp(), "s.txt")
    >>> _ = open(path, "w").write("# a comment\\n550 1000\\n600\\t2000 remark\\n")
    >>> read_spectrum(path)
    (array([550., 600.]), array([1000., 2000.]))
    """
    if _astro.is_fits(os.fsdecode(path)):
        spectrum = _astro.read_fits(os.fsdecode(path))
        return spectrum.wavelength_nm, spectrum.flux
    wavelength_nm, measured, found = _core.read_spectrum(os.fspath(path), _columns(columns))
    _warn(found, stacklevel=2)
    return wavelength_nm, measured


@_shared_doc
def write_corrected(path: PathLike, wavelength_nm: ArrayLike, measured: ArrayLike, parameters: Parameters,
                    method: str = "exact", threads: Optional[int] = None) -> None:
    """Writes the corrected file that the program writes for a spectrum of
    these data lines alone, byte for byte as it does on Linux: the header
    block, then one line per value. A spectrum file's comment lines are not
    its business: `correct_file` corrects a file as the program does,
    comments and notes included.

    Parameters
    ----------
    path : str or os.PathLike
        Where to write it.
    wavelength_nm, measured : array_like
        The spectrum's data lines, in order (1-D, broadcast together).
    parameters : Parameters
        One parameter set.
    method : {"exact", "trapezoid"}
        As in `response`; "exact" adds the header line that names it, as
        ``holvane --exact`` does.
    @THREADS@

    Raises
    ------
    ValueError
        parameters holds arrays, or the data are not 1-D.
    OSError
        The file cannot be written.

    Examples
    --------
    >>> import os, tempfile
    >>> path = os.path.join(tempfile.mkdtemp(), "s_cor.txt")
    >>> write_corrected(path, [550], [3.5713e-13], Parameters(zenith_deg=45, shielding_deg=45))
    >>> open(path).read().splitlines()[-1]
    '550\\t1.000e+03'
    """
    _check(parameters, method)
    if parameters._is_array():
        raise ValueError("a corrected file is written for one parameter set, not arrays of them")
    wavelengths, values = np.broadcast_arrays(_wavelengths(wavelength_nm), _wavelengths(measured, "measured"))
    if wavelengths.ndim != 1:
        raise ValueError("the data lines are one-dimensional: a wavelength and a measured value each")
    _core.write_corrected(os.fspath(path), np.ascontiguousarray(wavelengths), np.ascontiguousarray(values),
                          parameters._values(), method, _threads(threads))


@_shared_doc
def correct_file(spectrum_path: Union[PathLike, Sequence[PathLike]], parameters: Parameters,
                 method: str = "exact", output_dir: Optional[PathLike] = None,
                 threads: Optional[int] = None, columns: Optional[Tuple[int, int]] = None,
                 progress: bool = False) -> Union[str, List[str]]:
    """Corrects spectrum files exactly as the program does: each into the
    corrected file of the program's name for it (``night.txt`` gives
    ``night_cor.txt``, beside it), with the same header block, copied
    comment lines and data lines, byte for byte with the program run on
    them with the same parameters and method, and written as the program
    replaces its files (a file of its own beside it, named only when it
    is complete, the old file's mode kept, a symbolic link written
    through, every write checked, synced, renamed);
    the program's notes come as warnings, naming their spectrum where
    there are several.

    Parameters
    ----------
    spectrum_path : str or os.PathLike, or a sequence of them
        The spectrum file, or several: a night of spectra from one
        instrument integrates each wavelength of its grid once, as the
        program does with several files.
    parameters : Parameters
        One parameter set.
    method : {"exact", "trapezoid"}
        As in `response`; "exact" adds the header line that names it.
    output_dir : str or os.PathLike, optional
        A folder to write every corrected file into, under its usual name
        (``night/a.txt`` gives ``output_dir/a_cor.txt``), as ``holvane
        --output-dir`` does; by default each goes beside its spectrum.
    @THREADS@
    @PROGRESS@
    columns : (int, int), optional
        As in `read_spectrum`: a delimited file's wavelength and measured
        columns, from 1.

    Returns
    -------
    str or list of str
        The corrected file's path, or the paths of those written.

    Raises
    ------
    OSError
        A spectrum file cannot be opened or read, or a corrected file
        written (FileNotFoundError, IsADirectoryError, ...).
    ValueError
        A spectrum file holds lines but no data line, with the program's
        note on what they hold; parameters holds arrays; or two spectra
        would be corrected into one file, or a corrected file would be one
        of the spectra (through a link, say), which refuses them all before
        any is written (every `Outcome` in ``outcomes`` not written, its
        message the refusal). With several files, each is read, corrected and written
        in turn, as the program does (so that a list may hold a spectrum's
        own corrected file after it); one that fails leaves its old
        corrected file and the others are corrected all the same. The
        error, that of the first file that failed, counts them all, and its
        ``outcomes`` holds an `Outcome` for every file.
    KeyboardInterrupt
        Ctrl-C, heard between blocks of lines: the corrected file being
        written is left as it was, and those before it are complete.

    Warns
    -----
    AccuracyWarning, ModelWarning
        The program's notes, as `response` gives them, and its notes on
        skipped lines; all but the note on the suppression figure, which
        `suppression` gives.

    Examples
    --------
    >>> import os, tempfile
    >>> folder = tempfile.mkdtemp()
    >>> with open(os.path.join(folder, "night.txt"), "w") as f:
    ...     _ = f.write("# one line\\n550 3.5713e-13\\n")
    >>> path = correct_file(os.path.join(folder, "night.txt"), Parameters(zenith_deg=45, shielding_deg=45))
    >>> os.path.basename(path), open(path).read().splitlines()[-2:]
    ('night_cor.txt', ['# one line', '550\\t1.000e+03'])
    """
    _check(parameters, method)
    if parameters._is_array():
        raise ValueError("a corrected file is written for one parameter set, not arrays of them")
    several = not isinstance(spectrum_path, (str, bytes, os.PathLike))
    paths = [os.fsdecode(p) for p in (spectrum_path if several else [spectrum_path])]
    folder = "" if output_dir is None else os.fsdecode(output_dir)
    if any(_astro.is_fits(path) for path in paths):
        return _correct_fits_files(paths, parameters, method, folder, threads, several)
    # How far the run has got, by the bytes of the spectra read.
    sizes = [os.path.getsize(p) if os.path.isfile(p) else 0 for p in paths] if progress else []
    shown = _Progress(sum(sizes), "B") if progress else None
    before = [sum(sizes[:k]) for k in range(len(sizes))]
    try:
        found, notes, refused, summary = _core.correct_files(
            paths, parameters._values(), method, folder, _threads(threads), _columns(columns),
            None if shown is None else lambda k, read: shown(before[k] + max(read, 0)) if 0 <= k < len(before) else None)
    finally:
        if shown is not None:
            shown.close()
    outcomes = [Outcome(*o) for o in found]
    if refused:
        error = ValueError(refused)
        error.outcomes = outcomes  # type: ignore[attr-defined]
        raise error
    for category, text, _ in notes:
        _warn_one(category, text, stacklevel=2)
    failures = [o for o in outcomes if o.message]
    if failures:
        raise _failure(failures, outcomes, summary)
    written = [o.corrected for o in outcomes]
    return written if several else written[0]


def _correct_fits(path: str, parameters: Parameters, method: str, folder: str, threads: Optional[int]) -> Outcome:
    """Corrects one FITS spectrum into its corrected FITS file: the input's
    structure and header, its data replaced, HISTORY cards with the
    program's version, the method and the ten parameters, the unit times
    m^2 sr; the bytes made in memory and written as the program writes its
    corrected files."""
    import gzip
    corrected_name = _astro.corrected_fits_name(path)
    if folder:
        corrected_name = os.path.join(folder, os.path.basename(corrected_name))
    try:
        spectrum = _astro.read_fits(path)
    except ValueError as refused:
        return Outcome(path, corrected_name, False, str(refused), "", 0)
    except OSError as failed:
        return Outcome(path, corrected_name, False, "Unable to open the file: %s" % path, str(failed),
                       failed.errno or 0)
    responses = _response(spectrum.wavelength_nm, parameters, method, stacklevel=4, threads=threads)
    with np.errstate(divide="ignore", invalid="ignore"):
        corrected = spectrum.flux / responses
    values = " ".join("%s=%s" % (f.name, _exact(getattr(parameters, f.name))) for f in dataclasses.fields(parameters))
    history = ["holvane %s: corrected for the scattered light of a town, method=%s" % (__version__, method),
               "holvane parameters: " + values]
    data = _astro.corrected_fits_bytes(spectrum, corrected, responses, history)
    if corrected_name.lower().endswith(".gz"):
        data = gzip.compress(data, mtime=0)
    try:
        _core.write_bytes(corrected_name, data)
    except OSError as failed:
        return Outcome(path, corrected_name, False, "Unable to close the file: %s" % corrected_name,
                       str(failed), failed.errno or 0)
    return Outcome(path, corrected_name, True, "", "", 0)


def _correct_fits_files(paths: List[str], parameters: Parameters, method: str, folder: str,
                        threads: Optional[int], several: bool) -> Union[str, List[str]]:
    """correct_file on FITS spectra, each corrected as alone; text spectra
    among them as the program corrects them."""
    outcomes = []
    for path in paths:
        if _astro.is_fits(path):
            outcomes.append(_correct_fits(path, parameters, method, folder, threads))
            continue
        try:
            written = correct_file(path, parameters, method, folder or None, threads)
            outcomes.append(Outcome(path, written, True, "", "", 0))
        except (OSError, ValueError) as failed:
            outcomes.extend(getattr(failed, "outcomes", [Outcome(path, "", False, str(failed), "", 0)]))
    failures = [o for o in outcomes if o.message]
    if failures:
        summary = _core.failed_summary([o.spectrum for o in failures], len(outcomes)) if len(outcomes) > 1 else ""
        raise _failure(failures, outcomes, summary)
    written = [o.corrected for o in outcomes]
    return written if several else written[0]


@dataclasses.dataclass(frozen=True)
class Outcome:
    """What `correct_file` did with one spectrum, as the program reports
    it: the corrected file's name, whether it was written, and where it
    failed, the program's message and its reason (with the system's errno,
    else 0)."""
    spectrum: str
    corrected: str
    written: bool
    message: str
    reason: str
    errno: int


def _failure(failures: List[Outcome], outcomes: List[Outcome], summary: str) -> Exception:
    """The first failure as Python's exception, after the run's count of
    them where several files were corrected; every outcome is its
    .outcomes."""
    first = failures[0]
    message = first.message
    if first.reason and not first.errno:
        message += "\n" + first.reason
    if summary:
        message = summary + "\n" + message
    if first.errno:
        named = first.corrected if first.message.endswith(first.corrected) else first.spectrum
        error: Exception = OSError(first.errno, "%s (%s)" % (message, os.strerror(first.errno)), named)
    else:
        error = ValueError(message)
    error.outcomes = outcomes  # type: ignore[attr-defined]
    return error


def __dir__() -> List[str]:
    """The package's own names, not the modules it imports."""
    return list(__all__)
