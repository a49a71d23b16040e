#!/usr/bin/env python3
"""Helper of scripts/regression-run.sh (standard library only).

  list TREE SCRATCH LIMIT     find the documents under TREE/PKG/..., print one TSV line per file
  peer KIND FILE              plain peer text of an html, xml, json, txt or epub file
  unpack ARCHIVE DEST         unpack a zip or tar archive, print KIND<TAB>PATH of its documents
  report OUT [THRESHOLD]      word recall of every file, per-kind summary, OUT/results.tsv

Words are runs of Unicode letters, marks and digits, after NFKC folding and case folding;
each Han, kana or Hangul character is a word of its own, since CJK text has no spaces.
Recall is taken over multisets: a word the peer prints three times has to be in our text
three times to count three times.  The TSV also has the set recall and, for files below
the threshold, the joined recall (distinct peer words found in our words run together).
"""

import collections
import gzip
import html.parser
import json
import os
import re
import shutil
import statistics
import sys
import tarfile
import unicodedata
import xml.etree.ElementTree as ET
import zipfile

# Extension (lower case) -> kind.  Templates are read as the documents they make.
KINDS = {
    "pdf": "pdf", "doc": "doc", "docx": "docx", "xls": "xls", "xlsx": "xlsx",
    "ppt": "ppt", "pptx": "pptx", "odt": "odt", "ott": "odt", "ods": "ods",
    "ots": "ods", "odp": "odp", "otp": "odp", "rtf": "rtf", "html": "html",
    "htm": "html", "xhtml": "html", "xml": "xml", "json": "json", "epub": "epub",
    "txt": "txt", "zip": "zip", "tar": "tar", "tgz": "tar.gz", "tar.gz": "tar.gz",
    "7z": "7z",
}
# Single documents shipped gzip-compressed (foo.pdf.gz): run on a decompressed copy.
GZ_INNER = set(KINDS) - {"tar", "tgz", "tar.gz", "zip", "7z"}
ARCHIVE_KINDS = {"zip", "tar", "tar.gz"}


def kind_of(name):
    low = name.lower()
    if low.endswith(".tar.gz"):
        return "tar.gz", False
    stem, ext = os.path.splitext(low)
    ext = ext[1:]
    if ext == "gz":
        inner = os.path.splitext(stem)[1][1:]
        if inner in GZ_INNER:
            return KINDS[inner], True
        return None, False
    return KINDS.get(ext), False


# ---------------------------------------------------------------- list

def cmd_list(tree, scratch, limit):
    limit = int(limit)
    per_kind = collections.defaultdict(lambda: collections.defaultdict(list))
    for pkg in sorted(os.listdir(tree)):
        root = os.path.join(tree, pkg)
        if not os.path.isdir(root):
            continue
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for fn in sorted(filenames):
                path = os.path.join(dirpath, fn)
                if os.path.islink(path) or not os.path.isfile(path):
                    continue
                if "\t" in path or "\n" in path:
                    continue
                kind, gz = kind_of(fn)
                if kind is None or os.path.getsize(path) == 0:
                    continue
                per_kind[kind][pkg].append((path, gz))
    seq = 0
    for kind in sorted(per_kind):
        # Round-robin over the packages, so a --limit still samples every producer.
        queues = [collections.deque(per_kind[kind][p]) for p in sorted(per_kind[kind])]
        names = sorted(per_kind[kind])
        taken = 0
        while any(queues) and (limit <= 0 or taken < limit):
            for name, q in zip(names, queues):
                if not q or (0 < limit <= taken):
                    continue
                path, gz = q.popleft()
                rel = os.path.relpath(path, os.path.join(tree, name))
                run = path
                if gz:
                    run = os.path.join(scratch, name, rel[:-3])
                    os.makedirs(os.path.dirname(run), exist_ok=True)
                    if not os.path.exists(run):
                        with gzip.open(path, "rb") as src, open(run + ".part", "wb") as dst:
                            shutil.copyfileobj(src, dst)
                        os.replace(run + ".part", run)
                seq += 1
                taken += 1
                print(f"{seq:05d}\t{kind}\t{name}\t{run}\t/{rel}")


# ---------------------------------------------------------------- peers

