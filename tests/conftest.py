import math
import os
import pathlib
import random

import pytest
from hypothesis import HealthCheck, settings

# Fuzz profiles: "fast" runs inside `make test`; "long" (`make fuzz`) runs
# enough cases in total to hunt for rare crashes.
settings.register_profile(
    "fast", max_examples=100, deadline=None, suppress_health_check=[HealthCheck.too_slow]
)
settings.register_profile(
    "long", max_examples=3500, deadline=None, suppress_health_check=list(HealthCheck)
)
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", "fast"))


def pytest_collection_modifyitems(config, items):
    # Under AddressSanitizer a failed allocation aborts the process instead of
    # throwing std::bad_alloc, so those checks only run in the normal build.
    if os.environ.get("TAVLEX_SANITIZED"):
        skip = pytest.mark.skip(reason="AddressSanitizer aborts on allocation failure")
        for item in items:
            if "real_allocator" in item.keywords:
                item.add_marker(skip)


def variant_check_program(name):
    """The C++ variant check `name`, which `make build` puts in tests/ beside the
    module folder. A module installed with pip comes without it, so the check is
    skipped there; in a `make` build a missing program is a failure."""
    import _Tavlex

    module_dir = pathlib.Path(_Tavlex.__file__).resolve().parent
    program = module_dir.parent / "tests" / name
    if not program.exists() and module_dir.name != "module":
        pytest.skip(f"{name} is built only by `make build`; this _Tavlex is an installed one")
    assert program.exists(), f"{program} is missing: build with `make build`"
    return program


@pytest.fixture
def rng():
    """A seeded generator, so a failing random case reproduces."""
    return random.Random(20261217)


def ulps_above(x, n=1):
    """The double n units in the last place above x."""
    for _ in range(n):
        x = math.nextafter(x, math.inf)
    return x


def ulps_below(x, n=1):
    for _ in range(n):
        x = math.nextafter(x, -math.inf)
    return x


def same_bits(a, b):
    """Bit-for-bit equality of two floats (tells -0.0 from 0.0, NaN equals NaN)."""
    return math.copysign(1.0, a) == math.copysign(1.0, b) and (a == b or (a != a and b != b))
