"""Trains the denoiser on synthetic frames (fixed seeds) on the CPU.

Usage: /usr/bin/python3 train.py [steps [weights.pt]]   (default: 20000 steps, denoiser_weights.pt)
"""
import math
import os
import sys
import time

import numpy as np
import torch

import synth
from net import Denoiser

HERE = os.path.dirname(os.path.abspath(__file__))
CROP = 48
BATCH = 16
POOL = 1500


def make_pool(rng):
    pool = []
    for i in range(POOL):
        rows, cols = synth.SIZES[i % len(synth.SIZES)]
        clean, _ = synth.clean_frame(rng, rows, cols, with_objects=rng.random() > 0.1)
        pool.append(clean)
    return pool


def batch(rng, pool):
    xs, ts, spans = [], [], []
    for _ in range(BATCH):
        clean = pool[rng.integers(len(pool))]
        if rng.random() < 0.5:
            clean = clean[:, ::-1]
        noisy = synth.add_noise(rng, clean)
        lo, span = synth.normalise(noisy)
        # the smoothed range of the step lags the frame's own range a little
        lo -= rng.uniform(0.0, 0.03) * span
        span *= 1.0 + rng.uniform(0.0, 0.06)
        r = rng.integers(0, clean.shape[0] - CROP + 1)
        c = rng.integers(0, clean.shape[1] - CROP + 1)
        xs.append((noisy[r:r + CROP, c:c + CROP] - lo) / span)
        ts.append((clean[r:r + CROP, c:c + CROP] - lo) / span)
        spans.append(span)
    as_tensor = lambda a: torch.from_numpy(np.ascontiguousarray(np.stack(a), dtype=np.float32))[:, None]
    return as_tensor(xs), as_tensor(ts), torch.tensor(spans, dtype=torch.float32)[:, None, None, None]


def main():
    steps = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "denoiser_weights.pt")
    torch.set_num_threads(2)
    torch.manual_seed(5821)
    rng = np.random.default_rng(40963)
    pool = make_pool(rng)
    model = Denoiser()
    opt = torch.optim.Adam(model.parameters(), lr=1e-3)
    start = time.time()
    running = None
    for step in range(steps):
        lr = 1e-5 + 0.5 * (1e-3 - 1e-5) * (1 + math.cos(math.pi * step / steps))
        for g in opt.param_groups:
            g["lr"] = lr
        x, t, span = batch(rng, pool)
        # loss in deci-Kelvin, the unit the report measures
        loss = (((model(x) - t) * span) ** 2).mean()
        opt.zero_grad()
        loss.backward()
        opt.step()
        running = loss.item() if running is None else 0.98 * running + 0.02 * loss.item()
        if step % 100 == 0 or step == steps - 1:
            print("step %5d  rmse %.3f dK  lr %.2e  %.0f s" % (step, math.sqrt(running), lr,
                                                            time.time() - start), flush=True)
    torch.save(model.state_dict(), out)


if __name__ == "__main__":
    main()
