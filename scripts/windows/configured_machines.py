#!/usr/bin/env python3
"""The Windows probes on machines Wine is told to be: for each machine of the table below
(Windows version x graphics adapter x USB controllers) the Wine prefix is configured, the
Windows checker probes it (rigscout.exe --json, no mock), the record is checked against what
was configured (adapter ids, operating system, server flag, USB controllers), and the Linux
checker judges the same file (rigscout --mock): the verdicts must be the same. With
rigscoutgui.exe in the build the window program probes each machine too
(--autostart --exitwhendone --jsonout) and must give the checker's verdicts.

Machines marked with an NVIDIA wiring run a private copy of the programs with the project's
NVIDIA stand-in library beside them (tests/machine/nvidia-standin); nothing is copied into
the prefix or beside the programs of the build.

Prints the table and one line for everything Wine cannot present; exits 1 when a check fails.

  configured_machines.py --build WINDOWS_BUILD --linux LINUX_BUILD --prefix WINEPREFIX
                         [--only NAME...] [--no-window] [--markdown FILE] [--keep DIR] [--timeout S]

WINDOWS_BUILD is one architecture's build folder (app/rigscout.exe inside). The prefix is the
script's own: created when missing, reconfigured for every machine. WINE names the command
that runs a Windows program (default "wine"; a wrapper for another Wine works the same way),
WINESERVER its server (default "wineserver"). Every path handed to a Windows program is
absolute, on Wine's drive Z: (the host's root), and every file is written where the script
reads it: nothing depends on Wine's own %TEMP%.
"""

import argparse
import concurrent.futures
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

# ---- What is configured -------------------------------------------------------------------

# Windows versions. "setting": Wine's own version setting (HKCU\Software\Wine, Version);
# otherwise the version keys of the registry, which Wine reads when no setting is made.
# name/code/server: what the probe must record.
SYSTEMS = {
    "xp": dict(setting="winxp", name="Windows XP", code=2, server=False),
    "vista": dict(setting="vista", name="Windows Vista", code=3, server=False),
    "7": dict(registry=("6.1", "7601", "Service Pack 1", 0x100), name="Windows 7 SP1", code=5, server=False),
    "7 (Wine's win7)": dict(setting="win7", name="Windows Server", code=1, server=True),
    "7 no SP": dict(registry=("6.1", "7600", "", 0), name="Windows 7", code=4, server=False),
    "8": dict(setting="win8", name="Windows 8", code=6, server=False),
    "8.1": dict(setting="win81", name="Windows 8.1", code=7, server=False),
    "10": dict(setting="win10", name="Windows 10", code=8, server=False),
    # Windows 11 keeps the kernel version 10.0 and has no version code of its own.
    "11": dict(registry=("10.0", "22000", "", 0), name="Windows 10", code=8, server=False),
}

# Graphics adapters by the requirement list they are in, with the name and driver Wine 8
# gives them: the name from its own table, the driver's last two numbers from its vendor's
# driver (the first two follow the Windows version). "recorded": the ids the record shows
# when Wine puts another adapter in the configured one's place.
ADAPTERS = {
    "GTX 1070": dict(vendor=0x10DE, device=0x1B81, list="white", wine=("NVIDIA GeForce GTX 1070", "14.4587")),
    "GTX 960": dict(vendor=0x10DE, device=0x1401, list="minimum", wine=("NVIDIA GeForce GTX 960", "14.4587")),
    "GT 730": dict(vendor=0x10DE, device=0x1287, list="neither", wine=("NVIDIA GeForce GT 730", "14.4587")),
    "R9 290": dict(vendor=0x1002, device=0x67B1, list="white", wine=("AMD Radeon R9 290", "15002.61")),
    "RX 480": dict(vendor=0x1002, device=0x67DF, list="white (revision C7)",
                   wine=("Radeon (TM) RX 480 Graphics", "15002.61")),
    "RX 460": dict(vendor=0x1002, device=0x67EF, list="neither", wine=("Radeon(TM) RX 460 Graphics", "15002.61")),
    "HD 7970": dict(vendor=0x1002, device=0x6798, list="neither", recorded=(0x10DE, 0x06CD),
                    wine=("NVIDIA GeForce GTX 470", "13.9135")),
    "HD 630": dict(vendor=0x8086, device=0x5912, list="Intel integrated", wine=("Intel(R) HD Graphics 630", "15.4352")),
}
VIDEO_MEMORY_MB = 4096

