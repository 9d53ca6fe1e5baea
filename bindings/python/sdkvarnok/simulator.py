"""Control of the simulated scope that stands behind libDSOVarnokUSB.

The simulated device answers the driver operations as hardware would; its
control functions set what the "hardware" sees (devices plugged in, the
signal on each input, calibration gain words, timing, faults) and report what
the SDK has sent it. Channels are 1 (CH1) and 2 (CH2) here; volts/div indices
0..8 stand for 10 mV .. 5 V per division, 32 codes per division.
"""

import ctypes
import threading
from typing import Any, Callable, Dict, Mapping, NamedTuple, Optional, Tuple, Union

from . import _checks, _session
from ._loader import Libraries, load
from .errors import SdkError, SimulatorError
from .exports import Export
from .records import DEVICE_COUNT

WAVEFORMS = {"sine": 0, "square": 1, "triangle": 2, "sawtooth": 3, "pulse": 4, "dc": 5,
             "noise": 6}
TIMING_MODES = {"instant": 0, "real_time": 1, "real_time_scaled": 2}
FAULTS = {"unplugged": 0, "capture_stuck": 1, "wild_samples": 2, "calibration_fails": 3,
          "read_fails_once": 4, "gone_at_readout": 5, "read_fails": 6}
# The timing mode last set through this package (simReset: instant); the
# driver has no call that reports it.
_timing_mode = "instant"


def timing_mode() -> str:
    """The simulated device's timing mode as last set from this process
    ("instant" after a reset)."""
    return _timing_mode

# VOLTS_PER_DIV, the device's volts/div ladder by index in volts per
# division, is the session's series (its choice table), read on first use:
# importing the package loads no library.
CODES_PER_DIV = 32
_SERIES = {"VOLTS_PER_DIV": _session.SES_SETTING_VOLTS_PER_DIV}  # a name and its table
_series_lock = threading.Lock()


def _session_series(setting: int) -> Tuple[float, ...]:
    """The numbers of one of the session's choice tables, index 0 first."""
    from ._loader import load_session
    lib = load_session(load())
    choice = _session.SesChoice()
    values = []
    for index in range(lib.sesChoiceCount(setting)):
        if lib.sesGetChoice(setting, index, ctypes.byref(choice)) != _session.SES_OK:
            raise SdkError(f"the session's table {setting} has no row {index}")
        values.append(float(choice.number))
    return tuple(values)


def __getattr__(name: str) -> Any:
    setting = _SERIES.get(name)
    if setting is None:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    with _series_lock:
        if name not in globals():
            globals()[name] = _session_series(setting)
    return globals()[name]
FRONT_END_BANDWIDTH_HZ = 60e6  # SIM_FRONT_END_BANDWIDTH_HZ: the front end's -3 dB frequency


class SimSignal(ctypes.Structure):
    """The signal on one input: waveform (0 sine .. 6 noise), frequency in
    Hz, amplitude in volts peak to peak, offset in volts, phase in degrees,
    pulse duty cycle 0..1, added Gaussian noise in volts rms."""

    _fields_ = [
        ("waveform", ctypes.c_int32),
        ("reserved", ctypes.c_int32),
        ("frequencyHz", ctypes.c_double),
        ("amplitudeVpp", ctypes.c_double),
        ("offsetV", ctypes.c_double),
        ("phaseDegrees", ctypes.c_double),
        ("dutyCycle", ctypes.c_double),
        ("noiseVrms", ctypes.c_double),
    ]


