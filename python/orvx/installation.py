"""Where the bench host lives, and a fresh installation folder for it.

An installation is what the maker's installer leaves: below a base folder, the option's folder
(``ORVXII`` or ``NIMB``) with ``System`` (the settings file naming the coil set and motor) and
``Calibration`` (their files). The example coil set and motor of the source tree are used unless the
caller names another calibration folder.
"""

from __future__ import annotations

import os
import shutil
from pathlib import Path
from typing import Optional

from .errors import BenchError

# The source tree when the package is used in place (python/orvx/ -> the tree's root).
SOURCE_ROOT = Path(__file__).resolve().parent.parent.parent

COIL_SERIAL = "C1024"
MOTOR_SERIAL = "MT0815"


def find_host(host: "Optional[str | os.PathLike[str]]" = None) -> Path:
    """The bench host program: ``host`` when given, else $ORVX_HOST, else build/bin/orvx-host of the
    source tree."""
    named = host if host is not None else os.environ.get("ORVX_HOST")
    path = Path(named) if named else SOURCE_ROOT / "build" / "bin" / "orvx-host"
    if not path.is_file() or not os.access(path, os.X_OK):
        how = "as given" if host is not None else ("from ORVX_HOST" if named else "(set ORVX_HOST or build it)")
        raise BenchError(f"no bench host program at {path} {how}")
    return path.resolve()


def option_folder_name(variant: str) -> str:
    return "NIMB" if variant == "nimb" else "ORVXII"


def example_calibration(host: Optional[Path] = None) -> Path:
    """The example coil set and motor: in the source tree this package is used from, else in the tree
    whose build/bin holds ``host`` (an installed package driving a tree's bench host)."""
    here = SOURCE_ROOT / "examples" / "calibration"
    if here.is_dir() or host is None:
        return here
    return host.parent.parent.parent / "examples" / "calibration"


def make_installation(
    root: Path,
    variant: str,
    calibration: "Optional[str | os.PathLike[str]]" = None,
    host: Optional[Path] = None,
) -> Path:
    """Lays out an installation below ``root``; returns the option's folder."""
    source = Path(calibration) if calibration is not None else example_calibration(host)
    coil = source / f"ORVXCOIL-{COIL_SERIAL}.CFG"
    if not coil.is_file():
        raise BenchError(f"no coil set file {coil.name} in {source}")
    option = root / option_folder_name(variant)
    system = option / "System"
    cal = option / "Calibration"
    system.mkdir(parents=True, exist_ok=True)
    cal.mkdir(parents=True, exist_ok=True)
    for f in sorted(source.iterdir()):
        if f.suffix.upper() in (".CFG", ".QMAP") and f.is_file():
            shutil.copy2(f, cal / f.name)
    if variant == "nimb":
        # The probe variant looks its coil set up under its own prefix and has no motor.
        shutil.copy2(coil, cal / f"NIMBCOIL-{COIL_SERIAL}.CFG")
        settings = system / "nimb.ini"
        text = f"COIL SERIAL = {COIL_SERIAL}\r\n"
    else:
        settings = system / "orvxII.ini"
        text = f"COIL SERIAL = {COIL_SERIAL}\r\nMOTOR SERIAL = {MOTOR_SERIAL}\r\n"
    settings.write_bytes(text.encode("ascii"))
    return option
