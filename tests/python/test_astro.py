"""holvane with astropy's units, specutils' spectra and FITS files: the
same responses and corrected values, bit for bit, as for the same numbers
in nanometres and in text."""
import gzip
import os
import warnings

import numpy as np
import pytest

import holvane

u = pytest.importorskip("astropy.units")
fits = pytest.importorskip("astropy.io.fits")
specutils = pytest.importorskip("specutils")

P = holvane.Parameters(zenith_deg=60, shielding_deg=85)
NM = np.array([350.0, 450.25, 600.0, 812.5])


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64).tolist()


@pytest.mark.parametrize("wavelengths, header", [
    (NM * 10 * u.AA, "Wavelength [\u00c5]"), (NM / 1000 * u.um, "Wavelength [um]"),
    ((NM * u.nm).to(u.Hz, u.spectral()), "Frequency [Hz]"), ((NM * u.nm).to(u.eV, u.spectral()), "Energy [eV]"),
    (np.array([5500.1, 3501.2]) * u.AA, "Wavelength [A]")], ids=["angstrom", "micrometre", "hertz", "eV", "5500.1"])
def test_a_quantity_gives_the_bits_of_the_same_numbers_in_a_column_of_its_unit(tmp_path, wavelengths, header):
    # The program reads the column as it converts it (Angstrom divided by
    # 10, a frequency c over it), and so is the Quantity converted.
    path = tmp_path / "export.csv"
    path.write_text(header + ";Counts\n" + "".join("%r;1\n" % x for x in wavelengths.value), encoding="utf-8")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        column_nm, _ = holvane.read_spectrum(path)
    got = holvane.response(wavelengths, P)
    assert got.unit == u.Unit("1 / (m2 sr)") and bits(got.value) == bits(holvane.response(column_nm, P))
    # and astropy agrees to the last bits.
    assert np.allclose(column_nm, wavelengths.to_value(u.nm, u.spectral()), rtol=1e-15, atol=0)
    if header == "Wavelength [A]":
        assert column_nm.tolist() == [550.01, 350.12]


def test_correct_and_sky_keep_the_measured_unit():
    measured = np.array([1.0, 2.0, 3.0, 4.0]) * u.Jy
    corrected = holvane.correct(NM * 10 * u.AA, measured, P)
    assert corrected.unit == u.Jy * u.m ** 2 * u.sr
    assert bits(corrected.value) == bits(holvane.correct(NM, measured.value, P))
    back = holvane.sky(NM * 10 * u.AA, corrected, P)
    assert back.unit == u.Jy and np.allclose(back.value, measured.value, rtol=1e-15)
    assert not hasattr(holvane.correct(NM, measured.value, P), "unit")


def test_a_spectrum1d_is_corrected_with_its_uncertainty_and_meta():
    from astropy.nddata import StdDevUncertainty
    flux = np.array([10.0, 20.0, 30.0, 40.0])
    measured = specutils.Spectrum1D(flux=flux * u.Jy, spectral_axis=NM * 10 * u.AA,
                                    uncertainty=StdDevUncertainty(flux / 10), meta={"object": "night07"})
    corrected = holvane.correct_spectrum(measured, P, method="trapezoid")
    assert corrected.flux.unit == u.Jy * u.m ** 2 * u.sr
    assert bits(corrected.flux.value) == bits(holvane.correct(NM, flux, P, method="trapezoid"))
    assert bits(corrected.uncertainty.array) == bits(holvane.correct(NM, flux / 10, P, method="trapezoid"))
    assert isinstance(corrected.uncertainty, StdDevUncertainty)
    assert corrected.meta["object"] == "night07"
    assert corrected.meta["holvane"]["method"] == "trapezoid"
    assert corrected.meta["holvane"]["parameters"]["shielding_deg"] == 85.0
    assert corrected.meta["holvane"]["version"] == holvane.__version__


def image(path, wavelength_nm, flux, **cards):
    hdu = fits.PrimaryHDU(flux)
    hdu.header["OBJECT"] = "night07"
    hdu.header["BUNIT"] = "count"
    for key, value in cards.items():
        hdu.header["DC-FLAG" if key == "DC_FLAG" else key] = value
    hdu.writeto(path)


def table(path, columns, flux_unit="count"):
    cols = [fits.Column(name=name, format="D", array=values, unit=unit) for name, values, unit in columns]
    cols[-1] = fits.Column(name=columns[-1][0], format="D", array=columns[-1][1], unit=flux_unit)
    hdus = fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns(cols)])
    hdus[0].header["OBJECT"] = "night07"
    hdus.writeto(path)


N = 64
FLUX = np.linspace(1000.0, 2000.0, N)