def decode_text(data):
    """Decodes a plain text file: BOM, else UTF-8, else the first legacy code page that fits."""
    for bom, enc in ((b"\xff\xfe\x00\x00", "utf-32-le"), (b"\x00\x00\xfe\xff", "utf-32-be"),
                     (b"\xef\xbb\xbf", "utf-8-sig"), (b"\xff\xfe", "utf-16-le"),
                     (b"\xfe\xff", "utf-16-be")):
        if data.startswith(bom):
            return data[len(bom):].decode(enc, "replace")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        pass
    # Double-byte CJK code pages put their bytes above 0x7f in pairs or longer runs, while
    # a Western code page's accented letters mostly stand alone between ASCII letters.
    high = re.findall(rb"[\x80-\xff]+", data)
    paired = sum(len(r) for r in high if len(r) >= 2)
    legacy = ("cp1252", "big5", "gb18030", "shift_jis", "euc-jp")
    if paired > 0.8 * sum(len(r) for r in high):
        legacy = ("big5", "gb18030", "shift_jis", "euc-jp", "cp1252")
    for enc in legacy:
        try:
            return data.decode(enc)
        except UnicodeDecodeError:
            pass
    return data.decode("latin-1")


_CHARSET = re.compile(rb"""<meta[^>]+charset\s*=\s*["']?([A-Za-z0-9_.:-]+)""", re.I)
_XMLDECL = re.compile(rb"""^\s*<\?xml[^>]*encoding\s*=\s*["']([A-Za-z0-9_.:-]+)["']""")


