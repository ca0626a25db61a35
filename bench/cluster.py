#!/usr/bin/env python3
"""The cost of a Dask cluster against the in-process call, on this machine: hopfield.capacity of
N = 4000, counts 100 to 800, 8 trials, sync updates, run in the process (every core) and through
two LocalClusters: one worker process of one thread (a task on every core, as the docs advise a
worker per machine) and one single-threaded worker process per core (each task on one core). Each
call is timed with the process's clock after a first call that warms the cluster up; the dicts
must be the same.
usage: bench/cluster.py [RUNS]     (PYTHONPATH=build/python, Debian's python3-distributed)"""
import os
import sys
import time

import hopfield
from dask.distributed import Client, LocalCluster

ARGS = (4000, "100:800:100")
OPTIONS = dict(trials=8, update="sync")


def timed(call, runs):
    times = []
    for _ in range(runs):
        began = time.perf_counter()
        result = call()
        times.append(time.perf_counter() - began)
    return result, times


if __name__ == "__main__":
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    cores = os.cpu_count() or 1
    here, local = timed(lambda: hopfield.capacity(*ARGS, **OPTIONS), runs)
    mean = lambda values: sum(values) / len(values)
    print(f"capacity {ARGS[0]} neurons, {ARGS[1]}, {OPTIONS}: in the process {mean(local):.2f} s "
          f"({', '.join(f'{t:.2f}' for t in local)})")
    for workers in (1, cores):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
                Client(cluster) as client:
            hopfield.capacity(200, "10:20:10", trials=2, client=client)  # the workers import the module once
            there, remote = timed(lambda: hopfield.capacity(*ARGS, client=client, **OPTIONS), runs)
        assert str(here) == str(there), "the cluster's dict differs"
        print(f"  on a LocalCluster of {workers} single-threaded worker{'s' if workers > 1 else ''}: {mean(remote):.2f} s "
              f"({', '.join(f'{t:.2f}' for t in remote)}): {mean(remote) / mean(local):.3f}x")
