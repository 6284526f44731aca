#!/usr/bin/python3
"""Checks kolvena-cli's import of real drawings against independent readers.

SVG: the box of what librsvg draws when every shape is stroked and nothing is filled, clipped,
masked or hidden by a marker, on a page enlarged around the document (text and images, which
the import passes over, are not drawn). DXF: ezdxf's extents of the line and curve entities of
modelspace after block expansion, and its count of closed ones. Both readers see the file as it
is; only the import's own rules (closed contours win over open marks) explain a difference.

Run through scripts/check-real-files.sh, which installs the readers and the corpus.
"""

import argparse
import collections
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ProcessPoolExecutor, as_completed

PX_MM = 25.4 / 96
IMPORT_TIMEOUT = 60  # s; longer counts as a hang
REF_TIMEOUT = 120
MAX_COORD = 1e7  # the import drops anything farther out

DEFAULT_DIRS = ["/usr/share/openclipart", "/usr/share/librecad", "/usr/share/openscad/testdata"]

# Two drawings of each file: every shape filled, and every shape stroked with a hairline of
# about half a page pixel (librsvg has no non-scaling strokes, so the width is set per render
# and grows with a shape's transform: the fill is exact where there is area, the stroke sees
# lines). Nothing is clipped, masked or filtered, nothing outside the viewport is hidden, and
# what the import does not read (text, images) is not drawn.
CSS_COMMON = """
* { opacity: 1 !important; clip-path: none !important; mask: none !important;
    filter: none !important; marker: none !important; overflow: visible !important;
    stroke-dasharray: none !important; stroke-linejoin: bevel !important;
    stroke-linecap: butt !important; }
text, image, foreignObject { display: none !important; }
"""
CSS_FILL = "* { fill: #000 !important; fill-opacity: 1 !important; stroke: none !important; }"
CSS_STROKE = ("* { fill: none !important; stroke: #000 !important; stroke-opacity: 1 !important;"
              " stroke-width: WIDTHpx !important; }")


# ---------------------------------------------------------------- ours

def run_ours(cli, path):
    t0 = time.monotonic()
    try:
        r = subprocess.run([cli, "import", path, "--json"], capture_output=True, text=True,
                           timeout=IMPORT_TIMEOUT, errors="replace")
    except subprocess.TimeoutExpired:
        return {"status": "hang", "time": IMPORT_TIMEOUT}
    except OSError as e:
        return {"status": "crash", "code": None, "time": 0.0, "message": "cannot run: %s" % e}
    dt = time.monotonic() - t0
    if r.returncode != 0 and r.returncode != 1:
        return {"status": "crash", "code": r.returncode, "time": dt, "message": r.stderr[-300:]}
    if r.returncode == 1:
        return {"status": "refused", "time": dt, "message": r.stderr.strip()[:200]}
    try:
        out = json.loads(r.stdout)
    except ValueError:
        return {"status": "crash", "code": 0, "time": dt, "message": "output is not JSON"}
    polys = out["polylines"]
    pts = [p for line in polys for p in line]
    closed = sum(1 for p in polys
                 if len(p) >= 4 and math.hypot(p[0][0] - p[-1][0], p[0][1] - p[-1][1]) < 1e-6)
    box = None
    if pts:
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        box = [min(xs), min(ys), max(xs), max(ys)]
    return {"status": "ok", "time": dt, "box": box, "count": len(polys), "closed": closed,
            "dropped": out.get("dropped", 0)}


# ---------------------------------------------------------------- SVG

UNITS = {"": 1.0, "px": 1.0, "mm": 96 / 25.4, "cm": 96 / 2.54, "in": 96.0, "pt": 96 / 72,
         "pc": 16.0, "em": 16.0, "ex": 8.0}


