"""Scores the trained denoiser against classic filters on a held-out synthetic set and writes
REPORT.md and samples.png.

Usage: /usr/bin/python3 evaluate.py [weights.pt]
"""
import os
import sys

import cv2
import numpy as np
import torch
from PIL import Image

import synth
from net import CHANNELS, FEATURE_KERNELS, Denoiser

HERE = os.path.dirname(os.path.abspath(__file__))
FRAMES_PER_SIZE = 150
METHODS = ["noisy", "median 3x3", "median 5x5", "bilateral", "network"]


def denoise_all(model, noisy):
    lo, span = synth.normalise(noisy)
    x = ((noisy - lo) / span).astype(np.float32)
    with torch.no_grad():
        net = model(torch.from_numpy(x)[None, None])[0, 0].numpy().astype(np.float64) * span + lo
    n32 = noisy.astype(np.float32)
    return {
        "noisy": noisy,
        "median 3x3": cv2.medianBlur(n32, 3).astype(np.float64),
        "median 5x5": cv2.medianBlur(n32, 5).astype(np.float64),
        "bilateral": cv2.bilateralFilter(n32, 5, 8.0, 2.0).astype(np.float64),
        "network": net,
    }


def flat_mask(clean):
    """Pixels whose clean neighbourhood is free of edges (pure background)."""
    gy, gx = np.gradient(clean)
    edge = (np.hypot(gx, gy) > 2.0).astype(np.uint8)
    return cv2.dilate(edge, np.ones((7, 7), np.uint8)) == 0


DETAIL = ["noisy", "median 3x3", "network"]


def main():
    weights = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "denoiser_weights.pt")
    torch.set_num_threads(2)
    model = Denoiser()
    model.load_state_dict(torch.load(weights))
    model.eval()
    rng = np.random.default_rng(62583)  # held out: training uses other seeds
    rows_out, samples = [], []
    bias = {m: [] for m in DETAIL}
    disc = {m: [] for m in DETAIL}
    border = {m: [] for m in DETAIL}
    for rows, cols in synth.SIZES:
        sq = {m: 0.0 for m in METHODS}
        count = 0
        for i in range(FRAMES_PER_SIZE):
            clean, noisy, objects = synth.sample(rng, rows, cols)
            out = denoise_all(model, noisy)
            for m in METHODS:
                sq[m] += float(((out[m] - clean) ** 2).sum())
            count += clean.size
            flat = flat_mask(clean)
            ring = np.zeros(clean.shape, bool)
            ring[:2, :] = ring[-2:, :] = ring[:, :2] = ring[:, -2:] = True
            # the interior of each disc, two pixels in from its visible edge
            inners = [cv2.erode(mask.astype(np.uint8), np.ones((5, 5), np.uint8), borderValue=0).astype(bool)
                      for mask, kind in objects if kind == "disc"]
            for m in DETAIL:
                err = out[m] - clean
                if flat.sum() > 50:
                    bias[m].append(float(err[flat].mean()))
                disc[m] += [abs(float(err[inner].mean())) for inner in inners if inner.sum() >= 9]
                border[m].append((float(np.sqrt((err[ring] ** 2).mean())), float(np.sqrt((err[~ring] ** 2).mean()))))
            if len(samples) < len(rows_out) + 1 and inners:
                samples.append((clean, out))
        rows_out.append(((cols, rows), {m: np.sqrt(sq[m] / count) for m in METHODS}))
    params = sum(p.numel() for p in model.parameters())
    write_report(rows_out, bias, disc, border, params)
    write_samples(samples)


