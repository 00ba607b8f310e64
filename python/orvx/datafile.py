"""Reading the option's data, raw, scan and waveform files into pandas.

All four are text files with CR LF line ends: an optional ``[Header]`` section of tagged
comma-separated lines, a ``[Data]`` marker, one line of column titles and one comma-separated row per
measurement (or per raw reading, scan point or waveform sample). The option appends whole rows while
other programs read the file, so only lines that end in a line end count: a last line without one is a
row still being written and is left for the next read.

Cells are split at commas. A cell that starts with a double quote runs to the next double quote that
comes before a comma or the line end (a doubled quote inside stands for one); a double quote anywhere
else belongs to the cell, as in the title ``AC X" (emu/Oe)``. This is the rule the option's own plots
use, so both read a file the same way.
"""

from __future__ import annotations

import datetime as _dt
import os
import re
from typing import Dict, List, Optional, Sequence, Tuple

import numpy as np
import pandas as pd

__all__ = ["read_data", "split_cells", "split_title", "DataFileError"]

# A number as the option writes it: '.' as the decimal point whatever the locale, an optional sign and
# exponent, blanks around it allowed. Not "nan", "inf", hexadecimal or Python's "1_000".
_NUMBER = re.compile(r"\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?\s*")
# The unit of a column title is the text in its last parentheses: "Temperature (K)", "Time(sec)".
_TITLE_UNIT = re.compile(r"^(?P<name>.*?)\s*\((?P<unit>[^()]*)\)\s*$", re.S)

_SAMPLE_TAGS = {
    "SAMPLE_MATERIAL": "material",
    "SAMPLE_COMMENT": "comment",
    "SAMPLE_MASS": "mass",
    "SAMPLE_VOLUME": "volume",
    "SAMPLE_MOLECULAR_WEIGHT": "molecular_weight",
    "SAMPLE_SIZE": "size",
    "SAMPLE_SHAPE": "shape",
}
_WAVEFORM_TITLES = ["time", "signal(V)", "calcoil(V)"]
_SCAN_TITLES = ["Time(sec)", "dt(sec)", "Position(mm)"]


class DataFileError(ValueError):
    """The file is not one of the option's tagged text files (or has no column titles yet)."""


def split_cells(line: str) -> List[str]:
    """The cells of one line (without its line end), quoting as described in the module's text."""
    cells: List[str] = []
    i, n = 0, len(line)
    while True:
        if i < n and line[i] == '"':
            i += 1
            cell = []
            while i < n:
                c = line[i]
                if c == '"':
                    if i + 1 < n and line[i + 1] == '"':
                        cell.append('"')
                        i += 2
                        continue
                    if i + 1 == n or line[i + 1] == ",":
                        i += 1
                        break
                cell.append(c)
                i += 1
            # Anything after a closing quote up to the comma stays with the cell.
            comma = line.find(",", i)
            end = n if comma < 0 else comma
            cell.append(line[i:end])
            i = end
            cells.append("".join(cell))
        else:
            comma = line.find(",", i)
            end = n if comma < 0 else comma
            cells.append(line[i:end])
            i = end
        if i >= n:
            break
        i += 1  # the comma
        if i == n:
            cells.append("")
            break
    return cells


def split_title(title: str) -> Tuple[str, Optional[str]]:
    """A column title's name and unit: ``("Temperature", "K")`` for ``"Temperature (K)"``; the unit is
    None when the title has none."""
    m = _TITLE_UNIT.match(title)
    if not m or not m.group("name").strip():
        return title.strip(), None
    return m.group("name").strip(), m.group("unit").strip()


def _complete_lines(text: str) -> Tuple[List[str], bool]:
    """The lines that end in a line end (CR dropped), and whether a partial last line was left out."""
    pieces = text.split("\n")
    partial = pieces.pop() != ""
    return [p[:-1] if p.endswith("\r") else p for p in pieces], partial


def _parse_open_time(value: str) -> Tuple[Optional[float], Optional[_dt.datetime]]:
    """FILEOPENTIME's CAN clock and local date and time ("5.108,12/14/2026,3:53 am")."""
    parts = [p.strip() for p in value.split(",")]
    clock: Optional[float] = None
    when: Optional[_dt.datetime] = None
    if parts and _NUMBER.fullmatch(parts[0]):
        clock = float(parts[0])
    if len(parts) >= 3:
        try:
            when = _dt.datetime.strptime(parts[1] + " " + parts[2].upper(), "%m/%d/%Y %I:%M %p")
        except ValueError:
            when = None
    return clock, when


def _parse_header(lines: Sequence[str]) -> Dict[str, object]:
    """The metadata of the header lines between "[Header]" and "[Data]"."""
    meta: Dict[str, object] = {
        "title": "",
        "product": None,
        "byapp": None,
        "file_open_time": None,
        "can_time_at_open": None,
        "info": {},
        "sample": {},
    }
    info: Dict[str, str] = {}
    sample: Dict[str, str] = {}
    for line in lines:
        upper = line.upper()
        if upper.startswith("TITLE,"):
            meta["title"] = line[len("TITLE,"):]
        elif upper.startswith("BYAPP,"):
            meta["byapp"] = line[len("BYAPP,"):]
        elif upper.startswith("FILEOPENTIME,"):
            meta["can_time_at_open"], meta["file_open_time"] = _parse_open_time(line[len("FILEOPENTIME,"):])
        elif upper.startswith("INFO,"):
            # "INFO," value "," tag: the value is written as typed and may hold commas itself.
            rest = line[len("INFO,"):]
            value, comma, tag = rest.rpartition(",")
            if not comma:
                continue
            tag = tag.strip()
            info[tag] = value
            if tag.upper() in _SAMPLE_TAGS:
                sample[_SAMPLE_TAGS[tag.upper()]] = value
        elif line.startswith(";") and meta["product"] is None:
            m = re.match(r";\s*(?P<product>.*?)\s+(?P<raw>Raw )?Data File\b", line)
            if m:
                meta["product"] = m.group("product")
                meta["_raw"] = bool(m.group("raw"))
    meta["info"] = info
    meta["sample"] = sample
    return meta


