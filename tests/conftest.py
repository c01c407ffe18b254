import os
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
# "emulated": the properties under qemu-user (tools/aarch64-python sets
# TAVLEX_EMULATED), where each case costs tens of times more; fewer cases,
# the same properties.
settings.register_profile(
    "emulated", max_examples=10, deadline=None, suppress_health_check=list(HealthCheck)
)
default_profile = "emulated" if os.environ.get("TAVLEX_EMULATED") else "fast"
settings.load_profile(os.environ.get("HYPOTHESIS_PROFILE", default_profile))


def pytest_collection_modifyitems(config, items):
    # Checks marked real_allocator only run in the normal build. The usual
    # reason: under AddressSanitizer a failed allocation aborts the process
    # instead of throwing std::bad_alloc. A mark may give its own reason.
    if os.environ.get("TAVLEX_SANITIZED"):
        for item in items:
            mark = item.get_closest_marker("real_allocator")
            if mark is not None:
                reason = mark.kwargs.get("reason", "AddressSanitizer aborts on allocation failure")
                item.add_marker(pytest.mark.skip(reason=reason))


@pytest.fixture
def rng():
    """A seeded generator, so a failing random case reproduces."""
    return random.Random(20261217)
