"""The ctypes declarations match the C headers they bind: every function's
result and parameters (names and types, in order), every record's fields, and
the named values of the SDK's headers.
The headers are parsed, so a change on the C side that the binding misses
fails here instead of corrupting a call."""

import ctypes
import re

import pytest
from conftest import REPO

import shutil
import subprocess

from sdkvarnok import _session, exports, measure, records, simulator, surfaces

# A binding's table covers every function of its headers together.
HEADERS = {
    "sdk": ((REPO / "include" / "SDKVarnokDLL" / "sdk_api.h",), "SDK_API", exports.SDK_EXPORTS),
    "simulator": ((REPO / "include" / "SDKVarnokDLL" / "dso_simulator.h", REPO / "include" / "SDKVarnokDLL" / "sim_front_end.h"),
                  "SIM_API", simulator.SIMULATOR_EXPORTS),
    "surfaces": ((REPO / "include" / "SDKVarnokDLL" / "sdk_surfaces.h",), "SURF_API", surfaces.SURFACE_EXPORTS),
    "measure": ((REPO / "include" / "SDKVarnokDLL" / "sdk_measure.h",), "MEAS_API", measure.MEASURE_EXPORTS),
    "session": ((REPO / "include" / "SDKVarnokDLL" / "sdk_session.h",), "SES_API",
                _session.SESSION_EXPORTS),
}

SCALARS = {
    "uint16_t": ctypes.c_uint16,
    "uint32_t": ctypes.c_uint32,
    "int32_t": ctypes.c_int32,
    "uint64_t": ctypes.c_uint64,
    "uint8_t": ctypes.c_uint8,
    "int": ctypes.c_int,
    "double": ctypes.c_double,
    "size_t": ctypes.c_size_t,
    "uintptr_t": ctypes.c_size_t,
    "int64_t": ctypes.c_int64,
    "char": ctypes.c_char,
}
RECORDS = {cls.__name__: cls for cls in (
    records.ControlData, records.TriggerData, records.LevelData, records.ChannelState,
    records.PanelRect, records.PenColor, records.RollTiming, records.SdkDrawSurface,
    simulator.SimSignal, simulator.SimSettings, surfaces.SurfCall, measure.MeasValue,
    measure.MeasTrace, measure.MeasOptions, measure.MeasResults, measure.MeasFrameChannel,
    measure.MeasFrameResult, measure.MeasFrameOptions, measure.MeasTraceShape,
    measure.MeasWindowInfo,
    measure.MeasSpectrumOptions, measure.MeasVolts, measure.MeasSpectrumPeak,
    measure.MeasSpectrumResult, measure.MeasSpectrumAverage, measure.MeasStatistic,
    measure.MeasStatistics)}
SESSION_RECORDS = {cls.__name__: cls for cls in (
    _session.SesStatus, _session.SesChoice, _session.SesChannelSettings, _session.SesSettings,
    _session.SesRecords, _session.SesOpenOptions, _session.SesFrameInfo, _session.SesRollState,
    _session.SesTraces, _session.SesAutosetChannel, _session.SesAutosetResult,
    _session.SesValue, _session.SesMeasurement, _session.SesMetadataItem,
    _session.SesRecordOptions, _session.SesRecordSummary)}
RECORDS.update(SESSION_RECORDS)
OPAQUE = {"SurfRecording", "SurfRaster", "SesSession"}  # handled as void pointers