def svg_size(path):
    """The document's size in px, roughly (it only sizes the page)."""
    with open(path, "rb") as f:
        head = f.read(65536).decode("utf-8", "replace")
    m = re.search(r"<(?:\w+:)?svg\b([^>]*)>", head, re.S)
    attrs = m.group(1) if m else ""

    def attr(name):
        a = re.search(r"(?<![\w:-])" + name + r"\s*=\s*[\"']([^\"']*)[\"']", attrs)
        return a.group(1).strip() if a else None

    vb = None
    if attr("viewBox"):
        try:
            vb = [float(v) for v in re.split(r"[\s,]+", attr("viewBox"))][:4]
        except ValueError:
            vb = None

    def length(name, i):
        v = attr(name)
        if v:
            n = re.match(r"([-+]?[\d.]+(?:[eE][-+]?\d+)?)\s*([a-z%]*)", v)
            if n and n.group(2) in UNITS:
                return float(n.group(1)) * UNITS[n.group(2)]
        if vb and len(vb) == 4:
            return vb[i]
        return 100.0

    w, h = length("width", 2), length("height", 3)
    return (w if w > 0 else 100.0), (h if h > 0 else 100.0)


def with_namespace(path, tmp):
    """The file itself, or a copy whose root names the SVG namespace that it forgot (the import
    takes such a document as SVG; librsvg would draw nothing)."""
    with open(path, "rb") as f:
        data = f.read()
    m = re.search(rb"<((?:\w+:)?svg)\b([^>]*)>", data[:65536])
    if not m or b'xmlns="http://www.w3.org/2000/svg"' in m.group(2) or b"xmlns='http://www.w3.org/2000/svg'" in m.group(2):
        return path
    copy = os.path.join(tmp, "ns.svg")
    with open(copy, "wb") as f:
        f.write(data[:m.end(1)] + b' xmlns="http://www.w3.org/2000/svg"' + data[m.end(1):])
    return copy


def render_box(src, tmp, css_text, z, left, top, pw, ph):
    png = os.path.join(tmp, "ref.png")
    css = os.path.join(tmp, "ref.css")
    with open(css, "w") as f:
        f.write(css_text)
    r = subprocess.run(["rsvg-convert", "-u", "-s", css, "-z", repr(z), "--left", repr(left), "--top", repr(top),
                        "--page-width", str(pw), "--page-height", str(ph), "-o", png, src],
                       capture_output=True, timeout=REF_TIMEOUT)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.decode("utf-8", "replace").strip()[:200] or "librsvg failed")
    import numpy as np
    from PIL import Image
    Image.MAX_IMAGE_PIXELS = None
    a = np.asarray(Image.open(png).convert("RGBA"))[:, :, 3]
    ys, xs = np.nonzero(a > 0)
    if len(xs) == 0:
        return None, False
    x0, x1, y0, y1 = int(xs.min()), int(xs.max()), int(ys.min()), int(ys.max())
    clipped = x0 == 0 or y0 == 0 or x1 == a.shape[1] - 1 or y1 == a.shape[0] - 1
    # page pixels -> document px -> mm, Y up
    X0, X1 = (x0 - left) / z, (x1 + 1 - left) / z
    Y0, Y1 = (y0 - top) / z, (y1 + 1 - top) / z
    return [X0 * PX_MM, -Y1 * PX_MM, X1 * PX_MM, -Y0 * PX_MM], clipped


