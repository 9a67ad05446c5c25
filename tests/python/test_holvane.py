"""holvane from Python: each function against the console program, its
errors, the shapes it takes and gives, and threads."""
import math
import os
import pathlib
import struct
import subprocess
import sys
import threading

import numpy as np
import pytest

import holvane
from conftest import CASES, EXAMPLES, ROOT

REFERENCE = "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"
NARROW = "30\n8\n20\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"
WIDE = "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"


def bits(x):
    return struct.pack("<d", x)


def parameters_of(text):
    return holvane.Parameters(*(float(line) for line in text.split()))


def test_the_example_corrected_both_ways_line_for_line(example, program):
    done = subprocess.run([str(program), "night-sky.txt"], cwd=example, capture_output=True, text=True,
                          check=True, stdin=subprocess.DEVNULL)
    p = holvane.Parameters.read(example / "holvaneconfig.txt")
    wavelength_nm, measured = holvane.read_spectrum(example / "night-sky.txt")
    corrected = holvane.correct(wavelength_nm, measured, p)
    written = [line.split("\t") for line in (example / "night-sky_cor.txt").read_text().splitlines()
               if not line.startswith("#")]
    assert len(written) == len(corrected) == 551
    assert [value for _, value in written] == ["%.3e" % c for c in corrected]
    assert [float(w) for w, _ in written] == list(wavelength_nm)
    assert done.stdout.splitlines()[-1] == "Suppression 450nm/600nm: %f" % holvane.suppression(p)


@pytest.mark.parametrize("config, figure", [(REFERENCE, "1.858422"), (NARROW, "1.942401"), (WIDE, None)])
def test_reference_parameter_files(run, config, figure):
    p = parameters_of(config)
    stdout, lines = run(config, "300 1\n450 1\n550 1\n600 1\n900 1\n64.7 1\n")
    printed = stdout.splitlines()[-1]
    assert printed == "Suppression 450nm/600nm: %f" % holvane.suppression(p)
    if figure:
        assert printed.endswith(figure)
    ours = holvane.correct([300, 450, 550, 600, 900, 64.7], 1.0, p)
    assert [line.split("\t")[1] for line in lines if not line.startswith("#")] == ["%.3e" % c for c in ours]


def test_known_responses():
    p = parameters_of(REFERENCE)
    assert holvane.response([450, 550, 600], p) == pytest.approx([5.3502e-16, 3.5713e-16, 2.8789e-16], rel=1e-4)
    assert holvane.response(550, parameters_of(NARROW)) == pytest.approx(8.4147e-17, rel=1e-4)


def test_read_gives_the_bits_of_the_same_numbers(tmp_path):
    path = tmp_path / "holvaneconfig.txt"
    path.write_text("33.3 deg\n8\n33.3\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\nan eleventh line\n")
    read = holvane.Parameters.read(path)
    assert read == holvane.Parameters(33.3, 8, 33.3, 0.3, 0.55, 1.3, 0.7, 1.5, 8, 1)
    wavelengths = np.linspace(350, 900, 57)
    assert [bits(x) for x in holvane.response(wavelengths, read)] == \
        [bits(x) for x in holvane.response(wavelengths, holvane.Parameters(33.3, 8, 33.3, 0.3, 0.55, 1.3, 0.7, 1.5, 8, 1))]


def test_write_round_trips_every_value(tmp_path, run):
    awkward = holvane.Parameters(zenith_deg=0.1 + 0.2, distance_km=1e-5, shielding_deg=89.99999999999999,
                                 aerosol_depth=-0.0, reference_wavelength_um=0.55, angstrom_exponent=1e300,
                                 asymmetry=float("nan"), scale=float("inf"))
    awkward.write(tmp_path / "p.txt")
    back = holvane.Parameters.read(tmp_path / "p.txt")
    assert [bits(x) for x in back._values()] == [bits(x) for x in awkward._values()]
    # The program reads the file as written, too.
    p = holvane.Parameters(zenith_deg=52.25, shielding_deg=87.5, aerosol_depth=0.123456789)
    p.write(tmp_path / "holvaneconfig.txt")
    stdout, _ = run((tmp_path / "holvaneconfig.txt").read_text(), "550 1\n")
    assert stdout.splitlines()[-1] == "Suppression 450nm/600nm: %f" % holvane.suppression(p)


def test_defaults_equality_repr_and_replace():
    p = holvane.Parameters()
    assert p == holvane.Parameters(60, 8, 180, 0.4, 0.5, 1.0, 0.9, 2, 8, 100000)
    assert "aerosol_depth=0.4" in repr(p) and repr(p).startswith("Parameters(")
    q = p.replace(aerosol_depth=0.2)
    assert q.aerosol_depth == 0.2 and p.aerosol_depth == 0.4 and q != p
    with pytest.raises(Exception):
        p.aerosol_depth = 1


