"""Read the ORVX II option's files and drive its bench host from Python.

- :func:`read_data` reads a data, raw, scan or waveform file into a pandas DataFrame, the header in
  ``df.attrs``; :func:`column` finds a column by its name without the unit, :func:`plot` plots one
  column against another with matplotlib.
- :class:`Bench` starts the bench host (``orvx-host``) with a fresh installation, installs the option
  and drives it; errors of the host become :class:`BenchError`.
"""

from .bench import Bench
from .datafile import DataFileError, read_data, split_cells, split_title
from .errors import BenchError, BenchTimeout, NotAvailableError
from .plot import column, plot

__all__ = [
    "Bench",
    "BenchError",
    "BenchTimeout",
    "DataFileError",
    "NotAvailableError",
    "column",
    "plot",
    "read_data",
    "split_cells",
    "split_title",
]
__version__ = "0.1.0"
