"""holvane from Python: each function against the console program, arrays
of parameter sets against scalar calls, the errors and warnings, threads,
and the README's examples as printed."""
import errno
import os
import pathlib
import re
import struct
import subprocess
import sys
import threading
import warnings

import numpy as np
import pytest

import holvane
from conftest import CASES, EXAMPLES, ROOT

REFERENCE = "45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"
NARROW = "30\n8\n20\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"
WIDE = "60\n8\n90\n0.4\n0.5\n1\n0.9\n2\n8\n100000\n"
NEAR = "-89\n0.1\n90\n0.25\n0.4\n2\n-0.3\n1.5\n8\n1\n"  # the trapezoid rule stops after 4 evaluations


def bits(x):
    return struct.pack("<d", x)


def all_bits(values):
    return [bits(x) for x in np.asarray(values, dtype=np.float64).reshape(-1)]


def parameters_of(text):
    return holvane.Parameters(*(float(line) for line in text.split()))


def test_the_example_corrected_both_ways_line_for_line(example, program):
    done = subprocess.run([str(program), "night-sky.txt"], cwd=example, capture_output=True, text=True,
                          check=True, stdin=subprocess.DEVNULL)
    p = holvane.Parameters.read(example / "holvaneconfig.txt")
    wavelength_nm, measured = holvane.read_spectrum(example / "night-sky.txt")
    corrected = holvane.correct(wavelength_nm, measured, p, method="trapezoid")  # the program's default
    written = [line.split("\t") for line in (example / "night-sky_cor.txt").read_text().splitlines()
               if not line.startswith("#")]
    assert len(written) == len(corrected) == 551
    assert [value for _, value in written] == ["%.3e" % c for c in corrected]
    assert [float(w) for w, _ in written] == list(wavelength_nm)
    assert done.stdout.splitlines()[-1] == "Suppression 450nm/600nm: %f" % holvane.suppression(p, method="trapezoid")


@pytest.mark.parametrize("config, method, figure", [
    (REFERENCE, "trapezoid", "1.858422"), (NARROW, "trapezoid", "1.942401"), (WIDE, "trapezoid", None),
    (REFERENCE, "exact", None), (WIDE, "exact", None), (NEAR, "exact", "1.785959"),
])
def test_both_methods_give_the_programs_bits(run, config, method, figure):
    p = parameters_of(config)
    args = ["--exact"] if method == "exact" else []
    stdout, lines, stderr = run(config, "300 1\n450 1\n550 1\n600 1\n900 1\n64.7 1\n", args)
    printed = stdout.splitlines()[-1]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert printed == "Suppression 450nm/600nm: %f" % holvane.suppression(p, method=method)
        ours = holvane.correct([300, 450, 550, 600, 900, 64.7], 1.0, p, method=method)
    if figure:
        assert printed.endswith(figure)
    assert [line.split("\t")[1] for line in lines if not line.startswith("#")] == ["%.3e" % c for c in ours]
    # The program's notes on its error stream come as warnings with its
    # text, but for the way to the exact responses, which is Python's.
    notes = [str(w.message).replace('method="exact" gives', "holvane --exact gives") for w in caught
             if "the suppression figure" not in str(w.message)]
    assert "\n".join(notes) + ("\n" if notes else "") == stderr


# The exact method's bits on a few parameter sets: they change only on
# purpose. The tolerance of 1e-10, the levels and the formulas all show in
# the last bits. response() integrates exactly unless told otherwise.
EXACT_BITS = [
    ({}, [350, 450, 550, 700],
     ["0x1.bda47b2170d23p-49", "0x1.000c0974a120ep-48", "0x1.dda79b267e724p-49", "0x1.a4e14402229afp-49"]),
    ({"zenith_deg": 45, "shielding_deg": 45, "aerosol_depth": 0.4, "reference_wavelength_um": 0.5,
      "angstrom_exponent": 1, "asymmetry": 0.9, "aerosol_height_km": 2}, [300, 450, 600, 1000],
     ["0x1.d313656d7a14cp-52", "0x1.346a279d505bep-51", "0x1.4be85f8a6a4d8p-52", "0x1.562617fcb95d8p-54"]),
    ({"zenith_deg": -30, "distance_km": 20, "shielding_deg": 89}, [400, 600],
     ["0x1.39f909a8fe805p-56", "0x1.3e2f8e30d5129p-56"]),
]


def test_known_responses():
    for fields, wavelengths, expected in EXACT_BITS:
        p = holvane.Parameters(**fields)
        assert [float(r).hex() for r in holvane.response(wavelengths, p, method="exact")] == expected, fields
        assert [float(r).hex() for r in holvane.response(wavelengths, p)] == expected, fields
    p = parameters_of(REFERENCE)
    assert holvane.response([450, 550, 600], p) == pytest.approx([5.3502e-16, 3.5713e-16, 2.8789e-16], rel=1e-4)
    assert holvane.response(550, parameters_of(NARROW)) == pytest.approx(8.4147e-17, rel=1e-4)
    assert holvane.response(550, p, method="exact") == pytest.approx(3.5713e-16, rel=2e-4)


def test_parameter_fields_are_the_programs_rows_and_defaults():
    rows = holvane._core.parameter_rows()
    assert [f.name for f in holvane.Parameters.__dataclass_fields__.values()] == [r[0] for r in rows]
    defaults = holvane.Parameters()._values()
    built_in = [r[3] for r in rows]
    assert defaults[2] == 90 and built_in[2] == 180  # fully shielded lamps, not the program's 180
    assert defaults[:2] + defaults[3:] == tuple(built_in[:2] + built_in[3:])
    # Each field's documentation is its row's meaning, and so is each remark
    # of the bundled example.
    for key, _, _, _, meaning in rows:
        assert re.search(r"^    %s : float or array_like\n        %s" % (key, re.escape(meaning[0].upper() + meaning[1:25])),
                         holvane.Parameters.__doc__, re.M), key
    example = (EXAMPLES / "holvaneconfig.txt").read_text().splitlines()
    assert [line.split(None, 1)[1] for line in example] == [r[4] for r in rows]


def test_read_gives_the_bits_of_the_same_numbers(tmp_path):
    path = tmp_path / "holvaneconfig.txt"
    path.write_text("33.3 deg\n8\n33.3\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\nan eleventh line\n")
    read = holvane.Parameters.read(path)
    same = holvane.Parameters(33.3, 8, 33.3, 0.3, 0.55, 1.3, 0.7, 1.5, 8, 1)
    assert read == same
    wavelengths = np.linspace(350, 900, 57)
    assert all_bits(holvane.response(wavelengths, read)) == all_bits(holvane.response(wavelengths, same))


def test_write_round_trips_every_value(tmp_path, run):
    awkward = holvane.Parameters(zenith_deg=0.1 + 0.2, distance_km=1e-5, shielding_deg=89.99999999999999,
                                 aerosol_depth=-0.0, reference_wavelength_um=0.55, angstrom_exponent=1e300,
                                 asymmetry=float("nan"), aerosol_height_km=-float("nan"), scale=float("inf"))
    awkward.write(tmp_path / "p.txt")
    back = holvane.Parameters.read(tmp_path / "p.txt")
    assert [bits(x) for x in back._values()] == [bits(x) for x in awkward._values()]
    # The program reads the file as written, too.
    p = holvane.Parameters(zenith_deg=52.25, shielding_deg=87.5, aerosol_depth=0.123456789)
    p.write(tmp_path / "holvaneconfig.txt")
    stdout, _, _ = run((tmp_path / "holvaneconfig.txt").read_text(), "550 1\n")
    assert stdout.splitlines()[-1] == "Suppression 450nm/600nm: %f" % holvane.suppression(p, method="trapezoid")


@pytest.mark.parametrize("method", ["trapezoid", "exact"])
def test_write_corrected_writes_the_programs_file(run, method):
    config = (EXAMPLES / "holvaneconfig.txt").read_text()
    p = parameters_of("\n".join(line.split()[0] for line in config.splitlines()))
    spectrum = "".join("%r\t%r\n" % (350 + 0.37 * i, 1000.0 + i) for i in range(300)) + "450 0\n550 -1\n"
    run(config, spectrum, ["--exact"] if method == "exact" else [])
    wavelength_nm = [350 + 0.37 * i for i in range(300)] + [450, 550]
    measured = [1000.0 + i for i in range(300)] + [0, -1]
    path = run.folder / "ours.txt"
    holvane.write_corrected(path, wavelength_nm, measured, p, method=method)
    assert path.read_bytes() == (run.folder / "s_cor.txt").read_bytes()


