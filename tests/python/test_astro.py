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


@pytest.mark.parametrize("wavelengths", [NM * 10 * u.AA, NM / 1000 * u.um, (NM * u.nm).to(u.Hz, u.spectral())],
                         ids=["angstrom", "micrometre", "hertz"])
def test_quantities_of_any_spectral_unit_give_the_nanometres_responses(wavelengths):
    expected = holvane.response(wavelengths.to_value(u.nm, u.spectral()), P)
    got = holvane.response(wavelengths, P)
    assert got.unit == u.Unit("1 / (m2 sr)") and bits(got.value) == bits(expected)
    # The wavelengths in Angstrom are not taken for nanometres.
    assert np.allclose(holvane.response(NM * 10 * u.AA, P).value, holvane.response(NM, P), rtol=1e-12)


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
    image(path, None, FLUX, CRVAL1=np.log10(3500.0), CDELT1=1e-3, CRPIX1=1.0, CTYPE1="WAVE-LOG",
          CUNIT1="Angstrom")
    return 10.0 ** (np.log10(3500.0) + np.arange(N) * 1e-3) / 10


def dc_flag(path):
    image(path, None, FLUX, CRVAL1=np.log10(3500.0), CDELT1=1e-3, CRPIX1=1.0, DC_FLAG=1)
    return 10.0 ** (np.log10(3500.0) + np.arange(N) * 1e-3) / 10


def wave_flux_table(path):
    wave = 3500.0 + np.arange(N) * 25.0
    table(path, [("WAVE", wave, "Angstrom"), ("FLUX", FLUX, None)])
    return wave / 10


def loglam_table(path):
    loglam = np.log10(3500.0) + np.arange(N) * 1e-3
    table(path, [("loglam", loglam, None), ("flux", FLUX, None)])
    return 10.0 ** loglam / 10


@pytest.mark.parametrize("make, name", [(linear_angstrom, "s.fits"), (linear_nm, "s.fits"), (logarithmic, "s.fits"),
                                        (dc_flag, "s.fits"), (wave_flux_table, "s.fits"), (loglam_table, "s.fits"),
                                        (linear_angstrom, "s.fits.gz")],
                         ids=["linear-angstrom", "linear-nm", "logarithmic", "dc-flag", "wave-flux", "loglam", "gz"])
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
    assert os.path.basename(written) == name.replace(".fits", "_cor.fits")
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
