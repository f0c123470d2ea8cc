"""The denoiser: a small fully convolutional network that predicts the noise and subtracts it."""
import torch
from torch import nn

CHANNELS = 16
# kernel (height, width) of each feature layer; the long row and column kernels give the
# network enough context to see row and column offsets
FEATURE_KERNELS = [(3, 3), (3, 3), (1, 9), (9, 1), (3, 3), (3, 3)]


class Denoiser(nn.Module):
    def __init__(self, channels=CHANNELS, kernels=FEATURE_KERNELS):
        super().__init__()
        layers = []
        cin = 1
        for kh, kw in kernels:
            layers.append(nn.Conv2d(cin, channels, (kh, kw), padding=(kh // 2, kw // 2)))
            cin = channels
        self.features = nn.ModuleList(layers)
        self.noise = nn.Conv2d(channels, 1, 3, padding=1)

    def forward(self, x):
        h = x
        for conv in self.features:
            h = torch.relu(conv(h))
        return x - self.noise(h)