def linear_angstrom(path):
    image(path, None, FLUX, CRVAL1=3500.0, CDELT1=25.0, CRPIX1=1.0, CUNIT1="Angstrom")
    return (3500.0 + np.arange(N) * 25.0) / 10


def linear_nm(path):
    image(path, None, FLUX, CRVAL1=350.0, CD1_1=2.5, CRPIX1=1.0, CUNIT1="nm")
    return 350.0 + np.arange(N) * 2.5


def logarithmic(path):
    # The standard's logarithmic axis: CRVAL1 the wavelength itself, the
    # pixels' wavelengths CRVAL1 exp(CDELT1 (p - CRPIX1) / CRVAL1).
    image(path, None, FLUX, CRVAL1=3500.0, CDELT1=8.0, CRPIX1=1.0, CTYPE1="WAVE-LOG", CUNIT1="Angstrom")
    return 3500.0 * np.exp(np.arange(N) * 8.0 / 3500.0) / 10


def dc_flag(path):
    # IRAF's DC-FLAG = 1: a linear axis of log10 of the wavelength.
    image(path, None, FLUX, CRVAL1=np.log10(3500.0), CDELT1=1e-3, CRPIX1=1.0, DC_FLAG=1, CUNIT1="Angstrom")
    return 10.0 ** (np.log10(3500.0) + np.arange(N) * 1e-3) / 10


def without_crpix(path):
    # CRPIX1 missing is 0: the first pixel (1) lies one step past CRVAL1.
    image(path, None, FLUX, CRVAL1=3500.0, CDELT1=25.0, CUNIT1="Angstrom")
    return (3525.0 + np.arange(N) * 25.0) / 10


def cd_beside_cdelt(path):
    # CD1_1 goes before CDELT1.
    image(path, None, FLUX, CRVAL1=350.0, CD1_1=2.5, CDELT1=2.0, CRPIX1=1.0, CUNIT1="nm")
    return 350.0 + np.arange(N) * 2.5


def wave_flux_table(path):
    wave = 3500.0 + np.arange(N) * 25.0
    table(path, [("WAVE", wave, "Angstrom"), ("FLUX", FLUX, None)])
    return wave / 10


def loglam_table(path):
    loglam = np.log10(3500.0) + np.arange(N) * 1e-3
    table(path, [("loglam", loglam, None), ("flux", FLUX, None)])
    return 10.0 ** loglam / 10


@pytest.mark.parametrize("make, name", [(linear_angstrom, "s.fits"), (linear_nm, "s.fits"), (logarithmic, "s.fits"),
                                        (dc_flag, "s.fits"), (without_crpix, "s.fits"), (cd_beside_cdelt, "s.fits"),
                                        (wave_flux_table, "s.fits"), (loglam_table, "s.fits"),
                                        (linear_angstrom, "s.fits.gz"), (linear_nm, "s.fit")],
                         ids=["linear-angstrom", "linear-nm", "logarithmic", "dc-flag", "without-crpix",
                              "cd-beside-cdelt", "wave-flux", "loglam", "gz", "fit"])
def test_a_fits_spectrum_is_read_and_corrected_as_its_numbers_are(tmp_path, make, name):
    path = tmp_path / name
    if name.endswith(".gz"):
        make(tmp_path / "plain.fits")
        path.write_bytes(gzip.compress((tmp_path / "plain.fits").read_bytes()))
        os.remove(tmp_path / "plain.fits")
        wavelength_nm = (3500.0 + np.arange(N) * 25.0) / 10
    else:
        wavelength_nm = make(path)
    got_nm, got_flux = holvane.read_spectrum(path)
    assert np.allclose(got_nm, wavelength_nm, rtol=1e-13, atol=0) and bits(got_flux) == bits(FLUX)
    written = holvane.correct_file(path, P, method="exact")
    assert os.path.basename(written) == name.replace(".fit", "_cor.fit")
    with fits.open(written) as hdus:
        index = 1 if len(hdus) > 1 else 0
        hdu = hdus[index]
        corrected = hdu.data["FLUX" if "FLUX" in (hdu.columns.names if index else []) else "flux"] \
            if index else hdu.data
        assert bits(np.asarray(corrected, dtype=np.float64).ravel()) == bits(holvane.correct(got_nm, FLUX, P))
        assert hdus[0].header["OBJECT"] == "night07"
        history = "\n".join(str(h) for h in hdu.header["HISTORY"])
        assert "holvane %s" % holvane.__version__ in history and "method=exact" in history
        assert "shielding_deg=85" in history
        if not index:
            assert hdu.header["BUNIT"] == "count m2 sr"
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted([name, os.path.basename(written)])


