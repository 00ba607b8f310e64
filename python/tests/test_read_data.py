"""read_data on the example files and on small files of each kind the option writes."""

import csv
import datetime as dt
import math

import pytest

import orvx
from conftest import EXAMPLE_DATA, crlf

# The header of a data file as the option writes it, with sample texts that hold commas.
DATA_HEADER = (
    "[Header]",
    "; ORVX II Data File (default extension .dat)",
    "; Measurement data of the AC susceptibility and DC magnetization option",
    "TITLE,Cooldown, run 2",
    "FILEOPENTIME,12.500,03/07/2026,12:05 pm",
    "BYAPP,ORVX II,1.0,1.2",
    "INFO,Calvon ORVX II Option Release 0.1 Build 0,APPNAME",
    "INFO,C1024,COIL_SERIAL_NUMBER",
    "INFO,1,MOMENT_UNITS",
    "INFO,Fe3O4, powder,SAMPLE_MATERIAL",
    "INFO,,SAMPLE_COMMENT",
    "INFO,12.5,SAMPLE_MASS",
    "INFO,,SAMPLE_VOLUME",
    "INFO,231.5,SAMPLE_MOLECULAR_WEIGHT",
    "INFO,2 x 2 mm,SAMPLE_SIZE",
    "INFO,cube,SAMPLE_SHAPE",
    "DATATYPE,COMMENT,1",
    "DATATYPE,TIME,2",
    "[Data]",
    'Comment,Time Stamp (sec),Magnetic Field (Oe),AC X" (emu/Oe),"AC=1 DC=2 Locate=3",DC Moment (Am2)',
)


