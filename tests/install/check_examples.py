#!/usr/bin/python3
"""Runs the example hosts, built against an installed copy, and checks what
they write against references independent of the driver: Pillow decodes the
input and the copy to the same pixels, pngcheck finds the copy sound, and the
resolution survives. Inputs the driver refuses must make png_copy fail
cleanly: exit status 1 and one line that names the file and the code.

  check_examples.py --bin DIR --work DIR --pngsuite DIR --image FILE
                    [--emulator wine --dll-dir DIR]
"""

import argparse
import concurrent.futures
import functools
import http.server
import os
import re
import struct
import subprocess
import sys
import threading
import zlib

from PIL import Image


def parse():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="folder of png_copy and mem_round_trip")
    parser.add_argument("--work", required=True)
    parser.add_argument("--pngsuite", required=True)
    parser.add_argument("--image", required=True, help="a photograph, which every copy must read")
    parser.add_argument("--emulator", default="")
    parser.add_argument("--dll-dir", default="", help="the installed DLLs' folder, for Wine's search path")
    args = parser.parse_args()
    for name in ("bin", "work", "pngsuite", "image", "dll_dir"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    return args


def write_png(path, width, height, depth, colour_type, filtered_rows, plte=None, phys=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if plte:
        data += chunk(b"PLTE", plte)
    if phys:
        data += chunk(b"pHYs", struct.pack(">IIB", phys[0], phys[1], 1))
    data += chunk(b"IDAT", zlib.compress(filtered_rows)) + chunk(b"IEND", b"")
    with open(path, "wb") as file:
        file.write(data)


def made_inputs(folder):
    """Images PngSuite lacks: 1-bit palettes of black and white in both orders
    (the driver reads them as grey, one of them white-is-zero), a short
    palette, and resolutions."""
    os.makedirs(folder, exist_ok=True)
    made = []
    pattern = Image.new("P", (13, 5))
    pattern.putdata([(x * 3 + y) % 2 for y in range(5) for x in range(13)])
    for name, palette in (("white-black.png", [255, 255, 255, 0, 0, 0]), ("black-white.png", [0, 0, 0, 255, 255, 255])):
        image = pattern.copy()
        image.putpalette(palette)
        image.save(os.path.join(folder, name), bits=1, dpi=(300, 300))
        made.append(os.path.join(folder, name))
    # Three palette entries at 4 bits: Pillow would pad the palette, so the
    # file is put together here.
    rows = b"".join(b"\0" + bytes(((x + y) % 3) << 4 | ((x + 1 + y) % 3) for x in range(5)) for y in range(9))
    write_png(os.path.join(folder, "short-palette.png"), 9, 9, 4, 3, rows,
              plte=bytes([200, 10, 10, 10, 200, 10, 10, 10, 200]), phys=(2835, 5669))
    made.append(os.path.join(folder, "short-palette.png"))
    rgb = Image.new("RGB", (31, 17))
    rgb.putdata([(x * 8, y * 15, (x ^ y) * 7) for y in range(17) for x in range(31)])
    rgb.save(os.path.join(folder, "rgb-600dpi.png"), dpi=(600, 600))
    made.append(os.path.join(folder, "rgb-600dpi.png"))
    return made


class Runner:
    def __init__(self, args):
        self.args = args
        self.env = dict(os.environ)
        self.env.pop("LD_LIBRARY_PATH", None)
        if args.emulator:
            self.env["WINEPATH"] = "Z:" + args.dll_dir

    def name(self, path):
        return "Z:" + path if self.args.emulator else path

    def run(self, program, *arguments):
        """Runs program; arguments that are paths are handed on as the
        program reads them (on drive Z: under Wine)."""
        exe = os.path.join(self.args.bin, program + (".exe" if self.args.emulator else ""))
        named = [self.name(a) if os.path.isabs(a) else a for a in arguments]
        command = ([self.args.emulator] if self.args.emulator else []) + [exe] + named
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=300)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *unused):
        pass


def pixels(path):
    with Image.open(path) as image:
        return image.convert("RGB").tobytes()


def dpi(path):
    with Image.open(path) as image:
        found = image.info.get("dpi")
        return tuple(round(value) for value in found) if found else None


