"""astropy's units and specutils' spectra for holvane, and spectra in FITS
files: imported only where a call needs them."""
import sys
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


def units():
    """astropy.units, or an ImportError that says what to install."""
    try:
        import astropy.units as u
    except ImportError as missing:
        raise ImportError("this needs astropy (Debian's package python3-astropy)") from missing
    return u


def to_nm(wavelengths: Any) -> np.ndarray:
    """A Quantity of wavelengths, frequencies, energies or wave numbers in
    nanometres, through astropy's spectral equivalences."""
    u = units()
    return np.asarray(wavelengths.to_value(u.nm, equivalencies=u.spectral()), dtype=np.float64)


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


# Where a FITS file keeps its spectrum: the HDU, and for a table the
# columns of the wavelengths and the flux.
class FitsSpectrum:
    def __init__(self, hdus, index: int, wavelength_nm: np.ndarray, flux: np.ndarray,
                 flux_column: Optional[str], flux_unit: Optional[str]):
        self.hdus, self.index = hdus, index
        self.wavelength_nm, self.flux = wavelength_nm, flux
        self.flux_column, self.flux_unit = flux_column, flux_unit


_ANGSTROM = {"angstrom", "angstroms", "a", "aa", "\u00e5"}


def _axis_to_nm(values: np.ndarray, unit: str, what: str) -> np.ndarray:
    unit = (unit or "").strip()
    if unit.lower() in _ANGSTROM or unit == "":
        # A wavelength axis without a unit is in Angstrom, as FITS spectra
        # of the field have it.
        return values / 10
    if unit.lower() in ("nm", "nanometer", "nanometre", "nanometers", "nanometres"):
        return values
    u = units()
    try:
        return np.asarray((values * u.Unit(unit)).to_value(u.nm, equivalencies=u.spectral()), dtype=np.float64)
    except (ValueError, u.UnitsError) as bad:
        raise ValueError(f"{what}: its wavelength unit {unit!r} is not a unit of wavelength") from bad


def _image_spectrum(hdus, index: int, path: str) -> FitsSpectrum:
    hdu = hdus[index]
    header = hdu.header
    data = np.asarray(hdu.data, dtype=np.float64)
    n = data.shape[0]
    if "CRVAL1" not in header or ("CDELT1" not in header and "CD1_1" not in header):
        raise ValueError(f"{path} holds an image of one dimension without a wavelength axis (CRVAL1 and CDELT1"
                         " or CD1_1): it is not a spectrum")
    start = float(header["CRVAL1"])
    step = float(header["CDELT1"] if "CDELT1" in header else header["CD1_1"])
    pixel = float(header.get("CRPIX1", 1.0))
    axis = start + (np.arange(n, dtype=np.float64) + 1 - pixel) * step
    ctype = str(header.get("CTYPE1", "")).upper()
    logarithmic = ctype.endswith("-LOG") or int(header.get("DC-FLAG", 0)) == 1
    if logarithmic:
        axis = 10.0 ** axis
    return FitsSpectrum(hdus, index, _axis_to_nm(axis, str(header.get("CUNIT1", "")), path), data, None,
                        header.get("BUNIT"))


def _table_spectrum(hdus, index: int, path: str) -> FitsSpectrum:
    hdu = hdus[index]
    names = {name.lower(): name for name in hdu.columns.names}
    flux_name = next((names[n] for n in ("flux", "counts", "intensity") if n in names), None)
    if flux_name is None:
        raise ValueError(f"{path}: its table has no flux column (FLUX)")
    flux = np.asarray(hdu.data[flux_name], dtype=np.float64).ravel()
    if "loglam" in names:
        # log10 of the wavelength in Angstrom, as large surveys keep it.
        wavelength_nm = 10.0 ** np.asarray(hdu.data[names["loglam"]], dtype=np.float64).ravel() / 10
    else:
        wave_name = next((names[n] for n in ("wave", "wavelength", "lambda") if n in names), None)
        if wave_name is None:
            raise ValueError(f"{path}: its table has no wavelength column (WAVE or loglam)")
        column = hdu.columns[wave_name]
        wavelength_nm = _axis_to_nm(np.asarray(hdu.data[wave_name], dtype=np.float64).ravel(), column.unit or "",
                                    path)
    unit = hdu.columns[flux_name].unit
    return FitsSpectrum(hdus, index, wavelength_nm, flux, flux_name, unit)


def read_fits(path: str) -> FitsSpectrum:
    """The one-dimensional spectrum of a FITS file: the first HDU that holds
    one, an image with a wavelength axis or a table with a wavelength and a
    flux column. A file that holds none (an image of two dimensions, no
    wavelength axis, a truncated file) is refused with a message that says
    which."""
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


def corrected_fits_bytes(spectrum: FitsSpectrum, corrected: np.ndarray, history: List[str]) -> bytes:
    """The FITS file with its spectrum's data replaced by corrected, its
    other HDUs and cards as they were, HISTORY cards added and the unit
    times m^2 sr."""
    import io as bytes_io
    hdus = spectrum.hdus
    hdu = hdus[spectrum.index]
    if spectrum.flux_column is None:
        hdu.data = corrected.astype(hdu.data.dtype if hdu.data.dtype.kind == "f" else np.float64)
        if spectrum.flux_unit:
            hdu.header["BUNIT"] = f"{spectrum.flux_unit} m2 sr"
    else:
        hdu.data[spectrum.flux_column] = corrected.reshape(np.shape(hdu.data[spectrum.flux_column]))
        number = hdu.columns.names.index(spectrum.flux_column) + 1
        if spectrum.flux_unit:
            hdu.header[f"TUNIT{number}"] = f"{spectrum.flux_unit} m2 sr"
    for line in history:
        hdu.header.add_history(line)
    out = bytes_io.BytesIO()
    hdus.writeto(out, output_verify="exception")
    return out.getvalue()


def spectrum_meta(meta: Any, parameters: Dict[str, float], method: str, version: str) -> Dict[str, Any]:
    kept = dict(meta or {})
    kept["holvane"] = {"version": version, "method": method, "parameters": dict(parameters)}
    return kept
