#!/usr/bin/env bash
# Regression run of dlp-extract over real documents. Debian packages that ship documents made
# by many producers are downloaded (never installed) and unpacked; dlp-extract reads every
# document under a time and memory limit, and its words are compared with a peer extractor's
# (pdftotext, catdoc, xls2csv, catppt, xlsx2csv, docx2txt, LibreOffice, or a plain parser).
# Kept out of the test command: it needs the package archive and takes a while.
set -euo pipefail

SELF=$(readlink -f "${BASH_SOURCE[0]}")
HERE=$(dirname "$SELF")
REPO=$(dirname "$HERE")
HELPER=$HERE/regression_compare.py

# Packages holding the documents, each with why it is here.
PACKAGES=(
  "golang-github-gabriel-vasile-mimetype-dev|a file-type detector's samples: doc, xls, ppt, OOXML, ODF templates, html, json, zip, tar, 7z"
  "clamav-testfiles|an antivirus test corpus: OLE doc, ppt, rtf, pdf, html, zip, tgz, 7z"
  "forensics-samples-files|forensic samples: docx and odt from office suites, pdf from several producers"
  "libgdata-tests|office uploads of a Google Data client's tests: doc, xls, ppt, odt, ods"
  "libjcifs-java-doc|a Word .doc example beside javadoc HTML"
  "metastudent|a Word .doc report and its PDF"
  "libsystemc-doc|PowerPoint .ppt slide decks and PDF manuals made outside LaTeX"
  "libspreadsheet-parseexcel-perl|an Excel parser's test workbooks: .xls of several BIFF versions"
  "r-cran-readxl|readxl's example workbooks, .xls and .xlsx"
  "r-cran-openxlsx|openxlsx's test and example .xlsx workbooks"
  "r-cran-officer|officer's Word, PowerPoint and Excel templates (docx, pptx, xlsx)"
  "xlsx2csv|xlsx2csv's test workbooks: dates, escapes, shared strings, odd writers"
  "python3-docx|python-docx's default Word template"
  "live-manual-odf|the Debian Live manual as ODT in several languages"
  "python3-relatorio|report templates: odt, ods, odp"
  "python-odf-doc|odfpy's example spreadsheets and text documents"
  "calligrawords-data|Calligra Words' ODT templates, another ODF writer"
  "fonts-sil-padauk|Myanmar-script font documentation: odt, pdf"
  "fonts-sil-taiheritagepro|Tai Viet font documentation: xlsx, odt, pdf"
  "sc3-plugins-language|SuperCollider help: RTF written by macOS TextEdit, HTML"
  "cxref-doc|RTF and HTML written by a C cross-referencer"
  "afl++-doc|a fuzzer's small seed documents: rtf, pdf, zip, tar"
  "golang-github-jung-kurt-gofpdf-dev|PDFs written by a Go PDF library, JSON font files"
  "groff|PDFs written by gropdf and Ghostscript, groff HTML"
  "cups-filters|printing test PDFs from several producers, odt"
  "docbook-xsl-doc-pdf|a PDF reference written by Apache FOP"
  "libpdf-builder-perl|PDFs written by a Perl PDF library"
  "fonts-lxgw-wenkai-doc|a Chinese font specimen PDF"
  "fonts-cwtex-docs|Chinese (Big5) documentation: pdf, text, html"
  "debian-reference-zh-cn|the Debian Reference in Simplified Chinese: html, pdf, text"
  "debian-faq-zh-cn|the Debian FAQ in Simplified Chinese: html, pdf, text"
  "debian-edu-doc-zh-cn|the Debian Edu manual in Simplified Chinese: epub, pdf, html"
  "maint-guide-ja|the Debian New Maintainers' Guide in Japanese: html, pdf, text"
  "live-manual-epub|the Debian Live manual as EPUB in several languages"
  "json-schema-test-suite|JSON documents of the JSON Schema test suite"
)

usage() {
  cat <<EOF
Usage: scripts/regression-run.sh [OPTIONS]

Downloads the documents' Debian packages (apt-get download, dpkg-deb -x; nothing is
installed), runs dlp-extract and a peer extractor on every document, and prints per kind:
files, crashes, time-outs, peak memory, wall time, and the files whose word recall
against the peer is below the threshold. Per-file results go to OUT/results.tsv, the
summary to OUT/summary.txt, both outputs of every file to OUT/files/.

