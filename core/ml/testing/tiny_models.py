"""Writes tiny ONNX models for the tests: python3 tiny_models.py KIND OUT [JSON]."""
import json
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper, save

OPSET = 13


def uint8_input(shape):
    return helper.make_tensor_value_info("input", TensorProto.UINT8, shape)


def output(elem_type):
    return helper.make_tensor_value_info("output", elem_type, None)


def const(name, values, dtype):
    return numpy_helper.from_array(np.array(values, dtype=dtype), name)


def echo(_):
    """The input's bytes as floats, in the input's shape."""
    nodes = [helper.make_node("Cast", ["input"], ["output"], to=TensorProto.FLOAT)]
    return nodes, [uint8_input(None)], [output(TensorProto.FLOAT)], []


def identity(_):
    """The input unchanged: bytes, not floats."""
    nodes = [helper.make_node("Identity", ["input"], ["output"])]
    return nodes, [uint8_input(None)], [output(TensorProto.UINT8)], []


def constant(params):
    """The given rows whatever the input (the input still feeds the graph)."""
    rows = np.array(params["rows"], dtype=np.float32).reshape(-1, params.get("width", 16))
    nodes = [
        helper.make_node("Cast", ["input"], ["f"], to=TensorProto.FLOAT),
        helper.make_node("ReduceMax", ["f"], ["m"], keepdims=0),
        helper.make_node("Mul", ["m", "zero"], ["z"]),
        helper.make_node("Add", ["rows", "z"], ["output"]),
    ]
    inits = [numpy_helper.from_array(rows, "rows"), const("zero", 0.0, np.float32)]
    return nodes, [uint8_input(params.get("shape"))], [output(TensorProto.FLOAT)], inits


def embed(params):
    """One row: the first `length` input bytes as floats, times `scale`."""
    nodes = [
        helper.make_node("Cast", ["input"], ["f"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["f", "flat"], ["r"]),
        helper.make_node("Slice", ["r", "starts", "ends", "axes"], ["s"]),
        helper.make_node("Mul", ["s", "scale"], ["output"]),
    ]
    inits = [
        const("flat", [1, -1], np.int64),
        const("starts", [0], np.int64),
        const("ends", [params.get("length", 128)], np.int64),
        const("axes", [1], np.int64),
        const("scale", params.get("scale", 1.0), np.float32),
    ]
    return nodes, [uint8_input(None)], [output(TensorProto.FLOAT)], inits


KINDS = {"echo": echo, "identity": identity, "constant": constant, "embed": embed}


def main():
    kind, out = sys.argv[1], sys.argv[2]
    params = json.loads(sys.argv[3]) if len(sys.argv) > 3 else {}
    nodes, inputs, outputs, inits = KINDS[kind](params)
    graph = helper.make_graph(nodes, kind, inputs, outputs, inits)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = 8
    save(model, out)


if __name__ == "__main__":
    main()
