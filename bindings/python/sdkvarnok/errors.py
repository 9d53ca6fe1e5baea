"""Exceptions of the binding.

The C side reports failures as a 0 result and keeps no error state; the thin
layer turns the 0s that a caller could not notice otherwise into these.
"""


class SdkError(Exception):
    """Base of every error this package raises on its own."""


class LibraryNotFoundError(SdkError, OSError):
    """The project's shared libraries could not be found or loaded."""


class DeviceNotFoundError(SdkError):
    """sdSearchDevice answered 0: no scope answers under that device number."""


class DeviceError(SdkError):
    """A device-control export answered 0: the driver did not take the
    request (an absent or unplugged device answers 0 to everything)."""


class CalibrationError(DeviceError):
    """sdGetChannelLevel answered 0: the calibration words could not be read;
    the gain corrections keep their previous values (1.0 until a read
    succeeds)."""


class AcquisitionTimeout(SdkError, TimeoutError):
    """No frame was read within the time allowed."""


class AutosetError(SdkError, MemoryError):
    """sdAutoset answered 0: its working memory could not be obtained, and
    no record or device setting was touched."""


class ReconstructionError(SdkError, MemoryError):
    """sdChannelDataBuffer could not obtain its scratch storage; the
    destination was left unchanged."""


class SurfaceError(SdkError, OSError):
    """A drawing surface could not be created or its PNG could not be
    written."""


class SimulatorError(SdkError, ValueError):
    """The simulated device refused a control call (unknown device or channel,
    or a value out of range); a refused call changes nothing."""


class ScopeClosedError(SdkError, RuntimeError):
    """The session was closed (Scope.close()); open a new Scope."""