Options:
  --dlp-extract PATH  the binary to test (env DLP_EXTRACT; default: build/dlp-extract)
  --cache DIR         downloaded and unpacked packages (env DLP_REGRESSION_CACHE;
                      default: /var/tmp/dlp-regression/debs)
  --out DIR           output folder (env DLP_REGRESSION_OUT;
                      default: /var/tmp/dlp-regression/run-DATE-TIME)
  --limit N           at most N files of each kind, spread over the packages (default: all)
  --jobs N            files processed at once (default: 1)
  --timeout S         time limit of one dlp-extract run in seconds (default: 60)
  --mem BYTES         address-space limit of one dlp-extract run (default: 2147483648)
  --threshold R       recall below which a file is listed (default: 0.9)
  --peers-from RUN    take each peer's output from an earlier run's --out folder where it
                      read the same file (peers do not change; only dlp-extract runs)
  --report-only       only recompute results.tsv and the summary of an existing --out
  --help              this text

Everything runs at nice 10.
EOF
}

# ------------------------------------------------------------------------- one document

# lo_convert FILE FILTER OUTDIR: LibreOffice conversion with a private profile per job slot,
# so that parallel jobs never share one.
lo_convert() {
  local fd="" slot rc=0
  for slot in $(seq 1 "$JOBS"); do
    exec {fd}>"$LO_HOME/slot$slot.lock"
    if flock -n "$fd"; then break; fi
    exec {fd}>&-
    fd=""
  done
  [[ -n $fd ]] || return 90
  mkdir -p "$3"
  timeout -k 5 "$PEER_TIMEOUT" soffice "-env:UserInstallation=file://$LO_HOME/profile$slot" \
    --headless --norestore --nologo --nolockcheck --convert-to "$2" --outdir "$3" "$1" \
    >/dev/null 2>&1 || rc=$?
  exec {fd}>&-
  return "$rc"
}

# peer KIND FILE SCRATCHDIR DEPTH: the peer's text of FILE on stdout; PEER_TOOL names it.
peer() {
  local kind=$1 f=$2 dir=$3 depth=$4 out
  case $kind in
    pdf) PEER_TOOL=pdftotext; timeout -k 5 "$PEER_TIMEOUT" pdftotext -enc UTF-8 "$f" - ;;
    doc) PEER_TOOL=catdoc; timeout -k 5 "$PEER_TIMEOUT" catdoc -d utf-8 "$f" ;;
    xls) PEER_TOOL=xls2csv; timeout -k 5 "$PEER_TIMEOUT" xls2csv -d utf-8 "$f" ;;
    ppt) PEER_TOOL=catppt; timeout -k 5 "$PEER_TIMEOUT" catppt -d utf-8 "$f" ;;
    xlsx) PEER_TOOL=xlsx2csv; timeout -k 5 "$PEER_TIMEOUT" xlsx2csv -a -p '' "$f" ;;
    docx) PEER_TOOL=docx2txt; timeout -k 5 "$PEER_TIMEOUT" docx2txt "$f" - ;;
    odt | rtf)
      PEER_TOOL=soffice-txt
      out=$dir/lo.$depth
      lo_convert "$f" 'txt:Text (encoded):UTF8' "$out" || return
      cat "$out"/*.txt
      ;;
    ods)
      # Every sheet (the last field, -1), one CSV file each.
      PEER_TOOL=soffice-csv
      out=$dir/lo.$depth
      lo_convert "$f" 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' \
        "$out" || return
      cat "$out"/*.csv
      ;;
    pptx | odp)
      PEER_TOOL=soffice-pdf+pdftotext
      out=$dir/lo.$depth
      lo_convert "$f" pdf "$out" || return
      local pdf
      for pdf in "$out"/*.pdf; do pdftotext -enc UTF-8 "$pdf" - || return; done
      ;;
    html | xml | json | txt | epub)
      PEER_TOOL=python-$kind
      timeout -k 5 "$PEER_TIMEOUT" python3 "$HELPER" peer "$kind" "$f"
      ;;
    zip | tar | tar.gz)
      # The peers' texts of the documents inside (two levels of archives deep).
      PEER_TOOL=unpack+peers
      ((depth < 2)) || return 0
      out=$dir/unpacked.$depth
      local list m_kind m_path i=0
      list=$(python3 "$HELPER" unpack "$f" "$out") || return
      while IFS=$'\t' read -r m_kind m_path; do
        [[ -n $m_kind ]] || continue
        i=$((i + 1))
        mkdir -p "$dir/member.$depth.$i"
        peer "$m_kind" "$m_path" "$dir/member.$depth.$i" $((depth + 1)) || true
        echo
      done <<<"$list"
      PEER_TOOL=unpack+peers
      ;;
    *) PEER_TOOL=none; return 91 ;;
  esac
}

worker() {
  local id kind pkg path rel
  IFS=$'\t' read -r id kind pkg path rel <<<"$1"
  local base=$OUT/files/$id
  local rc=0 wall="" user="" sys="" cpu="" rss="" signal="" status

  /usr/bin/time -f '%e %U %S %M' -o "$base.time" \
    timeout -k 5 "$TIMEOUT" prlimit --as="$MEM" -- "$DLP_EXTRACT" "$path" \
    >"$base.ours" 2>"$base.ours.err" || rc=$?
  if [[ -s $base.time ]]; then
    read -r wall user sys rss < <(tail -n 1 "$base.time")
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    signal=$(sed -n 's/^Command terminated by signal \([0-9]*\).*/\1/p' "$base.time")
  fi
  if ((rc == 124)) || { ((rc == 137)) && [[ -z $signal ]]; }; then
    status=timeout
  elif [[ -n $signal ]] || ((rc >= 128)); then
    status=crash
  elif ((rc != 0)); then
    status=error
  else
    status=ok
  fi

  local prc=0 pstatus scratch=$OUT/scratch/$id earlier=${PEERS_FROM:+$PEERS_FROM/files/$id}
  if [[ -n $earlier && -f $earlier.meta ]] && grep -qxF "path=$rel" "$earlier.meta"; then
    # The peer's output of an earlier run over the same file.
    cp "$earlier.peer" "$base.peer"
    cp "$earlier.peer.err" "$base.peer.err"
    PEER_TOOL=$(sed -n 's/^peer=//p' "$earlier.meta")
    pstatus=$(sed -n 's/^peer_status=//p' "$earlier.meta")
  else
    mkdir -p "$scratch"
    PEER_TOOL=none
    peer "$kind" "$path" "$scratch" 0 >"$base.peer" 2>"$base.peer.err" || prc=$?
    case $prc in
      0) pstatus=ok ;;
      91) pstatus=none ;;
      124 | 137) pstatus=timeout ;;
      *) pstatus=failed-$prc ;;
    esac
    rm -rf "$scratch"
  fi

  cat >"$base.meta" <<EOF
