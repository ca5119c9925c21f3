// A PNG reader for the checks: 8-bit RGB or RGBA, not interlaced, as
// rsvg-convert and Chromium write them. Answers {width, height, rgb(x, y)}.
"use strict";
const fs = require("fs");
const zlib = require("zlib");

function readPng(path) {
  const b = fs.readFileSync(path);
  if (b.toString("latin1", 1, 4) !== "PNG") throw new Error(path + ": not a PNG file");
  let at = 8, width = 0, height = 0, channels = 0;
  const data = [];
  while (at + 8 <= b.length) {
    const len = b.readUInt32BE(at), type = b.toString("latin1", at + 4, at + 8);
    const body = b.subarray(at + 8, at + 8 + len);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8], colour = body[9], interlace = body[12];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || interlace !== 0)
        throw new Error(path + ": not an 8-bit RGB or RGBA PNG without interlace");
      channels = colour === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? px[y * stride + i - channels] : 0;
      const up = y > 0 ? px[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? px[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      px[y * stride + i] = v & 255;
    }
  }
  return {
    width,
    height,
    rgb(x, y) {
      const i = (y * width + x) * channels;
      return [px[i], px[i + 1], px[i + 2]];
    },
  };
}

module.exports = { readPng };