def ref_svg(path, tmp, ours_box=None):
    try:
        w, h = svg_size(path)
        src = with_namespace(path, tmp)
    except OSError as e:
        return {"status": "failed", "message": str(e)}
    # The page holds the document and whatever the import found, with room around: geometry
    # far outside the document must be on it to be seen at all.
    ext = [0.0, 0.0, w, h]
    if ours_box:
        ext = [min(ext[0], ours_box[0] / PX_MM), min(ext[1], -ours_box[3] / PX_MM),
               max(ext[2], ours_box[2] / PX_MM), max(ext[3], -ours_box[1] / PX_MM)]
    s = max(ext[2] - ext[0], ext[3] - ext[1], 1.0)
    for margin in (1.0, 6.0):
        z = 2400.0 / ((2 * margin + 1) * s)
        left, top = (margin * s - ext[0]) * z, (margin * s - ext[1]) * z
        pw = math.ceil((2 * margin * s + ext[2] - ext[0]) * z)
        ph = math.ceil((2 * margin * s + ext[3] - ext[1]) * z)
        try:
            fill, c1 = render_box(src, tmp, CSS_COMMON + CSS_FILL, z, left, top, pw, ph)
            stroke, c2 = render_box(src, tmp, CSS_COMMON + CSS_STROKE.replace("WIDTH", "%.6g" % (0.6 / z)),
                                    z, left, top, pw, ph)
        except subprocess.TimeoutExpired:
            return {"status": "failed", "message": "librsvg timed out"}
        except RuntimeError as e:
            return {"status": "failed", "message": str(e)}
        if (c1 or c2) and margin < 6.0:
            continue
        if fill is None and stroke is None:
            return {"status": "empty"}
        return {"status": "ok", "fill": fill, "stroke": stroke, "pixel_mm": PX_MM / z, "clipped": c1 or c2}
    return {"status": "failed", "message": "unreachable"}


def judge_svg(ours, ref):
    if ours["status"] in ("crash", "hang"):
        return ours["status"], ""
    if ref["status"] == "failed":
        return "reference failed", ref.get("message", "")
    ref_empty = ref["status"] == "empty"
    ours_empty = ours["status"] != "ok" or ours["box"] is None
    if ref_empty and ours_empty:
        return "agree", "both empty"
    if ref_empty:
        return "disagree", "librsvg draws nothing"
    if ours["status"] == "refused":
        return "disagree", "refused: " + ours["message"]
    if ours_empty:
        return "disagree", "nothing imported"
    ob = ours["box"]
    boxes = [b for b in (ref["fill"], ref["stroke"]) if b]
    union = [min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes)]
    size = max(union[2] - union[0], union[3] - union[1])
    tol = max(3 * ref["pixel_mm"], 0.005 * size)
    d = min(max(abs(a - b) for a, b in zip(rb, ob)) for rb in boxes)
    if d <= tol:
        return "agree", ""
    inside = (ob[0] >= union[0] - tol and ob[1] >= union[1] - tol and ob[2] <= union[2] + tol and
              ob[3] <= union[3] + tol)
    if ours["dropped"] > 0 and inside:
        return "explained", "open marks dropped"
    return "disagree", "boxes differ by %.3g mm (tolerance %.3g)" % (d, tol)


# ---------------------------------------------------------------- DXF

CURVES = {"LINE", "LWPOLYLINE", "POLYLINE", "ARC", "CIRCLE", "ELLIPSE", "SPLINE"}


