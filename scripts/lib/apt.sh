# Sourced by the scripts that fetch from Debian's archive without touching the machine's
# own apt configuration: a private apt state (sources list, lists, archive folder) of the
# caller's, and the archive entries the machine is configured with.

# private_apt STATE: sets the array apt_opts to use the private state in folder STATE.
private_apt() {
  local state=$1
  mkdir -p "$state/sources.list.d" "$state/lists/partial" "$state/cache/archives/partial"
  apt_opts=(
    -o "Dir::Etc::SourceList=$state/sources.list"
    -o "Dir::Etc::SourceParts=$state/sources.list.d"
    -o "Dir::State::Lists=$state/lists"
    -o "Dir::Cache=$state/cache"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "APT::Sandbox::User=root"
    -o "Debug::NoLocking=1"
  )
}

# debian_archives: one line per Debian archive entry of the machine's apt configuration,
# one-line and deb822 forms alike: "URI SUITE SIGNED-BY COMPONENTS..." (SIGNED-BY is "-"
# when the entry names no key).
debian_archives() {
  python3 - <<'PY'
import glob, re
entries = []
def add(uri, suites, comps, signed):
    if not re.search(r"/debian(-security|-ports)?/?$", uri):
        return
    for suite in suites:
        entries.append(" ".join([uri, suite, signed or "-"] + comps))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)$", line.strip())
        if m:
            opts = m.group(1) or ""
            s = re.search(r"signed-by=(\S+?)[\s\]]", opts)
            add(m.group(2), [m.group(3)], m.group(4).split(), s.group(1) if s else "")
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for stanza in open(path).read().split("\n\n"):
        fields = {}
        for line in stanza.splitlines():
            if line.startswith("#") or ":" not in line:
                continue
            k, v = line.split(":", 1)
            fields[k.strip().lower()] = v.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes") == "no":
            continue
        for uri in fields.get("uris", "").split():
            add(uri, fields.get("suites", "").split(), fields.get("components", "").split(),
                fields.get("signed-by", ""))
print("\n".join(dict.fromkeys(entries)))
PY
}