# Arrays of parameter sets against scalar calls, element by element: the
# wavelengths broadcast against every array field by numpy's rules.
@pytest.mark.parametrize("wavelengths, fields, shape", [
    ([450, 550, 600], {"zenith_deg": [[30], [45], [60]]}, (3, 3)),
    (550, {"distance_km": [2, 8, 30], "shielding_deg": 90}, (3,)),
    ([[350], [900]], {"aerosol_depth": [0.1, 0.4], "asymmetry": [0.6, 0.8]}, (2, 2)),
    (np.linspace(350, 900, 7), {"shielding_deg": [[45], [90]], "zenith_deg": np.array([[30], [60]])}, (2, 7)),
    (600, {}, ()),
])
@pytest.mark.parametrize("method", ["trapezoid", "exact"])
def test_arrays_of_parameter_sets_give_the_bits_of_scalar_calls(wavelengths, fields, shape, method):
    p = holvane.Parameters(**fields)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", holvane.AccuracyWarning)
        values = holvane.response(wavelengths, p, method=method)
        assert np.shape(values) == shape
        arrays = np.broadcast_arrays(np.asarray(wavelengths, dtype=float), *p._values())
        for index in np.ndindex(shape):
            scalar = holvane.Parameters(*(float(a[index]) for a in arrays[1:]))
            assert bits(np.asarray(values)[index]) == bits(holvane.response(float(arrays[0][index]), scalar,
                                                                               method=method))
        figures = holvane.suppression(p, method=method)
        field_shape = np.broadcast_shapes(*(np.shape(v) for v in p._values()))
        assert np.shape(figures) == field_shape
        for index in np.ndindex(field_shape):
            scalar = holvane.Parameters(*(float(np.broadcast_to(v, field_shape)[index]) for v in p._values()))
            assert bits(np.asarray(figures)[index]) == bits(holvane.suppression(scalar, method=method))


def test_shapes_and_broadcasting():
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    assert isinstance(holvane.response(550, p), float)
    grid = np.array([[450.0, 550.0, 600.0], [350.0, 450.0, 900.0]])
    values = holvane.response(grid, p)
    assert values.shape == (2, 3) and values.dtype == np.float64
    assert values[0, 0] == values[1, 1] == holvane.response(450, p)
    assert holvane.response([], p).shape == (0,)
    assert isinstance(holvane.correct(550, 1.0, p), float)
    corrected = holvane.correct([450, 550, 600], [[1.0], [2.0]], p)
    assert corrected.shape == (2, 3) and corrected[1, 2] == 2 * corrected[0, 2]
    assert holvane.sky([450, 550], [[1.0], [2.0]], p).shape == (2, 2)
    with pytest.raises(ValueError):
        holvane.correct([450, 550, 600], [1.0, 2.0], p)
    with pytest.raises(ValueError):
        holvane.response([450, 550, 600], holvane.Parameters(zenith_deg=[30, 45]))


def test_sky_is_what_correct_turns_back():
    p = holvane.Parameters(zenith_deg=[45, 30], shielding_deg=[45, 20])
    lamp = np.array([[1e3], [2e3]])
    measured = holvane.sky([450, 600], lamp, p)
    assert np.allclose(holvane.correct([450, 600], measured, p), lamp, rtol=1e-15)


def test_not_a_number_and_signed_zeros_keep_their_own_bits():
    p = holvane.Parameters(zenith_deg=45, distance_km=0, shielding_deg=45)
    mixed = [550.0, float("nan"), 0.0, -0.0, 450.0, -float("nan"), 0.0]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        together = holvane.response(mixed, p, method="trapezoid")
        alone = [holvane.response(w, p, method="trapezoid") for w in mixed]
    assert all_bits(together) == all_bits(alone)
    assert bits(together[2]) != bits(together[3])  # 0 and -0 differ here


@pytest.mark.parametrize("fields, cause", [
    ({"shielding_deg": 120}, "are not positive numbers: a shielding angle above 90 degrees takes rays below the"
                             " horizontal"),
    ({"shielding_deg": 180}, "the shielding angle of 180 degrees is above 90, which takes rays below the"
                             " horizontal into the integral, where the model does not hold"),
    ({"shielding_deg": 0}, "are not positive numbers: the shielding angle is 0"),
    ({"distance_km": 0}, "are not positive numbers: the distance to the light source is 0"),
    ({"aerosol_height_km": -2}, "are not positive numbers: a characteristic height is zero or negative"),
    ({"molecular_height_km": -8}, "are not positive numbers: a characteristic height is zero or negative"),
    ({"shielding_deg": -10}, r"are not positive numbers: row 3 \(Shielding zenith angle\) is -10 \[deg\], outside"),
    ({"zenith_deg": 120}, r"row 1 \(Zenith angle of the spectrometer\) is 120 \[deg\]: the model assumes a line"
                          " of sight above the horizon"),
    ({"asymmetry": 1.5}, r"row 7 \(Coefficient of asymmetry\) is 1.5 \[-\]: the model assumes an asymmetry"
                         " coefficient between -1 and 1"),
])
def test_responses_outside_the_model_warn_with_their_cause(fields, cause):
    p = holvane.Parameters(**fields)
    with pytest.warns(RuntimeWarning, match=cause):
        holvane.response([450, 550], p, method="trapezoid")  # the program's default
    # correct gives the program's warning, never numpy's "divide by zero"
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.correct([450, 550], 1.0, p)
    assert caught and all("holvane: " in str(w.message) for w in caught)


def test_a_figure_of_responses_that_are_not_positive_says_so():
    with pytest.warns(RuntimeWarning, match=r"no ratio of scattered light: R\(450 nm\) = -inf and R\(600 nm\) = -inf"):
        holvane.suppression(holvane.Parameters(aerosol_height_km=-2), method="exact")


def test_notes_over_several_parameter_sets_count_them_and_take_the_largest():
    # Alone, 60 degrees is off by 4.6e-3 at 350 nm, 45 by up to 3.5e-3, 75 not at all.
    maps = holvane.Parameters(zenith_deg=np.array([[60], [45], [75]]), shielding_deg=90)
    with pytest.warns(holvane.AccuracyWarning) as caught:
        holvane.response([350, 400, 550], maps, method="trapezoid")
    text = str(caught[0].message)
    assert "at wavelengths from 350 to 400 nm" in text and "by up to 4.6e-03 at 350 nm" in text
    assert text.endswith("(in 2 of 3 parameter sets)")
    # The figures: 45 degrees is off by 1.1e-2, 80 by 7.8e-3.
    with pytest.warns(holvane.AccuracyWarning, match=r"the suppression figure differs from the exact one by more"
                                                     r" than 1e-3, by up to 1\.1e-02: .* \(in 2 of 3 parameter"
                                                     r" sets\)"):
        holvane.suppression(holvane.Parameters(zenith_deg=[80, 45, 75], shielding_deg=90), method="trapezoid")
    # One wavelength in two sets is one wavelength.
    with pytest.warns(RuntimeWarning, match=r"the responses at 550 nm are not positive numbers: the shielding"
                                            r" angle is 0, .* \(in 2 of 2 parameter sets\)"):
        holvane.response([550], holvane.Parameters(zenith_deg=[60, 61], shielding_deg=0))


# Calls over many parameter sets: each note counts every set once, however
# far apart its elements lie, names the first value in the caller's order,
# and keeps the largest of what it quotes.
@pytest.mark.parametrize("wavelengths, fields, method, said", [
    # 9000 sets along the last axis, each met again in the second row:
    # more sets than a call keeps at once.
    ([[450.0], [600.0]], {"zenith_deg": np.linspace(10, 80, 9000), "shielding_deg": 0}, "exact",
     r"the shielding angle is 0, .* \(in 9000 of 9000 parameter sets\)"),
    ([[450.0], [600.0]], {"zenith_deg": np.linspace(10, 80, 9000), "shielding_deg": 0}, "exact",
     r"row 3 \(Shielding zenith angle\) is 0 \[deg\].* \(in 9000 of 9000 parameter sets\)"),
    (550.0, {"zenith_deg": [120, 100]}, "exact",
     r"^holvane: row 1 \(Zenith angle of the spectrometer\) is 120 \[deg\]: .* \(in 2 of 2 parameter sets\)"),
    # The 10 m layer's estimate is 1.3e-07; the 15 m one's is below the limit.
    (450.0, {"aerosol_height_km": [0.01, 0.015], "molecular_height_km": 0.01, "zenith_deg": 60,
             "shielding_deg": 95, "scale": 1}, "exact",
     r"at up to 1\.3e-07: .* \(in 1 of 2 parameter sets\)"),
], ids=["sets beyond those kept: the set's note", "sets beyond those kept: the domain's note",
        "the first value in the caller's order", "the largest estimate"])
def test_notes_over_many_parameter_sets(wavelengths, fields, method, said):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.response(wavelengths, holvane.Parameters(**fields), method=method)
    texts = [str(w.message) for w in caught]
    assert any(re.search(said, t) for t in texts), texts


def test_wavelengths_that_look_like_micrometres_warn_from_10_nm_down():
    p = holvane.Parameters()
    with pytest.warns(RuntimeWarning, match="at or below 10 nm, such as 10.0"):
        holvane.response([10.0, 550], p, method="exact")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.response([np.nextafter(10.0, 11.0), 550], p, method="exact")
    assert not [w for w in caught if "at or below 10 nm" in str(w.message)]


def test_correct_gives_no_numpy_warning_for_zero_measured_values():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        corrected = holvane.correct([450, 550], [0.0, 0.0], holvane.Parameters(shielding_deg=0))
    assert caught and all("holvane: " in str(w.message) for w in caught)
    assert np.isnan(corrected).all()