def test_specutils_reads_the_corrected_file_back(tmp_path):
    wavelength_nm = linear_angstrom(tmp_path / "s.fits")
    written = holvane.correct_file(tmp_path / "s.fits", P)
    spectrum = specutils.Spectrum1D.read(written, format="wcs1d-fits")
    assert np.allclose(spectrum.spectral_axis.to_value(u.nm), wavelength_nm, rtol=1e-12)
    assert bits(spectrum.flux.value) == bits(holvane.correct(wavelength_nm, FLUX, P))


def test_a_fits_file_without_a_spectrum_is_refused_and_nothing_written(tmp_path):
    fits.PrimaryHDU(np.ones((4, 4))).writeto(tmp_path / "image.fits")
    fits.PrimaryHDU(np.ones(8)).writeto(tmp_path / "no-axis.fits")
    linear_nm(tmp_path / "whole.fits")
    (tmp_path / "truncated.fits").write_bytes((tmp_path / "whole.fits").read_bytes()[:3000])
    os.remove(tmp_path / "whole.fits")
    for name, reason in (("image.fits", "an image of 2 dimensions"), ("no-axis.fits", "without a wavelength axis"),
                         ("truncated.fits", "no readable FITS file")):
        before = sorted(p.name for p in tmp_path.iterdir())
        with pytest.raises(ValueError, match=reason) as raised, warnings.catch_warnings():
            warnings.simplefilter("ignore")  # astropy's own on the truncated file
            holvane.correct_file(tmp_path / name, P)
        assert [o.written for o in raised.value.outcomes] == [False]
        assert sorted(p.name for p in tmp_path.iterdir()) == before


def test_specutils_own_writers_are_read_and_corrected_with_their_uncertainty(tmp_path):
    from astropy.nddata import StdDevUncertainty
    wavelength = (3500.0 + np.arange(N) * 25.0) * u.AA
    measured = specutils.Spectrum1D(flux=FLUX * u.count, spectral_axis=wavelength,
                                    uncertainty=StdDevUncertainty(np.sqrt(FLUX)))
    measured.write(tmp_path / "tab.fits", format="tabular-fits")
    got_nm, got_flux = holvane.read_spectrum(tmp_path / "tab.fits")
    assert bits(got_nm) == bits(holvane._astro.to_nm(wavelength)) and bits(got_flux) == bits(FLUX)
    written = holvane.correct_file(tmp_path / "tab.fits", P)
    # (specutils finds a flux column by a unit of flux: count m2 sr is
    # none, so its columns are named.)
    back = specutils.Spectrum1D.read(written, format="tabular-fits", column_mapping={
        "wavelength": ("spectral_axis", "Angstrom"), "flux": ("flux", "count m2 sr"),
        "uncertainty": ("uncertainty", "count m2 sr")})
    responses = holvane.response(got_nm, P)
    assert back.flux.unit == u.count * u.m ** 2 * u.sr
    assert bits(back.flux.value) == bits(FLUX / responses)
    assert bits(back.uncertainty.array) == bits(np.sqrt(FLUX) / responses)
    # The wcs1d writer's image, against the wavelengths astropy.wcs gives.
    from astropy.wcs import WCS
    header = fits.Header({"CTYPE1": "WAVE", "CUNIT1": "Angstrom", "CRVAL1": 3500.0, "CDELT1": 25.0, "CRPIX1": 1.0})
    image_spectrum = specutils.Spectrum1D(flux=FLUX * u.count, wcs=WCS(header))
    image_spectrum.write(tmp_path / "image.fits", format="wcs1d-fits")
    got_nm, _ = holvane.read_spectrum(tmp_path / "image.fits")
    assert np.allclose(got_nm, image_spectrum.spectral_axis.to_value(u.nm), rtol=1e-15, atol=0)
    back = specutils.Spectrum1D.read(holvane.correct_file(tmp_path / "image.fits", P), format="wcs1d-fits")
    assert bits(back.flux.value) == bits(FLUX / holvane.response(got_nm, P))


def scaled_table(path, stored, format, scaling):
    wave = fits.Column(name="WAVE", format="D", unit="Angstrom", array=3500.0 + np.arange(N) * 25.0)
    column = fits.Column(name="FLUX", format=format, unit="count", array=stored)
    fits.HDUList([fits.PrimaryHDU(), fits.BinTableHDU.from_columns([wave, column])]).writeto(path)
    # The scaling set on the stored numbers, as an instrument writes them.
    for keyword, value in scaling.items():
        fits.setval(path, keyword, value=value, ext=1)