id=$id
kind=$kind
package=$pkg
path=$rel
status=$status
exit=$rc
signal=$signal
wall_s=$wall
cpu_s=$cpu
peak_rss_kb=$rss
peer=$PEER_TOOL
peer_status=$pstatus
EOF
  printf '[%s/%s] %-6s %-7s %5ss %7sKB peer:%-7s %s:%s\n' \
    "$id" "$TOTAL" "$kind" "$status" "$wall" "$rss" "$pstatus" "$pkg" "$rel"
}

if [[ ${1:-} == --worker ]]; then
  worker "$2"
  exit 0
fi

# ------------------------------------------------------------------------- the run

DLP_EXTRACT=${DLP_EXTRACT:-$REPO/build/dlp-extract}
CACHE=${DLP_REGRESSION_CACHE:-/var/tmp/dlp-regression/debs}
OUT=${DLP_REGRESSION_OUT:-/var/tmp/dlp-regression/run-$(date +%Y%m%d-%H%M%S)}
LIMIT=0
JOBS=1
TIMEOUT=60
PEER_TIMEOUT=180
MEM=2147483648
THRESHOLD=0.9
REPORT_ONLY=0
PEERS_FROM=""

while (($#)); do
  case $1 in
    --dlp-extract) DLP_EXTRACT=$2; shift 2 ;;
    --cache) CACHE=$2; shift 2 ;;
    --out) OUT=$2; shift 2 ;;
    --limit) LIMIT=$2; shift 2 ;;
    --jobs) JOBS=$2; shift 2 ;;
    --timeout) TIMEOUT=$2; shift 2 ;;
    --mem) MEM=$2; shift 2 ;;
    --threshold) THRESHOLD=$2; shift 2 ;;
    --peers-from) PEERS_FROM=$(readlink -f "$2"); shift 2 ;;
    --report-only) REPORT_ONLY=1; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "unknown option: $1 (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$LIMIT" "$JOBS" "$TIMEOUT" "$MEM"; do
  [[ $n =~ ^[0-9]+$ ]] || { echo "not a number: $n" >&2; exit 2; }
done
((JOBS >= 1)) || { echo "--jobs must be at least 1" >&2; exit 2; }

