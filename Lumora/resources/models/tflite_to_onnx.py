#!/usr/bin/env python3
"""Converts the selfie segmentation TFLite model into an ONNX graph that
OpenCV's dnn module reads. Only the operators that model uses are known; any
other stops the conversion. The graph is laid out NCHW throughout."""
import argparse
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


class Table:
    """One FlatBuffer table: fields by index, read on demand."""

    def __init__(self, buf, pos):
        self.buf, self.pos = buf, pos
        vtable = pos - struct.unpack_from("<i", buf, pos)[0]
        size = struct.unpack_from("<H", buf, vtable)[0]
        self.fields = [struct.unpack_from("<H", buf, vtable + 4 + 2 * i)[0]
                       for i in range((size - 4) // 2)]

    def _at(self, i):
        return self.pos + self.fields[i] if i < len(self.fields) and self.fields[i] else None

    def scalar(self, i, fmt, default=0):
        at = self._at(i)
        return default if at is None else struct.unpack_from("<" + fmt, self.buf, at)[0]

    def _target(self, i):
        at = self._at(i)
        return None if at is None else at + struct.unpack_from("<I", self.buf, at)[0]

    def table(self, i):
        at = self._target(i)
        return None if at is None else Table(self.buf, at)

    def vector(self, i, fmt):
        at = self._target(i)
        if at is None:
            return []
        n = struct.unpack_from("<I", self.buf, at)[0]
        return list(struct.unpack_from("<%d%s" % (n, fmt), self.buf, at + 4))

    def raw(self, i):
        at = self._target(i)
        return b"" if at is None else self.buf[at + 4:at + 4 + struct.unpack_from("<I", self.buf, at)[0]]

    def string(self, i):
        return self.raw(i).decode()

    def tables(self, i):
        at = self._target(i)
        if at is None:
            return []
        n = struct.unpack_from("<I", self.buf, at)[0]
        return [Table(self.buf, at + 4 + 4 * k + struct.unpack_from("<I", self.buf, at + 4 + 4 * k)[0])
                for k in range(n)]


BUILTINS = {0: "ADD", 1: "AVERAGE_POOL_2D", 3: "CONV_2D", 4: "DEPTHWISE_CONV_2D", 6: "DEQUANTIZE",
            14: "LOGISTIC", 18: "MUL", 19: "RELU", 23: "RESIZE_BILINEAR", 32: "CUSTOM", 117: "HARD_SWISH"}
DTYPES = {0: np.float32, 1: np.float16, 2: np.int32}


class Converter:
    def __init__(self, data):
        model = Table(data, struct.unpack_from("<I", data, 0)[0])
        self.codes = [(max(c.scalar(0, "b"), c.scalar(3, "i")), c.string(1)) for c in model.tables(1)]
        self.buffers = [b.raw(0) for b in model.tables(4)]
        graph = model.tables(2)[0]
        self.tensors = graph.tables(0)
        self.inputs, self.outputs = graph.vector(1, "i"), graph.vector(2, "i")
        self.operators = graph.tables(3)
        self.consts = {}
        for i, tensor in enumerate(self.tensors):
            value = self._constant(tensor)
            if value is not None:
                self.consts[i] = value
        self.nodes, self.initializers, self.serial = [], [], 0

    def _constant(self, tensor):
        data = self.buffers[tensor.scalar(2, "I")]
        if not data:
            return None
        return np.frombuffer(data, DTYPES[tensor.scalar(1, "b")]).reshape(tensor.vector(0, "i"))

    def shape(self, i):
        return self.tensors[i].vector(0, "i")

    def name(self, i):
        return "t%d" % i

    def constant(self, value, dtype=np.float32):
        self.serial += 1
        name = "c%d" % self.serial
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(value, dtype), name))
        return name

    def operand(self, i):
        """A tensor as an input of an element-wise op: constants move to NCHW."""
        if i not in self.consts:
            return self.name(i)
        value = self.consts[i].astype(np.float32)
        if value.ndim == 4:
            value = value.transpose(0, 3, 1, 2)
        elif value.ndim == 1 and value.size > 1:
            value = value.reshape(-1, 1, 1)
        return self.constant(value)

    def emit(self, op, inputs, output, **attrs):
        self.nodes.append(helper.make_node(op, inputs, [output], **attrs))

    def activated(self, op, inputs, output, activation, **attrs):
        """Emits op, then its fused activation (TFLite keeps it in the options)."""
        if activation == 0:
            return self.emit(op, inputs, output, **attrs)
        if activation not in (1, 3):
            sys.exit("unsupported fused activation %d" % activation)
        self.emit(op, inputs, output + "_pre", **attrs)
        if activation == 1:
            self.emit("Relu", [output + "_pre"], output)
        else:
            self.emit("Clip", [output + "_pre", self.constant(0.0), self.constant(6.0)], output)

    def same_pads(self, tensor, kernel, strides, padding):
        if padding != 0:
            return [0, 0, 0, 0]
        begin, end = [], []
        for size, k, s in zip(self.shape(tensor)[1:3], kernel, strides):
            total = max((-(-size // s) - 1) * s + k - size, 0)
            begin.append(total // 2)
            end.append(total - total // 2)
        return begin + end

    def convert_op(self, op):
        code, custom = self.codes[op.scalar(0, "I")]
        kind = BUILTINS.get(code, "code %d" % code)
        ins, out = op.vector(1, "i"), self.name(op.vector(2, "i")[0])
        opts = op.table(4)
        if kind == "DEQUANTIZE":
            self.consts[op.vector(2, "i")[0]] = self.consts[ins[0]].astype(np.float32)
        elif kind in ("CONV_2D", "DEPTHWISE_CONV_2D"):
            # OHWI to OIHW; depthwise 1HWC to C1HW
            order = (3, 0, 1, 2) if kind == "DEPTHWISE_CONV_2D" else (0, 3, 1, 2)
            weights = self.consts[ins[1]].astype(np.float32).transpose(order)
            strides = [opts.scalar(2, "i", 1), opts.scalar(1, "i", 1)]
            kernel = list(weights.shape[2:])
            group = self.shape(ins[0])[3] if kind == "DEPTHWISE_CONV_2D" else 1
            activation = opts.scalar(4 if kind == "DEPTHWISE_CONV_2D" else 3, "b")
            inputs = [self.name(ins[0]), self.constant(weights)]
            if len(ins) > 2 and ins[2] >= 0:
                inputs.append(self.constant(self.consts[ins[2]]))
            self.activated("Conv", inputs, out, activation, kernel_shape=kernel, strides=strides, group=group,
                           pads=self.same_pads(ins[0], kernel, strides, opts.scalar(0, "b")))
        elif kind == "CUSTOM" and custom == "Convolution2DTransposeBias":
            params = op.raw(5)
            strides = list(struct.unpack_from("<2i", params, 4))[::-1] if len(params) >= 12 else [2, 2]
            weights = self.consts[ins[1]].astype(np.float32).transpose(3, 0, 1, 2)  # OHWI to IOHW
            self.emit("ConvTranspose", [self.name(ins[0]), self.constant(weights), self.constant(self.consts[ins[2]])],
                      out, kernel_shape=list(weights.shape[2:]), strides=strides)
        elif kind in ("ADD", "MUL"):
            self.activated(kind.capitalize(), [self.operand(ins[0]), self.operand(ins[1])], out,
                           opts.scalar(0, "b") if opts else 0)
        elif kind == "AVERAGE_POOL_2D":
            self.activated("GlobalAveragePool", [self.name(ins[0])], out, opts.scalar(5, "b"))
        elif kind == "RESIZE_BILINEAR":
            (_, ih, iw, _), (_, oh, ow, _) = self.shape(ins[0]), self.shape(op.vector(2, "i")[0])
            mode = "half_pixel" if opts.scalar(3, "b") else ("align_corners" if opts.scalar(2, "b") else "asymmetric")
            self.emit("Resize", [self.name(ins[0]), "", self.constant([1, 1, oh / ih, ow / iw])], out,
                      mode="linear", coordinate_transformation_mode=mode)
        elif kind in ("RELU", "LOGISTIC", "HARD_SWISH"):
            self.emit({"RELU": "Relu", "LOGISTIC": "Sigmoid", "HARD_SWISH": "HardSwish"}[kind], [self.name(ins[0])], out)
        else:
            sys.exit("unsupported operator %s %s" % (kind, custom))

    def graph_io(self, i):
        n, h, w, c = self.shape(i)
        return helper.make_tensor_value_info(self.name(i), TensorProto.FLOAT, [n, c, h, w])

    def convert(self):
        for op in self.operators:
            self.convert_op(op)
        graph = helper.make_graph(self.nodes, "selfie_segmentation", [self.graph_io(i) for i in self.inputs],
                                  [self.graph_io(i) for i in self.outputs], self.initializers)
        return helper.make_model(graph, opset_imports=[helper.make_opsetid("", 14)], producer_name="lumora")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--in", dest="source", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.source, "rb") as f:
        model = Converter(f.read()).convert()
    onnx.checker.check_model(model)
    onnx.save(model, args.out)


if __name__ == "__main__":
    main()
