"""The exceptions of the bench driver."""


class BenchError(RuntimeError):
    """The bench host refused or failed a request; the text is the host's (or the option's) message."""


class BenchTimeout(BenchError):
    """A request did not end within the real time the caller allowed. The session cannot go on."""


class NotAvailableError(BenchError):
    """Something asked for is not available in this version of the option or its bench host."""