@pytest.mark.parametrize("geometry, field", [
    ({}, "aerosol_depth"),
    ({"zenith_deg": 82.4, "distance_km": 19.85}, "aerosol_depth"),
    ({"zenith_deg": 45, "shielding_deg": 45}, "angstrom_exponent"),
    ({}, "zenith_deg"),
])
def test_the_default_method_can_be_fitted(geometry, field):
    # Central differences of the figure agree across steps, where the
    # trapezoid rule's jump from pass to pass.
    p = holvane.Parameters(**geometry)
    x = getattr(p, field)
    slopes = [(holvane.suppression(p.replace(**{field: x + h})) - holvane.suppression(p.replace(**{field: x - h})))
              / (2 * h) for h in (1e-4, 1e-7)]
    assert abs(slopes[0] - slopes[1]) <= 1e-6 * abs(slopes[1]), slopes
    assert bits(holvane.suppression(p)) == bits(holvane.suppression(p, method="exact"))


@pytest.mark.parametrize("call, field", [
    (lambda: holvane.response(np.array([550 + 1j]), holvane.Parameters()), "wavelength_nm"),
    (lambda: holvane.response(550, holvane.Parameters(zenith_deg=np.complex128(45))), "zenith_deg"),
    (lambda: holvane.response(np.array(["2026-12-24"], dtype="datetime64[D]"), holvane.Parameters()), "wavelength_nm"),
    (lambda: holvane.Parameters(distance_km=np.array([8], dtype="timedelta64[s]")), "distance_km"),
    (lambda: holvane.Parameters(asymmetry=np.array([0.9, "x"], dtype=object)), "asymmetry"),
    (lambda: holvane.response(np.ma.masked_array([450, 550], mask=[0, 1]), holvane.Parameters()), "wavelength_nm"),
    (lambda: holvane.response([True, 550], holvane.Parameters()), "wavelength_nm"),
    (lambda: holvane.correct([550], [True], holvane.Parameters()), "measured"),
    (lambda: holvane.Parameters(scale=[1, False]), "scale"),
])
def test_values_without_a_real_meaning_are_refused(call, field):
    with pytest.raises(TypeError, match=field):
        call()


def test_shapes_that_do_not_broadcast_name_their_fields():
    with pytest.raises(ValueError, match=r"wavelength_nm of shape \(3,\) and zenith_deg of shape \(2,\)"):
        holvane.response([450, 550, 600], holvane.Parameters(zenith_deg=[30, 60]))
    with pytest.raises(ValueError, match=r"zenith_deg of shape \(2,\) and distance_km of shape \(3,\)"):
        holvane.suppression(holvane.Parameters(zenith_deg=[30, 60], distance_km=[2, 8, 30]))


def test_read_spectrum_gives_the_programs_notes(tmp_path):
    cases = [
        ("350\t1,5\n351\t2\n", "skipped line 1 of .* decimal comma", [351.0]),
        ("# only a comment\n", "holds no data line", []),
        ("\ufeff550 1\n", None, [550.0]),  # a UTF-8 byte order mark is no part of the line, and no note
    ]
    for text, note, wavelengths in cases:
        path = tmp_path / "s.txt"
        path.write_text(text, encoding="utf-8")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            got, _ = holvane.read_spectrum(path)
        assert list(got) == wavelengths
        if note is None:
            assert not caught, [str(w.message) for w in caught]
        else:
            assert len(caught) == 1 and issubclass(caught[0].category, holvane.HolvaneWarning)
            assert re.search(note, str(caught[0].message)), str(caught[0].message)
    path.write_bytes("550 1\n".encode("utf-16"))
    with pytest.raises(ValueError, match="UTF-16"):
        holvane.read_spectrum(path)
    # A UTF-16 byte order mark before lines that read as data: the data
    # read, and the warning all the same.
    path.write_bytes(b"\xff\xfe550 1\n600 2\n")
    with pytest.warns(holvane.HolvaneWarning, match="is in UTF-16, which is not read"):
        got, _ = holvane.read_spectrum(path)
    assert list(got) == [600.0]


def test_warnings_are_holvanes_and_speak_python(tmp_path):
    assert issubclass(holvane.AccuracyWarning, holvane.HolvaneWarning)
    # Numbers from one integration and none from the other are about the
    # model, not the accuracy; so are the notes of a run at shielding 0.
    with pytest.warns(holvane.ModelWarning) as caught:
        holvane.response([300, 550], holvane.Parameters(shielding_deg=120), method="trapezoid")
    one_sided = [w for w in caught if 'method="exact" gives numbers and method="trapezoid" does not' in str(w.message)]
    assert one_sided and all(w.category is holvane.ModelWarning for w in one_sided)
    (tmp_path / "s.txt").write_text("450 1\n550 1\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.correct_file(tmp_path / "s.txt", holvane.Parameters(shielding_deg=0))
    assert len(caught) == 2 and all(w.category is holvane.ModelWarning for w in caught), caught
    assert issubclass(holvane.ModelWarning, holvane.HolvaneWarning) and issubclass(holvane.ModelWarning, RuntimeWarning)
    with pytest.warns(holvane.AccuracyWarning, match='method="exact" gives the exact responses') as caught:
        holvane.response([350], holvane.Parameters(), method="trapezoid")
    assert "--exact" not in str(caught[0].message)
    with pytest.warns(holvane.ModelWarning, match="micrometres"):
        holvane.response([0.55], holvane.Parameters())


def test_warnings_say_which_elements_they_concern():
    # 60 degrees is off at 350 nm only; shielding 0 gives no positive
    # response at all; zenith 120 lies outside the model.
    p = holvane.Parameters(zenith_deg=np.array([[60], [45], [120]]), shielding_deg=np.array([[90], [0], [90]]))
    wavelengths = np.array([350.0, 550.0])
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.response(wavelengths, p, method="trapezoid")
    by_text = {str(w.message): w.message for w in caught}
    check = next(m for t, m in by_text.items() if "differs from the exact one" in t)
    assert check.mask.tolist() == [[True, False], [False, False], [False, False]]
    assert check.wavelengths.tolist() == [350.0]
    zero = next(m for t, m in by_text.items() if "the shielding angle is 0" in t)
    assert zero.mask.tolist() == [[False, False], [True, True], [False, False]]
    outside = next(m for t, m in by_text.items() if t.startswith("holvane: row 1 "))
    assert outside.mask.tolist() == [[False, False], [False, False], [True, True]]
    assert all(isinstance(m, holvane.HolvaneWarning) for m in by_text.values())


def test_a_long_call_stops_at_ctrl_c():
    # Half a second into 10^6 wavelengths at 60/90 by the trapezoid rule
    # (tens of seconds), SIGINT must end the call within two seconds.
    script = ("import numpy as np, holvane, time, sys\n"
              "print('started', flush=True)\n"
              "try:\n"
              "    holvane.response(np.linspace(300, 900, 1000000), holvane.Parameters(), method='trapezoid')\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "started\n"
    import signal
    import time
    time.sleep(0.5)
    sent = time.monotonic()
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=30)
    assert out == "interrupted\n"
    assert time.monotonic() - sent <= 2.0


def test_the_package_shows_its_own_names():
    assert set(dir(holvane)) == set(holvane.__all__)
    assert not {"np", "os", "math", "Any"} & set(dir(holvane))


def test_accuracy_warnings():
    p = parameters_of(NEAR)
    with pytest.warns(holvane.AccuracyWarning, match=r"differs from the exact one, 1\.785959,"):
        holvane.suppression(p, method="trapezoid")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert "%f" % holvane.suppression(p, method="exact") == "1.785959"
        holvane.response([450, 550, 600], parameters_of(REFERENCE), method="trapezoid")  # quiet where both agree
    maps = holvane.Parameters(zenith_deg=[-89, 45], distance_km=[0.1, 8], shielding_deg=90, aerosol_depth=0.25,
                              reference_wavelength_um=0.4, angstrom_exponent=2, asymmetry=-0.3,
                              aerosol_height_km=1.5, scale=1)
    with pytest.warns(holvane.AccuracyWarning, match=r"\(in 1 of 2 parameter sets\)"):
        holvane.suppression(maps, method="trapezoid")
    assert issubclass(holvane.AccuracyWarning, UserWarning)


def test_types_of_values():
    assert holvane.Parameters(zenith_deg=45).zenith_deg == 45.0
    assert type(holvane.Parameters(zenith_deg=45).zenith_deg) is float
    assert holvane.Parameters(zenith_deg="45", distance_km=np.float32(8)).zenith_deg == 45.0
    for bad in (None, True, np.bool_(False), [45, None], [True, False]):
        with pytest.raises(TypeError):
            holvane.Parameters(zenith_deg=bad)
    with pytest.raises(ValueError):
        holvane.Parameters(zenith_deg="forty-five")
    p = holvane.Parameters()
    for bad in (True, None, [550, None], [True]):
        with pytest.raises(TypeError):
            holvane.response(bad, p)
    for bad in ("abc", [550, "x"]):
        with pytest.raises(ValueError):
            holvane.response(bad, p)
    with pytest.raises(TypeError):
        holvane.response(550, "not parameters")
    with pytest.raises(ValueError, match="method"):
        holvane.response(550, p, method="simpson")
    with pytest.warns(RuntimeWarning, match="micrometres or metres"):
        holvane.response(0.55, holvane.Parameters())


def test_defaults_equality_repr_and_replace():
    p = holvane.Parameters()
    assert p == holvane.Parameters(60, 8, 90, 0.4, 0.5, 1.0, 0.9, 2, 8, 100000)
    assert "aerosol_depth=0.4" in repr(p) and repr(p).startswith("Parameters(")
    assert hash(p) == hash(holvane.Parameters())
    q = p.replace(aerosol_depth=0.2)
    assert q.aerosol_depth == 0.2 and p.aerosol_depth == 0.4 and q != p
    with pytest.raises(Exception):
        p.aerosol_depth = 1
    arrays = holvane.Parameters(zenith_deg=[30, 45])
    assert arrays == holvane.Parameters(zenith_deg=(30.0, 45.0)) and arrays != p
    with pytest.raises(TypeError):
        hash(arrays)


@pytest.mark.parametrize("text, message", [
    ("45\n8\n45\n", "Unable to read parameter 4 from the file: {path}$"),
    ("45\n8\nninety\n0.4\n", "Unable to read parameter 3 from the file: {path}$"),
    ("45\n8\n45\n0,25 aerosol\n", "Unable to read parameter 4 from the file: {path}\nholvane: row 4 of {path} has a"
                                  " decimal comma; write it as \"0.25 aerosol\"$"),
])
def test_read_refuses_a_bad_row_with_the_programs_message(tmp_path, text, message):
    path = tmp_path / "comma.cfg"
    path.write_text(text)
    with pytest.raises(ValueError) as raised:
        holvane.Parameters.read(path)
    assert re.match(re.escape(message.replace("$", "")).replace(re.escape("{path}"), re.escape(str(path))) + "$",
                    str(raised.value)), str(raised.value)


def test_write_refuses_arrays(tmp_path):
    with pytest.raises(ValueError, match="aerosol_depth holds an array"):
        holvane.Parameters(aerosol_depth=[0.1, 0.2]).write(tmp_path / "p.txt")
    assert not (tmp_path / "p.txt").exists()


def test_errors_of_opening_and_reading(tmp_path):
    for read in (holvane.Parameters.read, holvane.read_spectrum):
        with pytest.raises(FileNotFoundError):
            read(tmp_path / "missing.txt")
        with pytest.raises(IsADirectoryError):
            read(tmp_path)
    # No read reaches the program's own memory at address 0.
    (tmp_path / "unreadable.txt").symlink_to("/proc/self/mem")
    for read in (holvane.Parameters.read, holvane.read_spectrum):
        with pytest.raises(OSError) as raised:
            read(tmp_path / "unreadable.txt")
        assert raised.value.errno == 5 and raised.value.filename == str(tmp_path / "unreadable.txt")


def test_read_spectrum_by_the_programs_rules(tmp_path):
    path = tmp_path / "s.txt"
    path.write_text("\ufeff# a comment\n450 1 remark\n" + " " * 1500 + "500 2\n\n   # not a comment\n550,1\n")
    with pytest.warns(holvane.HolvaneWarning, match="skipped 2 lines"):
        wavelength_nm, measured = holvane.read_spectrum(path)
    assert wavelength_nm.dtype == measured.dtype == np.float64
    assert list(wavelength_nm) == [450, 500] and list(measured) == [1, 2]
    path.write_text("# only comments\n\n")
    with pytest.warns(holvane.HolvaneWarning, match="holds no data line"):
        assert [len(a) for a in holvane.read_spectrum(path)] == [0, 0]
    path.write_text("350,44\n351,45\n")  # commas that could separate the values or be their decimal commas
    with pytest.raises(ValueError, match="Unable to find a data line in the file: .*\nholvane: skipped 2 lines"
                                         ".*\nholvane: .*: its commas could separate the values"):
        holvane.read_spectrum(path)
    # Longer than one block of the program's reading.
    path.write_text("".join("%d %d\n" % (300 + i % 600, i) for i in range(40000)))
    wavelength_nm, measured = holvane.read_spectrum(path)
    assert len(measured) == 40000 and measured[-1] == 39999 and wavelength_nm[32768] == 300 + 32768 % 600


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


def test_version_is_the_programs(program):
    done = subprocess.run([str(program), "--version"], capture_output=True, text=True, check=True)
    assert done.stdout == "holvane %s\n" % holvane.__version__


@pytest.mark.parametrize("script", ["plot_response.py", "suppression_map.py", "uncertainty.py"])
def test_examples_make_their_pictures(tmp_path, script):
    env = dict(os.environ, MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, str(EXAMPLES / script), str(tmp_path / "picture.png")],
                          cwd=EXAMPLES, check=True, env=env, capture_output=True, text=True)
    picture = (tmp_path / "picture.png").read_bytes()
    assert picture.startswith(b"\x89PNG") and len(picture) > 10000
    assert done.stdout.endswith(f"wrote {tmp_path / 'picture.png'}\n")