def write_report(rows_out, bias, disc, border, params):
    kernels = ", ".join("%dx%d" % k for k in FEATURE_KERNELS)
    lines = ["# Denoiser evaluation", "",
             "Network: %d-channel convolutions %s, each with a rectifier, then a 3x3 convolution to the "
             "predicted noise, output = input - noise; %d parameters. Trained by `train.py` on synthetic "
             "frames only." % (CHANNELS, kernels, params), "",
             "Held-out synthetic set (seed 62583, %d frames per size, made by `synth.py` like the training "
             "data but from another seed), RMSE in dK against the clean frames." % FRAMES_PER_SIZE, "",
             "| frame size | " + " | ".join(METHODS) + " | network / median 3x3 |",
             "|---|" + "---|" * (len(METHODS) + 1)]
    for (cols, rows), r in rows_out:
        lines.append("| %d x %d | " % (cols, rows) + " | ".join("%.3f" % r[m] for m in METHODS)
                     + " | %.2f |" % (r["network"] / r["median 3x3"]))
    lines += ["",
              "All sizes together, in dK:", "",
              "| | " + " | ".join(DETAIL) + " |",
              "|---|" + "---|" * len(DETAIL)]

    def row(name, fn):
        lines.append("| %s | " % name + " | ".join(fn(m) for m in DETAIL) + " |")

    row("flat-region bias, mean over frames", lambda m: "%+.3f" % np.mean(bias[m]))
    row("flat-region bias, largest per frame", lambda m: "%.3f" % np.abs(bias[m]).max())
    row("disc mean error, mean absolute difference", lambda m: "%.3f" % np.mean(disc[m]))
    row("disc mean error, 95th percentile", lambda m: "%.3f" % np.percentile(disc[m], 95))
    row("discs within 0.5 dK", lambda m: "%.1f %%" % (100.0 * (np.array(disc[m]) <= 0.5).mean()))
    row("RMSE on the two outermost pixel rings", lambda m: "%.3f" % np.mean([b[0] for b in border[m]]))
    row("RMSE inside them", lambda m: "%.3f" % np.mean([b[1] for b in border[m]]))
    lines += ["",
              "Flat regions: background pixels at least 3 px away from any edge of the clean frame, per frame "
              "(%d frames). Disc means: the visible interior of every warm disc, 2 px in from its edge "
              "(%d discs). Row and column offsets shift whole rows and columns, so even a perfect "
              "per-pixel denoiser keeps part of them in a region's mean; the noisy column shows how much." %
              (len(bias["network"]), len(disc["network"])),
              "",
              "Bilateral filter: diameter 5, sigma colour 8 dK, sigma space 2 px. "
              "The network sees the frame scaled to 0..1 by its own range, as the denoising step does.",
              "",
              "![samples](samples.png)",
              "",
              "samples.png: one held-out frame with a disc per size; columns clean, noisy, median 3x3, "
              "network (shown with the clean frame's range), then the absolute error of the median and of "
              "the network (black 0, bright 10 dK or more).", ""]
    with open(os.path.join(HERE, "REPORT.md"), "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


def write_samples(samples):
    tiles = []
    for clean, out in samples:
        lo, hi = clean.min(), clean.max() + 1e-6
        row = [np.clip((a - lo) / (hi - lo), 0, 1) for a in (clean, out["noisy"], out["median 3x3"], out["network"])]
        # errors against the clean frame, 0 to 10 dK
        row += [np.clip(np.abs(out[m] - clean) / 10.0, 0, 1) for m in ("median 3x3", "network")]
        img = np.concatenate(row, axis=1)
        img = cv2.resize(img, (img.shape[1] * 3, img.shape[0] * 3), interpolation=cv2.INTER_NEAREST)
        tiles.append(img)
    width = max(t.shape[1] for t in tiles)
    tiles = [np.pad(t, ((0, 6), (0, width - t.shape[1]))) for t in tiles]
    grey = (np.concatenate(tiles, axis=0) * 255).astype(np.uint8)
    Image.fromarray(cv2.applyColorMap(grey, cv2.COLORMAP_INFERNO)[:, :, ::-1]).save(os.path.join(HERE, "samples.png"))


if __name__ == "__main__":
    main()