if ((REPORT_ONLY)); then
  python3 "$HELPER" report "$OUT" "$THRESHOLD"
  exit 0
fi

[[ -x $DLP_EXTRACT ]] || { echo "no dlp-extract at $DLP_EXTRACT (--dlp-extract or DLP_EXTRACT)" >&2; exit 2; }
DLP_EXTRACT=$(readlink -f "$DLP_EXTRACT")
renice -n 10 -p $$ >/dev/null

# Tools the run needs, installed only when one is missing.
missing=()
have() { command -v "$1" >/dev/null 2>&1; }
# apt-get as root (through sudo when the run is not root's).
as_root() { if (($(id -u) == 0)); then "$@"; else sudo "$@"; fi; }
have apt-get && have dpkg-deb || { echo "needs apt-get and dpkg-deb (Debian)" >&2; exit 2; }
have python3 || missing+=(python3)
[[ -x /usr/bin/time ]] || missing+=(time)
have prlimit && have flock || missing+=(util-linux)
have pdftotext || missing+=(poppler-utils)
have catdoc && have xls2csv && have catppt || missing+=(catdoc)
have xlsx2csv || missing+=(xlsx2csv)
have docx2txt || missing+=(docx2txt)
lo=/usr/lib/libreoffice/program
[[ -e $lo/libswlo.so ]] || missing+=(libreoffice-writer-nogui)
[[ -e $lo/libsclo.so ]] || missing+=(libreoffice-calc-nogui)
[[ -e $lo/libsdlo.so ]] || missing+=(libreoffice-impress-nogui)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Download what the cache lacks, then unpack each package once per .deb.
mkdir -p "$CACHE/unpacked" "$CACHE/gunzipped"
names=()
need=()
for entry in "${PACKAGES[@]}"; do
  pkg=${entry%%|*}
  names+=("$pkg")
  compgen -G "$CACHE/${pkg}_*.deb" >/dev/null || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "downloading ${#need[@]} packages into $CACHE"
  if ! (cd "$CACHE" && apt-get download -q "${need[@]}"); then
    echo "apt-get download failed; updating the package lists and trying again"
    as_root apt-get update -q
    (cd "$CACHE" && apt-get download -q "${need[@]}")
  fi
fi
for pkg in "${names[@]}"; do
  deb=$(ls -1 "$CACHE/${pkg}"_*.deb | sort -V | tail -n 1)
  dest=$CACHE/unpacked/$pkg
  if [[ "$(cat "$dest.from" 2>/dev/null)" != "$(basename "$deb")" ]]; then
    rm -rf "$dest" "$CACHE/gunzipped/$pkg"
    mkdir -p "$dest"
    dpkg-deb -x "$deb" "$dest"
    basename "$deb" >"$dest.from"
  fi
done
# Packages dropped from the list leave no documents behind.
for dir in "$CACHE"/unpacked/*/; do
  pkg=$(basename "$dir")
  [[ " ${names[*]} " == *" $pkg "* ]] || rm -rf "$dir" "$CACHE/unpacked/$pkg.from" "$CACHE/gunzipped/$pkg"
done

mkdir -p "$OUT/files" "$OUT/scratch"
if [[ -n "$(ls -A "$OUT/files")" ]]; then
  echo "$OUT/files is not empty; choose another --out" >&2
  exit 2
fi
python3 "$HELPER" list "$CACHE/unpacked" "$CACHE/gunzipped" "$LIMIT" >"$OUT/list.tsv"
TOTAL=$(wc -l <"$OUT/list.tsv")
echo "$TOTAL documents ($(cut -f2 "$OUT/list.tsv" | sort | uniq -c | awk '{printf "%s%s %s", s, $2, $1; s=", "}'))"
echo "dlp-extract: $DLP_EXTRACT; limits: ${TIMEOUT}s, $MEM bytes of address space; jobs: $JOBS; output: $OUT"

LO_HOME=$OUT/lo
mkdir -p "$LO_HOME"
export DLP_EXTRACT OUT TIMEOUT PEER_TIMEOUT MEM JOBS LO_HOME HELPER TOTAL PEERS_FROM
xargs -d '\n' -n 1 -P "$JOBS" bash "$SELF" --worker <"$OUT/list.tsv" ||
  echo "warning: xargs exited $? (a worker failed); the report covers the files that finished" >&2
rm -rf "$OUT/scratch" "$LO_HOME"

echo
python3 "$HELPER" report "$OUT" "$THRESHOLD"
echo "per-file results: $OUT/results.tsv; summary: $OUT/summary.txt"