def test_a_fit_recovers_a_known_optical_depth():
    from scipy.optimize import least_squares
    site = holvane.Parameters(zenith_deg=82.4, distance_km=19.85, shielding_deg=90)
    measured = holvane.suppression(site.replace(aerosol_depth=0.33))
    fit = least_squares(lambda x: [holvane.suppression(site.replace(aerosol_depth=x[0])) - measured], x0=[0.2],
                        bounds=([0.0], [2.0]), xtol=1e-14, ftol=1e-14, gtol=1e-14)
    assert abs(fit.x[0] - 0.33) <= 1e-8
    done = subprocess.run([sys.executable, str(EXAMPLES / "fit_aerosol.py")], cwd=EXAMPLES, check=True,
                          capture_output=True, text=True)
    assert re.search(r"fitted aerosol optical depth 0\.3300000\d* \(made with 0\.33\)", done.stdout), done.stdout


def test_parameters_pickle_with_their_bits():
    import pickle
    p = holvane.Parameters(zenith_deg=[30, 60], aerosol_depth=-0.0)
    back = pickle.loads(pickle.dumps(p))
    assert [all_bits(v) for v in back._values()] == [all_bits(v) for v in p._values()]
    assert all_bits(holvane.suppression(back)) == all_bits(holvane.suppression(p))


def test_a_dask_map_on_two_worker_processes_has_the_bits_of_one_call():
    pytest.importorskip("dask.distributed")
    from dask.distributed import Client, LocalCluster
    sys.path.insert(0, str(EXAMPLES))
    try:
        import dask_map
    finally:
        sys.path.remove(str(EXAMPLES))
    n = 12
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        client.upload_file(str(EXAMPLES / "dask_map.py"))  # the workers have holvane, not the example
        mapped = dask_map.suppression_map(n, chunk=3).compute()
    one_call = dask_map.figures(np.linspace(10, 85, n)[:, None, None], np.linspace(1, 50, n)[None, :, None],
                                np.linspace(0.05, 1.0, n)[None, None, :])
    assert mapped.shape == (n, n, n)
    assert all_bits(mapped) == all_bits(one_call)


