"""The seeded measurement corpus (measure_corpus.py), bounded for CI: a few
hundred cases; every wrong value marked valid fails it. The shares within
tolerance are printed (pytest -s); a larger run goes through the script:
    python3 tests/bindings/python/measure_corpus.py --cases 2000 --seed 1
SDKVARNOK_CORPUS_CASES and SDKVARNOK_CORPUS_SEED change the CI run, and
SDKVARNOK_CORPUS_WORKERS the processes it runs in (the cases mostly wait on
the acquisition cycle, so several share a core)."""

import os

import pytest

np = pytest.importorskip("numpy")

import measure_corpus as corpus  # noqa: E402


def test_no_wrong_value_is_marked_valid(lib, sim):
    cases = int(os.environ.get("SDKVARNOK_CORPUS_CASES", "160"))
    seed = int(os.environ.get("SDKVARNOK_CORPUS_SEED", "1"))
    workers = int(os.environ.get("SDKVARNOK_CORPUS_WORKERS", "8"))
    tally = corpus.run(cases, seed, str(os.environ[sv_env()]), sdk_search_share=0.0,
                       workers=workers)
    print(f"\n{cases} cases, seed {seed}\n{tally.report()}")
    assert not tally.faults, tally.report()
    # Clean signals that the samples carry are measured.
    for quantity in ("freq", "vpp", "amplitude"):
        measurable = tally.measurable[quantity][0]
        assert measurable > 0 and tally.within[quantity][0] >= 0.9 * measurable, tally.report()


def sv_env():
    import sdkvarnok as sv
    return sv.ENV_LIB_DIR


def test_rails_follow_the_correction_of_the_converter_limits(lib):
    from sdkvarnok import measure as sm
    for zero_level, gain_word in ((128, 9880), (40, 9880), (215, 10120), (128, 0), (0, 5000)):
        assert sm.rails(zero_level, gain_word, libraries=lib) == corpus.rails(zero_level, gain_word)
    with pytest.raises(ValueError, match="zero_level"):
        sm.rails(256, 9880, libraries=lib)
