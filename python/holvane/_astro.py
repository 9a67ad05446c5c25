"""astropy's units, specutils' spectra and FITS files for holvane: imported
only where a call needs them. A FITS spectrum's axis comes from
astropy.wcs and its table columns from astropy's table machinery; a unit
the file leaves open is refused, never assumed."""
import sys
import warnings
from typing import Any, Dict, List, Optional, Tuple

import numpy as np

# The responses' unit: a corrected value is the measured one times m^2 sr.
RESPONSE_UNIT = "1 / (m2 sr)"


def is_quantity(value: Any) -> bool:
    """Whether value is an astropy Quantity, or one of its kind (specutils'
    spectral axis), without importing astropy: a Quantity has imported it
    already."""
    units_module = sys.modules.get("astropy.units")
    return units_module is not None and isinstance(value, units_module.Quantity)


def unmasked(values: Any) -> Tuple[Any, Optional[np.ndarray]]:
    """An astropy Masked array or Quantity's values and mask, or the values
    and None: the mask is carried to the result, never dropped."""
    masked_module = sys.modules.get("astropy.utils.masked")
    if masked_module is not None and isinstance(values, masked_module.Masked):
        return values.unmasked, np.asarray(values.mask)
    return values, None


def masked(values: Any, mask: Optional[np.ndarray]) -> Any:
    """values with the mask given (broadcast to their shape), or as they are."""
    if mask is None:
        return values
    from astropy.utils.masked import Masked
    return Masked(values, mask=np.broadcast_to(mask, np.shape(values)).copy())


def units():
    """astropy.units, or an ImportError that says what to install."""
    try:
        import astropy.units as u
    except ImportError as missing:
        raise ImportError("this needs astropy (Debian's package python3-astropy)") from missing
    return u


def _program_conversion(unit: Any) -> Optional[Tuple[float, float]]:
    """The program's own conversion of a spectral unit to nanometres: the
    nanometres per unit, or the constant over the value (c, 1, hc in
    nanometres), so that a Quantity and a text column of the same numbers
    give the same bits."""
    u = units()
    table = [(u.nm, 1.0, 0.0), (u.AA, 0.1, 0.0), (u.um, 1000.0, 0.0), (u.mm, 1e6, 0.0), (u.cm, 1e7, 0.0),
             (u.m, 1e9, 0.0), (u.Hz, 0.0, 2.99792458e17), (u.kHz, 0.0, 2.99792458e14),
             (u.MHz, 0.0, 2.99792458e11), (u.GHz, 0.0, 2.99792458e8), (u.THz, 0.0, 299792.458),
             (u.PHz, 0.0, 299.792458), (u.cm ** -1, 0.0, 1e7), (u.m ** -1, 0.0, 1e9),
             (u.eV, 0.0, 1239.8419843320025), (u.meV, 0.0, 1239841.9843320027), (u.keV, 0.0, 1.2398419843320025)]
    for known, per_unit, over_unit in table:
        if unit == known:
            return per_unit, over_unit
    return None


def to_nm(wavelengths: Any) -> np.ndarray:
    """A Quantity of wavelengths, frequencies, energies or wave numbers in
    nanometres: as the program converts a column of that unit (Ångström
    divided by 10, one rounding; a frequency c/nu), other units through
    astropy's spectral equivalences."""
    u = units()
    values = np.asarray(wavelengths.value, dtype=np.float64)
    conversion = _program_conversion(wavelengths.unit)
    if conversion is None:
        return np.asarray(wavelengths.to_value(u.nm, equivalencies=u.spectral()), dtype=np.float64)
    per_unit, over_unit = conversion
    with np.errstate(divide="ignore", invalid="ignore"):
        if over_unit:
            return over_unit / values
        if per_unit == 1:
            return values.copy()
        return values / (1 / per_unit) if per_unit < 1 else values * per_unit


def value_and_unit(values: Any) -> Tuple[Any, Any]:
    """A Quantity's values and unit, or the values and None."""
    if is_quantity(values):
        return values.value, values.unit
    return values, None


def specutils():
    try:
        import specutils
    except ImportError as missing:
        raise ImportError("this needs specutils (Debian's package python3-specutils)") from missing
    return specutils


def fits():
    try:
        from astropy.io import fits
    except ImportError as missing:
        raise ImportError("FITS files need astropy (Debian's package python3-astropy)") from missing
    return fits


