"""The GIL is released while the engine runs, and Ctrl-C stops it."""

import resource
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import nelvar

LONG = 10**9  # steps no test waits for


def test_two_runs_step_at_once_in_two_threads():
    """Each thread is seen inside its advance() while the other is too: no
    clock involved, only the step counters that the engine updates."""
    runs = [nelvar.Run(k, size=(256, 256)) for k in (1, 2)]
    stop = threading.Event()
    both = threading.Event()

    def step(run):
        while not stop.is_set():
            run.advance(50)

    threads = [threading.Thread(target=step, args=(run,)) for run in runs]
    for thread in threads:
        thread.start()
    # Each advance(50) ends in a few ms; a thread holding the GIL throughout
    # would keep this loop and the other thread from running meanwhile.
    seen = [set(), set()]
    for _ in range(200000):
        for k, run in enumerate(runs):
            seen[k].add(run.step % 50)
        if all(len(s - {0}) > 3 for s in seen):
            both.set()
            break
    stop.set()
    for thread in threads:
        thread.join()
    assert both.is_set(), seen


def test_one_run_from_two_threads_is_stepped_in_turn():
    run = nelvar.Run(9, size=(64, 64))
    alone = nelvar.Run(9, size=(64, 64))
    threads = [threading.Thread(target=run.advance, args=(400,)) for _ in range(2)]
    for thread in threads:
        thread.start()
    lattices = [run.lattice for _ in range(50)]
    for thread in threads:
        thread.join()
    alone.advance(800)
    assert run.step == 800
    np.testing.assert_array_equal(run.lattice, alone.lattice)
    assert all(np.count_nonzero(l) == sum(run.particles) for l in lattices)


INTERRUPTED = {
    "advance": "run = nelvar.Run(1, size=(1024, 1024)); work = lambda: run.advance(LONG)",
    "record": "run = nelvar.Run(1, size=(512, 512)); work = lambda: run.record(10**6, every=10**6)",
    "scan": "work = lambda: nelvar.scan(size=1024, steps=LONG, runs=4, threads=2, density=0.5)",
}


@pytest.mark.parametrize("call", sorted(INTERRUPTED))
def test_ctrl_c_raises_keyboard_interrupt(call):
    # The child says "stepping" once the engine is inside the call: for a run,
    # when a watcher thread (free to run, as the call releases the GIL) sees
    # its first step done, however loaded the machine; for a scan, which has
    # no counter to watch, as it starts.
    script = textwrap.dedent(f"""
        import sys, threading, time, nelvar
        LONG = {LONG}
        {INTERRUPTED[call]}
        def watch():
            run = globals().get("run")
            while run is not None and run.step == 0:
                time.sleep(0.001)
            print("stepping", flush=True)
        threading.Thread(target=watch, daemon=True).start()
        try:
            work()
        except KeyboardInterrupt:
            print("interrupted", getattr(globals().get("run"), "step", -1) > 0, flush=True)
            sys.exit(0)
        sys.exit(1)
        """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    assert child.stdout.readline() == "stepping\n"
    if call == "scan":
        # A SIGINT before the scan's workers start would be Python's own.
        threading.Event().wait(0.5)
    child.send_signal(signal.SIGINT)
    try:
        out, _ = child.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        child.kill()
        raise
    assert child.returncode == 0
    assert out == ("interrupted False\n" if call == "scan" else "interrupted True\n")


@pytest.mark.parametrize("generator", ["lcg", "counter"])
def test_one_run_in_bands_of_rows_is_the_same_run_on_any_thread_count(generator):
    """600 x 513 sites: four bands at most, of rows of nine words."""
    alone = nelvar.Run(5, size=(600, 513), generator=generator, threads=1)
    banded = nelvar.Run(5, size=(600, 513), generator=generator, threads=7)
    alone.advance(6)
    banded.advance(3)
    banded.advance(3, threads=2)
    assert np.array_equal(alone.lattice, banded.lattice)
    with pytest.raises(ValueError, match="threads"):
        nelvar.Run(5, threads=0)


def test_a_recording_in_bands_is_the_recording_on_one_thread():
    """512 x 512 with the counter generator on 4 threads, which take 4 steps at
    each hand-off, between states kept every 3rd step."""
    alone = nelvar.Run(7, size=512, generator="counter", threads=1).record(14, every=3)
    banded = nelvar.Run(7, size=512, generator="counter", threads=4).record(14, every=3)
    np.testing.assert_array_equal(alone.states, banded.states)
    np.testing.assert_array_equal(alone.departures, banded.departures)
    np.testing.assert_array_equal(alone.current, banded.current)


def test_band_threads_that_cannot_start_leave_their_share_to_the_others():
    """Stacks of 1 GiB in 1.9 GiB of address space (ulimit -s, -v, set
    before the interpreter starts, which sizes its threads' stacks then): one
    band thread starts of the 14 asked for, and the run is the one thread's."""
    script = textwrap.dedent("""
        import sys
        import numpy as np
        import nelvar
        alone = nelvar.Run(1700000000, size=512, threads=1)
        banded = nelvar.Run(1700000000, size=512, threads=15)
        alone.advance(3)
        banded.advance(3)
        sys.exit(0 if np.array_equal(alone.lattice, banded.lattice) else 1)
    """)

    def limit():
        resource.setrlimit(resource.RLIMIT_STACK, (1 << 30, 1 << 30))
        resource.setrlimit(resource.RLIMIT_AS, (1900 << 20, 1900 << 20))

    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          preexec_fn=limit)
    assert (done.returncode, done.stderr) == (0, "")