def _example_rows(name):
    """The example file's titles and data rows, split by the csv module (a parse of its own)."""
    with open(EXAMPLE_DATA / name, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    at = rows.index(["[Data]"])
    return rows[at + 1], rows[at + 2 :]


def test_example_mh_loop_reads_every_row_with_titles_units_and_header():
    titles, rows = _example_rows("mh_loop.dat")
    df = orvx.read_data(EXAMPLE_DATA / "mh_loop.dat")
    assert df.shape == (len(rows), len(titles))
    a = df.attrs
    assert a["file_type"] == "data" and a["product"] == "ORVX II"
    assert a["title"] == "M(H) loop of a ferromagnet (Ms 5e-4 emu, Hc 200 Oe) on the module rig"
    assert a["info"]["COIL_SERIAL_NUMBER"] == "C1024"
    assert a["file_open_time"] == dt.datetime(2026, 12, 15, 1, 18)
    assert a["can_time_at_open"] == 4.813
    # Titles as the file has them, the quoted one without its quotes.
    assert list(df.columns) == titles
    assert list(df.columns[:4]) == ["Comment", "Time Stamp (sec)", "Temperature (K)", "Magnetic Field (Oe)"]
    assert 'AC X" (emu/Oe)' in df.columns and "AC X'  (emu/Oe)" in df.columns
    assert a["units"]["Magnetic Field (Oe)"] == "Oe"
    assert a["units"]["AC X'  (emu/Oe)"] == "emu/Oe"
    assert a["units"]["AC=1 DC=2 Locate=3"] is None
    # The first row is the locate row (type 3), then DC points (type 2) over the loop's field range.
    kind = df["AC=1 DC=2 Locate=3"]
    assert kind.iloc[0] == 3 and (kind.iloc[1:] == 2).all()
    moment = titles.index("DC Moment (emu)")
    assert list(df["DC Moment (emu)"].iloc[1:]) == [float(r[moment]) for r in rows[1:]]
    assert math.isnan(df["DC Moment (emu)"].iloc[0])
    assert df["Magnetic Field (Oe)"].min() < -1900 and df["Magnetic Field (Oe)"].max() > 1900
    assert df["Comment"].dtype == object


def test_example_chi_f_relaxation_reads_its_ten_frequencies():
    df = orvx.read_data(str(EXAMPLE_DATA / "chi_f_relaxation.dat"))
    assert df.attrs["title"].startswith("chi(f) of a relaxation")
    f = df["AC Frequency (Hz)"].dropna()
    assert list(f) == [10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000]
    assert (df["AC=1 DC=2 Locate=3"] == 1).all()


def test_data_file_header_sample_and_comment_rows(write_file):
    path = write_file(
        "cool.dat",
        crlf(
            *DATA_HEADER,
            '"cooled, then warmed",12.345,,,,',
            ",20.5,1000,1.5E-7,2,-3.2e-9",
        ),
    )
    df = orvx.read_data(path)
    a = df.attrs
    assert a["title"] == "Cooldown, run 2"
    assert a["sample"] == {
        "material": "Fe3O4, powder",
        "comment": "",
        "mass": "12.5",
        "volume": "",
        "molecular_weight": "231.5",
        "size": "2 x 2 mm",
        "shape": "cube",
    }
    assert a["info"]["MOMENT_UNITS"] == "1"
    assert a["units"]["DC Moment (Am2)"] == "Am2"
    assert a["file_open_time"] == dt.datetime(2026, 3, 7, 12, 5)
    assert list(df["Comment"]) == ["cooled, then warmed", ""]
    assert list(df["Time Stamp (sec)"]) == [12.345, 20.5]
    assert df['AC X" (emu/Oe)'].iloc[1] == 1.5e-7
    assert math.isnan(df["Magnetic Field (Oe)"].iloc[0])
    assert a["partial_row"] is False


# A file being appended to: only lines with their line end count.
@pytest.mark.parametrize(
    "tail, rows, partial",
    [
        (b",30,2000,,,\r\n", 3, False),  # the last row whole
        (b",30,20", 2, True),  # half a row written
        (b",30,2000,,,\r", 2, True),  # the row without its LF yet
        (b"", 2, False),  # nothing after the last whole row
    ],
)
def test_a_row_being_appended_is_left_out_until_its_line_ends(write_file, tail, rows, partial):
    path = write_file("growing.dat", crlf(*DATA_HEADER, ",10,0,,,", ",20,1000,,,") + tail)
    df = orvx.read_data(path)
    assert len(df) == rows
    assert df.attrs["partial_row"] is partial
    if rows == 3:
        assert df["Magnetic Field (Oe)"].iloc[2] == 2000


def test_raw_file(write_file):
    titles = ",".join(
        ["Comment", "Time (sec)", "Measure No.", "Measure Type", "Point Type", "Temperature (K)", "Field (Oe)"]
    )
    path = write_file(
        "cool.raw",
        crlf(
            "[Header]",
            "; ORVX II Raw Data File (default extension .raw)",
            "; Measurement data of the AC susceptibility and DC magnetization option",
            "TITLE,Cooldown",
            "INFO,C1024,COIL_SERIAL_NUMBER",
            "STARTUPAXIS,Y1,3",
            "[Data]",
            titles,
            ",101.25,1,1,0,300,0",
            ",101.75,1,1,1,300,0",
        ),
    )
    df = orvx.read_data(path)
    assert df.attrs["file_type"] == "raw"
    assert df.attrs["units"]["Time (sec)"] == "sec"
    assert df.attrs["units"]["Measure No."] is None
    assert list(df["Point Type"]) == [0, 1]


def test_scan_file_with_its_ideal_column_empty(write_file):
    path = write_file(
        "ScanDataDC.dat",
        crlf(
            "[Header]",
            "TITLE,Scan DC data",
            "[Data]",
            "Time(sec),dt(sec),Position(mm),Ideal(emu),M.in(emu),M.quad(emu),V.in(mV),V.quad(mV),V2.in(mV),"
            "V2.quad(mV),Z.in(mm),Z.quad(mm),Gain,Chi2",
            "0.5,0,20,,1e-5,2e-7,1.5,0.1,0.2,0.01,36.1,36.3,1,0.98",
            "0.75,0.25,21,,1.2e-5,2e-7,1.6,0.1,0.2,0.01,36.1,36.3,1,0.98",
        ),
    )
    df = orvx.read_data(path)
    a = df.attrs
    assert (a["file_type"], a["title"]) == ("scan", "Scan DC data")
    assert a["units"]["Position(mm)"] == "mm" and a["units"]["Gain"] is None
    assert df["Ideal(emu)"].isna().all()
    assert list(df["Position(mm)"]) == [20, 21]


def test_waveform_file_has_no_header(write_file):
    path = write_file(
        "cool.wav.dat",
        crlf(
            "[Data]",
            "time,signal(V),calcoil(V),drive,frequency,AC point,bin",
            "10.5,0.00490676,0.00883217,5,100,1,1",
            "10.515625,0.0146730,0.0264114,5,100,1,2",
        ),
    )
    df = orvx.read_data(path)
    a = df.attrs
    assert (a["file_type"], a["title"], a["header"], a["sample"]) == ("waveform", "", [], {})
    assert a["units"]["signal(V)"] == "V" and a["units"]["bin"] is None
    assert list(df["bin"]) == [1, 2]
    assert df["time"].diff().iloc[1] == pytest.approx(1 / 64)


@pytest.mark.parametrize(
    "content, message",
    [
        (b"", "empty"),
        (b"[Header]\r\nTITLE,x\r\n", "no [Data] section"),
        (b"[Header]\r\nTITLE,x\r\n[Data]\r\n", "no column titles"),
        (b"[Data]\r\ntime,signal(V)", "no column titles"),  # the title line not ended yet
        (b"Temperature,Field\r\n1,2\r\n", "not a data file"),
    ],
)
def test_files_without_a_table_are_refused_with_the_reason(write_file, content, message):
    with pytest.raises(orvx.DataFileError, match=message.replace("[", r"\[").replace("]", r"\]")):
        orvx.read_data(write_file("bad.dat", content))


def test_missing_file_raises_the_os_error(tmp_path):
    with pytest.raises(FileNotFoundError):
        orvx.read_data(tmp_path / "none.dat")


def test_only_numbers_as_the_option_writes_them_make_a_numeric_column(write_file):
    # Text where a number belongs keeps the column as texts; NaN, infinity and Python's digit
    # separators are not numbers the option writes.
    path = write_file(
        "n.dat",
        crlf("[Data]", "a,b,c,d,e,f", "+1.5e3, 2 ,nan,inf,1_000,0x10", ".5,-3.,7,8,9,10"),
    )
    df = orvx.read_data(path)
    assert list(df["a"]) == [1500, 0.5] and list(df["b"]) == [2, -3]
    for c in "cdef":
        assert df[c].dtype == object, c


def test_duplicate_titles_and_rows_longer_than_the_titles_keep_every_cell(write_file):
    path = write_file("d.dat", crlf("[Data]", "QMap 01,QMap 01,x", "1,2,3,4", "5,6"))
    df = orvx.read_data(path)
    assert list(df.columns) == ["QMap 01", "QMap 01.1", "x", "column 4"]
    assert df.iloc[0].tolist() == [1, 2, 3, 4]
    assert df["x"].isna().iloc[1] and df["column 4"].isna().iloc[1]


@pytest.mark.parametrize(
    "line, cells",
    [
        ('a,"b,c",d', ["a", "b,c", "d"]),
        ('AC X" (emu/Oe),x', ['AC X" (emu/Oe)', "x"]),
        ('"AC=1 DC=2 Locate=3",Measure Type', ["AC=1 DC=2 Locate=3", "Measure Type"]),
        ('"say ""hi""",1', ['say "hi"', "1"]),
        ('"a "quoted" word",2', ['a "quoted" word', "2"]),
        ('"never closed,1', ["never closed,1"]),
        (",,", ["", "", ""]),
        ("", [""]),
    ],
)
def test_split_cells(line, cells):
    assert orvx.split_cells(line) == cells


@pytest.mark.parametrize(
    "title, name, unit",
    [
        ("Temperature (K)", "Temperature", "K"),
        ("AC X'  (emu/Oe)", "AC X'", "emu/Oe"),
        ("Time(sec)", "Time", "sec"),
        ("Drive (Oe or mm)", "Drive", "Oe or mm"),
        ("Measure Type", "Measure Type", None),
        ("(K)", "(K)", None),
    ],
)
def test_split_title(title, name, unit):
    assert orvx.split_title(title) == (name, unit)
