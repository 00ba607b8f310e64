"""Finding columns by name and plotting one against another with matplotlib."""

from __future__ import annotations

import re

import pandas as pd

from .datafile import split_title


def _folded(s: str) -> str:
    return re.sub(r"\s+", " ", s).strip().lower()


def column(df: pd.DataFrame, wanted: str) -> str:
    """The column of a title: the exact title, else the same title case-blind with runs of blanks read
    as one, else the one title whose name without its unit is ``wanted`` ("DC Moment" finds "DC Moment
    (emu)" and "AC X'" finds "AC X'  (emu/Oe)", but not "AC X' Std. Dev. (emu/Oe)")."""
    titles = [str(c) for c in df.columns]
    if wanted in titles:
        return wanted
    w = _folded(wanted)
    same = [t for t in titles if _folded(t) == w]
    if same:
        return same[0]
    named = [t for t in titles if _folded(split_title(t)[0]) == w]
    if len(named) == 1:
        return named[0]
    if named:
        raise KeyError(f"{wanted!r} names several columns: {', '.join(named)}")
    raise KeyError(f"no column {wanted!r}")


def plot(df: pd.DataFrame, x: str, y: str, ax=None, **style):
    """Plots column ``y`` against column ``x`` (found with column()) over the rows that have both, on
    ``ax`` (a new figure's when None); the axes are labelled with the titles. Returns the axes."""
    import matplotlib.pyplot as plt

    xc, yc = column(df, x), column(df, y)
    rows = df[[xc, yc]].dropna()
    if ax is None:
        _, ax = plt.subplots()
    ax.plot(rows[xc], rows[yc], **({"marker": "o"} | style))
    ax.set_xlabel(xc)
    ax.set_ylabel(yc)
    title = df.attrs.get("title")
    if title and not ax.get_title():
        ax.set_title(title)
    return ax