def is_fits(path: str) -> bool:
    """Whether a spectrum file is a FITS file, by its name."""
    name = path.lower()
    return name.endswith((".fits", ".fit", ".fts", ".fits.gz", ".fit.gz", ".fts.gz"))


def corrected_fits_name(path: str) -> str:
    """night07.fits gives night07_cor.fits, night07.fits.gz night07_cor.fits.gz."""
    lower = path.lower()
    for ending in (".fits.gz", ".fit.gz", ".fts.gz", ".fits", ".fit", ".fts"):
        if lower.endswith(ending):
            return path[:len(path) - len(ending)] + "_cor" + path[len(path) - len(ending):]
    return path + "_cor.fits"


# The kinds of uncertainty, by the names FITS files give their columns and
# extensions: a standard deviation is divided by the response r, a variance
# by r twice, an inverse variance multiplied by r twice.
STD, VARIANCE, INVERSE_VARIANCE = "std", "var", "ivar"
_UNCERTAINTY_NAMES = {
    STD: {"uncertainty", "error", "err", "sigma", "stddev", "std", "flux_err", "flux_error", "e_flux", "noise",
          "uncert"},
    VARIANCE: {"var", "variance", "flux_var"},
    INVERSE_VARIANCE: {"ivar", "invvar", "inverse_variance", "flux_ivar", "inv_var"},
}


def uncertainty_kind(name: str) -> Optional[str]:
    for kind, names in _UNCERTAINTY_NAMES.items():
        if name.strip().lower() in names:
            return kind
    return None


def corrected_uncertainty(values: np.ndarray, kind: str, responses: np.ndarray) -> np.ndarray:
    """An uncertainty of the measured values corrected by its kind: one
    operation per response, as the values themselves are divided."""
    with np.errstate(divide="ignore", invalid="ignore", over="ignore"):
        if kind == STD:
            return values / responses
        if kind == VARIANCE:
            return values / responses / responses
        return values * responses * responses


def corrected_unit(unit: Any, kind: Optional[str] = None) -> Any:
    """A unit times m^2 sr (a variance's times its square, an inverse
    variance's over it), as text where astropy does not parse it."""
    u = units()
    factor = {None: u.m ** 2 * u.sr, STD: u.m ** 2 * u.sr, VARIANCE: (u.m ** 2 * u.sr) ** 2,
              INVERSE_VARIANCE: (u.m ** 2 * u.sr) ** -2}[kind]
    parsed = u.Unit(str(unit), format="fits", parse_strict="silent") if not isinstance(unit, u.UnitBase) else unit
    if isinstance(parsed, u.UnrecognizedUnit):
        return {None: f"{unit} m2 sr", STD: f"{unit} m2 sr", VARIANCE: f"{unit} m4 sr2",
                INVERSE_VARIANCE: f"{unit} m-4 sr-2"}[kind]
    return parsed * factor


# Where a FITS file keeps its spectrum: the HDU, for a table the columns of
# the flux and its uncertainties, for an image the HDUs of its
# uncertainties.
class FitsSpectrum:
    def __init__(self, hdus, index: int, wavelength_nm: np.ndarray, flux: np.ndarray,
                 flux_column: Optional[str], flux_unit: Optional[str],
                 uncertainties: Optional[List[Tuple[Any, str]]] = None, notes: Optional[List[str]] = None):
        self.hdus, self.index = hdus, index
        self.wavelength_nm, self.flux = wavelength_nm, flux
        self.flux_column, self.flux_unit = flux_column, flux_unit
        # (column name or HDU index, kind)
        self.uncertainties = uncertainties or []
        self.notes = notes or []


def _axis_to_nm(values: np.ndarray, unit: Any, what: str) -> np.ndarray:
    u = units()
    try:
        return to_nm(np.asarray(values, dtype=np.float64) * unit)
    except (ValueError, u.UnitsError, TypeError) as bad:
        raise ValueError(f"{what}: its spectral axis in {unit!s} is no wavelength, frequency, energy or wave"
                         " number, so it is not read") from bad


