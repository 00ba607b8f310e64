"""Driving the option through its bench host from Python.

    with orvx.Bench(time_scale=50) as bench:        # a fresh installation, installed and Ready
        bench.set_field(1000, 200)
        bench.wait_for(field=True)
        for line in bench.run_iter('ORV2AD 0 1 0 2 40 1 5 1 1 "A/C,0,0,0,0"'):
            print(line)                              # one progress line per measured point
        df = bench.data()                            # the current data file as a DataFrame
    # uninstalled and the installation folder removed, also when the block raised

The host runs ``orvx-host --root <fresh folder> script -`` and gets one verb per request
(``host_process.py``). A request the host refuses raises :class:`BenchError` with the host's message.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import tempfile
import warnings
from pathlib import Path
from typing import Callable, Dict, Iterator, List, Optional

import pandas as pd

from .datafile import read_data
from .errors import BenchError, NotAvailableError
from .host_process import HostProcess
from .installation import find_host, make_installation, option_folder_name

PLATFORMS = ("znta", "calvon", "glacio")
VARIANTS = ("orvx", "nimb")
HARDWARE = ("simulated", "rig")

# Where the rig's sample sits when the caller's environment does not place it: a height the DC
# centring scan finds within the motor's travel.
DEFAULT_RIG_SAMPLE_MM = "28.3"
# What a sequence's WAITFOR waits for: the magnet holding its field (persistent or driven, stable),
# the temperature stable, and the chamber not purging, venting or pumping down to high vacuum.
_FIELD_STABLE = (1, 4)
_TEMPERATURE_STABLE = (1,)
_CHAMBER_BUSY = (4, 5, 6)

_VALUE = re.compile(r"Value=(-?\d+)")
_PLATFORM_ITEM = re.compile(r"(\w+)=(\S+)")


def _number(x: float) -> str:
    """A number as the host reads it: '.' as the decimal point, shortest form."""
    return repr(float(x)) if not float(x).is_integer() else str(int(x))


class Bench:
    """The option installed on the bench host, with a fresh installation folder.

    ``platform``: "calvon", "glacio" or "znta"; ``variant``: "orvx" or "nimb"; ``hardware``:
    "simulated" (the option's modules simulated on the bench host's platform) or "rig" (the CAN
    library's virtual module rig); ``time_scale``: how much faster than real time the option's clock
    runs. ``sample``: a sample model line for the rig (``"ferromagnet Ms=5e-4 Hc=200 Hs=300"``; the
    models and their keys are in can/rig/README.md), placed in the coils before install; it needs
    ``hardware="rig"`` (the simulated module follows simplified formulas and has no sample models).
    The rig's centring scan runs at 0 Oe, so the sample must have a moment there (a ferromagnet's
    remanence, a superconductor's shielding of a trapped field does not count).

    ``host``: the bench host program (default $ORVX_HOST, else build/bin/orvx-host of the source
    tree); ``calibration``: the folder of coil set and motor files (default examples/calibration);
    ``timeout``: real seconds any one request may take (None: no bound); ``ready_timeout``: option
    seconds the bring-up may take; ``keep_root``: keep the installation folder after the end (its
    path is ``root``).
    """

    def __init__(
        self,
        platform: str = "calvon",
        variant: str = "orvx",
        hardware: str = "simulated",
        time_scale: float = 1.0,
        sample: Optional[str] = None,
        *,
        host: "Optional[str | os.PathLike[str]]" = None,
        calibration: "Optional[str | os.PathLike[str]]" = None,
        timeout: Optional[float] = None,
        ready_timeout: float = 600.0,
        keep_root: bool = False,
    ):
        if platform not in PLATFORMS:
            raise ValueError(f"platform must be one of {', '.join(PLATFORMS)}, not {platform!r}")
        if variant not in VARIANTS:
            raise ValueError(f"variant must be one of {', '.join(VARIANTS)}, not {variant!r}")
        if hardware not in HARDWARE:
            raise ValueError(f"hardware must be one of {', '.join(HARDWARE)}, not {hardware!r}")
        if not time_scale > 0:
            raise ValueError(f"time_scale must be above 0, not {time_scale!r}")
        self.platform = platform
        self.variant = variant
        self.hardware = hardware
        self.time_scale = float(time_scale)
        self.sample = sample
        self.timeout = timeout
        self.ready_timeout = ready_timeout
        self.keep_root = keep_root
        self._host_arg = host
        self._calibration = calibration
        self._host: Optional[HostProcess] = None
        self._installed = False
        self._classes: Optional[List[str]] = None
        self._run_kind: Optional[str] = None  # ORV2AC or ORV2AD, whichever measurement step ran last
        self.root: Optional[Path] = None
        self.log_path: Optional[Path] = None  # the option's log file in the installation

    # ---- start and end ----

    def __enter__(self) -> "Bench":
        self.start()
        return self

    def __exit__(self, exc_type, exc, tb) -> None:
        # An exception from the block goes on unchanged; one from the clean-up is raised only when
        # the block itself ended normally.
        self.close(raise_errors=exc_type is None)

    def start(self) -> None:
        """Starts the host on a fresh installation, installs the option and waits until it is Ready."""
        program = find_host(self._host_arg)
        if self.sample is not None and self.hardware != "rig":
            raise ValueError(
                f"sample models are measured on the module rig: use hardware='rig' (sample={self.sample!r})"
            )
        if self.sample is not None and not self._host_has_verb(program, "sample"):
            raise NotAvailableError(
                f"sample models are not available in this version: the bench host has no 'sample' verb "
                f"(sample={self.sample!r} asked for)"
            )
        self.root = Path(tempfile.mkdtemp(prefix="orvx-bench-"))
        try:
            option = make_installation(self.root, self.variant, self._calibration, program)
            self.log_path = option / "LogFiles" / f"{option.name}Log.txt"
            (self.root / "data").mkdir()
            self._host = HostProcess(
                [
                    str(program),
                    "--platform", self.platform,
                    "--variant", self.variant,
                    "--root", str(self.root),
                    "--time-scale", _number(self.time_scale),
                    "script", "-",
                ],
                env=self._environment(program),
                cwd=str(self.root / "data"),
            )
            self.command("onerror continue")
            if self.sample is not None:
                self.command(f"sample {self.sample}")
            # The sweep steps (ORV2MH, ORV2MT) are offered to a host only with this machine switch.
            key = f"SOFTWARE\\Veltrane\\{option_folder_name(self.variant)}\\Configuration"
            self.command(f"registry machine {key} EnableMhMtDialogs 1")
            self._value("install 2" if self.hardware == "simulated" else "install 0", "install")
            self._installed = True
            verdict = self.command(f"ready {_number(self.ready_timeout)}")
            if verdict[-1:] != ["READY"]:
                raise BenchError(
                    f"the option did not come up Ready ({' '.join(verdict) or 'no answer'}): {self.status()}"
                )
            if self.hardware == "rig" and self.variant == "orvx":
                # On hardware the option refuses measurement steps until the sample is centred, as an
                # operator does first: a DC centring scan finds it.
                self._locate("dc")
        except BaseException:
            self.close(raise_errors=False)
            raise

    def _environment(self, program: Path) -> Dict[str, str]:
        env = dict(os.environ)
        assert self.root is not None
        env["ORVX_REGISTRY_DIR"] = str(self.root / "registry")
        if self.hardware == "rig":
            library = program.parent.parent / "lib" / "libcancomm.so"
            if not library.is_file():
                raise BenchError(f"the rig needs the CAN library, not found at {library}")
            env["ORVX_CAN_LIBRARY"] = str(library)
            env["ORVX_CAN_RIG"] = "1"
            # A bus of its own: two benches at once must not hear each other's modules.
            env["ORVX_CAN_CHANNEL"] = f"virtual:orvx-bench-{os.getpid()}-{id(self):x}"
            env["ORVX_CAN_RIG_TIME_SCALE"] = _number(self.time_scale)
            env.setdefault("ORVX_CAN_RIG_SAMPLE_MM", DEFAULT_RIG_SAMPLE_MM)
        return env

    @staticmethod
    def _host_has_verb(program: Path, verb: str) -> bool:
        # The usage lists each verb at the start of a line indented by two blanks; wrapped descriptions
        # are indented further.
        usage = subprocess.run([str(program), "--help"], capture_output=True, text=True, timeout=60).stdout
        return any(re.match(rf"  {re.escape(verb)}(\s|$)", line) for line in usage.splitlines())

    def close(self, raise_errors: bool = True) -> None:
        """Uninstalls the option, ends the host and removes the installation folder (unless kept)."""
        error: Optional[BaseException] = None
        host, self._host = self._host, None
        if host is not None:
            try:
                if self._installed and host.alive:
                    self._installed = False
                    # A measurement still running is stopped first; should the option still ask whether
                    # to force its removal, the answers are Yes and OK: the bench ends either way.
                    # (Only the kind that ran: stopping the other kind waits for a run that is not there.)
                    if self._run_kind is not None:
                        host.request(f"abort {self._run_kind}", timeout=self.timeout)
                    host.request("answer Yes OK", timeout=self.timeout)
                    out = host.request("uninstall", timeout=self.timeout)
                    # Uninstall answers 1 once the option is removed.
                    if self._value_of(out) != 1:
                        error = BenchError("uninstall failed: " + "; ".join(out))
            except BaseException as e:  # noqa: BLE001 - the host is ended below whatever happened
                error = e
            finally:
                host.close()
        if self.root is not None and not self.keep_root:
            shutil.rmtree(self.root, ignore_errors=True)
        if error is not None:
            if raise_errors:
                raise error
            # The block's own exception goes on; this one is only told.
            warnings.warn(f"the bench did not end cleanly: {error}", RuntimeWarning, stacklevel=2)

    # ---- requests ----

    def command(self, line: str, on_line: Optional[Callable[[str], None]] = None) -> List[str]:
        """Runs one bench-host script verb (``orvx-host --help`` lists them) and returns its output
        lines; a line the host refuses raises BenchError with its message."""
        if self._host is None:
            raise BenchError("the bench is not running (use it in a with block or call start())")
        self._note_run(line)
        return self._host.request(line, timeout=self.timeout, on_line=on_line)

    def _note_run(self, line: str) -> None:
        words = line.split()
        if len(words) >= 2 and words[0] == "run" and words[1] in ("ORV2AC", "ORV2AD"):
            self._run_kind = words[1]

    @staticmethod
    def _value_of(out: List[str]) -> Optional[int]:
        for line in reversed(out):
            m = _VALUE.fullmatch(line)
            if m:
                return int(m.group(1))
        return None

    def _stream(self, line: str, what: str) -> Iterator[str]:
        """Runs a verb that ends with Value=N and yields its other output lines as they come; N other
        than 0 raises with the host's and the option's words."""
        if self._host is None:
            raise BenchError("the bench is not running (use it in a with block or call start())")
        out: List[str] = []
        self._note_run(line)
        for item in self._host.lines(line, timeout=self.timeout):
            out.append(item)
            if not _VALUE.fullmatch(item):
                yield item
        value = self._value_of(out)
        if value != 0:
            said = [l for l in out if not _VALUE.fullmatch(l)]
            status = self.status()
            words = "; ".join(said[-5:] + ([f"status: {status}"] if status else []))
            raise BenchError(f"{what} failed (Value={value})" + (f": {words}" if words else ""))

    def _value(self, line: str, what: str) -> None:
        for _ in self._stream(line, what):
            pass

    def status(self) -> str:
        """The option's status line (the main window's), '' when there is none."""
        return self._status_line()[0]

    def _status_line(self) -> "tuple[str, str]":
        """The status line's text and background colour ("normal", "yellow", "red")."""
        try:
            out = self.command("window main")
        except BenchError:
            return "", ""
        text = next((l[len("status "):] for l in out if l.startswith("status ")), "")
        colour = next((l[len("status_colour "):] for l in out if l.startswith("status_colour ")), "")
        return text, colour

    def _log_size(self) -> int:
        try:
            return self.log_path.stat().st_size if self.log_path else 0
        except OSError:
            return 0

    def _log_since(self, size: int) -> List[str]:
        """The option's log lines written after the log had ``size`` bytes."""
        try:
            with open(self.log_path, "rb") as f:  # type: ignore[arg-type]
                f.seek(size)
                return f.read().decode("utf-8", errors="replace").splitlines()
        except (OSError, TypeError):
            return []

    def _option_step(self, line: str) -> Iterator[str]:
        """Runs one of the option's sequence commands. The option refuses a step as it would in a host's
        sequence: it releases the step and shows why on its status line, in red. Such a refusal (a red
        status line that this step showed) raises BenchError with that text."""
        before = self._status_line()
        size = self._log_size()
        yield from self._stream(f"run {line}", f"step '{line}'")
        # A refusal a worker thread posted reaches the status line on the next turn of the pump.
        self.command("sleep 0")
        text, colour = self._status_line()
        if colour == "red" and (text != before[0] or any(l.endswith(" " + text) for l in self._log_since(size))):
            raise BenchError(f"step '{line}' refused: {text}")

    def set_field(self, oe: float, rate: Optional[float] = None, approach: Optional[str] = None,
                  mode: Optional[str] = None) -> None:
        """Sets the magnet: Oe, Oe/s (None: its default rate), approach LINEAR, NOOVERSHOOT or
        OSCILLATE, mode DRIVEN or PERSISTENT. Only starts the change; see wait_for."""
        words = ["field", _number(oe)] + ([_number(rate)] if rate is not None else [])
        words += [w for w in (approach, mode) if w is not None]
        self._value(" ".join(words), "field")

    def set_temperature(self, kelvin: float, rate: Optional[float] = None,
                        approach: Optional[str] = None) -> None:
        """Sets the temperature: K, K/min (None: the controller's default), approach FASTSETTLE or
        NOOVERSHOOT. Only starts the change; see wait_for."""
        words = ["temp", _number(kelvin)] + ([_number(rate)] if rate is not None else [])
        words += [approach] if approach is not None else []
        self._value(" ".join(words), "temp")

    def platform_state(self) -> Dict[str, float]:
        """The platform's field, temperature, their status codes, chamber state and pressure."""
        out = self.command("platform")
        line = next((l for l in out if l.startswith("field=")), None)
        if line is None:
            raise BenchError("the host printed no platform state: " + "; ".join(out))
        return {k: float(v) for k, v in _PLATFORM_ITEM.findall(line)}

    def wait(self, seconds: float) -> None:
        """Lets ``seconds`` of option time pass (a running measurement goes on meanwhile)."""
        self.command(f"sleep {_number(seconds)}")

    def wait_for(self, field: bool = False, temperature: bool = False, chamber: bool = False,
                 timeout: float = 3600.0, poll: float = 1.0) -> Dict[str, float]:
        """Waits until the field, the temperature and/or the chamber are stable, for at most ``timeout``
        seconds of option time; returns the platform state then."""
        waited = 0.0
        while True:
            state = self.platform_state()
            if ((not field or int(state["field_status"]) in _FIELD_STABLE)
                    and (not temperature or int(state["temperature_status"]) in _TEMPERATURE_STABLE)
                    and (not chamber or int(state["chamber"]) not in _CHAMBER_BUSY)):
                return state
            if waited >= timeout:
                asked = (("field", field), ("temperature", temperature), ("chamber", chamber))
                parts = [p for p, on in asked if on]
                raise BenchError(f"{' and '.join(parts)} not stable after {_number(timeout)} s: {state}")
            self.wait(poll)
            waited += poll

    def option_keywords(self) -> List[str]:
        """The keywords of the sequence commands the option registered (ORV2AC, ORV2AD, ...)."""
        if self._classes is None:
            self._classes = [l.split()[1] for l in self.command("classes") if len(l.split()) >= 2]
        return self._classes

    def run_iter(self, text: str) -> Iterator[str]:
        """Runs sequence text, one step per line, and yields the output lines (the runs' progress
        lines among them) as they come. A line is an option command (``ORV2AD ...``, as a sequence
        file has it) or a host step: ``FIELD``, ``TEMP``, ``CHAMBER``, ``WAIT s``, ``WAITFOR FIELD TEMP
        [TIMEOUT s]`` or ``REM``. A refused step raises BenchError with the reason."""
        for raw in text.splitlines():
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            keyword, _, rest = line.partition(" ")
            upper = keyword.upper()
            if keyword in self.option_keywords():
                yield from self._option_step(line)
            elif upper == "REM":
                continue
            elif upper in ("FIELD", "TEMP", "CHAMBER"):
                yield from self._stream(f"{upper.lower()} {rest}", f"step '{line}'")
            elif upper == "WAIT":
                self.wait(float(rest))
            elif upper == "WAITFOR":
                yield f"stable: {self._wait_for_step(rest)}"
            else:
                raise BenchError(f"not a step of the option or the host: '{line}'")

    def _wait_for_step(self, rest: str) -> Dict[str, float]:
        """WAITFOR FIELD TEMP CHAMBER [TIMEOUT s], as a host sequence file has it."""
        words = rest.upper().split()
        timeout = 3600.0
        if "TIMEOUT" in words:
            k = words.index("TIMEOUT")
            if k + 1 >= len(words):
                raise BenchError(f"WAITFOR {rest}: TIMEOUT takes seconds")
            timeout = float(words[k + 1])
            del words[k:k + 2]
        unknown = [w for w in words if w not in ("FIELD", "TEMP", "CHAMBER")]
        if unknown or not words:
            raise BenchError(f"WAITFOR {rest}: waits for FIELD, TEMP and/or CHAMBER [TIMEOUT s]")
        return self.wait_for(field="FIELD" in words, temperature="TEMP" in words, chamber="CHAMBER" in words,
                             timeout=timeout)

    def run(self, text: str, progress: Optional[Callable[[str], None]] = None) -> List[str]:
        """Runs sequence text (see run_iter) to its end; ``progress`` sees each output line as it
        comes. Returns the lines."""
        out = []
        for line in self.run_iter(text):
            if progress is not None:
                progress(line)
            out.append(line)
        return out

    def _locate(self, kind: str) -> List[str]:
        out = self.command(f"locate {kind}")
        result = next((l.split()[1] for l in out if l.startswith("result ")), None)
        if result != "0":
            raise BenchError(f"locate {kind} failed: " + "; ".join(out))
        return out

    def datafile(self) -> Optional[str]:
        """The data file the option's rows go to now (None when there is none)."""
        for line in self.command("datafile"):
            if line.startswith("datafile "):
                name = line[len("datafile "):]
                return None if name == "-" else name
        return None

    def data(self) -> pd.DataFrame:
        """The current data file as a DataFrame (see read_data)."""
        name = self.datafile()
        if name is None:
            raise BenchError("the option has no data file yet (run an ORV2DF step first)")
        return read_data(name)

    def log(self) -> List[str]:
        """The option's log lines."""
        return self.command("log")
