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


# ---- The session's reasons (sdkvarnok.Scope) -------------------------------
#
# Every error of the session library carries ``code`` (its SES_ERR_... name),
# ``detail`` (the code of the library below, or 0) and the library's one-line
# message, which names the setting and the accepted values.


class SessionError(SdkError):
    """Base of the errors the session library reports."""

    code: str = ""
    detail: int = 0


class SettingError(SessionError, ValueError):
    """A setting outside its accepted values (a volts/div between two steps,
    a position beyond the screen, ...); the message names the nearest
    accepted values. Nothing was changed."""


class DeviceGoneError(SessionError, DeviceError):
    """The device stopped answering; no frame is readable until a new Scope
    is opened."""


class NoTriggerError(SessionError, AcquisitionTimeout):
    """No trigger came within the timeout (normal or single sweep: does the
    signal cross the trigger level?)."""


class CaptureStuckError(SessionError, AcquisitionTimeout):
    """The trigger came, but the capture never completed."""


class ReadFailedError(SessionError, DeviceError):
    """The device answers, but its frames (or roll points) cannot be read."""


class SessionAutosetError(SessionError, AutosetError):
    """Autoset could not run; the settings are as they were."""


class MeasurementError(SessionError, ValueError):
    """The measurement library refused the trace."""


class StateError(SessionError, RuntimeError):
    """Not now: no frame taken yet, a channel that is off, settings changed
    while a recording is open, ..."""


class UnsupportedError(SessionError, NotImplementedError):
    """Not built on this platform (recording on Windows)."""


class SessionMemoryError(SessionError, MemoryError):
    """Memory ran out."""


class SessionDeviceNotFoundError(SessionError, DeviceNotFoundError):
    """No scope answers under that device number."""


class SessionCalibrationError(SessionError, CalibrationError):
    """The calibration words could not be read at open."""
