"""Read the ORVX II option's files and drive its bench host from Python.

- :func:`read_data` reads a data, raw, scan or waveform file into a pandas DataFrame, the header in
  ``df.attrs``.
- :class:`Bench` starts the bench host (``orvx-host``) with a fresh installation and drives it.
"""

from .datafile import DataFileError, read_data, split_cells, split_title

__all__ = ["read_data", "split_cells", "split_title", "DataFileError"]
__version__ = "0.1.0"