def _file_type(has_header: bool, meta: Dict[str, object], titles: Sequence[str]) -> str:
    if not has_header:
        return "waveform" if list(titles[:3]) == _WAVEFORM_TITLES else "table"
    if meta.get("_raw"):
        return "raw"
    if list(titles[:3]) == _SCAN_TITLES:
        return "scan"
    if meta.get("product") is not None:
        return "data"
    return "table"


def _unique(titles: Sequence[str]) -> List[str]:
    """Titles made unique the way pandas does ("QMap 01", "QMap 01.1"): two channels of a data map may
    carry the same name."""
    seen: Dict[str, int] = {}
    out = []
    for t in titles:
        if t in seen:
            seen[t] += 1
            name = f"{t}.{seen[t]}"
            while name in seen:
                seen[t] += 1
                name = f"{t}.{seen[t]}"
            seen[name] = 0
            out.append(name)
        else:
            seen[t] = 0
            out.append(t)
    return out


def _column(cells: List[str], text: bool = False) -> pd.Series:
    """A column of numbers when every filled cell is one (an empty cell is NaN), else of texts."""
    if text:
        return pd.Series(cells, dtype="object")
    filled = [c for c in cells if c.strip() != ""]
    if all(_NUMBER.fullmatch(c) for c in filled):
        return pd.Series([float(c) if c.strip() != "" else np.nan for c in cells], dtype="float64")
    return pd.Series(cells, dtype="object")


def read_data(path: "str | os.PathLike[str]") -> pd.DataFrame:
    """The rows of a data, raw, scan or waveform file as a DataFrame, one column per title.

    Columns whose filled cells are all numbers are float64 (an empty cell is NaN); others, such as the
    comment column, hold the cell texts. ``df.attrs`` holds the header:

    - ``file_type``: "data", "raw", "scan", "waveform" (or "table" for another tagged table);
    - ``title``, ``sample`` (material, comment, mass, volume, molecular_weight, size, shape, as typed),
      ``info`` (every INFO tag and its value), ``product``, ``byapp``, ``file_open_time`` (a datetime)
      and ``can_time_at_open``;
    - ``units``: column -> unit parsed from its title ("Temperature (K)" -> "K"; None without one);
    - ``titles``: the titles as the file has them, ``header``: the header lines, ``path``;
    - ``partial_row``: True when a last line without its line end (a row being written) was left out.
    """
    path = os.fspath(path)
    with open(path, "rb") as f:
        raw = f.read()
    if raw.startswith(b"\xef\xbb\xbf"):
        raw = raw[3:]
    lines, partial = _complete_lines(raw.decode("utf-8", errors="replace"))

    first = next((k for k, l in enumerate(lines) if l.strip()), None)
    if first is None:
        why = " (its first line is still being written)" if partial else ""
        raise DataFileError(f"{path}: the file is empty{why}")
    head = lines[first].strip().upper()
    data_at = next((k for k in range(first, len(lines)) if lines[k].strip().upper().startswith("[DATA]")), None)
    if head.startswith("[HEADER]"):
        if data_at is None:
            raise DataFileError(f"{path}: the file has no [Data] section yet")
        header = lines[first + 1:data_at]
        has_header = True
    elif head.startswith("[DATA]"):
        header = []
        has_header = False
    else:
        raise DataFileError(f"{path}: not a data file of the option (it starts with neither [Header] nor [Data])")

    body = [l for l in lines[data_at + 1:] if l.strip()]
    if not body:
        raise DataFileError(f"{path}: the file has no column titles yet")
    titles = split_cells(body[0])
    rows = [split_cells(l) for l in body[1:]]
    width = max([len(titles)] + [len(r) for r in rows])
    # A row longer than the title line keeps its cells in columns named by their number.
    all_titles = list(titles) + [f"column {k + 1}" for k in range(len(titles), width)]
    names = _unique(all_titles)
    columns = {}
    for k, name in enumerate(names):
        # The comment column holds texts even when no row has a comment yet.
        columns[name] = _column([r[k] if k < len(r) else "" for r in rows], text=all_titles[k] == "Comment")
    df = pd.DataFrame(columns, columns=names)
    df.index = pd.RangeIndex(len(rows))

    meta = _parse_header(header)
    meta["file_type"] = _file_type(has_header, meta, titles)
    meta.pop("_raw", None)
    meta["units"] = {name: split_title(title)[1] for name, title in zip(names, all_titles)}
    meta["titles"] = list(titles)
    meta["header"] = list(header)
    meta["path"] = path
    meta["partial_row"] = partial
    df.attrs.update(meta)
    return df