def decode_markup(data, declared_re):
    if data.startswith((b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff")):
        return decode_text(data)
    m = declared_re.search(data[:4096])
    if m:
        try:
            return data.decode(m.group(1).decode("ascii"), "replace")
        except LookupError:
            pass
    return decode_text(data)


class _HtmlText(html.parser.HTMLParser):
    SKIP = {"script", "style", "template", "noscript"}
    BLOCK = {"p", "div", "br", "li", "ul", "ol", "dl", "dt", "dd", "td", "th", "tr",
             "table", "h1", "h2", "h3", "h4", "h5", "h6", "title", "pre", "blockquote",
             "section", "article", "header", "footer", "nav", "aside", "hr", "caption",
             "figcaption", "address", "body", "head", "option"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []
        self.skip = 0

    def handle_starttag(self, tag, attrs):
        if tag in self.SKIP:
            self.skip += 1
        elif tag in self.BLOCK:
            self.parts.append("\n")

    def handle_endtag(self, tag):
        if tag in self.SKIP:
            self.skip = max(0, self.skip - 1)
        elif tag in self.BLOCK:
            self.parts.append("\n")

    def handle_data(self, data):
        if not self.skip:
            self.parts.append(data)


def html_text(text):
    p = _HtmlText()
    p.feed(text)
    p.close()
    return "".join(p.parts)


def xml_text(data):
    # Decoded here so that encodings expat does not know (GB 2312, Shift_JIS...) still parse.
    text = decode_markup(data, _XMLDECL)
    text = re.sub(r"^\s*<\?xml[^>]*\?>", "", text, count=1)
    root = ET.fromstring(text)
    # The document's string value: its text nodes in order, as they are.
    return "".join(root.itertext())


def json_strings(value, out):
    if isinstance(value, str):
        out.append(value)
    elif isinstance(value, list):
        for v in value:
            json_strings(v, out)
    elif isinstance(value, dict):
        for v in value.values():
            json_strings(v, out)


def json_text(data):
    out = []
    json_strings(json.loads(decode_text(data)), out)
    return "\n".join(out)


def epub_text(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        order = []
        try:
            cont = ET.fromstring(z.read("META-INF/container.xml"))
            opf_name = next(e.get("full-path") for e in cont.iter() if e.tag.endswith("rootfile"))
            opf = ET.fromstring(z.read(opf_name))
            base = os.path.dirname(opf_name)
            items = {e.get("id"): e.get("href") for e in opf.iter() if e.tag.endswith("}item")}
            for e in opf.iter():
                if e.tag.endswith("}itemref") and e.get("idref") in items:
                    href = items[e.get("idref")].split("#")[0]
                    order.append(os.path.normpath(os.path.join(base, href)).replace(os.sep, "/"))
        except (KeyError, StopIteration, ET.ParseError):
            pass
        if not order:
            order = sorted(n for n in names if n.lower().endswith((".xhtml", ".html", ".htm")))
        parts = []
        # A spine may name one file several times (by fragment); it is read once.
        for n in dict.fromkeys(order):
            if n in names:
                parts.append(html_text(decode_markup(z.read(n), _CHARSET)))
        return "\n".join(parts)


def cmd_peer(kind, path):
    if kind == "epub":
        text = epub_text(path)
    else:
        with open(path, "rb") as f:
            data = f.read()
        if kind == "html":
            text = html_text(decode_markup(data, _CHARSET))
        elif kind == "xml":
            text = xml_text(data)
        elif kind == "json":
            text = json_text(data)
        elif kind == "txt":
            # Overstruck bold and underline of formatted manuals (X BS X, _ BS X) read as X.
            text = re.sub(r"[^\n]\x08", "", decode_text(data))
        else:
            sys.exit(f"no plain peer for {kind}")
    sys.stdout.write(text)


def looks_like_text(path):
    with open(path, "rb") as f:
        head = f.read(8192)
    if not head or b"\0" in head:
        return False
    try:
        head.decode("utf-8")
    except UnicodeDecodeError as e:
        return e.start >= len(head) - 3  # a character cut at the end of the sample
    return True


def cmd_unpack(archive, dest):
    """Unpacks a zip or tar archive (paths kept inside DEST), lists its documents."""
    low = archive.lower()
    if low.endswith(".zip"):
        with zipfile.ZipFile(archive) as z:
            z.extractall(dest)
    else:
        with tarfile.open(archive) as t:
            t.extractall(dest, filter="data")
    for dirpath, dirnames, filenames in os.walk(dest):
        dirnames.sort()
        for fn in sorted(filenames):
            path = os.path.join(dirpath, fn)
            if os.path.islink(path) or "\t" in path or "\n" in path:
                continue
            kind, gz = kind_of(fn)
            if kind is None and looks_like_text(path):
                kind = "txt"  # README, LICENSE and the like
            if kind is None:
                continue
            if gz:
                with gzip.open(path, "rb") as src, open(path[:-3], "wb") as dst:
                    shutil.copyfileobj(src, dst)
                path = path[:-3]
            print(f"{kind}\t{path}")


# ---------------------------------------------------------------- words and report

def _word_pattern():
    def is_cjk(cp):
        return (0x3400 <= cp <= 0x4DBF or 0x4E00 <= cp <= 0x9FFF or 0xF900 <= cp <= 0xFAFF
                or 0x20000 <= cp <= 0x3FFFF or 0x3040 <= cp <= 0x30FF or 0x31F0 <= cp <= 0x31FF
                or 0xFF66 <= cp <= 0xFF9F or 0xAC00 <= cp <= 0xD7AF)

    def ranges(pred):
        out, start = [], None
        for cp in range(0x110000):
            if pred(cp):
                if start is None:
                    start = cp
            elif start is not None:
                out.append((start, cp - 1))
                start = None
        if start is not None:
            out.append((start, 0x10FFFF))
        return "".join(re.escape(chr(a)) if a == b else f"{re.escape(chr(a))}-{re.escape(chr(b))}"
                       for a, b in out)

    word = ranges(lambda cp: not is_cjk(cp) and unicodedata.category(chr(cp))[0] in "LNM")
    cjk = ranges(is_cjk)
    return re.compile(f"[{cjk}]|[{word}]+")


_WORDS = None


def words(text):
    global _WORDS
    if _WORDS is None:
        _WORDS = _word_pattern()
    return collections.Counter(_WORDS.findall(unicodedata.normalize("NFKC", text).casefold()))


def joined_recall(peer, ours):
    """Share of the peer's distinct words found anywhere in our words run together: tells
    text that is missing from text that is only printed without separators."""
    joined = "".join(ours.elements())
    return sum(1 for w in peer if w in joined) / len(peer)


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except FileNotFoundError:
        return ""


def read_meta(path):
    meta = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            k, _, v = line.rstrip("\n").partition("=")
            meta[k] = v
    return meta


COLUMNS = ["id", "kind", "package", "path", "status", "exit", "signal", "wall_s", "cpu_s",
           "peak_rss_kb", "our_words", "peer", "peer_status", "peer_words", "recall", "set_recall",
           "joined_recall"]


def cmd_report(out, threshold="0.9"):
    threshold = float(threshold)
    files = os.path.join(out, "files")
    rows = []
    for name in sorted(os.listdir(files)):
        if not name.endswith(".meta"):
            continue
        m = read_meta(os.path.join(files, name))
        base = os.path.join(files, m["id"])
        ours = words(read_text(base + ".ours"))
        row = dict(m)
        row["our_words"] = sum(ours.values())
        row["peer_words"] = ""
        row["recall"] = ""
        row["set_recall"] = ""
        row["joined_recall"] = ""
        if m["peer_status"] == "ok":
            peer = words(read_text(base + ".peer"))
            total = sum(peer.values())
            row["peer_words"] = total
            if total == 0:
                row["peer_status"] = "empty"
            else:
                hit = sum(min(c, ours[w]) for w, c in peer.items())
                row["recall"] = f"{hit / total:.4f}"
                row["set_recall"] = f"{sum(1 for w in peer if w in ours) / len(peer):.4f}"
                if hit / total < threshold:
                    row["joined_recall"] = f"{joined_recall(peer, ours):.4f}"
        rows.append(row)

    with open(os.path.join(out, "results.tsv"), "w", encoding="utf-8") as f:
        f.write("\t".join(COLUMNS) + "\n")
        for r in rows:
            f.write("\t".join(str(r.get(c, "")) for c in COLUMNS) + "\n")

    lines = []
    say = lines.append
    by_kind = collections.defaultdict(list)
    for r in rows:
        by_kind[r["kind"]].append(r)
    say(f"{len(rows)} files; recall = share of the peer's words (multiset) found in our text;"
        f" listed below {threshold}")
    say("")
    head = ("kind", "files", "crash", "t/o", "maxRSS_MB", "medRSS_MB", "max_wall_s",
            "compared", "med_recall", f"<{threshold}", "peer_fail")
    fmt = "{:<7} {:>5} {:>5} {:>4} {:>9} {:>9} {:>10} {:>8} {:>10} {:>5} {:>9}"
    say(fmt.format(*head))
    tot = collections.Counter()
    for kind in sorted(by_kind):
        rs = by_kind[kind]
        rss = [int(r["peak_rss_kb"]) for r in rs if r["peak_rss_kb"].isdigit()]
        wall = [float(r["wall_s"]) for r in rs if r["wall_s"]]
        rec = [float(r["recall"]) for r in rs if r["recall"]]
        c = collections.Counter(
            crash=sum(r["status"] == "crash" for r in rs),
            timeout=sum(r["status"] == "timeout" for r in rs),
            low=sum(1 for x in rec if x < threshold),
            pfail=sum(r["peer_status"] != "ok" for r in rs),
            files=len(rs), compared=len(rec))
        tot.update(c)
        say(fmt.format(kind, c["files"], c["crash"], c["timeout"],
                       f"{max(rss) / 1024:.0f}" if rss else "-",
                       f"{statistics.median(rss) / 1024:.0f}" if rss else "-",
                       f"{max(wall):.2f}" if wall else "-", c["compared"],
                       f"{statistics.median(rec):.3f}" if rec else "-", c["low"], c["pfail"]))
    say(fmt.format("all", tot["files"], tot["crash"], tot["timeout"], "", "", "", tot["compared"],
                   "", tot["low"], tot["pfail"]))

    def where(r):
        return f"{r['package']}:{r['path']}"

    bad = [r for r in rows if r["status"] in ("crash", "timeout")]
    say("")
    say(f"crashes and time-outs: {len(bad)}")
    for r in bad:
        say(f"  {r['status']:<7} exit={r['exit']} signal={r['signal'] or '-'} "
            f"wall={r['wall_s']}s cpu={r.get('cpu_s', '')}s {r['kind']:<6} {where(r)}")
    for kind in sorted(by_kind):
        low = sorted((r for r in by_kind[kind] if r["recall"] and float(r["recall"]) < threshold),
                     key=lambda r: float(r["recall"]))
        fails = [r for r in by_kind[kind] if r["peer_status"] != "ok"]
        if not low and not fails:
            continue
        say("")
        say(f"[{kind}] recall below {threshold}: {len(low)}; peer failed or empty: {len(fails)}")
        for r in low:
            say(f"  {float(r['recall']):.3f}  (set {float(r['set_recall']):.3f}, joined "
                f"{float(r['joined_recall']):.3f}; {r['peer_words']} peer words, {r['our_words']}"
                f" ours; {r['status']})  {where(r)}")
        for r in fails:
            say(f"  peer {r['peer_status']} ({r['peer']})  {where(r)}")
    worst = sorted((r for r in rows if r["recall"]),
                   key=lambda r: (float(r["recall"]), float(r["joined_recall"] or 1)))[:20]
    say("")
    say("20 worst recalls (joined: distinct peer words found in our words run together):")
    for r in worst:
        say(f"  {float(r['recall']):.3f}  joined {float(r['joined_recall']):.3f}  "
            f"{r['kind']:<6} {where(r)}")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(out, "summary.txt"), "w", encoding="utf-8") as f:
        f.write(text)
    sys.stdout.write(text)


def main(argv):
    cmds = {"list": cmd_list, "peer": cmd_peer, "unpack": cmd_unpack, "report": cmd_report}
    if len(argv) < 2 or argv[1] not in cmds:
        sys.exit(__doc__)
    cmds[argv[1]](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
