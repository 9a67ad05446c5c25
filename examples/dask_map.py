#!/usr/bin/env python3
"""A map of the suppression figure over 10^6 parameter sets (zenith angle x
distance x aerosol optical depth, 100 each) with Dask's distributed
scheduler: the map is cut into blocks of parameter sets, each block one
call of holvane.suppression on a worker, and the blocks together have the
bits of one call on one machine. By default on a local cluster of two
worker processes; give a scheduler's address to use a cluster of
machines, each with holvane installed.

Run: python3 dask_map.py [scheduler address] [sets per axis, 100 unless given]
     (prints the map's range and the time; writes nothing)
"""
import sys
import time

import dask.array as da
import numpy as np
from dask.distributed import Client, LocalCluster

import holvane


def figures(zenith_deg, distance_km, aerosol_depth):
    """One block of the map: the figures of the block's parameter sets."""
    p = holvane.Parameters(zenith_deg=zenith_deg, distance_km=distance_km, shielding_deg=90,
                           aerosol_depth=aerosol_depth, reference_wavelength_um=0.55, angstrom_exponent=1.3,
                           asymmetry=0.7, aerosol_height_km=1.5, scale=1)
    # Each worker thread integrates on one thread of its own: the workers
    # together take the machine's cores, not each of them all.
    return holvane.suppression(p, threads=1)


def suppression_map(n, chunk):
    """The map as a Dask array of n x n x n figures, in blocks of chunk
    along the first axis."""
    zenith = da.from_array(np.linspace(10, 85, n)[:, None, None], chunks=(chunk, 1, 1))
    distance = da.from_array(np.linspace(1, 50, n)[None, :, None], chunks=(1, n, 1))
    depth = da.from_array(np.linspace(0.05, 1.0, n)[None, None, :], chunks=(1, 1, n))
    return da.map_blocks(figures, zenith, distance, depth, dtype=np.float64, chunks=((chunk,) * (n // chunk), (n,), (n,)))


def main():
    address = sys.argv[1] if len(sys.argv) > 1 and sys.argv[1] != "local" else None
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    cluster = None if address else LocalCluster(n_workers=2, threads_per_worker=1, processes=True)
    with Client(address or cluster) as client:
        started = time.perf_counter()
        figure = suppression_map(n, chunk=max(1, n // 10)).compute()
        seconds = time.perf_counter() - started
        print(f"{figure.size} parameter sets on {len(client.scheduler_info()['workers'])} workers in"
              f" {seconds:.2f} s: figures from {np.nanmin(figure):.4f} to {np.nanmax(figure):.4f}")
    if cluster:
        cluster.close()
    return figure


if __name__ == "__main__":
    main()