# USB host controllers: PCI ids, programming interface, and the strings Windows takes from
# the driver's INF.
USB_DEVICES = {
    "intel-xhci": (0x8086, 0x8D31, 0x30, "Intel(R) USB 3.0 eXtensible Host Controller - 1.0 (Microsoft)",
                   "USB xHCI Compliant Host Controller", "Microsoft", "10.0.15063.0"),
    "intel-xhci-intel": (0x8086, 0x8D31, 0x30, "Intel(R) USB 3.0 eXtensible Host Controller",
                         "Intel(R) USB 3.0 eXtensible Host Controller", "Intel Corporation", "4.0.4.51"),
    "intel-ehci": (0x8086, 0x8D2D, 0x20, "Intel(R) C610/X99 series chipset USB Enhanced Host Controller #1 - 8D2D",
                   "Standard Enhanced PCI to USB Host Controller", "Microsoft", "10.0.15063.0"),
    "intel-uhci": (0x8086, 0x2934, 0x00, "Intel(R) ICH9 Family USB Universal Host Controller - 2934",
                   "Standard Universal PCI to USB Host Controller", "Microsoft", "6.1.7601.17586"),
    "asmedia-1042": (0x1B21, 0x1042, 0x30, "ASMedia USB 3.0 eXtensible Host Controller",
                     "ASMedia USB 3.0 eXtensible Host Controller", "ASMedia Technology Inc", "1.16.35.0"),
    "via-3483": (0x1106, 0x3483, 0x30, "VIA USB 3.0 eXtensible Host Controller",
                 "VIA USB 3.0 eXtensible Host Controller", "VIA Technologies, Inc.", "6.1.7600.4001"),
    "fresco-1100": (0x1B73, 0x1100, 0x30, "Fresco Logic xHCI (USB3) Controller FL1100 Series",
                    "Fresco Logic xHCI (USB3) Controller FL1100 Series", "Fresco Logic", "3.5.106.0"),
    "nec-0194": (0x1033, 0x0194, 0x30, "Renesas Electronics USB 3.0 Host Controller",
                 "Renesas Electronics USB 3.0 Host Controller", "Renesas Electronics Corporation", "2.1.39.0"),
}
USB_SETS = {
    "Intel xHCI": ["intel-xhci"],
    "Intel xHCI, Intel driver": ["intel-xhci-intel"],
    "Intel EHCI": ["intel-ehci"],
    "Intel UHCI": ["intel-uhci"],
    "ASMedia 1042 + EHCI": ["asmedia-1042", "intel-ehci"],
    "VIA 3483": ["via-3483"],
    "Fresco 1100 + NEC": ["fresco-1100", "nec-0194"],
    "none": [],
}

# name, system, adapter, USB set, NVIDIA stand-in wiring (None: Wine as it is, no library)
MACHINES = [
    ("xp", "xp", "GTX 1070", "Intel xHCI", None),
    ("vista", "vista", "R9 290", "Intel EHCI", None),
    ("win7-nosp", "7 no SP", "GTX 960", "Intel xHCI, Intel driver", None),
    ("win7", "7", "GTX 1070", "Intel xHCI, Intel driver", None),
    ("win7-wine-setting", "7 (Wine's win7)", "GT 730", "Intel xHCI", None),
    ("win8", "8", "RX 480", "ASMedia 1042 + EHCI", None),
    ("win81", "8.1", "HD 630", "Intel xHCI", None),
    ("win10-gtx1070", "10", "GTX 1070", "Intel xHCI", None),
    ("win10-gtx960", "10", "GTX 960", "Intel EHCI", None),
    ("win10-gt730", "10", "GT 730", "VIA 3483", None),
    ("win10-r9-290", "10", "R9 290", "Fresco 1100 + NEC", None),
    ("win10-rx480", "10", "RX 480", "Intel xHCI", None),
    ("win10-rx460", "10", "RX 460", "Intel UHCI", None),
    ("win10-hd7970", "10", "HD 7970", "Intel xHCI", None),
    ("win10-hd630", "10", "HD 630", "none", None),
    ("win11", "11", "GTX 1070", "Intel xHCI", None),
    ("nv-desktop", "10", "GTX 1070", "Intel xHCI", "desktop"),
    ("nv-hybrid", "10", "GTX 1070", "Intel xHCI", "hybrid"),
    ("nv-hybrid-no-output", "10", "GTX 1070", "Intel xHCI", "hybrid-no-output"),
    ("nv-desktop-win7", "7", "GTX 960", "Intel xHCI, Intel driver", "desktop"),
]
# The hybrid status the probe must record for an NVIDIA adapter, by wiring.
WIRED_STATUS = {None: "CoprocQueryFailure", "desktop": "Success", "hybrid": "Success",
                "hybrid-no-output": "NoOutput"}