def strip_comments(text):
    """The declarations of a header: no comments, no preprocessor lines."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    return re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)


def ctype_of(c_type):
    """The ctypes type that stands for a C type spelled as in the headers."""
    c_type = re.sub(r"\bconst\b", " ", c_type)
    c_type = " ".join(c_type.replace("*", " * ").split())
    if c_type == "void":
        return None
    if c_type == "SdkDeviceContext":
        return ctypes.POINTER(records.SdkDrawSurface)
    if c_type == "const char *" or c_type == "char *":
        return ctypes.c_char_p
    if c_type.endswith(" *"):
        base = c_type[:-2]
        if base in OPAQUE:
            return ctypes.c_void_p
        return ctypes.POINTER(ctype_of(base))
    if c_type in SCALARS:
        return SCALARS[c_type]
    return RECORDS[c_type]


def split_declaration(text):
    """(C type, name) of "uint16_t *table" and the like."""
    match = re.fullmatch(r"(.*?)(\w+)", text.strip(), flags=re.S)
    return match.group(1).strip(), match.group(2)


def header_functions(path, api_macro):
    """name -> (result ctype, [(param name, ctype)]) of the exported functions."""
    text = strip_comments(path.read_text())
    pattern = re.compile(api_macro + r"\s+([^;(]*?)\s*\b(\w+)\s*\(([^)]*)\)\s*;", re.S)
    functions = {}
    for result, name, params in pattern.findall(text):
        for call in ("SDK_CALL", "MEAS_CALL", "SES_CALL"):
            result = result.replace(call, "")
        result = result.strip()
        params = params.strip()
        declared = []
        if params and params != "void":
            for param in params.split(","):
                c_type, param_name = split_declaration(param)
                declared.append((param_name, ctype_of(c_type)))
        functions[name] = (ctype_of(result), declared)
    return functions


def header_structs(path):
    """name -> [(field name, ctype)] of the typedef'd structs with a body."""
    text = strip_comments(path.read_text())
    # Array lengths may be named by the header's own #defines.
    uncommented = re.sub(r"/\*.*?\*/", " ", path.read_text(), flags=re.S)
    lengths = dict(re.findall(r"^\s*#define\s+(\w+)\s+(\d+)u?\s*$", uncommented, flags=re.M))
    structs = {}
    for body, name in re.findall(r"typedef struct \w+ \{(.*?)\}\s*(\w+);", text, flags=re.S):
        fields = []
        for member in filter(None, (m.strip() for m in body.split(";"))):
            pointer = re.fullmatch(r"(.+?)\(\s*\*\s*(\w+)\s*\)\s*\((.*)\)", member, flags=re.S)
            array = re.fullmatch(r"(.+?)\s*(\w+)\s*\[(\w+)\](?:\s*\[(\w+)\])?", member,
                                 flags=re.S)
            if pointer:
                result, field, params = pointer.groups()
                argtypes = [ctype_of(split_declaration(p)[0]) for p in params.split(",")]
                fields.append((field, ("callback", ctype_of(result), argtypes)))
            elif array:
                c_type, field, count, inner = array.groups()
                element = ctype_of(c_type)
                if inner is not None:  # c_type field[count][inner]
                    element = element * int(lengths.get(inner, inner))
                fields.append((field, element * int(lengths.get(count, count))))
            else:
                c_type, field = split_declaration(member)
                fields.append((field, ctype_of(c_type)))
        structs[name] = fields
    return structs


def same_type(declared, expected):
    if declared is expected:
        return True
    if isinstance(expected, type) and issubclass(expected, ctypes.Array):
        return (isinstance(declared, type) and issubclass(declared, ctypes.Array)
                and same_type(declared._type_, expected._type_)
                and declared._length_ == expected._length_)
    # ctypes builds one POINTER type per target type: equal targets, same object.
    return False


@pytest.mark.parametrize("library", sorted(HEADERS))
def test_every_function_is_declared_as_its_header_declares_it(library):
    paths, macro, table = HEADERS[library]
    in_header = {}
    for path in paths:
        in_header.update(header_functions(path, macro))
    declared = {export.name: export for export in table}
    assert sorted(declared) == sorted(in_header)
    for name, (result, params) in in_header.items():
        export = declared[name]
        assert same_type(export.restype, result), f"{name}: result"
        assert [p for p, _ in export.params] == [p for p, _ in params], f"{name}: names"
        for (param, ctype), (_, expected) in zip(export.params, params):
            assert same_type(ctype, expected), f"{name}({param}): {ctype} vs {expected}"


def test_sdk_declarations_cover_exactly_the_exported_names():
    # The list the library's export tables are made from: a name, then its
    # argument bytes.
    lines = (REPO / "sdk" / "SDKVarnokDLL.exports").read_text().splitlines()
    expected = [line.split()[0] for line in lines if line.strip() and not line.startswith("#")]
    assert sorted(e.name for e in exports.SDK_EXPORTS) == sorted(expected)