class SimSettings(ctypes.Structure):
    """What the device last received, and counters since the reset."""

    _fields_ = [
        ("ch1VoltDiv", ctypes.c_uint32),
        ("ch2VoltDiv", ctypes.c_uint32),
        ("ch1Coupling", ctypes.c_uint32),
        ("ch2Coupling", ctypes.c_uint32),
        ("triggerSource", ctypes.c_uint32),
        ("triggerSetting", ctypes.c_uint32),
        ("timeDiv", ctypes.c_uint32),
        ("captureChannels", ctypes.c_uint32),
        ("hTriggerPos", ctypes.c_uint32),
        ("recordCode", ctypes.c_uint32),
        ("altTrigger", ctypes.c_uint32),
        ("levels", ctypes.c_uint32 * 5),
        ("filt", ctypes.c_uint32 * 3),
        ("offsetArg", ctypes.c_uint32),
        ("captureStarts", ctypes.c_uint32),
        ("forcedCaptures", ctypes.c_uint32),
        ("framesRead", ctypes.c_uint32),
        ("liveReads", ctypes.c_uint32),
    ]

    def as_dict(self) -> Dict[str, Any]:
        """The fields as a dict, in record order; arrays as lists."""
        result: Dict[str, Any] = {}
        for name, _ in self._fields_:
            value = getattr(self, name)
            result[name] = list(value) if isinstance(value, ctypes.Array) else value
        return result


_i32 = ctypes.c_int32
_u16 = ctypes.c_uint16

SIMULATOR_EXPORTS = (
    Export("simReset", None, []),
    Export("simSetDevicePresent", _i32, [("device", _i32), ("present", _i32)]),
    Export("simSetSignal", _i32,
           [("device", _i32), ("channel", _i32), ("signal", ctypes.POINTER(SimSignal))]),
    Export("simGetSignal", _i32,
           [("device", _i32), ("channel", _i32), ("signal", ctypes.POINTER(SimSignal))]),
    Export("simSetGainWords", _i32,
           [("device", _i32), ("ch1GainWord", _u16), ("ch2GainWord", _u16)]),
    Export("simSetDeviceVariant", _i32, [("device", _i32), ("variant", _u16)]),
    Export("simSetTimingMode", _i32, [("mode", _i32), ("speedFactor", ctypes.c_double)]),
    Export("simAdvanceClock", _i32, [("seconds", ctypes.c_double)]),
    Export("simGetClock", ctypes.c_double, []),
    Export("simSetSeed", None, [("seed", ctypes.c_uint64)]),
    Export("simSetFault", _i32, [("device", _i32), ("fault", _i32), ("active", _i32)]),
    Export("simClearFaults", None, []),
    Export("simSetBandwidth", _i32,
           [("device", _i32), ("channel", _i32), ("bandwidthHz", ctypes.c_double)]),
    Export("simGetBandwidth", _i32,
           [("device", _i32), ("channel", _i32), ("bandwidthHz", ctypes.POINTER(ctypes.c_double))]),
    Export("simGetSettings", _i32,
           [("device", _i32), ("settings", ctypes.POINTER(SimSettings))]),
)



class Signal(NamedTuple):
    """The signal on one input: the waveform by name (its code when the
    device reports one without a name), frequency in Hz, amplitude in volts
    peak to peak, offset in volts, phase in degrees, duty cycle 0..1 and
    added noise in volts rms."""

    waveform: Union[str, int]
    frequency_hz: float
    amplitude_vpp: float
    offset_v: float
    phase_degrees: float
    duty_cycle: float
    noise_vrms: float



_WAVEFORM_NAMES = {code: name for name, code in WAVEFORMS.items()}


class _SimulatorArguments:
    """The checks of sdkvarnok._checks, with a value out of range raised as
    SimulatorError (a ValueError), as the device itself refuses one."""

    def __getattr__(self, name: str) -> Callable[..., Any]:
        check = getattr(_checks, name)

        def checked(*args: Any, **kwargs: Any) -> Any:
            try:
                return check(*args, **kwargs)
            except ValueError as error:
                raise SimulatorError(str(error)) from None
        return checked


_arg = _SimulatorArguments()


def _channel_index(channel: int) -> int:
    return _arg.integer(channel, "channel", 1, 2) - 1


def _device(device: int) -> int:
    return _arg.integer(device, "device", 0, DEVICE_COUNT - 1)