VERDICTS = ["OverallResult", "OsResult", "RamResult", "UsbResult", "CpuResult", "VideoCardResult"]
DETAILS = ["OsResultSpecific", "UsbResultSpecific"]
LETTER = {0: "P", 1: "M", 2: "F", 3: "U"}

# ---- The registry of one machine -------------------------------------------------------------

USB_CLASS = "{36FC9E60-C465-11CF-8056-444553540000}"
USB_HOST_INTERFACE = "{3ABF6F2D-71C4-462A-8A92-1E6861E6AF27}"
PCI_KEYS = "{3AB22E31-8264-4B4E-9AF5-A8D2D8E33E62}"
NAME_KEYS = "{B725F130-47EF-101A-A5F1-02608C9EEBAC}"
INSTANCE_KEYS = "{78C34FC8-104A-4ACA-9EA4-524D52996E57}"
DRIVER_KEYS = "{A8B865DD-2E3D-4094-AD97-E593A70C75D6}"
HKLM_SET = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet"
NT_VERSION = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion"


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def reg_hex(kind, data):
    return "hex(%x):" % kind + ",".join("%02x" % b for b in data)


def utf16z(text):
    return (text + "\0").encode("utf-16-le")


def instance_id(key, index):
    vendor, device = USB_DEVICES[key][:2]
    return "PCI\\VEN_%04X&DEV_%04X&SUBSYS_00000000&REV_05\\3&11583659&0&%02X" % (vendor, device, 0xA0 + 8 * index)


def machine_registry(system, adapter, usb_keys):
    """The .reg text that turns the prefix into one machine: every key the script owns is
    written or removed, so nothing of the previous machine remains."""
    s = SYSTEMS[system]
    lines = ["Windows Registry Editor Version 5.00", ""]
    lines += ["[HKEY_CURRENT_USER\\Software\\Wine]",
              '"Version"=' + (reg_string(s["setting"]) if "setting" in s else "-"), ""]
    # Wine's default (Windows 7 SP1) under its version setting; the machine's own otherwise.
    version, build, csd, sp = s.get("registry", ("6.1", "7601", "Service Pack 1", 0x100))
    major, minor = version.split(".")
    lines += ["[" + NT_VERSION + "]", '"CurrentVersion"=' + reg_string(version),
              '"CurrentBuildNumber"=' + reg_string(build), '"CurrentBuild"=' + reg_string(build),
              '"CSDVersion"=' + (reg_string(csd) if csd else "-"),
              '"CurrentMajorVersionNumber"=dword:%08x' % int(major),
              '"CurrentMinorVersionNumber"=dword:%08x' % int(minor), ""]
    lines += ["[" + HKLM_SET + "\\Control\\Windows]", '"CSDVersion"=dword:%08x' % sp, ""]
    lines += ["[" + HKLM_SET + "\\Control\\ProductOptions]", '"ProductType"="WinNT"', ""]

    a = ADAPTERS[adapter]
    lines += ["[HKEY_CURRENT_USER\\Software\\Wine\\Direct3D]",
              '"VideoPciVendorID"=dword:%08x' % a["vendor"], '"VideoPciDeviceID"=dword:%08x' % a["device"],
              '"VideoDescription"=' + reg_string(description(adapter)),
              '"VideoMemorySize"=' + reg_string(str(VIDEO_MEMORY_MB)), ""]

    # Every controller the table knows is removed first; then this machine's are written.
    for key in USB_DEVICES:
        for index in range(len(USB_DEVICES)):
            lines += ["[-%s\\Enum\\%s]" % (HKLM_SET, instance_id(key, index))]
    lines += ["[-%s\\Control\\DeviceClasses\\%s]" % (HKLM_SET, USB_HOST_INTERFACE), ""]
    for index, key in enumerate(usb_keys):
        vendor, device, prog_if, name, desc, provider, driver = USB_DEVICES[key]
        inst = instance_id(key, index)
        enum = "%s\\Enum\\%s" % (HKLM_SET, inst)
        hardware = "PCI\\VEN_%04X&DEV_%04X&SUBSYS_00000000&REV_05\0PCI\\VEN_%04X&DEV_%04X\0" % (
            vendor, device, vendor, device)
        lines += ["[" + enum + "]", '"ClassGUID"=' + reg_string(USB_CLASS), '"DeviceDesc"=' + reg_string(desc),
                  '"Mfg"=' + reg_string(provider), '"HardwareID"=' + reg_hex(7, utf16z(hardware)),
                  '"CompatibleIDs"=' + reg_hex(7, utf16z("PCI\\CC_0C03%02X\0PCI\\CC_0C03\0" % prog_if)), ""]
        # Wine keeps device properties as values of these keys (type 0xffff0000 | property
        # type); Windows derives them from the PCI configuration and the driver's INF.
        props = [(PCI_KEYS, 3, 7, 0x0C), (PCI_KEYS, 4, 7, 0x03), (PCI_KEYS, 5, 7, prog_if),
                 (NAME_KEYS, 10, 0x12, name), (INSTANCE_KEYS, 256, 0x12, inst),
                 (DRIVER_KEYS, 3, 0x12, driver), (DRIVER_KEYS, 4, 0x12, desc), (DRIVER_KEYS, 9, 0x12, provider)]
        for fmtid, pid, kind, value in props:
            data = value.to_bytes(4, "little") if kind == 7 else utf16z(value)
            lines += ["[%s\\Properties\\%s\\%04X]" % (enum, fmtid, pid), "@=" + reg_hex(0xFFFF0000 | kind, data), ""]
        link = inst.replace("\\", "#") + "#" + USB_HOST_INTERFACE.lower()
        iface = "%s\\Control\\DeviceClasses\\%s\\##?#%s" % (HKLM_SET, USB_HOST_INTERFACE, link)
        lines += ["[" + iface + "]", '"DeviceInstance"=' + reg_string(inst), ""]
        lines += ["[" + iface + "\\#]", '"SymbolicLink"=' + reg_string("\\\\?\\" + link), ""]
        lines += ["[" + iface + "\\#\\Control]", '"Linked"=dword:00000001', ""]
    return "\r\n".join(lines) + "\r\n"