@pytest.mark.parametrize("header", ["include/SDKVarnokDLL/sdk_records.h", "include/SDKVarnokDLL/sdk_api.h",
                                    "include/SDKVarnokDLL/dso_simulator.h",
                                    "include/SDKVarnokDLL/sdk_surfaces.h", "include/SDKVarnokDLL/sdk_measure.h",
                                    "include/SDKVarnokDLL/sdk_session.h"])
def test_records_have_the_header_fields_in_order(header):
    structs = header_structs(REPO / header)
    assert structs, f"no records parsed from {header}"
    for name, fields in structs.items():
        record = RECORDS[name]
        assert [f for f, _ in record._fields_] == [f for f, _ in fields], name
        for (field, ctype), (_, expected) in zip(record._fields_, fields):
            if isinstance(expected, tuple):  # a function pointer
                _, result, argtypes = expected
                assert ctype._restype_ is result, f"{name}.{field} result"
                assert list(ctype._argtypes_) == argtypes, f"{name}.{field} parameters"
            else:
                assert same_type(ctype, expected), f"{name}.{field}"


def test_loaded_functions_carry_the_declarations(lib):
    for dll, table in ((lib.sdk, exports.SDK_EXPORTS), (lib.driver, simulator.SIMULATOR_EXPORTS),
                       (lib.surfaces, surfaces.SURFACE_EXPORTS),
                       (lib.measure, measure.MEASURE_EXPORTS),
                       (lib.session, _session.SESSION_EXPORTS)):
        for export in table:
            function = getattr(dll, export.name)
            assert function.restype is export.restype
            assert list(function.argtypes) == [t for _, t in export.params]


def test_session_records_have_the_sizes_and_offsets_of_c(tmp_path):
    """The session's structs as the C compiler lays them out: size and every
    field's offset (a padding the ctypes record misses shifts the fields
    after it)."""
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        pytest.skip("no C compiler")
    lines = ['#include <stddef.h>', '#include <stdio.h>', '#include "sdk_session.h"',
             "int main(void) {"]
    for name, record in SESSION_RECORDS.items():
        lines.append(f'printf("{name} %u\\n", (unsigned)sizeof({name}));')
        for field, _ in record._fields_:
            lines.append(f'printf("{name}.{field} %u\\n", (unsigned)offsetof({name}, {field}));')
    lines.append("return 0; }")
    source = tmp_path / "sizes.c"
    source.write_text("\n".join(lines) + "\n")
    program = tmp_path / "sizes"
    subprocess.run([compiler, "-std=c89", "-I", str(REPO / "include" / "SDKVarnokDLL"),
                    str(source), "-o", str(program)], check=True)
    in_c = dict(line.split() for line in
                subprocess.run([str(program)], check=True, capture_output=True,
                               text=True).stdout.splitlines())
    in_python = {}
    for name, record in SESSION_RECORDS.items():
        in_python[name] = str(ctypes.sizeof(record))
        for field, _ in record._fields_:
            in_python[f"{name}.{field}"] = str(getattr(record, field).offset)
    assert in_python == in_c


def header_values(path):
    """name -> value of the numeric SDK_ macros of a header, prefix dropped."""
    text = re.sub(r"/\*.*?\*/", " ", path.read_text(), flags=re.S)
    return {name: int(value) for name, value in
            re.findall(r"^\s*#define\s+SDK_(\w+)\s+(\d+)u?\s*$", text, flags=re.M)}


def test_named_values_are_the_headers():
    in_headers = {}
    for header in ("include/SDKVarnokDLL/sdk_records.h", "include/SDKVarnokDLL/sdk_api.h"):
        values = header_values(REPO / header)
        assert values, f"no named values parsed from {header}"
        in_headers.update(values)
    in_binding = {name: value for name, value in vars(records).items()
                  if re.fullmatch(r"[A-Z][A-Z0-9_]*", name) and type(value) is int}
    assert in_binding == in_headers
