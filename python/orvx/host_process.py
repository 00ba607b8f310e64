"""The bench host as a child process driven through its script verbs on a pipe (``script -``).

Every request is one script line followed by ``echo <mark>``: the host runs lines in order and flushes
what each printed, so the mark's line ends the request's output. The host's standard error is merged
into the same pipe, so a failed line's ``line N: message`` sits among the output of the line it belongs
to. The session starts with ``onerror continue``: a failed line is reported and the host goes on, so the
installation stays there to be removed at the end.
"""

from __future__ import annotations

import queue
import re
import subprocess
import threading
import time
from typing import Callable, Dict, Iterator, List, Optional, Sequence, Tuple

from .errors import BenchError, BenchTimeout

_EOF = object()


class HostProcess:
    """One running ``orvx-host ... script -``."""

    def __init__(self, argv: Sequence[str], env: Optional[Dict[str, str]] = None, cwd: Optional[str] = None):
        self._argv = list(argv)
        try:
            self._proc = subprocess.Popen(
                self._argv,
                stdin=subprocess.PIPE,
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
                env=env,
                cwd=cwd,
                text=True,
                encoding="utf-8",
                errors="replace",
                bufsize=1,
            )
        except OSError as e:
            raise BenchError(f"cannot start the bench host {self._argv[0]}: {e}") from e
        self._lines: "queue.Queue[object]" = queue.Queue()
        self._reader = threading.Thread(target=self._read, name="orvx-host output", daemon=True)
        self._reader.start()
        self._sent = 0  # script lines written so far: the host numbers its lines the same way
        self._marks = 0
        self._broken: Optional[str] = None  # why no further request can be made
        # The line whose output a caller stopped reading: its text, end mark and deadline.
        self._pending: Optional[Tuple[str, str, Optional[float]]] = None
        self.recent: List[str] = []  # the last lines the host printed, for messages

    def _read(self) -> None:
        assert self._proc.stdout is not None
        for line in self._proc.stdout:
            self._lines.put(line.rstrip("\r\n"))
        self._lines.put(_EOF)

    @property
    def alive(self) -> bool:
        return self._proc.poll() is None and self._broken is None

    def _remember(self, line: str) -> None:
        self.recent.append(line)
        del self.recent[:-20]

    def _ended(self) -> BenchError:
        try:
            code = self._proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            code = None
        self._broken = "the bench host has ended"
        tail = "\n".join(self.recent[-10:])
        said = f":\n{tail}" if tail else ""
        return BenchError(f"the bench host ended unexpectedly (exit status {code}){said}")

    def _write(self, line: str) -> int:
        if "\n" in line or "\r" in line:
            raise ValueError(f"a script line holds no line break: {line!r}")
        if self._broken:
            raise BenchError(f"no request can be made: {self._broken}")
        assert self._proc.stdin is not None
        try:
            self._proc.stdin.write(line + "\n")
            self._proc.stdin.flush()
        except (BrokenPipeError, OSError):
            raise self._ended() from None
        self._sent += 1
        return self._sent

    def lines(self, line: str, timeout: Optional[float] = None) -> Iterator[str]:
        """Runs one script line and yields what it prints as the host prints it. A failed line raises
        BenchError with the host's message once its output has ended. ``timeout`` bounds the real time
        waited for the whole line (None: as long as the host runs)."""
        self._finish_abandoned()
        number = self._write(line)
        self._marks += 1
        mark = f"__orvx_request_{self._marks}_done__"
        self._write("echo " + mark)
        deadline = None if timeout is None else time.monotonic() + timeout
        self._pending = (line, mark, deadline)
        failure = re.compile(rf"line {number}: (.*)")
        errors: List[str] = []
        for item in self._until(mark, line, deadline, owned=True):
            m = failure.fullmatch(item)
            if m:
                errors.append(m.group(1))
            else:
                yield item
        if self._pending is None or self._pending[1] != mark:
            raise BenchError(f"the rest of the output of '{line}' was read past by a later request")
        self._pending = None
        if errors:
            raise BenchError("; ".join(errors))

    def _until(self, mark: str, line: str, deadline: Optional[float], owned: bool = False) -> Iterator[str]:
        """The output lines up to ``mark``. ``owned``: for the request itself, which stops as soon as a
        later request has read its remaining output past (a caller that resumes an iterator it left)."""
        while True:
            if owned and (self._pending is None or self._pending[1] != mark):
                return
            try:
                left = None if deadline is None else max(0.0, deadline - time.monotonic())
                item = self._lines.get(timeout=left)
            except queue.Empty:
                self._broken = f"'{line}' did not end in time"
                raise BenchTimeout(f"the bench host did not finish '{line}' in time") from None
            if item is _EOF:
                self._lines.put(_EOF)
                raise self._ended()
            assert isinstance(item, str)
            if item == mark:
                return
            self._remember(item)
            yield item

    def _finish_abandoned(self) -> None:
        """A caller that stopped reading a line's output leaves the rest of it: it is read and dropped
        here, so the next line's output starts clean."""
        if self._pending is None:
            return
        line, mark, deadline = self._pending
        self._pending = None
        for _ in self._until(mark, line, deadline):
            pass

    def request(
        self,
        line: str,
        timeout: Optional[float] = None,
        on_line: Optional[Callable[[str], None]] = None,
    ) -> List[str]:
        """Runs one script line and returns what it printed (``on_line`` sees each line as it comes);
        see lines()."""
        out: List[str] = []
        for item in self.lines(line, timeout):
            if on_line is not None:
                on_line(item)
            out.append(item)
        return out

    def close(self, timeout: float = 60) -> int:
        """Ends the script (the host destroys the option and exits) and waits for the process; a host
        that does not end within ``timeout`` is killed. Returns its exit status."""
        if self._proc.stdin is not None and not self._proc.stdin.closed:
            try:
                self._proc.stdin.close()
            except OSError:
                pass
        try:
            code = self._proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self._proc.kill()
            code = self._proc.wait()
        self._reader.join(timeout=10)
        if self._proc.stdout is not None:
            self._proc.stdout.close()
        self._broken = self._broken or "the bench host has ended"
        return code

    def __del__(self) -> None:  # a forgotten process must not outlive the interpreter
        proc = getattr(self, "_proc", None)
        if proc is not None and proc.poll() is None:
            proc.kill()