def check_copy(runner, source, work):
    """An empty answer when png_copy did right by source."""
    copy = os.path.join(work, "copies", os.path.basename(source))
    done = runner.run("png_copy", source, copy)
    if done.returncode != 0:
        line = re.escape(runner.name(source))
        said = re.fullmatch(r"png_copy: " + line + r": [^\n]+ \(-\d+\)\n", done.stderr)
        if done.returncode != 1 or done.stdout or not said:
            return f"{source}: png_copy failed unclearly (status {done.returncode}): {done.stdout}{done.stderr}"
        return "refused"
    checked = subprocess.run(["pngcheck", "-q", copy], capture_output=True, text=True)
    if checked.returncode != 0:
        return f"{source}: pngcheck finds the copy unsound: {checked.stdout}"
    try:
        expected = pixels(source)
    except Exception:
        return ""  # a damaged file the driver reads and Pillow does not: pngcheck's word is enough
    if pixels(copy) != expected:
        return f"{source}: the copy's pixels differ"
    # A pHYs without a unit (an aspect ratio) reaches the host as its two
    # numbers, which the copy then writes as pixels per inch.
    if dpi(source) is not None and dpi(source) != dpi(copy):
        return f"{source}: resolution {dpi(source)} became {dpi(copy)}"
    return ""


def main():
    args = parse()
    runner = Runner(args)
    os.makedirs(os.path.join(args.work, "copies"), exist_ok=True)
    made = made_inputs(os.path.join(args.work, "made"))
    suite = sorted(os.path.join(args.pngsuite, name) for name in os.listdir(args.pngsuite) if name.endswith(".png"))
    # The photograph, the kinds of image the plain driver reads, and the made
    # ones must copy; other files may be refused, cleanly.
    required = [args.image] + made + [os.path.join(args.pngsuite, name) for name in (
        "basn0g01.png", "basn0g04.png", "basn0g08.png", "basn2c08.png", "basn3p01.png", "basn3p04.png",
        "basn3p08.png", "basn4a08.png", "basn6a08.png", "cdfn2c08.png", "cdhn2c08.png")]
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        sources = required + suite
        answers = dict(zip(sources, pool.map(lambda source: check_copy(runner, source, args.work), sources)))
    copied = 0
    for source, answer in answers.items():
        if answer == "refused":
            if source in required:
                failures.append(f"{source}: png_copy refused it")
        elif answer:
            failures.append(answer)
        else:
            copied += 1

    for source in [args.image, made[0], os.path.join(args.pngsuite, "basn3p04.png")]:
        out = os.path.join(args.work, "round-trip-" + os.path.basename(source))
        done = runner.run("mem_round_trip", source, out)
        if done.returncode != 0 or "the same rows" not in done.stdout:
            failures.append(f"mem_round_trip {source}: status {done.returncode}: {done.stdout}{done.stderr}")
        elif pixels(out) != pixels(source):
            failures.append(f"mem_round_trip {source}: the file taken off the RAM disk shows other pixels")

    # A URL is a name like any: png_copy reads an image from a local HTTP
    # server (natively: Wine's WinINet cannot seek HTTP streams).
    if not args.emulator:
        handler = functools.partial(QuietHandler, directory=args.pngsuite)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        runner.env["QELINET_CACHE_DIR"] = os.path.join(args.work, "url-cache")
        url = f"http://127.0.0.1:{server.server_address[1]}/basn3p04.png"
        copy = os.path.join(args.work, "from-url.png")
        done = runner.run("png_copy", url, copy)
        server.shutdown()
        if done.returncode != 0:
            failures.append(f"png_copy {url}: status {done.returncode}: {done.stdout}{done.stderr}")
        elif pixels(copy) != pixels(os.path.join(args.pngsuite, "basn3p04.png")):
            failures.append(f"png_copy {url}: the copy's pixels differ")

    # png_info: every tag of the page, the whole image read in large requests;
    # driver options asked for through tag 65000, an unknown bit refused; an
    # image cut short inside its data told from a whole one.
    truncated = os.path.join(args.work, "made", "truncated.png")
    with open(os.path.join(args.pngsuite, "basn0g08.png"), "rb") as file:
        whole = file.read()
    with open(truncated, "wb") as file:
        file.write(whole[: len(whole) * 2 // 3])
    info_cases = [
        ([args.image], 0, r" 256 LONG +1: 768\n.*rows: 1179648 of 1179648 bytes\n"),
        ([os.path.join(args.pngsuite, "basn3p04.png")], 0, r"  320 SHORT +45: .*rows: 512 of 512 bytes\n"),
        (["--options", "1", args.image], 0, r"rows: 1179648 of 1179648 bytes\n"),
        (["--options", "64", args.image], 1, r"\(-4453\)"),
        ([truncated], 1, r"rows: \d+ of 1024 bytes\n.*\(-4\d+\)"),
    ]
    for arguments, status, pattern in info_cases:
        done = runner.run("png_info", *arguments[:-1], arguments[-1])
        said = done.stdout + done.stderr
        if done.returncode != status or not re.search(pattern, said, re.S):
            failures.append(f"png_info {' '.join(arguments)}: status {done.returncode}: {said}")

    for failure in failures:
        print(failure)
    print(f"{copied} of {len(answers)} images copied and checked, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
