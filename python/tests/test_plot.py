"""Columns found by name and a plot of one against another."""

import matplotlib

matplotlib.use("Agg")

import pandas as pd  # noqa: E402
import pytest  # noqa: E402

import orvx  # noqa: E402
from conftest import EXAMPLE_DATA  # noqa: E402

TITLES = ["Magnetic Field (Oe)", "DC Moment (emu)", "AC X'  (emu/Oe)", "AC X' Std. Dev. (emu/Oe)", "dc  moment x"]


@pytest.mark.parametrize(
    "wanted, found",
    [
        ("Magnetic Field (Oe)", "Magnetic Field (Oe)"),  # the exact title
        ("magnetic  field (oe)", "Magnetic Field (Oe)"),  # case-blind, blanks folded
        ("Magnetic Field", "Magnetic Field (Oe)"),  # the name without its unit
        ("AC X'", "AC X'  (emu/Oe)"),  # not the standard deviation's column
        ("DC Moment X", "dc  moment x"),
    ],
)
def test_column_by_title_or_name(wanted, found):
    assert orvx.column(pd.DataFrame(columns=TITLES), wanted) == found


def test_column_that_is_missing_or_ambiguous_is_a_key_error():
    df = pd.DataFrame(columns=["Moment (emu)", "Moment (Am2)"])
    with pytest.raises(KeyError, match="several columns"):
        orvx.column(df, "Moment")
    with pytest.raises(KeyError, match="no column 'Field'"):
        orvx.column(df, "Field")


def test_plot_of_the_example_loop_has_every_dc_point_and_the_titles():
    df = orvx.read_data(EXAMPLE_DATA / "mh_loop.dat")
    ax = orvx.plot(df, "Magnetic Field", "DC Moment")
    (line,) = ax.get_lines()
    x, y = line.get_data()
    # The locate row has no moment and is left out; every point of the loop remains.
    points = int((df["AC=1 DC=2 Locate=3"] == 2).sum())
    assert points > 40 and len(x) == points and len(y) == points
    assert (ax.get_xlabel(), ax.get_ylabel()) == ("Magnetic Field (Oe)", "DC Moment (emu)")
    assert ax.get_title() == df.attrs["title"]
    assert y[x.argmax()] > 0 > y[x.argmin()]