def test_the_readmes_python_examples_run_as_printed(tmp_path):
    readme = (ROOT / "README.md").read_text()
    section = readme[readme.index("\n## Python\n"):]
    section = section[:section.index("\n## ", 1)]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert blocks
    for name in ("holvaneconfig.txt", "night-sky.txt"):
        (tmp_path / name).write_bytes((EXAMPLES / name).read_bytes())
    env = dict(os.environ, MPLBACKEND="Agg")
    # The FITS spectrum the astropy example names: a linear axis in Angstrom.
    try:
        from astropy.io import fits
        image = fits.PrimaryHDU(np.linspace(1000.0, 2000.0, 100))
        image.header.update(CRVAL1=3500.0, CDELT1=50.0, CRPIX1=1.0, CUNIT1="Angstrom", CTYPE1="WAVE",
                            BUNIT="count")
        image.writeto(tmp_path / "night07.fits")
    except ImportError:
        blocks = [block for block in blocks if "astropy" not in block]
    for block in blocks:
        done = subprocess.run([sys.executable, "-c", block], cwd=tmp_path, env=env, capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
    # They leave the example's files as they were.
    for name in ("holvaneconfig.txt", "night-sky.txt"):
        assert (tmp_path / name).read_bytes() == (EXAMPLES / name).read_bytes()


def fixtures_the_program_corrects():
    """The end-to-end fixtures whose run writes a corrected file, with the
    program's options for each."""
    for case in sorted(CASES.iterdir()):
        options = (case / "args").read_text().split()[:-1] if (case / "args").exists() else []
        if (case / "spectrum_cor.txt").exists() and not (case / "status").exists() and options in ([], ["--exact"]):
            yield case, options


@pytest.mark.parametrize("case, options", list(fixtures_the_program_corrects()), ids=lambda c: getattr(c, "name", ""))
def test_correct_file_writes_the_programs_file(tmp_path, case, options):
    (tmp_path / "spectrum.txt").write_bytes((case / "spectrum.txt").read_bytes())
    if (case / "earlier_cor.txt").exists():
        (tmp_path / "spectrum_cor.txt").write_bytes((case / "earlier_cor.txt").read_bytes())
    p = holvane.Parameters.read(case / "holvaneconfig.txt")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        written = holvane.correct_file(tmp_path / "spectrum.txt", p, method="exact" if options else "trapezoid")
    assert written == str(tmp_path / "spectrum_cor.txt")
    assert (tmp_path / "spectrum_cor.txt").read_bytes() == (case / "spectrum_cor.txt").read_bytes()
    # The program's notes as warnings, all but the one on the figure, which
    # suppression() gives.
    program_notes = (case / "stderr").read_text().splitlines() if (case / "stderr").exists() else []
    said = {str(w.message).replace(str(tmp_path / "spectrum.txt"), "spectrum.txt") for w in caught}

    in_python_words = holvane._core.in_python_words
    assert [n for n in program_notes if in_python_words(n) not in said and "figure is no ratio" not in n] == []


def test_correct_file_with_several_spectra_writes_each_as_alone(tmp_path):
    example = (EXAMPLES / "night-sky.txt").read_text()
    spectra = {"a.txt": example, "b.txt": example.replace("\t", " "), "c.txt": "450 1\n600 2\n"}
    p = holvane.Parameters.read(EXAMPLES / "holvaneconfig.txt")
    for name, text in spectra.items():
        (tmp_path / name).write_text(text)
        (tmp_path / "alone").mkdir(exist_ok=True)
        (tmp_path / "alone" / name).write_text(text)
        holvane.correct_file(tmp_path / "alone" / name, p, method="exact")
    written = holvane.correct_file([tmp_path / n for n in spectra], p, method="exact")
    assert written == [str(tmp_path / n.replace(".txt", "_cor.txt")) for n in spectra]
    for name in spectra:
        stem = name.replace(".txt", "_cor.txt")
        assert (tmp_path / stem).read_bytes() == (tmp_path / "alone" / stem).read_bytes()
    # One that fails among them: the others written, the failures counted.
    (tmp_path / "folder.txt").mkdir()
    with pytest.raises(IsADirectoryError, match=r"1 of 2 spectra failed: .*folder.txt"):
        holvane.correct_file([tmp_path / "folder.txt", tmp_path / "c.txt"], p)
    with pytest.raises(ValueError, match="Unable to find a data line"):
        (tmp_path / "e.txt").write_text("x,1\n")
        holvane.correct_file(tmp_path / "e.txt", p)
    assert not (tmp_path / "e_cor.txt").exists()


# Python's file writing against the program's: each case a folder prepared
# as a user leaves it, a call, and what the folder must hold after it.
P45 = holvane.Parameters(zenith_deg=45, shielding_deg=45)


def stray_files(folder):
    return sorted(p.name for p in folder.iterdir() if p.name.startswith(".holvane-"))


def writing(pid, folder):
    """Whether the process has a corrected file of the folder open: a file
    without a name there, or a named temporary one."""
    fds = "/proc/%d/fd" % pid
    try:
        targets = [os.readlink(os.path.join(fds, fd)) for fd in os.listdir(fds)]
    except OSError:
        return False
    return any(t.startswith(str(folder)) and ("(deleted)" in t or "/.holvane-" in t) for t in targets)


def test_two_threads_correcting_into_one_folder_each_write_their_own(tmp_path):
    # A long spectrum and a short one, over and over, as Dask's threaded
    # workers correct a night: no file may ever hold the other's lines.
    grid = np.tile(np.arange(400.0, 700.0), 700)
    (tmp_path / "long.txt").write_text("".join("%r 1\n" % w for w in grid))
    (tmp_path / "short.txt").write_text("".join("%r 2\n" % w for w in grid[:1000]))
    expected = {}
    for name in ("long", "short"):
        holvane.correct_file(tmp_path / (name + ".txt"), P45, method="trapezoid")
        expected[name] = (tmp_path / (name + "_cor.txt")).read_bytes()
    errors = []

    def correct(name):
        try:
            for _ in range(50):
                holvane.correct_file(tmp_path / (name + ".txt"), P45, method="trapezoid")
                if (tmp_path / (name + "_cor.txt")).read_bytes() != expected[name]:
                    errors.append(name + "_cor.txt holds another spectrum's correction")
        except Exception as error:  # noqa: BLE001 - every failure of the thread is the test's
            errors.append(repr(error))

    threads = [threading.Thread(target=correct, args=(name,)) for name in ("long", "short")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert stray_files(tmp_path) == []


@pytest.mark.parametrize("write", ["correct_file", "write_corrected"])
def test_files_are_replaced_as_the_program_replaces_them(tmp_path, write):
    (tmp_path / "x.txt").write_text("550 3.5713e-13\n")

    def call(target="x_cor.txt"):
        if write == "correct_file":
            return holvane.correct_file(tmp_path / "x.txt", P45)
        return holvane.write_corrected(tmp_path / target, [550], [3.5713e-13], P45)

    # A corrected file of mode 600 keeps its mode.
    (tmp_path / "x_cor.txt").write_text("old\n")
    os.chmod(tmp_path / "x_cor.txt", 0o600)
    call()
    assert (tmp_path / "x_cor.txt").stat().st_mode & 0o777 == 0o600
    assert (tmp_path / "x_cor.txt").read_text().endswith("550\t1.000e+03\n")
    # A symbolic link is written through: the link stays, its target is new.
    os.remove(tmp_path / "x_cor.txt")
    (tmp_path / "kept").mkdir()
    (tmp_path / "kept" / "x_cor.txt").write_text("old\n")
    os.symlink(os.path.join("kept", "x_cor.txt"), tmp_path / "x_cor.txt")
    call()
    assert os.path.islink(tmp_path / "x_cor.txt")
    assert (tmp_path / "kept" / "x_cor.txt").read_text().endswith("550\t1.000e+03\n")
    # A second name of the old file (a hard link) keeps the old text: the
    # file is replaced, never written over where it stands.
    os.remove(tmp_path / "x_cor.txt")
    (tmp_path / "x_cor.txt").write_text("old\n")
    os.link(tmp_path / "x_cor.txt", tmp_path / "kept" / "old_cor.txt")
    call()
    assert (tmp_path / "kept" / "old_cor.txt").read_text() == "old\n"
    assert (tmp_path / "x_cor.txt").read_text().endswith("550\t1.000e+03\n")
    # A folder in the corrected file's place: the program's message, and no
    # temporary file left.
    os.remove(tmp_path / "x_cor.txt")
    (tmp_path / "x_cor.txt").mkdir()
    with pytest.raises(IsADirectoryError) as raised:
        call()
    if write == "correct_file":
        assert str(raised.value.strerror).startswith("Unable to open the file: ")
        assert raised.value.filename.endswith("x_cor.txt")
    assert stray_files(tmp_path) == [] and stray_files(tmp_path / "kept") == []


def test_a_list_is_corrected_in_the_programs_order(tmp_path, program):
    p = holvane.Parameters.read(EXAMPLES / "holvaneconfig.txt")
    p.write(tmp_path / "holvaneconfig.txt")
    (tmp_path / "a.txt").write_text("550 1\n")
    (tmp_path / "c.txt").write_text("600 2\n")
    (tmp_path / "bad.txt").write_text("550,5 1\n")
    # A failure in the middle: the others written, every outcome attached.
    with pytest.raises(ValueError, match=r"1 of 3 spectra failed: .*bad.txt") as raised:
        holvane.correct_file([tmp_path / "a.txt", tmp_path / "bad.txt", tmp_path / "c.txt"], p)
    outcomes = raised.value.outcomes
    assert [o.written for o in outcomes] == [True, False, True]
    assert outcomes[1].message == "Unable to find a data line in the file: %s" % (tmp_path / "bad.txt")
    assert "decimal comma" in outcomes[1].reason
    assert (tmp_path / "c_cor.txt").exists()
    # A spectrum and its own corrected file: refused, as the program
    # refuses them, every outcome attached and unwritten.
    before = (tmp_path / "a_cor.txt").read_bytes()
    with pytest.raises(ValueError, match="its corrected file .*a_cor.txt is the spectrum") as raised:
        holvane.correct_file([tmp_path / "a.txt", tmp_path / "a_cor.txt"], p, method="trapezoid")
    assert [o.written for o in raised.value.outcomes] == [False, False]
    assert raised.value.outcomes[0].message == str(raised.value)
    assert (tmp_path / "a_cor.txt").read_bytes() == before
    refused = subprocess.run([str(program), "a.txt", "a_cor.txt"], cwd=tmp_path, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL)
    assert refused.returncode == 1 and "is the spectrum a_cor.txt" in refused.stdout
    # Two spectra with one corrected file: refused before anything is written.
    (tmp_path / "a.txt.bak").write_text("450 1\n")
    before = (tmp_path / "a_cor.txt").read_bytes()
    with pytest.raises(ValueError, match="both would be written to") as raised:
        holvane.correct_file([tmp_path / "c.txt", tmp_path / "a.txt", tmp_path / "a.txt.bak"], p)
    assert [o.spectrum for o in raised.value.outcomes] == [str(tmp_path / n) for n in ("c.txt", "a.txt", "a.txt.bak")]
    assert not any(o.written for o in raised.value.outcomes)
    assert (tmp_path / "a_cor.txt").read_bytes() == before


def test_several_spectras_notes_name_their_spectrum(tmp_path):
    p = holvane.Parameters(zenith_deg=60, shielding_deg=90)
    for name in ("a.txt", "b.txt"):
        (tmp_path / name).write_text("350 1\n")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.correct_file([tmp_path / "a.txt", tmp_path / "b.txt"], p, method="trapezoid")
    checks = [str(w.message) for w in caught if "differs from the exact one" in str(w.message)]
    assert [c.split(": ")[1] for c in checks if "350 nm" in c] == [str(tmp_path / "a.txt"), str(tmp_path / "b.txt")]


@pytest.mark.parametrize("write", ["correct_file", "write_corrected"])
def test_ctrl_c_during_a_write_leaves_the_old_file(tmp_path, write):
    # 3·10^6 lines on a grid of 300 wavelengths: seconds of file work, so
    # that SIGINT comes during it.
    grid = np.tile(np.arange(400.0, 700.0), 10000)
    if write == "correct_file":
        np.savetxt(tmp_path / "x.txt", np.column_stack([grid, np.ones_like(grid)]), fmt="%.1f")
    (tmp_path / "x_cor.txt").write_text("old\n")
    call = ("holvane.correct_file('x.txt', p, method='trapezoid')" if write == "correct_file" else
            "holvane.write_corrected('x_cor.txt', np.tile(np.arange(400.0, 700.0), 10000), 1.0, p, "
            "method='trapezoid')")
    script = ("import numpy as np, holvane\n"
              "p = holvane.Parameters(zenith_deg=45, shielding_deg=45)\n"
              "print('started', flush=True)\n"
              "try:\n"
              "    " + call + "\n"
              "    print('finished', flush=True)\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True, cwd=tmp_path)
    assert child.stdout.readline() == "started\n"
    import signal
    import time
    deadline = time.monotonic() + 30
    while not writing(child.pid, tmp_path) and time.monotonic() < deadline:
        time.sleep(0.001)
    child.send_signal(signal.SIGINT)
    out, _ = child.communicate(timeout=60)
    assert out == "interrupted\n"
    assert (tmp_path / "x_cor.txt").read_text() == "old\n"
    assert stray_files(tmp_path) == []


# For each note of the table, an array call where it holds for some
# elements and not others: its warning's mask must be exactly the elements
# whose own scalar call gives that note.
@pytest.mark.parametrize("fragment, fields, wavelengths, method", [
    ("holvane: row 1 ", {"zenith_deg": [30.0, 120.0]}, [550.0], "exact"),
    ("the shielding angle is 0", {"shielding_deg": [45.0, 0.0]}, [550.0], "exact"),
    ("rays below the horizontal into the integral, where the model does not hold",
     {"shielding_deg": [60.0, 180.0]}, [550.0], "trapezoid"),
    ("differs from the exact one", {"shielding_deg": [45.0, 90.0]}, [350.0, 550.0], "trapezoid"),
    ('method="trapezoid" does not', {"shielding_deg": [45.0, 120.0]}, [300.0, 550.0], "trapezoid"),
    ("estimates its relative error", {"aerosol_height_km": [2.0, 0.01], "molecular_height_km": 0.01,
                                      "shielding_deg": 90.0}, [300.0, 700.0], "exact"),
    ("suppression figure .*differs from the exact one", {"zenith_deg": [45.0, 90.0], "shielding_deg": 90.0}, None,
     "trapezoid"),
    ('method="exact" gives the exact figure', {"shielding_deg": [45.0, 120.0]}, None, "trapezoid"),
    ("no ratio of scattered light", {"scale": [1e5, 0.0]}, None, "exact"),
], ids=lambda v: v[:24] if isinstance(v, str) else None)
def test_note_masks_are_the_elements_whose_own_calls_give_the_note(fragment, fields, wavelengths, method):
    def said(call):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            call()
        return [w.message for w in caught if re.search(fragment, str(w.message))]

    arrays = {k: np.array(v)[:, None] if np.ndim(v) else v for k, v in fields.items()}
    p = holvane.Parameters(**arrays)
    if wavelengths is None:
        found = said(lambda: holvane.suppression(p, method=method))
        shape = (2, 1)
    else:
        found = said(lambda: holvane.response(np.array(wavelengths), p, method=method))
        shape = (2, len(wavelengths))
    assert len(found) == 1, [str(w) for w in found]
    mask = np.broadcast_to(found[0].mask, shape)
    for i, j in np.ndindex(*shape):
        scalar = holvane.Parameters(**{k: (v[i] if np.ndim(v) else v) for k, v in fields.items()})
        if wavelengths is None:
            alone = said(lambda: holvane.suppression(scalar, method=method))
        else:
            alone = said(lambda: holvane.response(wavelengths[j], scalar, method=method))
        assert bool(alone) == bool(mask[i, j]), (i, j, [str(w) for w in alone], mask.tolist())
    expected = sorted(set(np.broadcast_to(np.array(wavelengths), shape)[mask])) if wavelengths else [450.0, 600.0]
    assert sorted(found[0].wavelengths.tolist()) == expected


def test_an_output_folder_takes_the_corrected_files(tmp_path, program):
    p = holvane.Parameters.read(EXAMPLES / "holvaneconfig.txt")
    (tmp_path / "night").mkdir()
    (tmp_path / "out").mkdir()
    (tmp_path / "night" / "a.txt").write_text("# a\n550 1\n")
    (tmp_path / "c.txt").write_text("600 1\n")
    (tmp_path / "night" / "c.txt").write_text("450 1\n")
    written = holvane.correct_file([tmp_path / "night" / "a.txt", tmp_path / "c.txt"], p, output_dir=tmp_path / "out")
    assert written == [str(tmp_path / "out" / "a_cor.txt"), str(tmp_path / "out" / "c_cor.txt")]
    holvane.correct_file(tmp_path / "night" / "a.txt", p)
    assert (tmp_path / "out" / "a_cor.txt").read_bytes() == (tmp_path / "night" / "a_cor.txt").read_bytes()
    # Two spectra of one name from two folders would be one file there.
    with pytest.raises(ValueError, match="both would be written to .*out/c_cor.txt"):
        holvane.correct_file([tmp_path / "c.txt", tmp_path / "night" / "c.txt"], p, output_dir=tmp_path / "out")


@pytest.mark.parametrize("threads", [1, 3])
def test_any_number_of_threads_gives_the_same_bits(tmp_path, threads):
    p = holvane.Parameters(zenith_deg=60, shielding_deg=90)
    wavelengths = np.linspace(350, 900, 40)
    assert all_bits(holvane.response(wavelengths, p, threads=threads)) == all_bits(holvane.response(wavelengths, p))
    assert bits(holvane.suppression(p, threads=threads)) == bits(holvane.suppression(p))
    (tmp_path / "s.txt").write_text("".join("%r 1\n" % w for w in wavelengths))
    holvane.correct_file(tmp_path / "s.txt", p, threads=threads)
    alone = (tmp_path / "s_cor.txt").read_bytes()
    holvane.correct_file(tmp_path / "s.txt", p)
    assert (tmp_path / "s_cor.txt").read_bytes() == alone
    for wrong in (0, -1, 1.5, True, "2"):
        with pytest.raises(ValueError, match="threads must be"):
            holvane.response(550, p, threads=wrong)


def test_every_warning_has_its_mask_and_wavelengths():
    # The wavelengths that look like micrometres, and a batch beyond the
    # horizon that names the range of its shielding angles.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.response(np.array([0.55, 550.0]), holvane.Parameters())
        holvane.response(550.0, holvane.Parameters(zenith_deg=60, shielding_deg=np.array([95.0, 100.0, 60.0])),
                         method="trapezoid")
    by_text = {str(w.message): w.message for w in caught}
    small = next(m for t, m in by_text.items() if "at or below 10 nm" in t)
    assert small.mask.tolist() == [True, False] and small.wavelengths.tolist() == [0.55]
    beyond = next(m for t, m in by_text.items() if "above 90, which takes rays" in t)
    assert "the shielding angles from 95 to 100 degrees are above 90" in str(beyond)
    assert beyond.mask.tolist() == [True, True, False]
    assert all(w.mask is not None and w.wavelengths is not None for w in by_text.values())
    assert not any("holvane --exact" in t or "default integration" in t for t in by_text)


# The write-fault table for Python's two writers, each in a process of its
# own: a full disk (a small tmpfs, where this user may mount one), a
# file-size limit, and a flush to disk, a rename or the folder's flush
# failing (by the program's fault library). The corrected file, some
# 400 KB, is many times any buffer. Each fault raises OSError with the
# system's errno and leaves the old file as it was, and no other file.
WRITE_FAULTS = pathlib.Path(os.environ.get("HOLVANE_EXE", ROOT / "build" / "holvane")).parent / "tests" / \
    "libwrite_faults.so"
FAULT_SCRIPT = """
import errno, os, resource, signal, sys
import numpy as np, holvane
limit = int(sys.argv[3])
if limit:
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, resource.RLIM_INFINITY))
p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
try:
    if sys.argv[1] == "correct_file":
        holvane.correct_file("s.txt", p, output_dir=sys.argv[2])
    else:
        grid = np.tile(np.arange(400.0, 600.0), 100)
        holvane.write_corrected(os.path.join(sys.argv[2], "s_cor.txt"), grid, np.arange(1.0, grid.size + 1), p)
    print("written")
except OSError as e:
    print(errno.errorcode[e.errno])
"""


@pytest.mark.parametrize("write", ["correct_file", "write_corrected"])
@pytest.mark.parametrize("fault", ["full disk", "file-size limit", "fsync", "rename", "dirsync"])
def test_a_failed_write_keeps_the_old_file(tmp_path, write, fault):
    grid = np.tile(np.arange(400.0, 600.0), 100)
    np.savetxt(tmp_path / "s.txt", np.column_stack([grid, np.arange(1.0, grid.size + 1)]), fmt="%.1f")
    out = tmp_path / "out"
    out.mkdir()
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    limit, expected = 0, "EIO"
    if fault == "full disk":
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(out)], capture_output=True)
        if mounted.returncode != 0:
            pytest.skip("mounting is not allowed here: " + mounted.stderr.decode().strip())
        expected = "ENOSPC"
    elif fault == "file-size limit":
        limit, expected = 64 * 1024, "EFBIG"
    else:
        if not WRITE_FAULTS.exists():
            pytest.skip(f"no fault library at {WRITE_FAULTS}")
        env.update(LD_PRELOAD=str(WRITE_FAULTS), HOLVANE_FAULT="%s 1 %d" % (fault, errno.EIO))
    try:
        old = b"# an earlier result\n" * 300
        (out / "s_cor.txt").write_bytes(old)
        done = subprocess.run([sys.executable, "-c", FAULT_SCRIPT, write, str(out), str(limit)], cwd=tmp_path, env=env,
                              capture_output=True, text=True)
        assert done.stdout == expected + "\n", done.stderr
        assert (out / "s_cor.txt").read_bytes() == old
        assert sorted(p.name for p in out.iterdir()) == ["s_cor.txt"]
    finally:
        if fault == "full disk":
            subprocess.run(["umount", "-l", str(out)], check=True)


def test_a_corrected_file_that_is_a_spectrum_is_refused(tmp_path):
    (tmp_path / "x.txt").write_text("550 1\n")
    os.symlink("x.txt", tmp_path / "x_cor.txt")
    with pytest.raises(ValueError, match="its corrected file .*x_cor.txt is the spectrum .*x.txt") as raised:
        holvane.correct_file(tmp_path / "x.txt", P45)
    assert [o.written for o in raised.value.outcomes] == [False]
    assert (tmp_path / "x.txt").read_text() == "550 1\n"


def test_sigterm_during_correct_file_leaves_no_file(tmp_path):
    grid = np.tile(np.arange(400.0, 700.0), 10000)
    np.savetxt(tmp_path / "x.txt", np.column_stack([grid, np.ones_like(grid)]), fmt="%.1f")
    (tmp_path / "x_cor.txt").write_text("old\n")
    script = ("import holvane\n"
              "print('started', flush=True)\n"
              "holvane.correct_file('x.txt', holvane.Parameters(zenith_deg=45, shielding_deg=45), method='trapezoid')\n")
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True, cwd=tmp_path)
    assert child.stdout.readline() == "started\n"
    import signal
    import time
    deadline = time.monotonic() + 30
    while not writing(child.pid, tmp_path) and time.monotonic() < deadline:
        time.sleep(0.001)
    child.send_signal(signal.SIGTERM)
    child.communicate(timeout=60)
    assert child.returncode == -signal.SIGTERM
    assert (tmp_path / "x_cor.txt").read_text() == "old\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["x.txt", "x_cor.txt"]


