"""Draws the program's own icon and the two record-button images.

Usage: /usr/bin/python3 make_images.py
"""
import os

from PIL import Image, ImageDraw

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
IMAGES = os.path.join(ROOT, "resources", "images")


def icon(size=256):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    # a warm spot on a cool field, drawn as rings from blue to yellow
    steps = 24
    for i in range(steps):
        t = i / (steps - 1)
        r = int(size / 2 * (1 - t * 0.85))
        colour = (int(40 + 215 * t), int(30 + 200 * t * t), int(160 * (1 - t)), 255)
        c = size // 2
        draw.ellipse([c - r, c - r, c + r, c + r], fill=colour)
    return img


def record_button(fill, size=64):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    draw = ImageDraw.Draw(img)
    m = size // 8
    draw.ellipse([m, m, size - m, size - m], fill=fill, outline=(90, 90, 90, 255), width=2)
    return img


def main():
    os.makedirs(IMAGES, exist_ok=True)
    icon().save(os.path.join(IMAGES, "icon.ico"), sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])
    record_button((20, 20, 20, 255)).save(os.path.join(IMAGES, "rec_black.png"))
    record_button((220, 30, 30, 255)).save(os.path.join(IMAGES, "rec_red.png"))


if __name__ == "__main__":
    main()