def ref_dxf(path):
    import ezdxf
    from ezdxf import bbox, recover
    try:
        doc, _ = recover.readfile(path)
    except Exception as e:  # noqa: BLE001 - any failure of the reference excludes the file
        return {"status": "failed", "message": ("%s: %s" % (type(e).__name__, e))[:200]}
    factor = 25.4 if doc.header.get("$INSUNITS", 4) == 1 else 1.0
    prims = []

    def walk(entities, depth):
        for e in entities:
            t = e.dxftype()
            if t == "INSERT":
                if depth >= 16:
                    continue
                try:
                    for cell in e.multi_insert():
                        walk(list(cell.virtual_entities()), depth + 1)
                except Exception:  # noqa: BLE001 - the import skips such a reference too
                    continue
            elif t in CURVES:
                if t == "POLYLINE" and (e.is_poly_face_mesh or e.is_polygon_mesh):
                    continue
                prims.append(e)
            if len(prims) > 2_000_000:
                raise RuntimeError("too many entities")

    try:
        walk(doc.modelspace(), 0)
    except Exception as e:  # noqa: BLE001
        return {"status": "failed", "message": ("%s: %s" % (type(e).__name__, e))[:200]}

    def closed(e):
        t = e.dxftype()
        if t == "CIRCLE":
            return True
        if t == "ELLIPSE":
            span = (e.dxf.end_param - e.dxf.start_param) % (2 * math.pi)
            return span < 1e-9 or abs(span - 2 * math.pi) < 1e-9
        if t == "LWPOLYLINE":
            pts = list(e.vertices())
            return e.closed or (len(pts) > 2 and math.dist(pts[0], pts[-1]) <= 0.05)
        if t == "POLYLINE":
            pts = [v.dxf.location for v in e.vertices]
            return e.is_closed or (len(pts) > 2 and math.dist(pts[0][:2], pts[-1][:2]) <= 0.05)
        if t == "SPLINE":
            pts = e.control_points if len(e.control_points) else e.fit_points
            return e.closed or (len(pts) > 2 and math.dist(pts[0][:2], pts[-1][:2]) <= 0.05)
        return False

    all_box, closed_box, n_closed = None, None, 0

    def grow(b, e):
        return e if b is None else [min(b[0], e[0]), min(b[1], e[1]), max(b[2], e[2]), max(b[3], e[3])]

    for e in prims:
        try:
            ext = bbox.extents([e])
        except Exception:  # noqa: BLE001 - an entity the reference cannot measure
            continue
        if not ext.has_data:
            continue
        b = [ext.extmin.x * factor, ext.extmin.y * factor, ext.extmax.x * factor, ext.extmax.y * factor]
        if not all(math.isfinite(v) and abs(v) <= MAX_COORD for v in b):
            continue
        all_box = grow(all_box, b)
        try:
            is_closed = closed(e)
        except Exception:  # noqa: BLE001
            is_closed = False
        # a closed polyline of two vertices, or any closed entity without area, is no contour
        if is_closed and max(b[2] - b[0], b[3] - b[1]) > 0.1 and min(b[2] - b[0], b[3] - b[1]) > 1e-6 and \
                not (e.dxftype() == "LWPOLYLINE" and len(e) < 3 and not any(v[4] for v in e.get_points())) and \
                not (e.dxftype() == "POLYLINE" and len(e.vertices) < 3 and
                     not any(v.dxf.get("bulge", 0) for v in e.vertices)):
            n_closed += 1
            closed_box = grow(closed_box, b)
    return {"status": "ok" if all_box else "empty", "box": all_box, "closed_box": closed_box,
            "closed": n_closed, "entities": len(prims)}


def judge_dxf(ours, ref):
    if ours["status"] in ("crash", "hang"):
        return ours["status"], ""
    if ref["status"] == "failed":
        return "reference failed", ref.get("message", "")
    ours_empty = ours["status"] != "ok" or ours["box"] is None
    if ref["status"] == "empty":
        return ("agree", "both empty") if ours_empty else ("disagree", "ezdxf finds no lines")
    if ours["status"] == "refused":
        return "disagree", "refused: " + ours["message"]
    if ours_empty:
        return "disagree", "nothing imported"
    rb, ob, cb = ref["box"], ours["box"], ref["closed_box"]
    size = max(rb[2] - rb[0], rb[3] - rb[1])
    tol = 0.1 + 1e-4 * size
    near = lambda p, q: max(abs(a - b) for a, b in zip(p, q)) <= tol  # noqa: E731
    within = lambda p, q: (p[0] >= q[0] - tol and p[1] >= q[1] - tol and  # noqa: E731
                           p[2] <= q[2] + tol and p[3] <= q[3] + tol)
    if ours["closed"] == 0:
        if ref["closed"] > 0:
            return "disagree", "ezdxf has %d closed entities, the import none" % ref["closed"]
        return ("agree", "") if near(ob, rb) else ("disagree", "open lines' boxes differ")
    if ours["closed"] < ref["closed"]:
        return "disagree", "%d closed contours for %d closed entities" % (ours["closed"], ref["closed"])
    if not within(ob, rb):
        return "disagree", "contours outside ezdxf's extents"
    if cb and not within(cb, ob):
        return "disagree", "closed entities outside the imported contours"
    if ours["dropped"] == 0 and not near(ob, rb):
        return "disagree", "boxes differ, nothing dropped"
    return "agree", ""


# ---------------------------------------------------------------- driver