def _image_axis(header, n: int, path: str) -> np.ndarray:
    """The wavelengths of a spectrum image's pixels, through astropy.wcs:
    CRPIX (0 where it is missing), CD before CDELT, logarithmic axes
    (-LOG), CUNIT; and IRAF's DC-FLAG = 1, a linear axis of log10 of the
    wavelength."""
    from astropy.wcs import WCS, FITSFixedWarning
    if "CRVAL1" not in header or ("CDELT1" not in header and "CD1_1" not in header):
        raise ValueError(f"{path} holds an image of one dimension without a wavelength axis (CRVAL1 and CDELT1"
                         " or CD1_1): it is not a spectrum")
    if not str(header.get("CUNIT1", "")).strip():
        raise ValueError(f"{path}: its spectral axis has no unit (CUNIT1), which the FITS standard would take as"
                         " metres and IRAF as Angstrom, so it is not read: give the file its CUNIT1")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FITSFixedWarning)
        wcs = WCS(header, naxis=1)
    world = wcs.wcs_pix2world(np.arange(n, dtype=np.float64), 0)[0]
    unit = wcs.wcs.cunit[0]
    ctype = str(header.get("CTYPE1", "")).strip().upper()
    if int(header.get("DC-FLAG", 0)) == 1 and "-LOG" not in ctype:
        world = 10.0 ** world
    return _axis_to_nm(world, unit, path)


def _image_spectrum(hdus, index: int, path: str) -> FitsSpectrum:
    hdu = hdus[index]
    flux = np.asarray(hdu.data, dtype=np.float64)
    wavelength_nm = _image_axis(hdu.header, flux.shape[0], path)
    uncertainties = []
    for other, extension in enumerate(hdus):
        kind = uncertainty_kind(str(extension.header.get("EXTNAME", "")))
        if other != index and kind and extension.data is not None and np.shape(extension.data) == flux.shape:
            uncertainties.append((other, kind))
    return FitsSpectrum(hdus, index, wavelength_nm, flux, None, hdu.header.get("BUNIT"), uncertainties)


def _column_values(table, name: str) -> np.ndarray:
    """A table column as float64, its scaling (TSCAL, TZERO) applied by
    astropy, a null (TNULL) as NaN."""
    column = table[name]
    values = np.ma.asarray(column).astype(np.float64)
    return np.ma.filled(values, np.nan).ravel()


def _table_spectrum(hdus, index: int, path: str) -> FitsSpectrum:
    from astropy.table import Table
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", units().UnitsWarning)
        table = Table.read(hdus[index], mask_invalid=False)
    names = {name.lower(): name for name in table.colnames}
    flux_name = next((names[n] for n in ("flux", "counts", "intensity", "sample", "signal") if n in names), None)
    if flux_name is None:
        raise ValueError(f"{path}: its table has no flux column (FLUX)")
    flux = _column_values(table, flux_name)
    if "loglam" in names:
        # log10 of the wavelength in Angstrom, as large surveys keep it.
        wavelength_nm = 10.0 ** _column_values(table, names["loglam"]) / 10
    else:
        wave_name = next((names[n] for n in ("wavelength", "wave", "lambda", "frequency", "energy", "wavenumber")
                          if n in names), None)
        if wave_name is None:
            raise ValueError(f"{path}: its table has no wavelength column (WAVE or loglam)")
        unit = table[wave_name].unit
        if unit is None or str(unit) == "":
            raise ValueError(f"{path}: its column {wave_name} has no unit (TUNIT), so it is not read: give the"
                             " column its unit")
        wavelength_nm = _axis_to_nm(_column_values(table, wave_name), unit, path)
    uncertainties = [(name, kind) for name in table.colnames
                     for kind in [uncertainty_kind(name)] if kind and name != flux_name]
    unit = table[flux_name].unit
    return FitsSpectrum(hdus, index, wavelength_nm, flux, flux_name, None if unit is None else unit.to_string("fits")
                        if isinstance(unit, units().UnitBase) else str(unit), uncertainties)


def read_fits(path: str) -> FitsSpectrum:
    """The one-dimensional spectrum of a FITS file: the first HDU that holds
    one, an image with a wavelength axis or a table with a wavelength and a
    flux column. A file that holds none (an image of two dimensions, no
    wavelength axis, a truncated file), or whose axis has no unit, is
    refused with a message that says which."""
    io = fits()
    try:
        hdus = io.open(path, memmap=False, lazy_load_hdus=False)
        hdus.verify("exception")
        for hdu in hdus:
            hdu.data  # a truncated file fails here
    except OSError as broken:
        raise ValueError(f"{path} is no readable FITS file ({broken})") from broken
    except Exception as broken:  # astropy's VerifyError and its kin
        raise ValueError(f"{path} is no readable FITS file ({broken})") from broken
    for index, hdu in enumerate(hdus):
        if hdu.data is None:
            continue
        if isinstance(hdu, (io.BinTableHDU, io.TableHDU)):
            return _table_spectrum(hdus, index, path)
        shape = np.shape(hdu.data)
        if len(shape) != 1:
            raise ValueError(f"{path} holds an image of {len(shape)} dimensions {shape}, not a spectrum of one")
        return _image_spectrum(hdus, index, path)
    raise ValueError(f"{path} holds no data: no spectrum")


