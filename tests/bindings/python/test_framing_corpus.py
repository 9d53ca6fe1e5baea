"""The framing autoset on the seeded corpus (framing_corpus.py), bounded for
CI: the frameable channels come out framed (2..5 periods, 2..7 divisions, no
rail), and no periodic signal below 15 % noise is called "no regular period".
The shares are printed (pytest -s); a larger run goes through the script:
    python3 tests/bindings/python/framing_corpus.py --cases 2000 --seed 1
SDKVARNOK_CORPUS_CASES, SDKVARNOK_CORPUS_SEED and SDKVARNOK_CORPUS_WORKERS
change the CI run as for the measurement corpus."""

import os

import pytest

pytest.importorskip("numpy")

import framing_corpus as corpus  # noqa: E402
import sdkvarnok as sv  # noqa: E402


def test_frameable_channels_are_framed(lib, sim):
    cases = int(os.environ.get("SDKVARNOK_CORPUS_CASES", "160"))
    seed = int(os.environ.get("SDKVARNOK_CORPUS_SEED", "1"))
    workers = int(os.environ.get("SDKVARNOK_CORPUS_WORKERS", "8"))
    tally = corpus.run(cases, seed, str(os.environ[sv.ENV_LIB_DIR]), workers=workers)
    report = tally.report(show=50)
    print(f"\n{cases} cases, seed {seed}\n{report}")
    frameable = sum(tally.frameable.values())
    assert frameable > 0.3 * cases, report
    assert sum(tally.framed.values()) >= 0.98 * frameable, report
    assert not tally.no_period_quiet, report