def test_a_forked_child_integrates_on_threads_of_its_own():
    # The threads kept between calls are not in a child that fork makes
    # (Python's multiprocessing on Linux): its calls must start their own,
    # not wait for the parent's.
    script = (
        "import os, sys, numpy as np, holvane\n"
        "p = holvane.Parameters(zenith_deg=60, shielding_deg=90)\n"
        "wl = np.linspace(350, 900, 4000)\n"
        "first = holvane.response(wl, p, threads=4)\n"
        "pid = os.fork()\n"
        "if pid == 0:\n"
        "    os._exit(0 if np.array_equal(holvane.response(wl, p, threads=4), first) else 3)\n"
        "_, status = os.waitpid(pid, 0)\n"
        "sys.exit(os.waitstatus_to_exitcode(status))\n")
    done = subprocess.run([sys.executable, "-c", script], timeout=60)
    assert done.returncode == 0


@pytest.mark.parametrize("write", ["correct_file", "write_corrected"])
def test_one_thread_is_one_thread(tmp_path, write):
    # The reading and the writing too: no thread but the caller's works.
    grid = np.tile(np.arange(400.0, 700.0), 1000)
    np.savetxt(tmp_path / "x.txt", np.column_stack([grid, np.ones_like(grid)]), fmt="%.1f")
    most = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            most[0] = max(most[0], len(os.listdir("/proc/self/task")))

    counter = threading.Thread(target=count)
    counter.start()
    while most[0] == 0:
        pass
    before = most[0]
    try:
        for _ in range(3):
            if write == "correct_file":
                holvane.correct_file(tmp_path / "x.txt", P45, method="trapezoid", threads=1)
            else:
                holvane.write_corrected(tmp_path / "y_cor.txt", grid, 1.0, P45, method="trapezoid", threads=1)
    finally:
        done.set()
        counter.join()
    assert most[0] == before