def check(cli, path):
    kind = "svg" if path.lower().endswith(".svg") else "dxf"
    ours = run_ours(cli, path)
    with tempfile.TemporaryDirectory(prefix="kolvena-check-") as tmp:
        try:
            ref = ref_svg(path, tmp, ours.get("box")) if kind == "svg" else ref_dxf(path)
        except Exception as e:  # noqa: BLE001 - the reference failed, not the import
            ref = {"status": "failed", "message": ("%s: %s" % (type(e).__name__, e))[:200]}
    verdict, why = (judge_svg if kind == "svg" else judge_dxf)(ours, ref)
    return {"file": path, "kind": kind, "verdict": verdict, "why": why, "ours": ours, "ref": ref}


def corpus(paths):
    files = []
    for p in paths:
        if os.path.isfile(p):
            files.append(p)
            continue
        for d, _, names in os.walk(p):
            for n in names:
                if n.lower().endswith((".svg", ".dxf")):
                    files.append(os.path.join(d, n))
    return sorted(set(files))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--cli", required=True)
    ap.add_argument("--jobs", type=int, default=max(1, (os.cpu_count() or 2) // 2))
    ap.add_argument("--limit", type=int, default=0, help="check a random sample of this many files")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--out", default="", help="folder for results.jsonl (default: a temporary one)")
    ap.add_argument("paths", nargs="*")
    a = ap.parse_args()
    files = corpus(a.paths or DEFAULT_DIRS)
    if a.limit and len(files) > a.limit:
        files = sorted(random.Random(a.seed).sample(files, a.limit))
    if not files:
        print("check-real-files: no SVG or DXF files found", file=sys.stderr)
        return 2
    out = a.out or tempfile.mkdtemp(prefix="kolvena-real-files-")
    os.makedirs(out, exist_ok=True)
    # A copy of the program, so that a rebuild meanwhile changes nothing under way.
    cli = os.path.join(out, "kolvena-cli")
    shutil.copy2(a.cli, cli)
    print("checking %d files with %d jobs; results in %s/results.jsonl" % (len(files), a.jobs, out))
    t0 = time.monotonic()
    results = []
    with ProcessPoolExecutor(a.jobs) as pool, open(os.path.join(out, "results.jsonl"), "w") as log:
        futures = [pool.submit(check, cli, f) for f in files]
        for k, fut in enumerate(as_completed(futures), 1):
            r = fut.result()
            results.append(r)
            log.write(json.dumps(r) + "\n")
            if k % 200 == 0:
                print("  %d / %d" % (k, len(files)), flush=True)
    wall = time.monotonic() - t0

    ok = True
    for kind, target in (("svg", 98.0), ("dxf", 99.5)):
        rs = [r for r in results if r["kind"] == kind]
        if not rs:
            continue
        c = collections.Counter(r["verdict"] for r in rs)
        judged = c["agree"] + c["disagree"] + c["crash"] + c["hang"]
        pct = 100.0 * c["agree"] / judged if judged else 100.0
        times = [r["ours"]["time"] for r in rs]
        print("\n%s: %d files" % (kind.upper(), len(rs)))
        for v in ("agree", "explained", "disagree", "crash", "hang", "reference failed"):
            print("  %-17s %6d" % (v, c[v]))
        print("  agreement        %6.2f %% of %d judged (target %.1f %%)" % (pct, judged, target))
        print("  import time      median %.3f s, max %.2f s, total %.1f s" %
              (statistics.median(times), max(times), sum(times)))
        reasons = collections.Counter(r["why"].split(" by ")[0].split(":")[0]
                                      for r in rs if r["verdict"] == "disagree")
        for why, n in reasons.most_common(8):
            print("    %5d  %s" % (n, why))
        bad = [r for r in rs if r["verdict"] in ("disagree", "crash", "hang")]
        for r in bad[:10]:
            print("    %s: %s %s" % (r["verdict"], r["file"], r["why"]))
        ok = ok and c["crash"] == 0 and c["hang"] == 0 and pct >= target
    print("\nwall time %.1f s" % wall)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
