"""Synthetic thermal frames in deci-Kelvin with microbolometer-like noise.

Every frame comes from a numpy Generator seeded by the caller, so a data set is fixed by its seed.
"""
import numpy as np

SIZES = [(62, 80), (120, 160), (50, 50)]  # rows, columns


def _disc_mask(rows, cols, cy, cx, r):
    y, x = np.mgrid[0:rows, 0:cols]
    return (y - cy) ** 2 + (x - cx) ** 2 <= r * r


def clean_frame(rng, rows, cols, with_objects=True):
    """Returns (clean frame, list of (mask, kind)) for one scene."""
    y, x = np.mgrid[0:rows, 0:cols].astype(np.float64)
    base = rng.uniform(2900.0, 3100.0)
    gy, gx = rng.uniform(-150.0, 150.0, size=2)
    frame = base + gy * (y / rows - 0.5) + gx * (x / cols - 0.5)
    # slow background variation: a few broad warm or cool patches
    for _ in range(rng.integers(0, 4)):
        cy, cx = rng.uniform(0, rows), rng.uniform(0, cols)
        s = rng.uniform(0.2, 0.6) * max(rows, cols)
        frame += rng.uniform(-15.0, 15.0) * np.exp(-((y - cy) ** 2 + (x - cx) ** 2) / (2 * s * s))
    objects = []
    if with_objects:
        # warm discs and rectangles with sharp edges
        for _ in range(rng.integers(0, 5)):
            top = min(3300.0, base + rng.uniform(20.0, 300.0))
            if rng.random() < 0.6:
                r = rng.uniform(0.04, 0.15) * min(rows, cols) + 1.5
                mask = _disc_mask(rows, cols, rng.uniform(0, rows), rng.uniform(0, cols), r)
                kind = "disc"
            else:
                h, w = rng.integers(3, rows // 3 + 3), rng.integers(3, cols // 3 + 3)
                t, l = rng.integers(0, rows - 2), rng.integers(0, cols - 2)
                mask = np.zeros((rows, cols), bool)
                mask[t:t + h, l:l + w] = True
                kind = "rect"
            frame[mask] = top
            objects.append((mask, kind))
        # people-sized blobs near body surface temperature, soft edges
        for _ in range(rng.integers(0, 3)):
            cy, cx = rng.uniform(0, rows), rng.uniform(0, cols)
            sy, sx = rng.uniform(0.08, 0.25) * rows, rng.uniform(0.04, 0.12) * cols
            d = ((y - cy) / sy) ** 2 + ((x - cx) / sx) ** 2
            weight = 1.0 / (1.0 + np.exp(np.minimum((d - 1.0) * 6.0, 50.0)))
            body = rng.uniform(3020.0, 3100.0)
            frame = frame * (1 - weight) + body * weight
            objects.append((weight > 0.5, "blob"))
    # what stays visible of each object once the later ones are drawn over it
    covered = np.zeros((rows, cols), bool)
    visible = []
    for mask, kind in reversed(objects):
        visible.append((mask & ~covered, kind))
        covered |= mask
    return frame, visible[::-1]


def add_noise(rng, clean):
    rows, cols = clean.shape
    sigma = rng.uniform(1.0, 4.0)
    noisy = clean + rng.normal(0.0, sigma, size=clean.shape)
    noisy += rng.normal(0.0, rng.uniform(0.0, 2.0), size=(rows, 1))
    noisy += rng.normal(0.0, rng.uniform(0.0, 2.0), size=(1, cols))
    # rare hot and cold pixels
    n = rng.binomial(rows * cols, 0.002)
    idx = rng.integers(0, rows * cols, size=n)
    noisy.flat[idx] += rng.choice([-1.0, 1.0], size=n) * rng.uniform(30.0, 300.0, size=n)
    # the kit sends whole deci-Kelvin
    return np.clip(np.round(noisy), 0, 65535)


def sample(rng, rows, cols):
    clean, objects = clean_frame(rng, rows, cols, with_objects=rng.random() > 0.1)
    return clean, add_noise(rng, clean), objects


def normalise(noisy):
    """What the denoising step does: the frame's range mapped to 0..1."""
    lo, hi = float(noisy.min()), float(noisy.max())
    span = max(hi - lo, 1.0)
    return lo, span
