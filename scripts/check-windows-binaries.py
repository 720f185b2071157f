#!/usr/bin/python3
# Reads back what the Windows programs carry, from their resource sections (python3-pefile):
#   check-windows-binaries.py resources VERSION PROGRAM.exe ...
#     each program's manifest (asInvoker, long paths, Windows 7 to 11; per-monitor v2 DPI
#     awareness for qn520.exe, the window), its version resource (product, company,
#     description, version) and its icon (16 to 256 pixels);
#   check-windows-binaries.py stripped FILE.exe|FILE.dll ...
#     that no file holds a symbol table or debugging sections.
# Prints one line per fault and exits 1 when there is any.
import sys
import xml.etree.ElementTree as ET

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
faults = []


def fault(path, text):
    faults.append(f"{path}: {text}")


def resources(pe, kind):
    """The data of every resource of a type."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for name in entry.directory.entries:
            for lang in name.directory.entries:
                rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                found.append(pe.get_data(rva, size))
    return found


def local(tag):
    return tag.rsplit("}", 1)[-1]


def check_manifest(path, pe, window):
    manifests = resources(pe, RT_MANIFEST)
    if len(manifests) != 1:
        fault(path, f"{len(manifests)} manifests, not one")
        return
    root = ET.fromstring(manifests[0])
    elements = {}
    for element in root.iter():
        elements.setdefault(local(element.tag), []).append(element)
    levels = [e.get("level") for e in elements.get("requestedExecutionLevel", [])]
    if levels != ["asInvoker"]:
        fault(path, f"execution level {levels}, not asInvoker")
    if [e.text for e in elements.get("longPathAware", [])] != ["true"]:
        fault(path, "does not declare itself aware of long paths")
    ids = {e.get("Id") for e in elements.get("supportedOS", [])}
    for guid, system in SUPPORTED_OS.items():
        if guid not in ids:
            fault(path, f"{system} not among its supported systems")
    awareness = [e.text for e in elements.get("dpiAwareness", [])]
    if window and awareness != ["PerMonitorV2"]:
        fault(path, f"DPI awareness {awareness}, not PerMonitorV2")
    if not window and awareness:
        fault(path, f"a console program with DPI awareness {awareness}")


def check_version(path, pe, version):
    pe.parse_data_directories(
        directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for block in info:
            for table in getattr(block, "StringTable", []):
                for key, value in table.entries.items():
                    strings[key.decode()] = value.decode()
    name = path.rsplit("/", 1)[-1]
    want = {"ProductName": "QN520 Programming Tool", "ProductVersion": version,
            "FileVersion": version, "CompanyName": None, "FileDescription": None,
            "OriginalFilename": name}
    for key, value in want.items():
        got = strings.get(key)
        if not got or (value is not None and got != value):
            fault(path, f"version resource {key} is {got!r}, not {value or 'given'}")
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    parts = [int(p) for p in version.split(".")] + [0, 0, 0]
    if not fixed or (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF) != tuple(parts[:2]):
        fault(path, "the fixed file version is not the project's")


def check_icon(path, pe):
    groups = resources(pe, RT_GROUP_ICON)
    if not groups:
        fault(path, "no icon")
        return
    group = groups[0]
    count = int.from_bytes(group[4:6], "little")
    sizes = set()
    for i in range(count):
        entry = group[6 + 14 * i:6 + 14 * (i + 1)]
        sizes.add(entry[0] or 256)
    for size in (16, 32, 48, 256):
        if size not in sizes:
            fault(path, f"the icon has no {size} pixel image (has {sorted(sizes)})")
    if len(resources(pe, RT_ICON)) != count:
        fault(path, "the icon's images are not all there")


def section_name(pe, section):
    """A section's name; a long one ("/N") is read from the string table after the symbols."""
    name = section.Name.rstrip(b"\0").decode(errors="replace")
    if name.startswith("/") and name[1:].isdigit() and pe.FILE_HEADER.PointerToSymbolTable:
        table = pe.FILE_HEADER.PointerToSymbolTable + 18 * pe.FILE_HEADER.NumberOfSymbols
        start = table + int(name[1:])
        end = pe.__data__.find(b"\0", start)
        name = pe.__data__[start:end].decode(errors="replace")
    return name


def check_stripped(path, pe):
    if pe.FILE_HEADER.NumberOfSymbols:
        fault(path, f"holds a symbol table of {pe.FILE_HEADER.NumberOfSymbols} entries")
    for section in pe.sections:
        name = section_name(pe, section)
        if name.startswith(".debug"):
            fault(path, f"holds the section {name}")


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("resources", "stripped"):
        print(__doc__ or "usage: check-windows-binaries.py resources VERSION EXE ... | "
              "stripped FILE ...", file=sys.stderr)
        return 2
    if sys.argv[1] == "resources":
        version, files = sys.argv[2], sys.argv[3:]
        for path in files:
            pe = pefile.PE(path)
            check_manifest(path, pe, path.endswith("/qn520.exe") or path == "qn520.exe")
            check_version(path, pe, version)
            check_icon(path, pe)
    else:
        for path in sys.argv[2:]:
            pe = pefile.PE(path, fast_load=True)
            check_stripped(path, pe)
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
