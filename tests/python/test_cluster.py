"""capacity and phase across a Dask cluster: a LocalCluster of worker processes on this machine
gives the dict the one-machine call gives, bit for bit, whether its rows go together into a task or
split by trials into several; a worker killed midway loses nothing; a call interrupted cancels its
tasks; a row too large for a worker is a MemoryError up front."""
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
# memory with its own kernel and with the best threshold, the sequence rule, the modern memory;
# a row alone, which splits where tasks are small.
CAPACITY = [
    (200, "10:40:10", dict(trials=4, update="sync")),
    (200, [30], dict(trials=5, update="sync")),
    (200, [12, 5, 30], dict(trials=3, rule="storkey")),
    (200, [12], dict(trials=3, rule="storkey")),
    (300, "20:80:20", dict(trials=3, rule="covariance", activity=0.1)),
    (200, "20:40:20", dict(trials=2, rule="covariance", activity=0.1, threshold="best")),
    (100, "4:20:8", dict(trials=3, rule="sequence", update="sync")),
    (64, "10:30:10", dict(trials=2, rule="modern")),
    (64, [20], dict(trials=3, rule="modern")),
]


@pytest.fixture(params=["default tasks", "tiny tasks"])
def task_work(request):
    # At these sizes every row is far less than a task's work: all go into one task. Made tiny,
    # each row is a task of its own, and a row alone splits into parts of its trials.
    old = hopfield._set_task_work(1e4) if request.param == "tiny tasks" else None
    yield request.param
    if old is not None:
        hopfield._set_task_work(old)


def tasks_run(client, call):
    sent = []
    submit = client.submit
    client.submit = lambda *a, **k: sent.append(a) or submit(*a, **k)
    try:
        result = call()
    finally:
        del client.submit
    return result, len(sent)


@pytest.mark.parametrize("neurons, count, options", CAPACITY)
def test_capacity_on_the_cluster_is_the_same_dict_to_the_bit(client, task_work, neurons, count, options):
    here = hopfield.capacity(neurons, count, **options)
    there = hopfield.capacity(neurons, count, client=client, **options)
    assert plain(there) == plain(here)
    assert [row["patterns"] for row in there["rows"]] == [row["patterns"] for row in here["rows"]]


def test_phase_on_the_cluster_is_the_same_dict_and_grid(client, task_work):
    here = hopfield.phase(200, [0.02, 0.08, 0.14], [0, 0.5, 1], trials=2, sweeps=10)
    there = hopfield.phase(200, [0.02, 0.08, 0.14], [0, 0.5, 1], trials=2, sweeps=10, client=client)
    assert plain(there) == plain(here)
    assert {key: plain(value) for key, value in there.grid.items()} == {key: plain(value) for key, value in here.grid.items()}


CORES = os.cpu_count() or 1


@pytest.mark.parametrize("call, tiny", [
    # A row alone, of 5 trials: 4 parts' worth for 2 workers of one thread, in whole units of as
    # many trials as this machine has cores (on 2 cores, trials 0-1, 2-3 and 4).
    (lambda c: hopfield.capacity(200, [40], trials=5, update="sync", client=c), min(4, -(-5 // min(5, CORES)))),
    # 4 rows, each enough to keep a worker busy: a task each.
    (lambda c: hopfield.capacity(200, "10:40:10", trials=5, update="sync", client=c), 4),
    # The sparse rows count more than a trial's counts: they never split.
    (lambda c: hopfield.capacity(300, [80], trials=4, rule="covariance", activity=0.1, client=c), 1),
    (lambda c: hopfield.phase(200, [0.02, 0.08, 0.14], [0, 1], trials=2, sweeps=10, client=c), 3),
])
def test_small_rows_go_together_and_a_large_one_splits(client, task_work, call, tiny):
    _, tasks = tasks_run(client, lambda: call(client))
    assert tasks == (1 if task_work == "default tasks" else tiny)


def test_a_client_of_the_wrong_kind_is_a_type_error():
    for call in (lambda: hopfield.capacity(50, "5:10:5", client=3), lambda: hopfield.phase(50, 0.1, 0.5, client="tcp://x:8786")):
        with pytest.raises(TypeError, match=r"client takes a dask.distributed.Client, not (int|str)"):
            call()


def test_a_worker_killed_midway_loses_nothing(client):
    options = dict(trials=6)
    here = hopfield.capacity(1200, "100:700:100", **options)  # about 2.5 s on two cores
    client.wait_for_workers(2)
    pids = client.run(os.getpid)
    victim = next(iter(pids))
    # One worker's process dies a second into the run; its nanny starts another, and the
    # scheduler gives the lost tasks to whichever worker is there.
    killer = threading.Timer(1.0, os.kill, (pids[victim], signal.SIGKILL))
    old = hopfield._set_task_work(1e9)  # tasks of a row or part of one, so that both workers have some
    began = time.monotonic()
    killer.start()
    try:
        there = hopfield.capacity(1200, "100:700:100", client=client, **options)
    finally:
        hopfield._set_task_work(old)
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
        # The largest row is named: every row of this call is too large, and they would go together.
        with pytest.raises(MemoryError, match=r"the row of 3000 patterns needs \d+ MiB on a worker, more than its memory limit of 40 MiB"):
            hopfield.capacity(3000, "1000:3000:1000", trials=2, rule="storkey", client=small)
        assert not any(small.processing().values())


def test_without_a_client_no_dask_is_imported():
    code = ("import sys, hopfield; hopfield.capacity(50, '5:10:5', trials=2); hopfield.phase(50, 0.1, 0.5, trials=1, sweeps=2);"
            " assert 'distributed' not in sys.modules and 'dask' not in sys.modules, sorted(m for m in sys.modules if 'dask' in m)")
    import subprocess
    import sys
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr


def test_a_client_that_cannot_work_says_so_at_once():
    # A cluster without workers would take the tasks and wait for ever; a closed client has no
    # scheduler to ask: each a ValueError before anything is sent.
    with distributed.LocalCluster(n_workers=0, processes=False, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as empty:
        started = time.monotonic()
        with pytest.raises(ValueError, match="client: its Dask cluster has no workers to run the tasks on"):
            hopfield.capacity(100, [5], trials=2, client=empty)
        with pytest.raises(ValueError, match="no workers"):
            hopfield.phase(100, 0.05, 0.5, trials=2, sweeps=2, client=empty)
        assert time.monotonic() - started < 10
    with distributed.LocalCluster(n_workers=1, processes=False, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster:
        closed = distributed.Client(cluster)
        closed.close()
        with pytest.raises(ValueError, match="client: this Dask client is closed"):
            hopfield.capacity(100, [5], trials=2, client=closed)


def test_a_cluster_whose_workers_all_go_midway_says_so():
    # Its only worker leaves a second into the run: the scheduler would keep the tasks for ever;
    # the call gives up once no worker has come back for ten seconds, and leaves nothing behind.
    with distributed.LocalCluster(n_workers=1, threads_per_worker=1, processes=False, dashboard_address=None,
                                  silence_logs=logging.CRITICAL) as cluster, distributed.Client(cluster) as lonely:
        lonely.wait_for_workers(1)
        old = hopfield._set_task_work(1e8)
        leaver = threading.Timer(1.0, cluster.scale, (0,))
        started = time.monotonic()
        leaver.start()
        try:
            with pytest.raises(ValueError, match=r"client: every worker of its Dask cluster has gone, with \d+ of \d+ tasks done"):
                hopfield.capacity(1500, "100:1500:100", trials=8, client=lonely)
        finally:
            hopfield._set_task_work(old)
            leaver.join()
        assert 10 < time.monotonic() - started < 40