def _kept_float(corrected: np.ndarray, dtype: np.dtype) -> np.ndarray:
    """The corrected values in the input's float type (float32 stays
    float32); whole numbers cannot hold them, and become float64."""
    return corrected.astype(dtype if dtype.kind == "f" else np.float64)


def _corrected_table(hdu, replaced: Dict[str, Tuple[np.ndarray, Any]]):
    """The table HDU with these columns replaced by values and units, every
    other column (its format, scaling, null and unit) and card as it was.
    The unit goes into the column's definition, from which astropy writes
    TUNIT."""
    io = fits()
    columns = []
    for column in hdu.columns:
        if column.name not in replaced:
            columns.append(column)
            continue
        values, unit = replaced[column.name]
        stored = np.asarray(hdu.data[column.name])
        kept = _kept_float(values.reshape(stored.shape), stored.dtype if column.bscale in (None, 1)
                           and column.bzero in (None, 0) else np.dtype(np.float64))
        per_row = int(np.prod(stored.shape[1:])) if stored.ndim > 1 else 1
        code = "E" if kept.dtype.itemsize == 4 else "D"
        columns.append(io.Column(name=column.name, format=f"{per_row if per_row > 1 else ''}{code}",
                                 unit=None if unit is None else _fits_unit(unit), dim=column.dim, array=kept))
    header = hdu.header.copy()
    for keyword in [k for k in header if k.startswith(("TSCAL", "TZERO", "TNULL", "TUNIT", "TFORM", "TDIM"))]:
        header.remove(keyword, ignore_missing=True, remove_all=True)
    return io.BinTableHDU.from_columns(columns, header=header)


def _fits_unit(unit: Any) -> str:
    return unit if isinstance(unit, str) else unit.to_string("fits")


def corrected_fits_bytes(spectrum: FitsSpectrum, corrected: np.ndarray, responses: np.ndarray,
                         history: List[str]) -> bytes:
    """The FITS file with its spectrum's data replaced by corrected, its
    uncertainties corrected by their kind, its other HDUs and cards as they
    were, HISTORY cards added and every unit times m^2 sr."""
    import io as bytes_io
    hdus = spectrum.hdus
    hdu = hdus[spectrum.index]
    if spectrum.flux_column is None:
        hdu.data = _kept_float(corrected, hdu.data.dtype)
        if spectrum.flux_unit:
            hdu.header["BUNIT"] = _fits_unit(corrected_unit(spectrum.flux_unit))
        for other, kind in spectrum.uncertainties:
            extension = hdus[other]
            values = np.asarray(extension.data, dtype=np.float64)
            extension.data = _kept_float(corrected_uncertainty(values, kind, responses), extension.data.dtype)
            if extension.header.get("BUNIT"):
                extension.header["BUNIT"] = _fits_unit(corrected_unit(extension.header["BUNIT"], kind))
    else:
        replaced = {spectrum.flux_column: (corrected, None if spectrum.flux_unit is None
                                           else corrected_unit(spectrum.flux_unit))}
        for name, kind in spectrum.uncertainties:
            column = hdu.columns[name]
            values = np.asarray(hdu.data[name], dtype=np.float64).ravel()
            replaced[name] = (corrected_uncertainty(values, kind, responses),
                              None if not column.unit else corrected_unit(column.unit, kind))
        hdu = _corrected_table(hdu, replaced)
        hdus[spectrum.index] = hdu
    for line in history:
        hdu.header.add_history(line)
    out = bytes_io.BytesIO()
    hdus.writeto(out, output_verify="exception")
    return out.getvalue()


def spectrum_meta(meta: Any, parameters: Dict[str, float], method: str, version: str) -> Dict[str, Any]:
    kept = dict(meta or {})
    kept["holvane"] = {"version": version, "method": method, "parameters": dict(parameters)}
    return kept