@pytest.mark.parametrize("text, message", [
    ("45\n8\n45\n", "Unable to read parameter 4 from the file: "),
    ("45\n8\nninety\n0.4\n", "Unable to read parameter 3 from the file: "),
    ("45\n8\n45\n0,25 aerosol\n", "Unable to read parameter 4 from the file: "),
])
def test_read_refuses_a_bad_row_with_the_programs_message(tmp_path, text, message):
    path = tmp_path / "p.txt"
    path.write_text(text)
    with pytest.raises(ValueError) as raised:
        holvane.Parameters.read(path)
    assert str(raised.value).startswith(message + str(path))


def test_errors_of_opening(tmp_path):
    with pytest.raises(FileNotFoundError):
        holvane.Parameters.read(tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        holvane.Parameters.read(tmp_path)
    with pytest.raises(FileNotFoundError):
        holvane.read_spectrum(tmp_path / "missing.txt")
    with pytest.raises(IsADirectoryError):
        holvane.read_spectrum(tmp_path)


def test_read_spectrum_by_the_programs_rules(tmp_path):
    path = tmp_path / "s.txt"
    path.write_text("\ufeff# a comment\n450 1 remark\n" + " " * 1500 + "500 2\n\n   # not a comment\n550,1\n")
    wavelength_nm, measured = holvane.read_spectrum(path)
    assert wavelength_nm.dtype == measured.dtype == np.float64
    assert list(wavelength_nm) == [450, 500] and list(measured) == [1, 2]
    path.write_text("# only comments\n\n")
    assert [len(a) for a in holvane.read_spectrum(path)] == [0, 0]
    path.write_text("350.0,44.79\n351.0,45.16\n")
    with pytest.raises(ValueError, match="Unable to find a data line in the file: "):
        holvane.read_spectrum(path)


def test_shapes():
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    assert isinstance(holvane.response(550, p), float)
    grid = np.array([[450.0, 550.0, 600.0], [350.0, 450.0, 900.0]])
    values = holvane.response(grid, p)
    assert values.shape == (2, 3) and values.dtype == np.float64
    assert values[0, 0] == values[1, 1] == holvane.response(450, p)
    assert holvane.response([], p).shape == (0,)
    assert isinstance(holvane.correct(550, 1.0, p), float)
    # measured broadcast against the wavelengths
    corrected = holvane.correct([450, 550, 600], [[1.0], [2.0]], p)
    assert corrected.shape == (2, 3) and corrected[1, 2] == 2 * corrected[0, 2]
    with pytest.raises(ValueError):
        holvane.correct([450, 550, 600], [1.0, 2.0], p)


def test_not_a_number_and_signed_zeros_keep_their_own_bits():
    p = holvane.Parameters(zenith_deg=45, distance_km=0, shielding_deg=45)
    mixed = [550.0, float("nan"), 0.0, -0.0, 450.0, -float("nan"), 0.0]
    together = holvane.response(mixed, p)
    alone = [holvane.response(w, p) for w in mixed]
    assert [bits(x) for x in together] == [bits(x) for x in alone]
    assert bits(together[2]) != bits(together[3])  # 0 and -0 differ here


def test_non_numeric_input_raises():
    p = holvane.Parameters()
    with pytest.raises(ValueError):
        holvane.response("abc", p)
    with pytest.raises((TypeError, ValueError)):
        holvane.response(np.array([object()], dtype=object), p)
    with pytest.raises(ValueError):
        holvane.response([550, "x"], p)
    with pytest.raises(TypeError):
        holvane.response(550, "not parameters")


def test_threads_with_different_parameters_each_get_their_own():
    wavelengths = np.linspace(350, 900, 200)
    configs = [holvane.Parameters(zenith_deg=45, shielding_deg=45, aerosol_depth=tau) for tau in (0.1, 0.4, 0.9)]
    expected = [holvane.response(wavelengths, p) for p in configs]
    failures = []

    def work(i):
        for _ in range(15):
            if not np.array_equal(holvane.response(wavelengths, configs[i]), expected[i]):
                failures.append(i)

    threads = [threading.Thread(target=work, args=(i % 3,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert failures == []


def test_plot_example_makes_its_picture(tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    subprocess.run([sys.executable, str(EXAMPLES / "plot_response.py"), str(tmp_path / "response.png")],
                   cwd=EXAMPLES, check=True, env=env, capture_output=True)
    picture = (tmp_path / "response.png").read_bytes()
    assert picture.startswith(b"\x89PNG") and len(picture) > 10000


def test_docstrings_everywhere():
    for thing in (holvane, holvane.Parameters, holvane.Parameters.read, holvane.Parameters.write,
                  holvane.Parameters.replace, holvane.response, holvane.correct, holvane.suppression,
                  holvane.read_spectrum):
        assert thing.__doc__ and len(thing.__doc__) > 40, thing