@pytest.mark.parametrize("value", ["0", "-1", "abc", ""])
def test_holvane_threads_that_is_no_count_is_refused(monkeypatch, value):
    monkeypatch.setenv("HOLVANE_THREADS", value)
    with pytest.raises(ValueError, match="Unable to use HOLVANE_THREADS=\"%s\"" % value):
        holvane.response(550.0, P45)
    assert holvane.response(550.0, P45, threads=2) > 0


def test_holvane_threads_above_the_cores_is_capped(monkeypatch):
    monkeypatch.setenv("HOLVANE_THREADS", "4096")
    with pytest.warns(holvane.HolvaneWarning, match="HOLVANE_THREADS=4096 is more than the"):
        assert holvane.response(550.0, P45) > 0


def test_the_methods_are_the_programs(program):
    # Python's method= takes the program's methods, in its table's order:
    # the default one, which has no option, and those its usage line and
    # --help name.
    help_text = subprocess.run([str(program), "--help"], capture_output=True, text=True, check=True).stdout
    options = re.findall(r"\[--([a-z-]+)\]", help_text.splitlines()[0])
    assert options and all(re.search(r"^  --%s " % o, help_text, re.M) for o in options)
    assert holvane._METHODS[1:] == tuple(options) and holvane._METHODS[0] not in options
    with pytest.raises(ValueError, match=" or ".join('"%s"' % m for m in holvane._METHODS)):
        holvane.response(550.0, P45, method="simpson")


# Each row outside the model's domain is named, as the program names it
# after its echo: the row, its label, its value and unit, and what the
# model assumes there, as a ModelWarning whose mask holds the call's
# elements.
@pytest.mark.parametrize("row, field, value, shown", [
    (1, "zenith_deg", 120.0, "is 120 [deg]"),
    (2, "distance_km", 0.0, "is 0 [km]"),
    (3, "shielding_deg", -5.0, "is -5 [deg]"),
    (4, "aerosol_depth", -1.0, "is -1 [-]"),
    (5, "reference_wavelength_um", 0.0, "is 0 [mkm]"),
    (6, "angstrom_exponent", np.inf, "is inf [-]"),
    (7, "asymmetry", 2.0, "is 2 [-]"),
    (8, "aerosol_height_km", 0.0, "is 0 [km]"),
    (9, "molecular_height_km", 0.0, "is 0 [km]"),
    (10, "scale", 0.0, "is 0 [-]"),
])
def test_each_row_outside_the_model_is_named(row, field, value, shown):
    label = next(label for key, label, _, _, _ in holvane._ROWS if key == field)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holvane.response([450.0, 550.0], holvane.Parameters(**{field: value}))
    named = [w for w in caught if str(w.message).startswith("holvane: row %d (%s) %s: the model assumes" %
                                                               (row, label, shown))]
    assert len(named) == 1, [str(w.message) for w in caught]
    assert named[0].category is holvane.ModelWarning and named[0].message.mask.tolist() == [True, True]


def test_notes_over_retired_sets_count_each_set_once():
    # 9000 sets twice over: the first half's sets are retired before the
    # second meets them again, and each is counted once.
    p = holvane.Parameters(zenith_deg=np.tile(np.linspace(50, 70, 9000), 2), shielding_deg=90)
    for call, said in ((lambda: holvane.response(450.0, p, method="trapezoid"), "(in 6733 of 9000 parameter sets)"),
                       (lambda: holvane.suppression(p, method="trapezoid"), "(in 5428 of 9000 parameter sets)")):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            call()
        assert any(str(w.message).endswith(said) for w in caught), [str(w.message)[-60:] for w in caught]


def test_a_file_without_data_says_why_its_lines_were_skipped(tmp_path):
    (tmp_path / "s.txt").write_text("abc\n")
    with pytest.raises(ValueError) as raised:
        holvane.correct_file(tmp_path / "s.txt", P45)
    assert str(raised.value).endswith("skipped line 1 of %s, which is neither data nor a comment" % (tmp_path / "s.txt"))


