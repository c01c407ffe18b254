"""Ctrl-C stops a long run: SIGINT surfaces as KeyboardInterrupt through the callbacks.

The library never checks for signals itself. Python's handler only sets a
flag, and the interpreter raises KeyboardInterrupt at the next Python code it
runs, which is the next callback; the exception then propagates unchanged out
of the routine like any other exception a callable raises. Each run below
would go on for ever (constant memory, no recorded points), so only the
signal can end it.
"""

import os
import signal
import subprocess
import sys
import textwrap
import time

import pytest

ENDLESS_RUNS = {
    # Zero tolerances make every error norm infinite or NaN: each attempt is
    # rejected and nothing is recorded, for 2**64 - 1 attempts.
    "rk45": """
        opts = tv.ode.RK45Options()
        opts.rtol = opts.atol = 0.0
        opts.max_steps = 2**64 - 1
        tv.ode.rk45(lambda t, y: -y, 0.0, 1.0, tv.Vector([1.0, 2.0]), opts)
    """,
    # A gradient of the wrong sign: every line search rejects all its trials.
    "bfgs": """
        opts = tv.optim.BFGSOptions()
        opts.max_iter = 2**64 - 1
        tv.optim.bfgs(lambda v: v.dot(v), lambda v: v * -2.0, tv.Vector([1.0, 2.0]), opts)
    """,
    # A negative tolerance never passes. The interrupt arrives in one of the
    # objective's evaluations, since the linear solve between them runs no
    # Python code.
    "newton": """
        opts = tv.optim.NewtonOptions()
        opts.tol = -1.0
        opts.max_iter = 2**64 - 1
        tv.optim.newton(lambda v: v.dot(v), tv.Vector([1.0, 2.0]), opts)
    """,
}

# A child inherits the signal mask and ignored signals of whoever started the
# test run (a run started in the background or under nohup ignores SIGINT,
# and some launchers block it), and Python installs its KeyboardInterrupt
# handler only where SIGINT was not ignored at startup. So the child unblocks
# SIGINT and installs the handler itself: what is tested is the library.
CHILD = """
import signal, sys, time
import _Tavlex as tv
signal.pthread_sigmask(signal.SIG_UNBLOCK, {{signal.SIGINT}})
signal.signal(signal.SIGINT, signal.default_int_handler)
print("running", flush=True)
start = time.monotonic()
try:
{run}
except KeyboardInterrupt:
    print(f"KeyboardInterrupt after {{time.monotonic() - start:.3f}} s", flush=True)
    sys.exit(0)
print("finished without interruption", flush=True)
sys.exit(1)
"""


@pytest.mark.parametrize("name", list(ENDLESS_RUNS))
def test_sigint_stops_a_long_run_with_keyboard_interrupt(name):
    code = CHILD.format(run=textwrap.indent(textwrap.dedent(ENDLESS_RUNS[name]), "    "))
    child = subprocess.Popen(
        [sys.executable, "-c", code],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=os.environ.copy(),
    )
    try:
        assert child.stdout.readline() == "running\n"
        time.sleep(0.5)  # well inside the run
        assert child.poll() is None, "the run ended on its own"
        child.send_signal(signal.SIGINT)
        sent = time.monotonic()
        out, err = child.communicate(timeout=10)
        latency = time.monotonic() - sent
    finally:
        if child.poll() is None:
            child.kill()
            child.communicate()
    assert child.returncode == 0, err
    assert out.startswith("KeyboardInterrupt after "), out + err
    assert latency < 2.0, f"stopped {latency:.2f} s after SIGINT"