def description(adapter):
    return "Configured " + adapter


# ---- Running Windows programs -------------------------------------------------------------------


def win_path(path):
    """An absolute host path on Wine's drive Z:, which is the host's root in every prefix."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    def __init__(self, prefix, arch):
        self.command = shlex.split(os.environ.get("WINE", "wine"))
        self.server = shlex.split(os.environ.get("WINESERVER", "wineserver"))
        self.env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"),
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        if "WINEARCH" not in os.environ:
            self.env["WINEARCH"] = "win64" if arch == "x86_64" else "win32"
        self.prefix = prefix

    def run(self, args, cwd, log, timeout):
        """Runs a Windows program; the exit code, or None when it was stopped after timeout."""
        # No pipes: processes Wine starts on the side would hold them open.
        with open(log, "wb") as out:
            process = subprocess.Popen(self.command + args, cwd=cwd, env=self.env, stdout=out,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            try:
                return process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                return None

    def kill_image(self, image):
        subprocess.run(self.command + ["taskkill", "/f", "/im", image], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    def server_call(self, *args):
        try:
            subprocess.run(self.server + list(args), env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)
        except (OSError, subprocess.TimeoutExpired):
            pass

    def prepare(self, work):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            os.makedirs(os.path.dirname(os.path.abspath(self.prefix)), exist_ok=True)
            self.run(["wineboot", "--init"], work, os.path.join(work, "wineboot.log"), 600)
            # A crashing program ends instead of waiting in Wine's debugger.
            self.run(["reg", "add", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", "/v",
                      "Debugger", "/t", "REG_SZ", "/d", "", "/f"], work, os.path.join(work, "aedebug.log"), 120)
            self.server_call("-w")
        # One server for the whole run: each program starts faster.
        self.server_call("-p")


def pe_arch(exe):
    with open(exe, "rb") as f:
        data = f.read(4096)
    offset = int.from_bytes(data[0x3C:0x40], "little")
    machine = int.from_bytes(data[offset + 4:offset + 6], "little")
    return "x86_64" if machine == 0x8664 else "i686"


# ---- Checking one machine -------------------------------------------------------------------------


def load(path):
    try:
        with open(path, encoding="utf-8-sig") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def verdicts(record):
    return tuple(record.get(k) for k in VERDICTS + DETAILS)


def verdict_text(record):
    if not record:
        return "-"
    return "%s %s" % (LETTER.get(record.get("OverallResult"), "?"),
                      "".join(LETTER.get(record.get(k), "?") for k in VERDICTS[1:]))


def graphics_status(record):
    card = record.get("MatchedVideoCard") or {}
    return card.get("HybridGraphicsStatus", "-")


def expected_usb(system, usb_set):
    s = SYSTEMS[system]
    # The category is judged, and the probe run, only from Windows 7 SP1 on and never on a server.
    if s["server"] or s["code"] < 5:
        return []
    return sorted((d[0], d[1], d[2], d[5], d[6]) for d in (USB_DEVICES[k] for k in USB_SETS[usb_set]))


def recorded_usb(record):
    return sorted((u.get("VendorId"), u.get("ProductId"), u.get("ProgIf"), u.get("DriverProvider"),
                   u.get("DriverVersion")) for u in record.get("UsbControllerList", []))


def check_record(record, machine, bitness):
    """What in a probed record differs from the machine configured; empty when nothing."""
    name, system, adapter, usb_set, wiring = machine
    s, a = SYSTEMS[system], ADAPTERS[adapter]
    problems = []
    os_record = record.get("Os", {})
    want_name = s["name"] + bitness
    if os_record.get("Name") != want_name:
        problems.append("Os.Name %r, configured %r" % (os_record.get("Name"), want_name))
    if os_record.get("IsServer") != s["server"]:
        problems.append("Os.IsServer %s, configured %s" % (os_record.get("IsServer"), s["server"]))
    if os_record.get("Version") != s["code"]:
        problems.append("Os.Version %s, configured %s" % (os_record.get("Version"), s["code"]))
    cards = record.get("VideoCardList", [])
    # Adapters are listed from Windows Vista on (kernel 6.0), servers included.
    if system != "xp":
        vendor, device = a.get("recorded", (a["vendor"], a["device"]))
        ids = [(c.get("VendorId"), c.get("ProductId")) for c in cards]
        if ids != [(vendor, device)]:
            problems.append("adapters %s, configured %04X:%04X" % (
                ", ".join("%04X:%04X" % i for i in ids) or "none", vendor, device))
        elif cards[0].get("Name") != a["wine"][0] or not cards[0].get("DriverVersion", "").endswith(
                "." + a["wine"][1]):
            problems.append("adapter %r, driver %s; Wine 8 names it %r, driver *.%s" % (
                cards[0].get("Name"), cards[0].get("DriverVersion"), a["wine"][0], a["wine"][1]))
        elif cards[0].get("VRamMb") != VIDEO_MEMORY_MB:
            problems.append("VRamMb %s, configured %s" % (cards[0].get("VRamMb"), VIDEO_MEMORY_MB))
        elif vendor == 0x10DE and cards[0].get("HybridGraphicsStatus") != WIRED_STATUS[wiring]:
            problems.append("hybrid status %s, wired %s" % (cards[0].get("HybridGraphicsStatus"),
                                                             WIRED_STATUS[wiring]))
    elif cards:
        problems.append("adapters listed below Windows Vista")
    want_usb, got_usb = expected_usb(system, usb_set), recorded_usb(record)
    if got_usb != want_usb:
        problems.append("USB controllers %s, configured %s" % (got_usb, want_usb))
    if record.get("InternalErrors"):
        problems.append("internal errors %s" % record["InternalErrors"])
    return problems


class Run:
    def __init__(self, args):
        self.build = os.path.abspath(args.build)
        self.linux = os.path.join(os.path.abspath(args.linux), "app", "rigscout")
        self.checker = os.path.join(self.build, "app", "rigscout.exe")
        gui = os.path.join(self.build, "app", "rigscoutgui.exe")
        self.gui = gui if os.path.exists(gui) and not args.no_window else None
        self.standin_dir = os.path.join(self.build, "tests", "machine", "nvidia-standin")
        self.arch = pe_arch(self.checker)
        self.wine = Wine(os.path.abspath(args.prefix), self.arch)
        self.work = args.keep or tempfile.mkdtemp(prefix="rigscout-machines-")
        os.makedirs(self.work, exist_ok=True)
        root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
        self.database = os.path.join(root, "ui", "resources", "Compatibility.json")
        self.timeout = args.timeout
        self.failures = []
        self.rows = []
        self.notes = []
        self.libraries = {}
        self.explanations = []

    def fail(self, text):
        print("FAIL: " + text, file=sys.stderr)
        self.failures.append(text)

    def note(self, text):
        """Something Wine cannot present, one line."""
        if text not in self.notes:
            self.notes.append(text)

    def explain(self, text):
        if text not in self.explanations:
            self.explanations.append(text)

    def program(self, exe, args, folder, log):
        return self.wine.run([win_path(exe)] + args, folder, os.path.join(folder, log), self.timeout)

    def bitness(self):
        # A 32-bit program on a 64-bit Wine sees a 64-bit Windows through WOW64.
        wow = os.path.isdir(os.path.join(self.wine.prefix, "drive_c", "windows", "syswow64"))
        return " 64-bit" if self.arch == "x86_64" or wow else " 32-bit"

    def programs_for(self, name, wiring):
        """The folder the programs run from: the build's own, or a private copy with the
        NVIDIA stand-in beside it."""
        app = os.path.join(self.build, "app")
        if wiring is None:
            return app
        private = os.path.join(self.work, name, "programs")
        os.makedirs(private, exist_ok=True)
        library = "nvapi64.dll" if self.arch == "x86_64" else "nvapi.dll"
        source = os.path.join(self.standin_dir, library)
        if not os.path.exists(source):
            raise RuntimeError("no NVIDIA stand-in in %s (a build with tests)" % self.standin_dir)
        for exe in ["rigscout.exe"] + (["rigscoutgui.exe"] if self.gui else []):
            shutil.copy2(os.path.join(app, exe), private)
        shutil.copy2(source, private)
        with open(os.path.join(private, "nvapi-standin.txt"), "w") as f:
            f.write(wiring + "\n")
        return private

    def machine(self, machine):
        name, system, adapter, usb_set, wiring = machine
        folder = os.path.join(self.work, name)
        os.makedirs(folder, exist_ok=True)
        reg = os.path.join(folder, "machine.reg")
        with open(reg, "w", encoding="utf-16") as f:
            f.write(machine_registry(system, adapter, USB_SETS[usb_set]))
        if self.wine.run(["regedit", "/S", win_path(reg)], folder, os.path.join(folder, "regedit.log"),
                         self.timeout) != 0:
            self.fail("%s: regedit did not take the machine's registry" % name)
        programs = self.programs_for(name, wiring)
        shutil.copy2(self.database, os.path.join(folder, "Compatibility.json"))

        checker_json, window_json = os.path.join(folder, "windows.json"), os.path.join(folder, "window.json")
        linux_json = os.path.join(folder, "linux.json")
        # The window program's eight-second testing page runs beside the checker; both read
        # the machine's registry at their start, and it changes only after both have ended.
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            jobs["checker"] = pool.submit(self.program, os.path.join(programs, "rigscout.exe"),
                                          ["--json", win_path(checker_json)], folder, "checker.log")
            if self.gui:
                jobs["window"] = pool.submit(self.program, os.path.join(programs, "rigscoutgui.exe"),
                                             ["--noupdatecheck", "--autostart", "--exitwhendone", "--jsonout",
                                              win_path(window_json)], folder, "window.log")
        checker_rc = jobs["checker"].result()
        window_rc = jobs["window"].result() if self.gui else None
        if self.gui and window_rc is None:
            self.wine.kill_image("rigscoutgui.exe")

        record = load(checker_json)
        window = load(window_json) if self.gui else None
        linux = None
        if record is None:
            self.fail("%s: rigscout.exe wrote no results (exit %s, see %s)" % (name, checker_rc, folder))
        else:
            for problem in check_record(record, machine, self.bitness()):
                self.fail("%s: %s" % (name, problem))
            if checker_rc != record.get("OverallResult"):
                self.fail("%s: rigscout.exe exited %s for the verdict %s" % (name, checker_rc,
                                                                             record.get("OverallResult")))
            subprocess.run([self.linux, "--mock", checker_json, "--json", linux_json], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
            linux = load(linux_json)
            if linux is None:
                self.fail("%s: the Linux checker wrote no results" % name)
            else:
                self.compare_judging(machine, folder, programs, record, linux)
        if self.gui:
            if window is None:
                self.fail("%s: rigscoutgui.exe wrote no results (exit %s)" % (name, window_rc))
            elif record is not None:
                for problem in check_record(window, machine, self.bitness()):
                    self.fail("%s: the window program's record: %s" % (name, problem))
                if verdicts(window) != verdicts(record):
                    self.fail("%s: the window program's verdicts %s differ from the checker's %s" % (
                        name, verdict_text(window), verdict_text(record)))
        card = (record or {}).get("VideoCardList") or [{}]
        self.rows.append(dict(
            name=name, system=system, adapter=adapter, wiring=wiring or "",
            usb=usb_set + (" (not probed)" if USB_SETS[usb_set] and not expected_usb(system, usb_set) else ""),
            recorded="%s, %s" % (card[0].get("Name", "-"), card[0].get("DriverVersion", "-")) if card[0] else "-",
            os=(record or {}).get("Os", {}).get("Name", "-"), checker=verdict_text(record),
            window=verdict_text(window) if self.gui else "not built", linux=verdict_text(linux)))
        self.collect_notes(machine, record)

    def compare_judging(self, machine, folder, programs, record, linux):
        name, wiring = machine[0], machine[4]
        if wiring is None:
            if verdicts(linux) != verdicts(record):
                self.fail("%s: verdicts %s, the Linux checker's on the same file %s" % (
                    name, verdict_text(record), verdict_text(linux)))
            return
        # The hybrid query is asked again by whoever judges the file. The Linux checker has no
        # NVIDIA library: its answer is CoprocQueryFailure. rigscout.exe without the stand-in
        # judging the same file must agree with it; the categories the hybrid query does not
        # touch must agree with the probing run.
        plain = os.path.join(folder, "judged-without-standin.json")
        self.program(os.path.join(self.build, "app", "rigscout.exe"),
                     ["--mock", win_path(os.path.join(folder, "windows.json")), "--json", win_path(plain)], folder,
                     "judged-without-standin.log")
        plain_record = load(plain)
        if plain_record is None or verdicts(plain_record) != verdicts(linux):
            self.fail("%s: rigscout.exe without the stand-in judges the file %s, the Linux checker %s" % (
                name, verdict_text(plain_record), verdict_text(linux)))
        untouched = ["OsResult", "RamResult", "UsbResult", "CpuResult"] + DETAILS
        if any(record.get(k) != linux.get(k) for k in untouched):
            self.fail("%s: verdicts outside graphics differ: %s against the Linux checker's %s" % (
                name, verdict_text(record), verdict_text(linux)))
        if graphics_status(linux) != "CoprocQueryFailure":
            self.fail("%s: the Linux checker's hybrid answer is %s" % (name, graphics_status(linux)))
        # With the stand-in the judging machine answers, but for the file's adapter, whose LUID
        # a file does not carry: a desktop wiring passes it, a hybrid one finds no such GPU.
        judged = os.path.join(folder, "judged-with-standin.json")
        self.program(os.path.join(programs, "rigscout.exe"),
                     ["--mock", win_path(os.path.join(folder, "windows.json")), "--json", win_path(judged)], folder,
                     "judged-with-standin.log")
        judged_record = load(judged) or {}
        want = "Success" if wiring == "desktop" else "NoMatchingAdapter"
        if graphics_status(judged_record) != want:
            self.fail("%s: judged with the stand-in, the file's adapter gets %s, not %s" % (
                name, graphics_status(judged_record), want))
        if wiring == "desktop" and verdicts(judged_record) != verdicts(record):
            self.fail("%s: judged with the stand-in, the file gives %s, probing %s" % (
                name, verdict_text(judged_record), verdict_text(record)))
        self.explain("the NVIDIA stand-in machines' verdicts hold on the machine that probed them: whoever "
                     "judges the file asks the hybrid query again, and the Linux checker (like rigscout.exe "
                     "without the stand-in, same verdicts) has no NVIDIA library: CoprocQueryFailure, graphics F; "
                     "with the stand-in a desktop wiring passes the file's adapter and a hybrid one finds no GPU "
                     "with its LUID (a file carries none): NoMatchingAdapter")

    def collect_notes(self, machine, record):
        name, system, adapter, usb_set, wiring = machine
        if not record:
            return
        cards = record.get("VideoCardList") or []
        if cards and cards[0].get("Name") != description(adapter):
            self.note("Wine ignores VideoDescription: adapters keep the names of Wine's own table "
                      "(the table's recorded names)")
        if cards and cards[0].get("SubsysRevId", 0) == 0 and ADAPTERS[adapter]["vendor"] == 0x1002:
            self.note("Wine reports revision 0 for every adapter: AMD's RX 480 white entry (67DF revision C7) "
                      "and RX 470 minimum entries (67DF revisions CF, C5) cannot be met")
        a = ADAPTERS[adapter]
        if "recorded" in a and cards and (cards[0].get("VendorId"), cards[0].get("ProductId")) == a["recorded"]:
            self.note("Wine presents only adapters of its own table: %04X:%04X (%s) becomes %04X:%04X (%s)" % (
                a["vendor"], a["device"], adapter, a["recorded"][0], a["recorded"][1], cards[0].get("Name")))
        if system == "7 (Wine's win7)" and record.get("Os", {}).get("IsServer"):
            self.note("Wine 8's win7 version setting presents Windows Server 2008 R2 (product type 3); "
                      "Windows 7 is configured through the registry's version keys instead")
        if system == "11":
            self.note("Wine 8 has no win11 version setting and reads CurrentVersion, not "
                      "CurrentMajorVersionNumber: Windows 11 (10.0.22000) is configured with CurrentVersion 10.0")
        if wiring is None and a["vendor"] == 0x10DE and not self.system_library("nvapi64.dll" if self.arch ==
                                                                                "x86_64" else "nvapi.dll"):
            self.note("Wine has no NVIDIA library: NVIDIA adapters get CoprocQueryFailure (graphics F) "
                      "unless the stand-in is beside the program")
        gdi32 = self.system_library("gdi32.dll")
        if a["vendor"] == 0x1002 and gdi32 and b"\0D3DKMTQueryAdapterInfo\0" not in gdi32:
            self.note("Wine's gdi32 has no D3DKMTQueryAdapterInfo: the AMD hybrid query opens the adapter and "
                      "passes it without reading its type, so a render-only AMD adapter (NoOutput) cannot be "
                      "presented")

    def system_library(self, name):
        """The bytes of a library of the prefix's Windows folder as this build's programs see
        it, or None."""
        if name not in self.libraries:
            self.libraries[name] = self.read_system_library(name)
        return self.libraries[name]

    def read_system_library(self, name):
        windows = os.path.join(self.wine.prefix, "drive_c", "windows")
        wow = os.path.isdir(os.path.join(windows, "syswow64"))
        folder = "syswow64" if self.arch == "i686" and wow else "system32"
        try:
            with open(os.path.join(windows, folder, name), "rb") as f:
                return f.read()
        except OSError:
            return None


def table(rows, markdown):
    head = ["Machine", "Windows set", "Adapter (list)", "Recorded adapter, driver", "USB",
            "rigscout.exe", "rigscoutgui.exe", "Linux rigscout"]
    body = []
    for r in rows:
        adapter = "%s (%s)" % (r["adapter"], ADAPTERS[r["adapter"]]["list"])
        if r["wiring"]:
            adapter += ", stand-in " + r["wiring"]
        body.append([r["name"], r["system"] + " → " + r["os"], adapter, r["recorded"], r["usb"], r["checker"],
                     r["window"], r["linux"]])
    if markdown:
        out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
        out += ["| " + " | ".join(row) + " |" for row in body]
        return "\n".join(out)
    widths = [max(len(x) for x in col) for col in zip(head, *body)]
    fmt = "  ".join("%%-%ds" % w for w in widths)
    return "\n".join([fmt % tuple(head)] + [fmt % tuple(row) for row in body])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--linux", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--no-window", action="store_true")
    parser.add_argument("--markdown")
    parser.add_argument("--keep")
    # Seconds one Windows program may take; an emulated Wine needs more.
    parser.add_argument("--timeout", type=int, default=180)
    args = parser.parse_args()
    run = Run(args)
    machines = [m for m in MACHINES if not args.only or m[0] in args.only]
    started = time.monotonic()
    run.wine.prepare(run.work)
    try:
        for machine in machines:
            try:
                run.machine(machine)
            except (OSError, RuntimeError, subprocess.TimeoutExpired) as e:
                run.fail("%s: %s" % (machine[0], e))
            print("%s: %s" % (machine[0], run.rows[-1]["checker"] if run.rows and run.rows[-1]["name"] == machine[0]
                              else "not run"), flush=True)
    finally:
        run.wine.server_call("-k")
    print()
    print(table(run.rows, False))
    print("Verdicts: overall, then operating system, memory, USB, processor, graphics "
          "(P PASS, M MINSPEC, F FAIL, U UNKNOWN). The processor is the host's, named by Wine.")
    for note in run.notes:
        print("wine: " + note)
    for text in run.explanations:
        print("note: " + text)
    print("%d machines in %.0f s (%s build, %s), %d failures" % (
        len(machines), time.monotonic() - started, run.arch, "window program too" if run.gui else
        "no window program", len(run.failures)))
    if args.markdown:
        with open(args.markdown, "w", encoding="utf-8") as f:
            f.write(table(run.rows, True) + "\n")
    if not args.keep:
        shutil.rmtree(run.work, ignore_errors=True)
    return 1 if run.failures else 0


if __name__ == "__main__":
    sys.exit(main())