def test_a_latin1_export_is_read_before_anything_is_written(tmp_path, program):
    # Windows "ANSI": the Angstrom sign a byte of its own.
    (tmp_path / "export.csv").write_bytes(b"Wavelength [\xc5];Counts\n5500,1;1000\n6000;2000\n")
    with pytest.warns(holvane.HolvaneWarning, match='"Wavelength \\[\u00c5\\]" \\(in \u00c5, converted to nm\\)'):
        wavelengths, measured = holvane.read_spectrum(tmp_path / "export.csv")
    assert wavelengths.tolist() == [550.01, 600.0] and measured.tolist() == [1000.0, 2000.0]
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    p.write(tmp_path / "holvaneconfig.txt")
    with pytest.warns(holvane.HolvaneWarning, match="\u00c5"):
        written = holvane.correct_file(tmp_path / "export.csv", p, method="trapezoid")
    python_bytes = open(written, "rb").read()
    subprocess.run([str(program), "export.csv"], cwd=tmp_path, check=True, capture_output=True,
                   stdin=subprocess.DEVNULL)
    assert (tmp_path / "export.csv_cor.txt").read_bytes() == python_bytes


def test_a_file_that_could_mean_two_things_is_refused_with_its_line(tmp_path):
    (tmp_path / "export.csv").write_text("Wavelength;Counts\n350;987\n351;1.044\n")
    with pytest.raises(ValueError, match='Unable to read the file: .*\nholvane: .*line 3 \\("351;1.044"\\)'):
        holvane.read_spectrum(tmp_path / "export.csv")


def test_a_spectrometers_export_is_read_as_the_program_reads_it(tmp_path, program):
    (tmp_path / "export.csv").write_text("Pixel;Wavelength [nm];Counts\n1;350,12;1021,5\n2;351,5;-2,25\n")
    with pytest.warns(holvane.HolvaneWarning, match='read .*export.csv as semicolon-separated values with decimal'
                                                    ' commas: wavelength from column 2 "Wavelength \\[nm\\]"'):
        wavelengths, measured = holvane.read_spectrum(tmp_path / "export.csv")
    assert wavelengths.tolist() == [350.12, 351.5] and measured.tolist() == [1021.5, -2.25]
    with pytest.warns(holvane.HolvaneWarning, match='measured value from column 1 "Pixel"'):
        assert holvane.read_spectrum(tmp_path / "export.csv", columns=(2, 1))[1].tolist() == [1.0, 2.0]
    with pytest.raises(ValueError, match="columns"):
        holvane.read_spectrum(tmp_path / "export.csv", columns=(0, 1))
    # correct_file writes the program's bytes for it.
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    p.write(tmp_path / "holvaneconfig.txt")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        written = holvane.correct_file(tmp_path / "export.csv", p, method="trapezoid")
    python_bytes = open(written, "rb").read()
    subprocess.run([str(program), "export.csv"], cwd=tmp_path, check=True, capture_output=True,
                   stdin=subprocess.DEVNULL)
    assert (tmp_path / "export.csv_cor.txt").read_bytes() == python_bytes


@pytest.mark.skipif(not os.path.exists("/proc/self/fd") or not os.path.exists("/dev/full"),
                    reason="counts descriptors as Linux lists them")
def test_a_failed_correct_file_leaves_no_file_open(tmp_path):
    # The corrected file a device that is always full: its writes fail when
    # the file is put in place, after the spectrum was opened and read.
    (tmp_path / "s.txt").write_text("550 1\n600 2\n" * 10000)
    os.symlink("/dev/full", tmp_path / "s_cor.txt")
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    before = len(os.listdir("/proc/self/fd"))
    for _ in range(3):
        with pytest.raises(Exception, match="Unable to close the file"):
            holvane.correct_file(tmp_path / "s.txt", p, method="trapezoid")
    assert len(os.listdir("/proc/self/fd")) == before


@pytest.mark.skipif(sys.platform == "win32", reason="a POSIX file-size limit")
def test_writes_past_a_file_size_limit_fail_as_errors_every_time(tmp_path):
    # Each write that the limit refuses reaches the C library as 0 bytes
    # written, never as -1, which would overrun its buffer: 100 files over
    # a 64 KiB limit, each an OSError, the process never crashing.
    script = (
        "import errno, resource, sys, numpy as np, holvane\n"
        "resource.setrlimit(resource.RLIMIT_FSIZE, (65536, resource.RLIM_INFINITY))\n"
        "p = holvane.Parameters(zenith_deg=45, shielding_deg=45)\n"
        "nm = 400.0 + np.arange(20000) % 200\n"
        "for k in range(100):\n"
        "    try:\n"
        "        holvane.write_corrected(sys.argv[1] + '/c%d.txt' % k, nm, np.ones(nm.size), p, method='trapezoid')\n"
        "    except OSError as failed:\n"
        "        assert failed.errno == errno.EFBIG, failed\n"
        "    else:\n"
        "        raise SystemExit('written past the limit')\n"
        "print('ok')\n")
    done = subprocess.run([sys.executable, "-c", script, str(tmp_path)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0 and done.stdout == "ok\n", done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == []


def test_python_m_holvane_is_the_console_program(tmp_path, program):
    # The same run as the holvane command: its lines, its status, its file.
    examples = pathlib.Path(__file__).resolve().parents[2] / "examples"
    for side in ("module", "program"):
        (tmp_path / side).mkdir()
        for name in ("holvaneconfig.txt", "night-sky.txt"):
            (tmp_path / side / name).write_bytes((examples / name).read_bytes())
    command = {"module": [sys.executable, "-m", "holvane"], "program": [str(program)]}
    done = {side: subprocess.run(command[side] + ["--exact", "night-sky.txt"], cwd=tmp_path / side,
                                 capture_output=True, stdin=subprocess.DEVNULL) for side in command}
    assert done["module"].returncode == done["program"].returncode == 0
    assert done["module"].stdout == done["program"].stdout and done["module"].stderr == done["program"].stderr
    assert (tmp_path / "module" / "night-sky_cor.txt").read_bytes() == \
        (tmp_path / "program" / "night-sky_cor.txt").read_bytes()
    usage = subprocess.run([sys.executable, "-m", "holvane"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert usage.returncode == 1 and usage.stdout.startswith("Usage: holvane ")


def test_the_package_says_what_it_is():
    from importlib import metadata
    meta = metadata.metadata("holvane")
    assert meta["License"] and "Intended Audience :: Science/Research" in meta.get_all("Classifier")
    assert set(meta.get_all("Provides-Extra")) >= {"astro", "dask"}


@pytest.mark.parametrize("with_tqdm", [True, False], ids=["tqdm", "plain"])
def test_progress_is_shown_where_asked_and_changes_no_bit(tmp_path, monkeypatch, capfd, with_tqdm):
    if with_tqdm:
        pytest.importorskip("tqdm")
    else:
        monkeypatch.setitem(sys.modules, "tqdm", None)  # as where tqdm is not installed
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)
    nm = 350.0 + np.arange(20000) * 0.03
    plain = holvane.response(nm, p, method="trapezoid")
    capfd.readouterr()
    shown = holvane.response(nm, p, method="trapezoid", progress=True)
    err = capfd.readouterr().err
    assert shown.tobytes() == plain.tobytes()
    assert ("responses" in err) and ("20000" in err or "20.0k" in err), err
    if not with_tqdm:
        assert err.endswith("\r") and err.rstrip("\r").split("\r")[-1].strip() == "", repr(err[-200:])
    # A file: by the bytes read; the same corrected bytes as without.
    (tmp_path / "s.txt").write_text("".join("%.3f 1\n" % x for x in nm))
    p.write(tmp_path / "holvaneconfig.txt")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        first = open(holvane.correct_file(tmp_path / "s.txt", p), "rb").read()
        capfd.readouterr()
        again = open(holvane.correct_file(tmp_path / "s.txt", p, progress=True), "rb").read()
    assert again == first
    assert capfd.readouterr().err != ""
    # Not asked: nothing shown.
    holvane.suppression(p)
    assert capfd.readouterr().err == ""


def test_every_kind_of_the_programs_notes_is_a_warning_class():
    # The classes come from the program's table of kinds: each a
    # HolvaneWarning, exported, and the one that warns of its kind.
    assert holvane._core.WARNING_CLASSES
    for name in holvane._core.WARNING_CLASSES:
        cls = getattr(holvane, name)
        assert issubclass(cls, holvane.HolvaneWarning) and name in holvane.__all__
        with pytest.warns(cls) as caught:
            holvane._warn_one(name, "holvane: a note", stacklevel=1)
        assert type(caught[0].message) is cls


def test_the_shared_parameters_are_in_every_docstring_that_names_them():
    for function in (holvane.response, holvane.correct, holvane.sky, holvane.suppression, holvane.correct_file):
        assert "How many threads integrate" in function.__doc__ and "progress : bool" in function.__doc__
        assert "@" not in function.__doc__.replace("@_", ""), function.__name__


def test_an_exception_in_the_progress_callback_ends_the_run_between_blocks(tmp_path):
    # Ctrl-C heard while the progress is shown: the run ends as Ctrl-C ends
    # it, the earlier result as it was and no file left behind.
    (tmp_path / "s.txt").write_text("".join("%.2f 1\n" % (400 + i % 2000 * 0.1) for i in range(100000)))
    (tmp_path / "s_cor.txt").write_text("earlier result\n")
    p = holvane.Parameters(zenith_deg=45, shielding_deg=45)

    def interrupted(k, read):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        holvane._core.correct_files([str(tmp_path / "s.txt")], p._values(), "trapezoid", "", 1, (0, 0),
                                    interrupted)
    assert (tmp_path / "s_cor.txt").read_text() == "earlier result\n"
    assert sorted(q.name for q in tmp_path.iterdir()) == ["s.txt", "s_cor.txt"]