@pytest.mark.parametrize("format, scaling, stored, flux", [
    ("J", {}, np.arange(N, dtype=np.int32) * 100000 - 7, np.arange(N) * 100000.0 - 7),
    ("I", {"TSCAL2": 0.5, "TZERO2": 1000.0}, np.arange(N, dtype=np.int16) - 20, 1000.0 + (np.arange(N) - 20) * 0.5),
    ("E", {}, FLUX.astype(np.float32), FLUX.astype(np.float32)),
], ids=["int32", "int16-scaled", "float32"])
def test_table_columns_of_every_dtype_are_read_as_astropy_reads_them(tmp_path, format, scaling, stored, flux):
    scaled_table(tmp_path / "s.fits", stored, format, scaling)
    got_nm, got_flux = holvane.read_spectrum(tmp_path / "s.fits")
    assert got_flux.tolist() == np.asarray(flux, dtype=np.float64).tolist()
    written = holvane.correct_file(tmp_path / "s.fits", P)
    with fits.open(written) as hdus:
        column = hdus[1].columns["FLUX"]
        # The unit is the column's own, times m2 sr; a float32 column stays
        # float32, whole numbers become float64; the wavelengths as they were.
        assert column.unit == "count m2 sr" and hdus[1].header["TUNIT2"] == "count m2 sr"
        assert column.format == ("E" if format == "E" else "D")
        expected = np.asarray(flux, dtype=np.float64) / holvane.response(got_nm, P)
        assert bits(np.asarray(hdus[1].data["FLUX"], dtype=np.float64)) == \
            bits(expected.astype(np.float32) if format == "E" else expected)
        assert hdus[1].columns["WAVE"].unit == "Angstrom"


def test_uncertainty_hdus_and_columns_are_corrected_by_their_kind(tmp_path):
    linear_nm(tmp_path / "image.fits")
    with fits.open(tmp_path / "image.fits") as hdus:
        hdus[0].data = hdus[0].data.astype(np.float32)
        extensions = [fits.ImageHDU(np.full(N, value), name=name) for name, value in
                      (("ERR", 2.0), ("VAR", 4.0), ("IVAR", 0.25))]
        fits.HDUList([hdus[0]] + extensions).writeto(tmp_path / "s.fits")
    got_nm, _ = holvane.read_spectrum(tmp_path / "s.fits")
    r = holvane.response(got_nm, P)
    with fits.open(holvane.correct_file(tmp_path / "s.fits", P)) as hdus:
        assert hdus[0].data.dtype.kind == "f" and hdus[0].data.dtype.itemsize == 4 and hdus[0].header["BITPIX"] == -32
        assert bits(hdus["ERR"].data) == bits(2.0 / r)
        assert bits(hdus["VAR"].data) == bits(4.0 / r / r)
        assert bits(hdus["IVAR"].data) == bits(0.25 * r * r)
    # The relative error comes out as it went in, whatever the kind.
    assert np.allclose(np.sqrt(4.0 / r / r) / (FLUX / r), 2.0 / FLUX, rtol=1e-12)


def test_an_axis_without_a_unit_is_refused(tmp_path):
    image(tmp_path / "image.fits", None, FLUX, CRVAL1=350.0, CDELT1=2.5, CRPIX1=1.0)
    table(tmp_path / "table.fits", [("WAVE", 350.0 + np.arange(N), None), ("FLUX", FLUX, None)])
    for name, reason in (("image.fits", "no unit \\(CUNIT1\\)"), ("table.fits", "column WAVE has no unit")):
        with pytest.raises(ValueError, match=reason):
            holvane.read_spectrum(tmp_path / name)


@pytest.mark.parametrize("kind, corrected", [("StdDevUncertainty", lambda a, r: a / r),
                                             ("VarianceUncertainty", lambda a, r: a / r / r),
                                             ("InverseVariance", lambda a, r: a * r * r)])
def test_a_spectrum1d_uncertainty_is_corrected_by_its_kind_and_its_mask_kept(kind, corrected):
    import astropy.nddata
    uncertainty_class = getattr(astropy.nddata, kind)
    flux = np.array([10.0, 20.0, 30.0, 40.0])
    mask = np.array([False, True, False, False])
    measured = specutils.Spectrum1D(flux=flux * u.Jy, spectral_axis=NM * u.nm, mask=mask,
                                    uncertainty=uncertainty_class(flux / 10))
    got = holvane.correct_spectrum(measured, P)
    r = holvane.response(NM, P)
    assert isinstance(got.uncertainty, uncertainty_class)
    assert bits(got.uncertainty.array) == bits(corrected(flux / 10, r))
    assert got.mask.tolist() == mask.tolist()


def test_a_masked_quantity_keeps_its_mask():
    from astropy.utils.masked import Masked
    measured = Masked([1.0, 2.0, 3.0, 4.0] * u.Jy, mask=[False, False, True, False])
    got = holvane.correct(NM, measured, P)
    assert isinstance(got, Masked) and got.mask.tolist() == [False, False, True, False]
    assert bits(got.unmasked.value) == bits(holvane.correct(NM, [1.0, 2.0, 3.0, 4.0], P))
    back = holvane.sky(NM, got, P)
    assert isinstance(back, Masked) and back.mask.tolist() == [False, False, True, False]
