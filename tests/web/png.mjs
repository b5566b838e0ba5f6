// PNG pictures for the tests and tools: decoding what browsers and the window write, and
// encoding what they keep. Plain Node.js (no browser driver), so tools can take it too.
import { deflateSync, inflateSync } from 'node:zlib';

// 8-bit RGB or RGBA, non-interlaced PNG (what the browser's screenshots are) -> RGBA.
export function decodePng(buf) {
    if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
    let pos = 8, width = 0, height = 0, type = 0;
    const idat = [];
    while (pos < buf.length) {
        const len = buf.readUInt32BE(pos);
        const name = buf.toString('latin1', pos + 4, pos + 8);
        const data = buf.subarray(pos + 8, pos + 8 + len);
        if (name === 'IHDR') {
            width = data.readUInt32BE(0);
            height = data.readUInt32BE(4);
            type = data[9];
            if (data[8] !== 8 || (type !== 2 && type !== 6) || data[12] !== 0) throw new Error(`PNG kind not handled (depth ${data[8]}, colour ${type}, interlace ${data[12]})`);
        } else if (name === 'IDAT') idat.push(data);
        else if (name === 'IEND') break;
        pos += 12 + len;
    }
    const bpp = type === 6 ? 4 : 3;
    const stride = width * bpp;
    const raw = inflateSync(Buffer.concat(idat));
    const px = Buffer.alloc(stride * height);
    for (let y = 0; y < height; y++) {
        const f = raw[y * (stride + 1)];
        const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = px.subarray(y * stride, (y + 1) * stride);
        const up = y ? px.subarray((y - 1) * stride, y * stride) : null;
        for (let i = 0; i < stride; i++) {
            const a = i >= bpp ? out[i - bpp] : 0;
            const b = up ? up[i] : 0;
            const c = up && i >= bpp ? up[i - bpp] : 0;
            let v = src[i];
            if (f === 1) v += a;
            else if (f === 2) v += b;
            else if (f === 3) v += (a + b) >> 1;
            else if (f === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (f !== 0) throw new Error(`bad PNG filter ${f}`);
            out[i] = v & 255;
        }
    }
    if (bpp === 4) return { width, height, rgba: px };
    const rgba = Buffer.alloc(width * height * 4);
    for (let i = 0, j = 0; i < px.length; i += 3, j += 4) {
        rgba[j] = px[i];
        rgba[j + 1] = px[i + 1];
        rgba[j + 2] = px[i + 2];
        rgba[j + 3] = 255;
    }
    return { width, height, rgba };
}

function paeth(a, b, c) {
    const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A picture -> 8-bit RGB PNG (alpha dropped), each row with the filter that leaves the
// smallest sum of residues (the usual guess at what deflates best). Takes RGB bytes (`rgb`)
// or RGBA (`rgba`).
export function encodePng({ width, height, rgb, rgba }) {
    if (!rgb) {
        rgb = Buffer.alloc(width * height * 3);
        for (let p = 0; p < width * height; p++) rgba.copy(rgb, p * 3, p * 4, p * 4 + 3);
    }
    const stride = width * 3, raw = Buffer.alloc((stride + 1) * height), row = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const cur = y * stride, up = cur - stride;
        let best = Infinity;
        for (let filter = 0; filter <= 4; filter++) {
            let cost = 0;
            for (let i = 0; i < stride; i++) {
                const a = i >= 3 ? rgb[cur + i - 3] : 0, b = y ? rgb[up + i] : 0, c = y && i >= 3 ? rgb[up + i - 3] : 0;
                const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
                row[i] = (rgb[cur + i] - pred) & 255;
                cost += row[i] < 128 ? row[i] : 256 - row[i];
            }
            if (cost < best) {
                best = cost;
                raw[y * (stride + 1)] = filter;
                row.copy(raw, y * (stride + 1) + 1);
            }
        }
    }
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
        chunk('IDAT', deflateSync(raw, { level: 9, memLevel: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

function chunk(name, data) {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(name, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});

function crc32(buf) {
    let c = 0xffffffff;
    for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}


// Half the size: each pixel the mean of a 2x2 block, rounded, per channel; RGBA, or RGB with
// `channels: 3` (alpha left out).
export function halve({ width, height, rgba }, { channels = 4 } = {}) {
    const w = width >> 1, h = height >> 1, out = Buffer.alloc(w * h * channels);
    for (let y = 0; y < h; y++) {
        for (let x = 0; x < w; x++) {
            const i = ((2 * y) * width + 2 * x) * 4, j = i + width * 4;
            for (let c = 0; c < channels; c++)
                out[(y * w + x) * channels + c] = (rgba[i + c] + rgba[i + 4 + c] + rgba[j + c] + rgba[j + 4 + c] + 2) >> 2;
        }
    }
    return channels === 3 ? { width: w, height: h, rgb: out } : { width: w, height: h, rgba: out };
}
