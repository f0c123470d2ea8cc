"""Writes the trained denoiser as a frozen TensorFlow graph (binary with weights, text without),
plus reference inputs and outputs computed by PyTorch for the C++ forward-pass test.

Usage: /usr/bin/python3 export.py [weights.pt]
"""
import os
import sys

import numpy as np
import torch
from google.protobuf import text_format

import graphdef_subset_pb2 as tf
import synth
from net import Denoiser

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
MODEL_DIR = os.path.join(ROOT, "resources", "dnn_model")
REFERENCE_DIR = os.path.join(ROOT, "tests", "data", "denoiser")


def _attr_type(node, key, dtype=tf.DT_FLOAT):
    node.attr[key].type = dtype


def _const(graph, name, array):
    node = graph.node.add(name=name, op="Const")
    _attr_type(node, "dtype")
    tensor = node.attr["value"].tensor
    tensor.dtype = tf.DT_FLOAT
    for d in array.shape:
        tensor.tensor_shape.dim.add(size=d)
    tensor.tensor_content = np.ascontiguousarray(array, dtype="<f4").tobytes()
    return name


def _conv(graph, scope, source, conv, relu):
    # PyTorch keeps kernels as OIHW, TensorFlow as HWIO
    kernel = conv.weight.detach().numpy().transpose(2, 3, 1, 0)
    bias = conv.bias.detach().numpy()
    weights = _const(graph, scope + "/weights", kernel)
    biases = _const(graph, scope + "/biases", bias)
    node = graph.node.add(name=scope + "/Conv2D", op="Conv2D", input=[source, weights])
    _attr_type(node, "T")
    node.attr["data_format"].s = b"NHWC"
    node.attr["padding"].s = b"SAME"
    node.attr["strides"].list.i.extend([1, 1, 1, 1])
    node.attr["dilations"].list.i.extend([1, 1, 1, 1])
    node.attr["use_cudnn_on_gpu"].b = True
    add = graph.node.add(name=scope + "/BiasAdd", op="BiasAdd", input=[node.name, biases])
    _attr_type(add, "T")
    add.attr["data_format"].s = b"NHWC"
    if not relu:
        return add.name
    act = graph.node.add(name=scope + "/Relu", op="Relu", input=[add.name])
    _attr_type(act, "T")
    return act.name


def build_graph(model):
    graph = tf.GraphDef()
    graph.versions.producer = 27
    inp = graph.node.add(name="input", op="Placeholder")
    _attr_type(inp, "dtype")
    for d in (-1, -1, -1, 1):
        inp.attr["shape"].shape.dim.add(size=d)
    h = "input"
    for i, conv in enumerate(model.features):
        h = _conv(graph, "conv%d" % (i + 1), h, conv, relu=True)
    noise = _conv(graph, "noise", h, model.noise, relu=False)
    sub = graph.node.add(name="subtract_1/sub", op="Sub", input=["input", noise])
    _attr_type(sub, "T")
    return graph


def text_graph(graph):
    """The same graph without the constants' values, as the importer's text form expects."""
    stripped = tf.GraphDef()
    stripped.CopyFrom(graph)
    for node in stripped.node:
        if node.op == "Const":
            del node.attr["value"]
    return text_format.MessageToString(stripped)


def reference_inputs():
    """One normalised noisy frame per frame size, from a fixed seed."""
    rng = np.random.default_rng(7349)
    out = []
    for rows, cols in synth.SIZES:
        _, noisy, _ = synth.sample(rng, rows, cols)
        lo, span = synth.normalise(noisy)
        out.append(((noisy - lo) / span).astype(np.float32))
    return out


def main():
    weights = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "denoiser_weights.pt")
    model = Denoiser()
    model.load_state_dict(torch.load(weights))
    model.eval()
    graph = build_graph(model)
    os.makedirs(MODEL_DIR, exist_ok=True)
    with open(os.path.join(MODEL_DIR, "thermal_denoiser.pb"), "wb") as f:
        f.write(graph.SerializeToString())
    with open(os.path.join(MODEL_DIR, "thermal_denoiser.pbtxt"), "w") as f:
        f.write(text_graph(graph))
    os.makedirs(REFERENCE_DIR, exist_ok=True)
    with torch.no_grad():
        for x in reference_inputs():
            y = model(torch.from_numpy(x)[None, None])[0, 0].numpy()
            stem = os.path.join(REFERENCE_DIR, "%dx%d" % (x.shape[1], x.shape[0]))
            x.astype("<f4").tofile(stem + "_input.f32")
            y.astype("<f4").tofile(stem + "_output.f32")
    print("wrote", MODEL_DIR, "and", REFERENCE_DIR)


if __name__ == "__main__":
    main()
