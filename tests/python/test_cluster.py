"""capacity and phase across a Dask cluster: a LocalCluster of worker processes on this machine
gives the dict the one-machine call gives, bit for bit; a worker killed midway loses nothing; a
call interrupted cancels its tasks; a row too large for a worker is a MemoryError up front."""
import logging
import os
import signal
import threading
import time

import pytest

import hopfield
from conftest import plain

distributed = pytest.importorskip("dask.distributed")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as client:
        yield client


# Each kind of row the module can send: hebb's kernels both ways, storkey's memory, a sparse
# memory with its own kernel and with the best threshold, the sequence rule, the modern memory.
CAPACITY = [
    (200, "10:40:10", dict(trials=4, update="sync")),
    (200, [12, 5, 30], dict(trials=3, rule="storkey")),
    (300, "20:80:20", dict(trials=3, rule="covariance", activity=0.1)),
    (200, "20:40:20", dict(trials=2, rule="covariance", activity=0.1, threshold="best")),
    (100, "4:20:8", dict(trials=3, rule="sequence", update="sync")),
    (64, "10:30:10", dict(trials=2, rule="modern")),
]


@pytest.mark.parametrize("neurons, count, options", CAPACITY)
def test_capacity_on_the_cluster_is_the_same_dict_to_the_bit(client, neurons, count, options):
    here = hopfield.capacity(neurons, count, **options)
    there = hopfield.capacity(neurons, count, client=client, **options)
    assert plain(there) == plain(here)
    assert [row["patterns"] for row in there["rows"]] == [row["patterns"] for row in here["rows"]]


def test_phase_on_the_cluster_is_the_same_dict_and_grid(client):
    here = hopfield.phase(200, [0.02, 0.08, 0.14], [0, 0.5, 1], trials=2, sweeps=10)
    there = hopfield.phase(200, [0.02, 0.08, 0.14], [0, 0.5, 1], trials=2, sweeps=10, client=client)
    assert plain(there) == plain(here)
    assert {key: plain(value) for key, value in there.grid.items()} == {key: plain(value) for key, value in here.grid.items()}


def test_a_worker_killed_midway_loses_nothing(client):
    options = dict(trials=6)
    here = hopfield.capacity(1200, "100:700:100", **options)  # about 2.5 s on two cores
    client.wait_for_workers(2)
    pids = client.run(os.getpid)
    victim = next(iter(pids))
    # One worker's process dies a second into the run; its nanny starts another, and the
    # scheduler gives the lost tasks to whichever worker is there.
    killer = threading.Timer(1.0, os.kill, (pids[victim], signal.SIGKILL))
    began = time.monotonic()
    killer.start()
    there = hopfield.capacity(1200, "100:700:100", client=client, **options)
    took = time.monotonic() - began
    killer.join()
    assert plain(there) == plain(here)
    assert took > 1.0, "the run ended before the worker was killed"
    client.wait_for_workers(2)
    assert pids[victim] not in client.run(os.getpid).values(), "the worker was not killed"


def test_ctrl_c_cancels_the_calls_tasks(client):
    client.wait_for_workers(2)
    main = threading.main_thread().ident
    interrupter = threading.Timer(1.0, signal.pthread_kill, (main, signal.SIGINT))
    interrupter.start()
    with pytest.raises(KeyboardInterrupt):
        hopfield.capacity(1500, "100:1500:100", trials=4, client=client)
    interrupter.join()
    deadline = time.monotonic() + 30
    while any(client.processing().values()) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert not any(client.processing().values()), "the interrupted call's tasks are still running"


def test_a_row_too_large_for_a_worker_is_refused_up_front():
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=True, memory_limit="40MiB",
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as small:
        with pytest.raises(MemoryError, match=r"the row of 1000 patterns needs \d+ MiB on a worker, more than its memory limit of 40 MiB"):
            hopfield.capacity(3000, "1000:3000:1000", trials=2, rule="storkey", client=small)
        assert not any(small.processing().values())


def test_without_a_client_no_dask_is_imported():
    code = ("import sys, hopfield; hopfield.capacity(50, '5:10:5', trials=2); hopfield.phase(50, 0.1, 0.5, trials=1, sweeps=2);"
            " assert 'distributed' not in sys.modules and 'dask' not in sys.modules, sorted(m for m in sys.modules if 'dask' in m)")
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