def _lookup(table: Mapping[str, int], key: Union[str, int], what: str) -> int:
    """A name of table, or one of its codes as an integer."""
    return _arg.choice_or_code(key, what, table)


class Simulator:
    """The simulated device's controls. Every call that the device refuses
    raises SimulatorError; a refused call changes nothing."""

    def __init__(self, libraries: Optional[Libraries] = None) -> None:
        self._lib = libraries or load()
        if not self._lib.has_simulator:
            raise SdkError(f"{self._lib.paths['driver']} is not the simulated device: "
                           "it has no simulator controls")
        self._dll = self._lib.driver

    def _check(self, result: int, what: str) -> None:
        if result == 0:
            raise SimulatorError(f"the simulated device refused {what}")

    def reset(self) -> None:
        """Back to the state after loading: device 0 alone plugged in; CH1 a
        1 kHz 2 Vpp sine and CH2 a 500 Hz 1 Vpp square on every device; gain
        words 10120 and 9880; instant timing, clock 0; no faults."""
        global _timing_mode
        self._dll.simReset()
        _timing_mode = "instant"

    def set_device_present(self, device: int, present: bool = True) -> None:
        """Plugs a device (0..3) in or out."""
        device, present = _device(device), _arg.flag(present, "present")
        self._check(self._dll.simSetDevicePresent(device, 1 if present else 0),
                    f"plugging device {device} {'in' if present else 'out'}")

    def set_signal(self, channel: int, waveform: Union[str, int] = "sine",
                   frequency_hz: float = 1000.0, amplitude_vpp: float = 2.0,
                   offset_v: float = 0.0, phase_degrees: float = 0.0, duty_cycle: float = 0.5,
                   noise_vrms: float = 0.0, device: int = 0) -> None:
        """Sets the signal on one input. channel: 1 or 2. waveform: "sine",
        "square", "triangle", "sawtooth", "pulse", "dc" or "noise".
        frequency_hz >= 0 (0 holds the value at phase_degrees); amplitude_vpp
        >= 0 volts peak to peak; offset_v volts; duty_cycle 0..1 (pulse);
        noise_vrms >= 0 volts rms of added Gaussian noise."""
        signal = SimSignal(waveform=_lookup(WAVEFORMS, waveform, "waveform"),
                           frequencyHz=_arg.real(frequency_hz, "frequency_hz", 0.0),
                           amplitudeVpp=_arg.real(amplitude_vpp, "amplitude_vpp", 0.0),
                           offsetV=_arg.real(offset_v, "offset_v"),
                           phaseDegrees=_arg.real(phase_degrees, "phase_degrees"),
                           dutyCycle=_arg.real(duty_cycle, "duty_cycle", 0.0, 1.0),
                           noiseVrms=_arg.real(noise_vrms, "noise_vrms", 0.0))
        index, device = _channel_index(channel), _device(device)
        self._check(self._dll.simSetSignal(device, index, ctypes.byref(signal)),
                    f"the signal {waveform!r} on device {device} CH{channel}")

    def signal(self, channel: int, device: int = 0) -> Signal:
        """The signal on one input as a Signal tuple (waveform by name)."""
        signal = SimSignal()
        index, device = _channel_index(channel), _device(device)
        self._check(self._dll.simGetSignal(device, index, ctypes.byref(signal)),
                    f"reading the signal of device {device} CH{channel}")
        return Signal(_WAVEFORM_NAMES.get(signal.waveform, signal.waveform), signal.frequencyHz,
                      signal.amplitudeVpp, signal.offsetV, signal.phaseDegrees, signal.dutyCycle,
                      signal.noiseVrms)

    def set_bandwidth(self, channel: int, bandwidth_hz: float = FRONT_END_BANDWIDTH_HZ,
                      device: int = 0) -> None:
        """Puts a -3 dB limit of bandwidth_hz (>= 0; 0 switches the limit
        off, as a reset does) on one input's front end. channel: 1 or 2. The
        default is the device's own, 60 MHz: a step then rises in about
        5.7 ns and rings."""
        bandwidth = _arg.real(bandwidth_hz, "bandwidth_hz", 0.0)
        index, device = _channel_index(channel), _device(device)
        self._check(self._dll.simSetBandwidth(device, index, bandwidth),
                    f"a bandwidth of {bandwidth} Hz on device {device} CH{channel}")

    def bandwidth(self, channel: int, device: int = 0) -> float:
        """The -3 dB frequency in Hz of one input's front end; 0 when off."""
        value = ctypes.c_double()
        index, device = _channel_index(channel), _device(device)
        self._check(self._dll.simGetBandwidth(device, index, ctypes.byref(value)),
                    f"reading the bandwidth of device {device} CH{channel}")
        return value.value

    def set_gain_words(self, ch1_gain_word: int, ch2_gain_word: int, device: int = 0) -> None:
        """Calibration words 40 and 41: each channel's gain x 10000, words
        0..65535."""
        ch1_gain_word = _arg.word(ch1_gain_word, "ch1_gain_word")
        ch2_gain_word = _arg.word(ch2_gain_word, "ch2_gain_word")
        device = _device(device)
        self._check(self._dll.simSetGainWords(device, ch1_gain_word, ch2_gain_word),
                    f"gain words {ch1_gain_word}, {ch2_gain_word} on device {device}")

    def set_device_variant(self, variant: int, device: int = 0) -> None:
        """What drvGetDeviceVariant answers (1: the extended trigger call),
        a word 0..65535."""
        variant, device = _arg.word(variant, "variant"), _device(device)
        self._check(self._dll.simSetDeviceVariant(device, variant),
                    f"variant {variant} on device {device}")

    def set_timing(self, mode: Union[str, int] = "instant", speed_factor: float = 1.0) -> None:
        """"instant" (captures complete at the next state query), "real_time"
        or "real_time_scaled" (speed_factor > 0 times faster than the wall
        clock)."""
        code = _lookup(TIMING_MODES, mode, "mode")
        speed_factor = _arg.real(speed_factor, "speed_factor", above=0.0)
        global _timing_mode
        self._check(self._dll.simSetTimingMode(code, speed_factor),
                    f"timing mode {mode!r} with speed factor {speed_factor}")
        _timing_mode = next(name for name, value in TIMING_MODES.items() if value == code)

    def advance_clock(self, seconds: float) -> None:
        """Moves the simulated clock forward by seconds (>= 0)."""
        seconds = _arg.real(seconds, "seconds", 0.0)
        self._check(self._dll.simAdvanceClock(seconds), f"advancing the clock by {seconds} s")

    @property
    def clock(self) -> float:
        """The simulated clock in seconds since the reset."""
        return self._dll.simGetClock()

    def set_seed(self, seed: int) -> None:
        """Seed of every noise source (same seed, same calls, same samples):
        0 .. 2**64 - 1."""
        self._dll.simSetSeed(_arg.integer(seed, "seed", 0, 2**64 - 1))

    def set_fault(self, fault: Union[str, int], active: bool = True, device: int = 0) -> None:
        """Switches a fault on or off: "unplugged", "capture_stuck",
        "wild_samples" or "calibration_fails"."""
        code, device = _lookup(FAULTS, fault, "fault"), _device(device)
        active = _arg.flag(active, "active")
        self._check(self._dll.simSetFault(device, code, 1 if active else 0),
                    f"fault {fault!r} on device {device}")

    def clear_faults(self) -> None:
        """Clears every fault of every device."""
        self._dll.simClearFaults()

    def settings(self, device: int = 0) -> SimSettings:
        """What the device last received and its counters (SimSettings)."""
        settings = SimSettings()
        device = _device(device)
        self._check(self._dll.simGetSettings(device, ctypes.byref(settings)),
                    f"reading the settings of device {device}")
        return settings
