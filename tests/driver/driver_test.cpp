// The driver: file names, the parameter rows with their echo and header
// block, the spectrum pass line by line, and the suppression figure.
#include "../../model/response.h"
#include "../../driver/config.h"
#include "../../driver/numbers.h"
#include "../../driver/pass.h"
#include "../../driver/spectrum.h"
#include "../../driver/platform.h"
#include "../../toolbox/process.h"
#include "../../toolbox/support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace holvane;

namespace {

// The parameter set that the helpers below correct with: the one the last
// configure() read.
Model current = modelOf(Parameters{});

int configure(const std::string& text)
{
    Parameters p;
    const int bad_row = ::configure(text, p);
    current = modelOf(p);
    return bad_row;
}

// A note of the table's, of what one parameter set's integrations found.
std::string note(const char* name, const Findings& findings)
{
    Gathered gathered;
    gather(gathered, findings, current);
    for (const NoteRow& row : NOTES)
        if (std::string(row.name) == name) {
            std::string text;
            for (const NoteLine& line : row.lines(gathered))
                text += line.text + "\n";
            return text;
        }
    return "no note of that name";
}

std::string unmetNote(const WavelengthRange& unmet)
{
    Findings findings;
    findings.unmet = unmet;
    return note("unmet tolerance", findings);
}

TEST(CorrectedName, CutAtTheFirstTxtAndAppendCor)
{
    const std::string long_stem(5000, 'n');
    const struct {
        std::string spectrum, corrected;
    } cases[] = {
        {"night1.txt", "night1_cor.txt"},
        {"data/night1.txt", "data/night1_cor.txt"},
        {"a.txt.bak", "a_cor.txt"},
        {"x.txtfiles/s.txt", "x_cor.txt"},
        {"night1.dat", "night1.dat_cor.txt"},     // no ".txt": the whole name is kept
        {"Night.TXT", "Night.TXT_cor.txt"},       // the match is case-sensitive
        {"../run.txt/night.dat", "../run_cor.txt"}, // ".txt" in a directory part
        {long_stem + ".txt", long_stem + "_cor.txt"},
        {long_stem, long_stem + "_cor.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(correctedName(c.spectrum), c.corrected) << c.spectrum.substr(0, 40);
}

// Both files' numbers: the syntax of "%lf", the longest prefix of it, and
// the nearest double on every system. The first decimals are ones that
// mingw-w64's sscanf reads one unit in the last place off, so that the
// Windows program integrated at another wavelength and wrote it back
// another way.
TEST(Numbers, ReadAsPrintfsLfReadsThemAndRoundedCorrectly)
{
    const double no_value = -12345;
    const struct {
        const char* text;
        double value;
        int end; // -1: no number
    } cases[] = {
        {"2399.565652", 0x1.2bf219d2391d5p+11, 11},
        {"6586.568804", 0x1.9ba919d2391d5p+12, 11},
        {"53674.828664097", 0x1.a355a846a917fp+15, 15},
        {"54600.54545306", 0x1.aa9117459f9c7p+15, 14},
        {"92636.504234\t1", 0x1.69dc81157abb9p+16, 12},
        {"  \t+4.5e1 deg", 45, 9},
        {"-3E-1", -0.3, 5},
        {".5", 0.5, 2},
        {"5.", 5, 2},
        {"0x1.8p3", 12, 7},
        {"0X1P-2 remark", 0.25, 6},
        {"0x1p5000", HUGE_VAL, 8},     // hexadecimal beyond the doubles
        {"0x1p-5000", 0, 9},
        {"0x.8p-40", 0x1p-41, 8},
        {"0x1", 1, 3},                 // three characters, the last row of a file without a line break
        {"0xg", 0, 1},
        {"1e", 1, 1},
        {"1e+x", 1, 1},
        {"275,46", 275, 3},
        {"inf", HUGE_VAL, 3},
        {"-Infinity", -HUGE_VAL, 9},
        {"NAN(1) 5", NAN, 3},
        {"1e400", HUGE_VAL, 5},
        {"-1e400", -HUGE_VAL, 6},
        {"1e-400", 0, 6},
        {"4e-324", 0x1p-1074, 6},
        {"", no_value, -1},
        {".", no_value, -1},
        {"+-1", no_value, -1},
        {"- 1", no_value, -1},
        {"x1", no_value, -1},
        {"\xEF\xBB\xBF" "550", no_value, -1},
    };
    for (const auto& c : cases) {
        double value = no_value;
        EXPECT_EQ(numberAt(c.text, 0, value), c.end) << c.text;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(value)) << c.text;
        else
            EXPECT_EQ(bits(value), bits(c.value)) << c.text << " read as " << value;
    }
    double value = 0;
    EXPECT_EQ(numberAt("-nan", 0, value), 4);
    EXPECT_TRUE(std::isnan(value) && std::signbit(value));
    EXPECT_EQ(numberAt("550 1.5", 3, value), 7);
    EXPECT_EQ(value, 1.5);
}

std::string tenRows(const std::string& row1 = "60")
{
    return row1 + "\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\n";
}

// What reading these parameter lines prints, and the row it stops at.
std::string echoOf(const std::string& text, int& bad_row)
{
    std::FILE* in = scratchFile(text);
    const std::string echo = captureStdout([&] {
        const ParameterFile file = readParameters(in);
        bad_row = file.bad_row;
        current = modelOf(file.parameters);
    });
    std::fclose(in);
    return echo;
}

TEST(Parameters, EchoShowsEveryRowInTheFileUnits)
{
    int bad_row = -1;
    const std::string echo = echoOf(tenRows(), bad_row);
    EXPECT_EQ(bad_row, 0);
    EXPECT_EQ(echo, "Reading the parameters...\n"
                    "Zenith angle of the spectrometer: 60.000000 [deg]\n"
                    "Distance to the light source: 8.000000 [km]\n"
                    "Shielding zenith angle: 90.000000 [deg]\n"
                    "Aerosol optical depth at reference wavelength: 0.300000 [-]\n"
                    "Reference wavelength: 0.550000 [mkm]\n"
                    "Angstrom exponent: 1.300000 [-]\n"
                    "Coefficient of asymmetry: 0.700000 [-]\n"
                    "Characteristic height of the aerosol layer: 1.500000 [km]\n"
                    "Characteristic height of the molecular atmosphere: 8.000000 [km]\n"
                    "Scaling factor of the corrected spectrum: 1\n");
    const Model& m = current;
    EXPECT_EQ(m.z_deg, 60);
    EXPECT_EQ(m.z_rad, PI / 3);
    EXPECT_EQ(m.D, 8000);
    EXPECT_EQ(m.z_max, 90 * 0.017453292519943295);
    EXPECT_EQ(m.TAU_A0, 0.3);
    EXPECT_EQ(m.LAMBDA_0, 0.55);
    EXPECT_EQ(m.ALPHA, 1.3);
    EXPECT_EQ(m.ASY, 0.7);
    EXPECT_EQ(m.HA, 1500);
    EXPECT_EQ(m.HR, 8000);
    EXPECT_EQ(m.Q_0, 1);
}

// The two angles are converted differently, and the reference results depend on
// both roundings: at 33.3 degrees the other conversion gives another double.
TEST(Parameters, AnglesKeepTheirOwnConversions)
{
    ASSERT_EQ(configure(withRow(withRow(REFERENCE, 1, "33.3"), 3, "33.3")), 0);
    EXPECT_EQ(current.z_rad, (33.3 / 180) * PI);
    EXPECT_NE(current.z_rad, 33.3 * 0.017453292519943295);
    EXPECT_EQ(current.z_max, 33.3 * 0.017453292519943295);
    EXPECT_NE(current.z_max, (33.3 / 180) * PI);
}

// The exact integration's angles from the digits a row writes: the rest
// after the nearest quarter turn is formed in decimal and rounded once, so
// that 89.999999 is 0.000001 degrees from the horizon, not the 7e-15
// degrees more or less of its double. Text of another form, or of 2^30
// degrees and more, is its double's.
TEST(Parameters, AnglesAreTakenAsWritten)
{
    const struct {
        const char* text;
        int quarters;
        double rest_deg; // exact in decimal: the rest the text means
    } written[] = {
        {"89.999999", 1, -0.000001},    {"-89.999999", -1, 0.000001}, {"8.9999999e1", 1, -0.000001},
        {"+89.9999999", 1, -1e-7},      {"90.0000001", 1, 1e-7},      {"-135.75", -2, 44.25},
        {"270.000002", 3, 0.000002},    {"0.0000001", 0, 1e-7},       {"9e1", 1, 0},
        {"89.99999999999999999999", 1, -1e-20}, // its double is 90: the horizon
        {"1e-400", 0, 0},
    };
    for (const auto& w : written) {
        double deg;
        ASSERT_GT(numberAt(w.text, 0, deg), 0) << w.text;
        const Quarters got = writtenQuarters(w.text, deg), expected = quartersOf(w.quarters, w.rest_deg);
        EXPECT_EQ(got.quarters, expected.quarters) << w.text;
        EXPECT_EQ(got.rest, expected.rest) << w.text;
    }
    // A double's exact decimal, and the forms no digits can mean more
    // exactly, give the double's own quarters.
    for (const char* text : {"89.9999990000000025247572921216487884521484375", "45", "-0", "inf", "nan", "0x1.67ffffbce4218p+6", "1073741824.5"}) {
        double deg;
        ASSERT_GT(numberAt(text, 0, deg), 0) << text;
        const Quarters got = writtenQuarters(text, deg), expected = quartersOfDegrees(deg);
        EXPECT_EQ(got.quarters, expected.quarters) << text;
        EXPECT_TRUE(got.rest == expected.rest || (std::isnan(got.rest) && std::isnan(expected.rest))) << text;
    }
    // The run's model takes both angles so.
    Model m;
    ASSERT_EQ(::configure(withRow(withRow(REFERENCE, 1, "-89.999999"), 3, "89.9999999"), m), 0);
    EXPECT_EQ(m.sight.rest, quartersOf(-1, 0.000001).rest);
    EXPECT_EQ(m.upper.rest, quartersOf(1, -1e-7).rest);
}

TEST(Parameters, RowsTakeTheFirstNumberOfTheirOwnLine)
{
    const std::string long_line = "61" + std::string(1200, ' ') + "remark 99\n";
    const struct {
        const char* what;
        std::string text;
        int bad_row;
        double z_deg;
    } cases[] = {
        {"remark after the value", tenRows("60   zenith angle of the spectrometer"), 0, 60},
        {"leading blanks and a remark", tenRows("  \t45.5 deg"), 0, 45.5},
        {"sign and exponent", tenRows("+4.5e1"), 0, 45},
        {"negative angle", tenRows("-3E-1"), 0, -0.3},
        {"a long first line is one row", long_line + "8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\n", 0, 61},
        {"lines after the tenth are never read", tenRows() + "garbage\n\n", 0, 60},
        {"CRLF line breaks", "60\r\n8\r\n90\r\n0.3\r\n0.55\r\n1.3\r\n0.7\r\n1.5\r\n8\r\n1\r\n", 0, 60},
        {"no final line break", "60\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1", 0, 60},
        {"a hexadecimal last row without a line break", "60\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n0x1", 0, 60},
        {"empty file", "", 1, NAN},
        {"first row without a number", tenRows("zenith 60"), 1, NAN},
        {"a blank line is not skipped", "60\n\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n1\n", 2, 60},
        {"a comma stops the number before it", "60\n8\n90\n0.3\n0.55\n1.3\n0.7\n,1.5\n8\n1\n", 8, 60},
        {"short file", "60\n8\n90\n0.3\n0.55\n1.3\n0.7\n1.5\n8\n", 10, 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(configure(c.text), c.bad_row) << c.what;
        if (!std::isnan(c.z_deg)) {
            EXPECT_EQ(current.z_deg, c.z_deg) << c.what;
        }
        if (c.bad_row == 0) {
            EXPECT_EQ(current.D, 8000) << c.what;
            EXPECT_EQ(current.Q_0, 1) << c.what;
        }
    }
}

// A decimal comma is refused, and the note shows the row as it should be
// written, whatever white space it begins or ends with.
TEST(Parameters, DecimalCommaIsRefusedAndShownWithAPoint)
{
    const struct {
        std::string row, written_as;
    } cases[] = {
        {"0,25   aerosol optical depth\n", "0.25   aerosol optical depth"},
        {"\r\r  0;4\r\n", "\r\r  0.4"},
        {"-1,5e3", "-1.5e3"},
    };
    for (const auto& c : cases) {
        std::FILE* in = scratchFile("45\n8\n45\n" + c.row);
        const ParameterFile file = readParameterFile(in);
        std::fclose(in);
        EXPECT_EQ(file.bad_row, 4) << c.row;
        EXPECT_EQ(file.fault, RowFault::decimal_comma) << c.row;
        EXPECT_EQ(file.written_as, c.written_as);
    }
    std::FILE* in = scratchFile("45\n8\n45\n0.4, aerosol; optical depth\n0.5\n1\n0.9\n2\n8\n1e5\n");
    EXPECT_EQ(readParameterFile(in).bad_row, 0); // a comma before a remark
    std::fclose(in);
}

// A row added after files were written: a file written before it reads,
// and the row (and any after it) keeps its built-in value; a file that
// holds some of the later rows but not all says where it ends. Tried on a
// copy of the table whose last two rows were added later.
TEST(Parameters, AFileWrittenBeforeARowWasAddedStillReads)
{
    ParameterRow rows[PARAMETER_ROWS];
    std::copy(PARAMETER_TABLE, PARAMETER_TABLE + PARAMETER_ROWS, rows);
    rows[PARAMETER_ROWS - 2].added_later = rows[PARAMETER_ROWS - 1].added_later = true;
    const Parameters built_in;
    const struct {
        const char* text;
        int rows_read, bad_row;
        std::string note;
    } cases[] = {
        {"45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n", 8, 0, ""},
        {"45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n7.5\n", 9, 0,
         "holvane: holvaneconfig.txt ends before row 10 (Scaling factor of the corrected spectrum): it and the rows"
         " after it keep their built-in values\n"},
        {"45\n8\n45\n0.4\n0.5\n1\n0.9\n2\n7.5\n3\n", 10, 0, ""},
        {"45\n8\n45\n0.4\n0.5\n1\n0.9\n", 7, 8, ""}, // a row every file has is still required
        {"45\n8\n45\n0.4\n0.5\n1\n0.9\n2\nx\n", 8, 9, ""},  // a later row that is there must be a number
    };
    for (const auto& c : cases) {
        std::FILE* in = scratchFile(c.text);
        const ParameterFile file = readParameterRows(in, rows, PARAMETER_ROWS);
        std::fclose(in);
        EXPECT_EQ(file.rows_read, c.rows_read) << c.text;
        EXPECT_EQ(file.bad_row, c.bad_row) << c.text;
        EXPECT_EQ(laterRowsNote(file, rows), c.note) << c.text;
        if (c.bad_row == 0) {
            EXPECT_EQ(file.parameters.HR_km, c.rows_read >= 9 ? 7.5 : built_in.HR_km) << c.text;
            EXPECT_EQ(file.parameters.Q_0, c.rows_read >= 10 ? 3 : built_in.Q_0) << c.text;
        }
    }
    // Every row of today's table is every file's.
    for (const ParameterRow& row : PARAMETER_TABLE)
        EXPECT_FALSE(row.added_later) << row.label;
}

TEST(Parameters, BadRowStopsAfterTheEchoOfTheRowsBeforeIt)
{
    int bad_row = -1;
    const std::string echo = echoOf("45\n8\nninety\n0.4\n", bad_row);
    EXPECT_EQ(bad_row, 3);
    EXPECT_EQ(echo, "Reading the parameters...\n"
                    "Zenith angle of the spectrometer: 45.000000 [deg]\n"
                    "Distance to the light source: 8.000000 [km]\n");
}

// A read that fails partway is no end of the file: it stops the reading,
// with the system's reason.
TEST(Parameters, AReadErrorIsNotTheEndOfTheFile)
{
    std::FILE* in = failingFile("45\n8\n");
    if (!in)
        GTEST_SKIP() << "no failing file on this system";
    const ParameterFile file = readParameterFile(in);
    std::fclose(in);
    EXPECT_EQ(file.bad_row, 3);
    EXPECT_EQ(file.fault, RowFault::read_error);
    EXPECT_EQ(file.error, EIO);
    EXPECT_EQ(file.parameters.D_km, 8);
}

std::string headerFor(const std::string& config)
{
    EXPECT_EQ(configure(config), 0);
    std::FILE* out = scratchFile();
    writeHeaderBlock(out, current);
    const std::string text = contents(out);
    std::fclose(out);
    return text;
}

TEST(Parameters, HeaderBlockRecordsTheValuesInUse)
{
    EXPECT_EQ(headerFor(REFERENCE),
              "# --------------------------------------------------------------------\n"
              "# Spectrum corrected by 'holvane'-program\n"
              "# Parameters:\n"
              "# Zenith angle of the spectrometer: 45.000000 [deg]\n"
              "# Distance to the light source: 8.000000 [km]\n"
              "# Shielding zenith angle: 45.000000 [deg]\n"
              "# Aerosol optical depth at reference wavelength: 0.400000 [-]\n"
              "# Reference wavelength: 0.500000 [mkm]\n"
              "# Angstrom exponent: 1.000000 [-]\n"
              "# Coefficient of asymmetry: 0.900000 [-]\n"
              "# Characteristic height of the aerosol layer: 2.000000 [km]\n"
              "# Characteristic height of the molecular atmosphere: 8.000000 [km]\n"
              "# Scaling factor of the corrected spectrum: 100000 [-]\n"
              "# --------------------------------------------------------------------\n");
}

TEST(Parameters, ScalingFactorInGeneralForm)
{
    const std::string config = withRow(REFERENCE, 10, "1e6");
    EXPECT_NE(headerFor(config).find("\n# Scaling factor of the corrected spectrum: 1e+06 [-]\n"),
              std::string::npos);
    int bad_row = -1;
    const std::string echo = echoOf(config, bad_row);
    EXPECT_NE(echo.find("\nScaling factor of the corrected spectrum: 1e+06\n"), std::string::npos);
}

// One spectrum file's text through the pass: what it writes, and with
// result what it found.
std::string pass(const std::string& spectrum, PassResult* result = nullptr, Method method = Method::trapezoid)
{
    std::FILE* in = scratchFile(spectrum);
    std::FILE* out = scratchFile();
    const PassResult found = correctSpectrum(in, out, current, method);
    if (result)
        *result = found;
    const std::string text = contents(out);
    std::fclose(in);
    std::fclose(out);
    return text;
}

// With the reference parameters the responses at 450, 550 and 600 nm are
// 5.3502e-16, 3.5713e-16 and 2.8789e-16: a measured value of 1000 times the
// response is corrected to 1000.
TEST(SpectrumPass, LineByLine)
{
    ASSERT_EQ(configure(REFERENCE), 0);
    const std::string long_comment = "#" + std::string(1500, 'c') + "\n";
    const std::string long_blanks(1500, ' ');
    const struct {
        const char* what;
        std::string line, output;
    } cases[] = {
        {"data line", "550 3.5713e-13\n", "550\t1.000e+03\n"},
        {"data line at 450 nm", "450 5.3502e-13\n", "450\t1.000e+03\n"},
        {"data line at 600 nm", "600\t2.8789e-13\n", "600\t1.000e+03\n"},
        {"the rest after two numbers is ignored", "550 3.5713e-13 12 extra text\n", "550\t1.000e+03\n"},
        {"blanks before and between", "  550   3.5713e-13\n", "550\t1.000e+03\n"},
        {"zero measured value", "550 0\n", "550\t0.000e+00\n"},
        {"negative measured value", "550 -3.5713e-13\n", "550\t-1.000e+03\n"},
        {"CRLF data line", "550 3.5713e-13\r\n", "550\t1.000e+03\n"},
        {"comment", "# remark\n", "# remark\n"},
        {"comment with CRLF keeps its carriage return", "# remark\r\n", "# remark\r\n"},
        {"comment at the end without a line break", "# last", "# last"},
        {"hash alone", "#\n", "#\n"},
        {"comment longer than 1000 bytes stays one line", long_comment, long_comment},
        {"data line longer than 1000 bytes stays one line", "550 3.5713e-13" + long_blanks + "600 1\n",
         "550\t1.000e+03\n"},
        {"numbers after 1000 blanks", long_blanks + "550 3.5713e-13\n", "550\t1.000e+03\n"},
        {"one number", "500\n", ""},
        {"empty line", "\n", ""},
        {"blanks before a hash", "   # remark\n", ""},
        // Read as comma-separated values: the point in 1.2e4 leaves the
        // comma nothing to be but a separator.
        {"comma between the numbers", "550,1.2e4\n", "550\t3.360e+19\n"},
        {"text", "wavelength intensity\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pass(c.line), c.output) << c.what;
}

// Exponents have two digits at least, and not-a-numbers and infinities
// are spelled alike on every system.
TEST(SpectrumPass, NumbersAreWrittenAlikeOnEverySystem)
{
    ASSERT_EQ(configure(REFERENCE), 0);
    const struct {
        std::string line, output;
    } cases[] = {
        {"550 3.5713e-8\n", "550\t1.000e+08\n"},
        {"550 3.5713e-113\n", "550\t1.000e-97\n"},
        {"550 3.5713e+113\n", "550\t1.000e+129\n"},
        {"nan 1\n", "nan\tnan\n"},
        {"-nan 1\n", "-nan\tnan\n"}, // no response, whatever sign the libraries carry
        {"550 nan\n", "550\tnan\n"},
        {"550 inf\n", "550\tinf\n"},
        {"-inf 1\n", "-inf\t"},
    };
    for (Method method : {Method::trapezoid, Method::exact})
        for (const auto& c : cases) {
            const std::string out = pass(c.line, nullptr, method);
            EXPECT_EQ(out.substr(0, c.output.size()), c.output) << c.line << methodRow(method).name;
        }
}

// The corrected file's numbers are written without printf, with printf's
// bytes: the hard cases of "%.3e" (exact ties, which go to the even digit;
// the largest and smallest doubles; subnormals; a carry into a third
// exponent digit) and of "%.0f" for whole wavelengths.
TEST(Numbers, WrittenWithPrintfsBytes)
{
    const double scientific[] = {
        1062.5, 1063.5, 0.0625, 1.0005, 9.9995, 9.9995e99, 9.99951e99, 1e100, 1e-100, 1.2345e-99,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
        std::numeric_limits<double>::denorm_min(), 2.5e-310, 0.0, -0.0, -1.0625e-5, 123456789.0,
        1.0 / 3, 2.0 / 3, 1e22, 1e23, 5e-324, 4.9999999999999e-5};
    for (double x : scientific) {
        char ours[NUMBER_ROOM], theirs[NUMBER_ROOM];
        std::snprintf(theirs, sizeof theirs, "%.3e", x);
        EXPECT_EQ(std::string(ours, writeNumber(ours, x, 3, true)), theirs) << std::hexfloat << x;
    }
    for (double x : {INFINITY, -INFINITY})
        EXPECT_EQ(formatted("%.3e", x), std::string(x > 0 ? "inf" : "-inf"));
    const double whole[] = {550, -0.0, 1e22, 1e300, std::numeric_limits<double>::max(), 9007199254740993.0};
    for (double x : whole) {
        char theirs[NUMBER_ROOM];
        std::snprintf(theirs, sizeof theirs, "%.0f", x);
        EXPECT_EQ(wavelengthText(x), theirs) << x;
    }
    EXPECT_EQ(wavelengthText(-NAN), "-nan");
    EXPECT_EQ(wavelengthText(NAN), "nan");
}

// A whole number of nanometres is written as "%.0f", any other wavelength
// as the shortest plain decimal that reads back as the same double: the
// pixels of a fine grid stay apart and match their input lines.
TEST(SpectrumPass, WavelengthsAreWrittenSoThatTheyReadBack)
{
    const struct {
        double wavelength_nm;
        const char* text;
    } cases[] = {
        {550, "550"},          {550.0, "550"},         {1e3, "1000"},
        {0.0, "0"},            {-0.0, "-0"},           {-350, "-350"},
        {450.15, "450.15"},    {450.3, "450.3"},       {450.10, "450.1"},
        {1e-5, "0.00001"},     {-0.5, "-0.5"},         {123456789.5, "123456789.5"},
        {9007199254740993.0, "9007199254740992"}, // 2^53 + 1 is the whole 2^53
        {1e22, "10000000000000000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wavelengthText(c.wavelength_nm), c.text) << c.text;
    EXPECT_EQ(wavelengthText(4.9e-324), "0." + std::string(323, '0') + "5");

    std::mt19937_64 random(20261222);
    for (int i = 0; i < 10000; ++i) {
        double x;
        do {
            const std::uint64_t b = random();
            std::memcpy(&x, &b, sizeof x);
        } while (!std::isfinite(x) || std::floor(x) == x);
        const std::string text = wavelengthText(x);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        ASSERT_EQ(bits(std::strtod(text.c_str(), nullptr)), bits(x)) << text;
    }

    // A spectrometer's pixels of 0.15 nm.
    ASSERT_EQ(configure(REFERENCE), 0);
    const std::string out = pass("450.10 1\n450.25 1\n450.40 1\n450.55 1\n450.70 1\n");
    std::vector<std::string> written;
    for (std::size_t at = 0; at < out.size(); at = out.find('\n', at) + 1)
        written.push_back(out.substr(at, out.find('\t', at) - at));
    EXPECT_EQ(written, (std::vector<std::string>{"450.1", "450.25", "450.4", "450.55", "450.7"}));
}

// The wavelength in micrometres is the nanometres divided by 1000: 551.3 /
// 1000 and 551.3 * 0.001 are different doubles with different responses.
// The measured value is picked next to a rounding boundary of "%.3e", where
// the line written tells the two responses apart.
TEST(SpectrumPass, MicrometresAreNanometresDividedBy1000)
{
    ASSERT_EQ(configure(REFERENCE), 0);
    const double divided = calcResult(current, 551.3 / 1000);
    const double multiplied = calcResult(current, 551.3 * 0.001);
    ASSERT_NE(divided, multiplied);
    char as_divided[32], as_multiplied[32];
    double measured = 1000.5 * divided;
    for (int ulps = 0; ulps < 2000; ++ulps)
        measured = std::nextafter(measured, 0.0);
    for (int ulps = 0; ulps < 4000; ++ulps, measured = std::nextafter(measured, 1.0)) {
        std::snprintf(as_divided, sizeof as_divided, "%.3e", measured / divided);
        std::snprintf(as_multiplied, sizeof as_multiplied, "%.3e", measured / multiplied);
        if (std::strcmp(as_divided, as_multiplied) != 0)
            break;
    }
    ASSERT_STRNE(as_divided, as_multiplied);
    char line[64];
    std::snprintf(line, sizeof line, "551.3 %.17g\n", measured);
    EXPECT_EQ(pass(line), std::string("551.3\t") + as_divided + "\n");
}

TEST(SpectrumPass, LinesKeepTheirOrder)
{
    ASSERT_EQ(configure(REFERENCE), 0);
    EXPECT_EQ(pass("# a\n550 3.5713e-13\n\n# b\n600 2.8789e-13\n500\n# c"),
              "# a\n550\t1.000e+03\n# b\n600\t1.000e+03\n# c");
}

// Among other lines each line keeps its own response: not-a-number
// wavelengths, which equal nothing, and 0 and -0, which are equal but have
// responses of their own (at a distance of 0 km not-a-numbers of opposite
// signs), each get what they get alone.
TEST(SpectrumPass, EachLineKeepsItsOwnResponse)
{
    // 2.71736e-321's bits, read as an integer, are 550.
    const char* const lines[] = {"550 3.5713e-13\n", "nan 1\n",  "0 1\n",   "450 5.3502e-13\n",
                                 "-nan 2\n",         "-0 1\n",   "nan 3\n", "550 3.5713e-13\n",
                                 "0 -1\n",           "-0 -1\n",  "600 2.8789e-13\n", "2.71736e-321 1\n"};
    for (const std::string& config : {std::string(REFERENCE), withRow(REFERENCE, 2, "0")}) {
        ASSERT_EQ(configure(config), 0);
        std::string together, alone;
        for (const char* line : lines) {
            together += line;
            alone += pass(line);
        }
        EXPECT_EQ(pass(together), alone) << config;
    }
    ASSERT_EQ(configure(REFERENCE), 0);
    const std::string out = pass("nan 1\n550 3.5713e-13\n-nan 1\n450 5.3502e-13\n");
    EXPECT_NE(out.find("nan\n550\t1.000e+03\n-nan\t"), std::string::npos) << out;
    EXPECT_NE(out.find("nan\n450\t1.000e+03\n"), std::string::npos) << out;
}

TEST(SpectrumPass, AReadErrorIsNotTheEndOfTheFile)
{
    ASSERT_EQ(configure(REFERENCE), 0);
    std::FILE* in = failingFile("# a\n550 1\n600 1\n");
    if (!in)
        GTEST_SKIP() << "no failing file on this system";
    std::FILE* out = scratchFile();
    const PassResult result = correctSpectrum(in, out, current);
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(result.reader.lines.error, EIO);
    EXPECT_EQ(result.reader.data_lines, 2);
}

TEST(SpectrumPass, ZeroResponseGivesInfinitiesAndNotANumbers)
{
    ASSERT_EQ(configure(withRow(REFERENCE, 3, "0")), 0);
    EXPECT_EQ(pass("550 1\n"), "550\tinf\n");
    EXPECT_EQ(pass("550 -1\n"), "550\t-inf\n");
    EXPECT_EQ(pass("550 0\n"), "550\t-nan\n"); // 0 / 0 has the sign bit set
}

// Integrations stopped at the pass cap or the point budget are named by
// their range, written as the corrected file writes wavelengths.
TEST(SpectrumPass, UnmetToleranceIsNoted)
{
    WavelengthRange unmet;
    EXPECT_EQ(unmetNote(unmet), "");
    const double far_ultraviolet[] = {64.7, 63.25, 66, 64.7};
    std::vector<double> responses(4);
    unmet.count = 1;
    unmet.shortest_nm = unmet.longest_nm = 64.7;
    EXPECT_EQ(unmetNote(unmet), "holvane: the integration at 64.7 nm stopped before it met its tolerance:"
                                " the value there is less exact\n");
    unmet = {3, 63.25, 66};
    EXPECT_EQ(unmetNote(unmet), "holvane: the integrations at 3 wavelengths from 63.25 to 66 nm stopped"
                                " before they met their tolerance: the values there are less exact\n");
    // Each distinct wavelength counts once; where no grid fits the budget
    // the responses are not numbers, said once as such and not also as
    // less exact.
    ASSERT_EQ(configure(withRow(REFERENCE, 3, "1e10")), 0);
    Findings found;
    responsesAt(current, Method::trapezoid, far_ultraviolet, 4, responses.data(), nullptr, &found);
    EXPECT_EQ(found.unmet.count, 0);
    EXPECT_EQ(found.not_positive_count, 3);
    ASSERT_EQ(found.not_positive.size(), 1u);
    EXPECT_EQ(found.not_positive.begin()->second.shortest_nm, 63.25);
    EXPECT_EQ(found.not_positive.begin()->second.longest_nm, 66);
    ASSERT_EQ(configure(REFERENCE), 0);
    found = {};
    responsesAt(current, Method::trapezoid, far_ultraviolet + 2, 1, responses.data(), nullptr, &found);
    EXPECT_EQ(found.unmet.count, 0);
}

// Numbers in notes are short: a wavelength as the corrected file writes it
// where that is short, never hundreds of digits.
// Every number of a note one way: the fewest digits that read back as
// the same double, plain from 1e-4 to below 1e16, else with an exponent.
TEST(Notes, NumbersAreShort)
{
    const struct {
        double x;
        const char* text;
    } cases[] = {{64.7, "64.7"}, {550, "550"}, {-0.0, "-0"}, {1e300, "1e+300"}, {4.9e-324, "5e-324"},
                 {123456.125, "123456.125"}, {NAN, "nan"}, {-HUGE_VAL, "-inf"}, {1e-10, "1e-10"},
                 {0.0001, "0.0001"}, {0.00001, "1e-05"}, {2.5e-7, "2.5e-07"}, {-3.1443975213218382e-15,
                 "-3.1443975213218382e-15"}, {1e16, "1e+16"}, {9999999999999998.0, "9999999999999998"},
                 {0.1 + 0.2, "0.30000000000000004"}};
    for (const auto& c : cases)
        EXPECT_EQ(noteNumber(c.x), c.text) << c.text;
    // The model's values to six digits, in the same form.
    const struct {
        double x;
        const char* text;
    } values[] = {{-3.1443975213218382e-15, "-3.1444e-15"}, {3.57134074269e-311, "3.57134e-311"},
                  {7.272727272727273e+299, "7.27273e+299"}, {0.30000000000000004, "0.3"}, {123456.125, "123456"},
                  {0.000123456789, "0.000123457"}, {1e-5, "1e-05"}};
    for (const auto& c : values)
        EXPECT_EQ(noteValue(c.x), c.text) << c.text;
    WavelengthRange far;
    add(far, 1e300);
    EXPECT_EQ(unmetNote(far), "holvane: the integration at 1e+300 nm stopped before it met its tolerance: the value"
                              " there is less exact\n");
}

// The check's note, for one wavelength and for several: the largest
// difference and where it is.
TEST(Notes, CheckNotesForOneWavelengthAndForSeveral)
{
    const struct {
        std::vector<std::pair<double, double>> off; // wavelength [nm], difference
        const char* note;
    } cases[] = {
        {{{350, 4.6e-3}},
         "holvane: the response at 350 nm differs from the exact one by 4.6e-03: holvane --exact gives the exact"
         " responses, and the same digits on every system\n"},
        {{{350, 4.6e-3}, {300, 9.2e-2}, {396, 1.1e-3}},
         "holvane: the responses at 3 wavelengths from 300 to 396 nm differ from the exact ones by more than 1e-3,"
         " by up to 9.2e-02 at 300 nm: holvane --exact gives the exact responses, and the same digits on every"
         " system\n"},
    };
    for (const auto& c : cases) {
        Findings findings;
        for (const auto& [nm, difference] : c.off) {
            add(findings.disagreeing, nm);
            if (difference > findings.largest_difference) {
                findings.largest_difference = difference;
                findings.largest_difference_nm = nm;
            }
        }
        EXPECT_EQ(note("check", findings), c.note);
    }
}

// A line of sight at minus the shielding angle is the empty interval's
// boundary: whatever the two angles' rounding to radians leaves of the
// interval, a response of 0 there is said to be the line of sight turned
// away, never the air's absorption. The integers 1 to 90 and 200 angles
// as a user types them, by both methods.
TEST(Notes, TheEmptyIntervalsBoundaryIsNamed)
{
    std::vector<std::string> angles;
    for (int s = 1; s <= 90; ++s)
        angles.push_back(std::to_string(s));
    std::mt19937 random(46);
    for (int k = 0; k < 200; ++k)
        angles.push_back(formatText("%.6f", std::uniform_real_distribution<double>(0.001, 90)(random)));
    int zero = 0;
    for (const std::string& angle : angles) {
        Parameters p;
        ASSERT_EQ(::configure(withRow(withRow(REFERENCE, 1, "-" + angle), 3, angle), p), 0);
        const Model m = modelOf(p);
        for (Method method : {Method::trapezoid, Method::exact}) {
            const double nm = 550;
            double response, exact;
            Findings found;
            responsesAt(m, method, &nm, 1, &response, &exact, &found, 1, 1);
            if (response > 0)
                continue; // a cone of one rounding's width, and light through it
            ++zero;
            ASSERT_EQ(found.not_positive.size(), 1u) << angle;
            EXPECT_EQ(found.not_positive.begin()->first.rfind(": the line of sight, at a zenith angle of -", 0), 0u)
                << angle << found.not_positive.begin()->first;
        }
    }
    EXPECT_GT(zero, 100) << "the boundary cases give responses of 0";
}

// The two one-sided notes concern each its own elements: those where the
// trapezoid rule gives a number and the exact one not, and the others.
TEST(Notes, EachOneSidedNoteConcernsItsOwnSide)
{
    Gathered g;
    g.sets = 1;
    add(g.findings.default_only, 300);
    add(g.findings.exact_only, 10);
    std::vector<Concerns> concerns;
    for (const Note& n : notesOf(g, NoteTime::pass))
        if (n.text.find(" one does not") != std::string::npos)
            concerns.push_back(n.concerns);
    ASSERT_EQ(concerns.size(), 2u);
    EXPECT_EQ(concerns[0].flags, FOUND_DEFAULT_ONLY);
    EXPECT_EQ(concerns[1].flags, FOUND_EXACT_ONLY);
    EXPECT_EQ(FOUND_DEFAULT_ONLY & FOUND_EXACT_ONLY, 0);
}

// An infinite default response is the default's own where the shielding
// angle of 90 ends the interval at the horizontal ray and the check's exact
// response is a number (far in the ultraviolet, where which side of 0 the
// layer's depth rounds to there hangs on the system's last bits, hence this
// test of the cause itself); elsewhere, or with no exact number, the
// arithmetic's overflow.
TEST(Notes, AnInfiniteDefaultResponseAtTheHorizontalRayIsTheDefaultsOwn)
{
    const std::string own = ": the default integration's own result: at the horizontal ray, where the shielding"
                            " angle of 90 degrees ends the interval, its layer's optical depth, a difference of nearly"
                            " equal numbers, rounds below 0, and 1 / cos theta makes the transmission infinite; the"
                            " exact response is ";
    const std::string overflow = ": the model's arithmetic overflows on the way, and gives no number";
    const struct {
        const char* shielding;
        double exact;
        std::string cause;
    } cases[] = {
        {"90", 0, own + "0"},
        {"90", 1.25e-300, own + "1.25e-300"},
        {"90", NAN, overflow},
        {"80", 0, overflow},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(configure(withRow("-76\n0.56\n90\n1.1\n0.5\n1.4\n-0.5\n3\n8\n100000\n", 3, c.shielding)), 0);
        EXPECT_EQ(notPositiveCause(current, {30, HUGE_VAL, Method::trapezoid, c.exact}), c.cause) << c.shielding << " " << c.exact;
    }
}

// The cause of a response that is not positive, where a file has one or
// two things wrong: each row named only where it makes the number (put
// alone back in its domain, the kind of number changes; or of several
// outside, it alone gives it), and the geometry's causes only where the
// rows are not the reason. Each expected cause was judged by putting each
// row back in its domain; both integrations at 450 and 600 nm.
TEST(Notes, CausesStayTrueWithSeveralRowsOutsideTheModel)
{
    const std::string row_of = ": row ", outside = ", outside the model";
    const std::string heights = ": a characteristic height is zero or negative";
    const std::string sign = ": the scaling factor is -1, and the responses take its sign";
    const struct {
        const char* config;
        std::string default_cause, exact_cause; // exact_cause "": the default's
    } cases[] = {
        // Beyond the horizon, with a row that makes no number by itself.
        {"45 8 120 0.4 0.5 1 0.9 -1 8 1", heights, ""},
        {"45 8 120 inf 0.5 1 0.9 2 8 1", row_of + "4 (Aerosol optical depth at reference wavelength) is inf [-]" + outside, ""},
        {"45 8 120 0.4 -0.5 1 0.9 2 8 1", row_of + "5 (Reference wavelength) is -0.5 [mkm]" + outside, ""},
        {"45 8 120 0.4 nan 1 0.9 2 8 1", row_of + "5 (Reference wavelength) is nan [mkm]" + outside, ""},
        {"45 8 120 0.4 0.5 nan 0.9 2 8 1", row_of + "6 (Angstrom exponent) is nan [-]" + outside, ""},
        {"45 8 120 0.4 0.5 1 1.5 2 8 1", row_of + "7 (Coefficient of asymmetry) is 1.5 [-]" + outside, ""},
        {"-90.5 8 120 0.4 0.5 1 0.9 2 8 1", row_of + "1 (Zenith angle of the spectrometer) is -90.5 [deg]" + outside, ""},
        // An infinite shielding angle is its row; a default whose first pass
        // cannot start says so, where the exact integration has its own.
        {"45 8 inf 0.4 0.5 1 0.9 2 8 1", row_of + "3 (Shielding zenith angle) is inf [deg]" + outside, ""},
        {"45 8 2e8 0.4 0.5 1 0.9 2 8 1",
         ": at a shielding angle of 200000000 degrees the default integration's interval is 3490660 rad wide, and its"
         " first pass would take more than 67108864 points, so none is started",
         ": a shielding angle above 90 degrees takes rays below the horizontal into the integral, which meet the line"
         " of sight below the ground, where the model's transmission grows beyond the largest double"},
        // Rays that meet the line of sight far above the air; within the
        // rounding of the two angles, a line of sight turned away.
        {"45 1e300 45 0.4 0.5 1 0.9 2 8 1",
         ": the rays meet the line of sight 5e+299 km up or higher, beyond the air, so nothing scatters their light,"
         " and the response underflows to 0", ""},
        {"-37.49999999 8 37.5 0.4 0.5 1 0.9 2 8 1",
         ": the rays meet the line of sight 28850000000 km up or higher, beyond the air, so nothing scatters their"
         " light, and the response underflows to 0", ""},
        {"-21.940999999999992 8 21.941 0.4 0.5 1 0.9 2 8 1",
         ": the line of sight, at a zenith angle of -21.940999999999992 degrees, is turned away from the lamps by at"
         " least their shielding angle of 21.941 degrees, so no ray of theirs meets it", ""},
        {"-7.290618 8 7.290618 0.4 0.5 1 0.9 2 8 1",
         ": the line of sight, at a zenith angle of -7.290618 degrees, is turned away from the lamps by at least"
         " their shielding angle of 7.290618 degrees, so no ray of theirs meets it", ""},
        {"-45 8 45 0.4 0.5 1 0.9 -1 8 1", // the same quarter for both angles: no interval at all
         ": the line of sight, at a zenith angle of -45 degrees, is turned away from the lamps by at least"
         " their shielding angle of 45 degrees, so no ray of theirs meets it", ""},
        // A row outside whose putting back changes nothing: the sign is the
        // scaling factor's.
        {"45 8 45 -5 0.5 1 0.9 2 8 -1", sign, ""},
        {"45 8 45 0.4 0.5 1 1 2 8 -1", sign, ""},
        // Two rows outside: the one that makes the number, or of two that
        // each would, the first.
        {"45 8 45 0.4 0.5 1 1.5 -1 8 1", row_of + "7 (Coefficient of asymmetry) is 1.5 [-]" + outside, ""},
        {"45 8 45 inf 0.5 nan 0.9 2 8 1", row_of + "4 (Aerosol optical depth at reference wavelength) is inf [-]" + outside, ""},
        {"45 0 45 0.4 0.5 1 0.9 2 8 0", ": the distance to the light source is 0", ""},
        {"45 8 inf 0.4 0.5 1 0.9 2 -8 1", row_of + "3 (Shielding zenith angle) is inf [deg]" + outside, ""},
        {"45 8 45 0.4 -0.5 1 0.9 -1 8 1", row_of + "5 (Reference wavelength) is -0.5 [mkm]" + outside, ""},
        {"45 8 45 0.4 0.5 1 -2 2 8 0", row_of + "10 (Scaling factor of the corrected spectrum) is 0 [-]" + outside, ""},
        {"45 inf -10 0.4 0.5 1 0.9 2 8 1", row_of + "2 (Distance to the light source) is inf [km]" + outside, ""},
        {"-90.5 8 45 0.4 0.5 1 0.9 2 0 1", // turned away: no ray is integrated, whatever the heights
         ": the line of sight, at a zenith angle of -90.5 degrees, is turned away from the lamps by at least"
         " their shielding angle of 45 degrees, so no ray of theirs meets it", ""},
    };
    const double nm[] = {450, 600};
    for (const auto& c : cases) {
        std::string text = c.config;
        std::replace(text.begin(), text.end(), ' ', '\n');
        Model m;
        ASSERT_EQ(::configure(text + "\n", m), 0) << c.config;
        for (Method method : {Method::trapezoid, Method::exact}) {
            double responses[2], exact[2];
            std::uint8_t flags[2];
            std::string causes[2];
            flaggedResponsesAt(m, method, nm, 2, responses, exact, nullptr, 2, 1, nullptr, flags, causes);
            const std::string& expected = method == Method::exact && !c.exact_cause.empty() ? c.exact_cause : c.default_cause;
            int not_positive = 0;
            for (int k = 0; k < 2; ++k) {
                if (responses[k] > 0 && std::isfinite(responses[k]))
                    continue; // a depth of -5 at 600 nm: a number all the same
                ++not_positive;
                EXPECT_EQ(causes[k], expected) << c.config << (method == Method::exact ? " --exact at " : " at ") << nm[k];
            }
            EXPECT_GT(not_positive, 0) << c.config;
        }
    }
}

// A spectrum longer than one block: every block's lines get the responses
// of their own wavelengths. The wavelengths cycle with a period that does
// not divide the block, so that the second block starts elsewhere in the
// cycle than the first.
TEST(SpectrumPass, EveryBlockCorrectsItsOwnLines)
{
    ASSERT_EQ(configure(NARROW), 0);
    std::vector<double> cycle;
    for (int k = 0; k < 25; ++k)
        cycle.push_back(400 + 13.5 * k);
    std::vector<double> responses(cycle.size());
    responsesAt(current, Method::trapezoid, cycle.data(), cycle.size(), responses.data());
    const long lines = 40000;
    std::string spectrum, expected;
    for (long i = 0; i < lines; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % cycle.size();
        spectrum += formatText("%s %ld\n", wavelengthText(cycle[k]).c_str(), i + 1);
        expected += wavelengthText(cycle[k]) + "\t" + formatted("%.3e", (i + 1) / responses[k]) + "\n";
    }
    ASSERT_GT(lines, BLOCK_LINES);
    PassResult result{SpectrumReader(nullptr), {}, {}};
    const std::string out = pass(spectrum, &result);
    EXPECT_EQ(result.reader.data_lines, lines);
    EXPECT_TRUE(out == expected) << "first difference at byte "
                                 << std::mismatch(out.begin(), out.end(), expected.begin(), expected.end()).first
                                        - out.begin();
}

// An integration that refines to the pass cap in the far ultraviolet,
// where the air is opaque and the response underflows to 0, is named by
// its own wavelength among others, in whichever block it was, for that
// cause, and not also as less exact: at 30/20, 69 nm refines to the pass
// cap (most of a second).
TEST(SlowSpectrumPass, ResponsesUnderflowingInTheFarUltravioletAreNamed)
{
    ASSERT_EQ(configure(NARROW), 0);
    std::string visible;
    for (long i = 0; i < 40000; ++i)
        visible += formatText("%d 1\n", 400 + static_cast<int>(i % 300));
    const std::string opaque = "holvane: the response at 69 nm is not a positive number: the air absorbs all the"
                               " light on the way, and the response underflows to 0\n";
    for (const std::string& spectrum : {std::string("600 1\n69 1\n"), "69 1\n" + visible}) {
        PassResult result{SpectrumReader(nullptr), {}, {}};
        pass(spectrum, &result);
        EXPECT_EQ(note("not positive", result.findings), opaque) << result.reader.data_lines << " lines";
        EXPECT_EQ(unmetNote(result.findings.unmet), "") << result.reader.data_lines << " lines";
    }
}

// What a line that is no data shows of the file's format, and the byte
// order marks: only at the very start of a file.
TEST(SpectrumPass, HintsAndEncodings)
{
    ASSERT_EQ(configure(REFERENCE), 0);
    const struct {
        const char* what;
        std::string text;
        long data_lines, skipped;
        Hint hint;
        long hint_line;
        Encoding encoding;
    } cases[] = {
        // Read as delimited values, where a tab or a semicolon leaves a comma
        // nothing to be but a decimal mark.
        {"a decimal comma after a tab", "440\t1,5e3\n", 1, 0, Hint::none, 0, Encoding::plain},
        {"a decimal comma after a semicolon", "350,0;44,79\n", 1, 0, Hint::none, 0, Encoding::plain},
        // A comma that could be either is never guessed.
        {"numbers separated by a comma", "550,1\n", 0, 1, Hint::separated, 1, Encoding::plain},
        {"a decimal comma after one blank-separated line", "550 1\n440\t1,5e3\n", 1, 1, Hint::decimal_comma, 2,
         Encoding::plain},
        {"a UTF-8 mark at the start", "\xEF\xBB\xBF" "550 1\n", 1, 0, Hint::none, 0, Encoding::plain},
        {"a UTF-8 mark at the start of line 2", "550 1\n\xEF\xBB\xBF" "600 1\n", 1, 1, Hint::none, 0,
         Encoding::plain},
        {"UTF-16 little-endian (its last byte a line of its own)",
         std::string("\xFF\xFE" "5\0" "5\0" "0\0 \0" "1\0\n\0", 14), 0, 2, Hint::none, 0, Encoding::utf16},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0" "5\0" "5\0" "0\0 \0" "1\0\n", 14), 0, 1, Hint::none, 0,
         Encoding::utf16},
    };
    for (const auto& c : cases) {
        PassResult result{SpectrumReader(nullptr), {}, {}};
        pass(c.text, &result);
        const SpectrumReader& r = result.reader;
        EXPECT_EQ(r.data_lines, c.data_lines) << c.what;
        EXPECT_EQ(r.skipped, c.skipped) << c.what;
        EXPECT_EQ(r.hint, c.hint) << c.what;
        EXPECT_EQ(r.hint_line, c.hint_line) << c.what;
        EXPECT_EQ(r.lines.encoding, c.encoding) << c.what;
        EXPECT_EQ(utf16Note("s.txt", r.lines.encoding).empty(), c.encoding == Encoding::plain) << c.what;
        const std::string skipped = skippedNote("s.txt", r);
        EXPECT_EQ(skipped.find("decimal comma") != std::string::npos, c.hint == Hint::decimal_comma) << skipped;
        // Where the file is not read, the note on why says what its lines are.
        EXPECT_EQ(skipped.find("separated by") != std::string::npos, c.hint == Hint::separated && r.unread_why.empty())
            << skipped;
    }
}

// The run uses the cores it may: on a machine of several, more than one,
// on every system (a program that took one would give the same bytes,
// only later).
TEST(Platform, SeveralCoresAreUsed)
{
    EXPECT_GE(usableCores(), 1);
    if (std::thread::hardware_concurrency() > 1 && !pinnedToOneCore()) {
        EXPECT_GT(usableCores(), 1);
    }
}

TEST(Suppression, ReferenceFigures)
{
    const struct {
        const char* config;
        std::string line;
    } cases[] = {
        {REFERENCE, "Suppression 450nm/600nm: 1.858422\n"},
        {NARROW, "Suppression 450nm/600nm: 1.942401\n"},
        {WIDE, "Suppression 450nm/600nm: 1.12"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(configure(c.config), 0);
        PassResult result{SpectrumReader(nullptr), {}, {}};
        pass("550 1\n", &result);
        const std::string printed = captureStdout([&] { printSuppression(result.suppression.figure); });
        EXPECT_EQ(printed.substr(0, c.line.size()), c.line);
    }
}

} // namespace
