#!/usr/bin/python3
"""Reads a built Vellastrix.8bf the way an image editor on Windows finds it, with pefile as the
independent reader of its PE headers: a 64-bit DLL whose one export is PluginMain, with a
property list (PIPL 16000) and a scripting terminology (AETE 16000) holding what the filter
promises. Exits 0 when everything holds, else prints each fault and exits 1.

  check_8bf.py MODULE.8bf
  check_8bf.py --stub RESOURCE_SCRIPT   (links the script into a stub DLL first, with windres
                                         and MinGW-w64, to check the script alone)
"""

import os
import struct
import subprocess
import sys
import tempfile

import pefile

faults = []


def expect(what, got, wanted):
    if got != wanted:
        faults.append(f"{what}: {got!r}, expected {wanted!r}")


class Reader:
    """Little-endian fields in order; four-character codes are 32-bit numbers."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError(f"the resource ends at {len(self.data)}, {n} bytes wanted at {self.at}")
        chunk = self.data[self.at:self.at + n]
        self.at += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def code(self):
        return struct.pack(">I", self.u32()).decode("latin-1")

    def counted(self):
        return self.take(self.u8()).decode("latin-1")


def terminated(data):
    end = data.find(b"\0")
    if end < 0:
        faults.append(f"text without its terminating zero: {data!r}")
        return data.decode("latin-1")
    return data[:end].decode("latin-1")


def resource(pe, type_name, ident):
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in directory.entries if directory else []:
        if kind.name is not None and str(kind.name).upper() == type_name:
            for entry in kind.directory.entries:
                if entry.id == ident:
                    item = entry.directory.entries[0].data.struct
                    return pe.get_data(item.OffsetToData, item.Size)
    faults.append(f"no {type_name} resource {ident}")
    return None


ENABLE = [
    "in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode) ",
    "( in (PSHOP_ImageMode, RGBMode, GrayScaleMode, RGB48Mode, Gray16Mode, Gray32Mode, RGB96Mode) )"
    " && (PSHOP_ImageMode !=  MultichannelMode) ",
]
STRAIGHT, DONT_COPY, BLANK = 1, 0x01, 0x02
CASES = [(STRAIGHT, STRAIGHT, DONT_COPY, 0)] * 3 + [(STRAIGHT, STRAIGHT, DONT_COPY | BLANK, 0)] * 4


def check_property_list(data):
    r = Reader(data)
    expect("property list leading word", r.u16(), 1)
    expect("property list version", r.u32(), 0)
    count = r.u32()
    props = {}
    for _ in range(count):
        vendor, key, index, length = r.code(), r.code(), r.u32(), r.u32()
        expect(f"vendor of '{key}'", vendor, "8BIM")
        expect(f"length of '{key}' (padded to four)", length % 4, 0)
        props[(key, index)] = r.take(length)
    expect("property list length", r.at, len(data))
    get = lambda key, index=0: props.get((key, index), b"")
    expect("kind", struct.pack(">I", struct.unpack("<I", get("kind")[:4] or b"\0" * 4)[0]), b"8BFM")
    expect("name", Reader(get("name")).counted() if get("name") else None, "Vellastrix...")
    expect("category", Reader(get("catg")).counted() if get("catg") else None, "Orrelwick")
    expect("interface version", struct.unpack("<HH", get("vers")[:4] or b"\0" * 4), (0, 4))
    expect("64-bit entry point", terminated(get("8664")), "PluginMain")
    term = Reader(get("hstm") + b"\0" * 14)
    expect("terminology", (term.u32(), term.code(), term.code(), term.u16()), (0, "Qxmt", "Qxmt", 16000))
    expect("terminology scope", terminated(get("hstm")[14:]), "Orrelwick Vellastrix")
    # Greyscale (mode 1) and RGB (mode 3): bits 0x40 and 0x10 of the flag word's first byte.
    expect("supported modes", get("mode")[:2], bytes([0x40 | 0x10, 0]))
    expect("enable expressions", [terminated(get("enbl", i)) for i in range(2)], ENABLE)
    fici = get("fici")
    expect("filter case info", [tuple(fici[i:i + 4]) for i in range(0, 28, 4)], CASES)
    return props


KEYS = [f"{n:04d}" for n in range(1, 16)] + ["GLUE"] + [f"{n:04d}" for n in range(17, 27)]
NAMES = {"0001": "color A1 red", "0007": "A", "0008": "density", "0013": "star scale",
         "GLUE": "glue", "0019": "random seed", "0020": "B", "0026": "color B1 blue"}
DESCRIPTIONS = {"0001": "color d red", "0007": "unk1", "0020": "unk13", "0024": "color g red"}


def check_terminology(data):
    r = Reader(data)
    expect("terminology leading word", r.u16(), 1)
    expect("terminology version (major, minor)", (r.u8(), r.u8()), (1, 0))
    expect("language, script, suites", (r.u16(), r.u16(), r.u16()), (0, 0, 1))
    suite = (r.counted(), r.counted(), r.code(), r.u16(), r.u16(), r.u16())
    expect("suite", suite, ("Orrelwick", "Vellastrix", "Qxmt", 1, 1, 1))
    event = (r.counted(), r.counted(), r.code(), r.code())
    expect("event", event, ("Vellastrix", "Makes stars and nebulae", "Qxmt", "Qxmt"))
    expect("reply", (r.code(), r.counted(), r.u16()), ("null", "", 0))
    expect("direct parameter", (r.code(), r.counted(), r.u16()), ("#ImR", "", 0xB000))
    count = r.u16()
    params = [(r.counted(), r.code(), r.code(), r.counted(), r.u16()) for _ in range(count)]
    expect("parameter keys", [p[1] for p in params], KEYS)
    for name, key, kind, description, flags in params:
        glue = key == "GLUE"
        expect(f"type of '{key}'", kind, "GLty" if glue else "long")
        expect(f"flags of '{key}'", flags, 0xA000 if glue else 0x8000)
        if key in NAMES:
            expect(f"name of '{key}'", name, NAMES[key])
        if key in DESCRIPTIONS:
            expect(f"description of '{key}'", description, DESCRIPTIONS[key])
    expect("classes, comparison operators, enumerations", (r.u16(), r.u16(), r.u16()), (0, 0, 1))
    expect("enumeration", r.code(), "GLty")
    entries = [(r.counted(), r.code(), r.counted()) for _ in range(r.u16())]
    codes = [f"GL{n:02d}" for n in range(1, 60)] + ["GL62", "GL63"]
    expect("glue codes", [e[1] for e in entries], codes)
    expect("glue names are their descriptions", [e for e in entries if e[0] != e[2]], [])
    named = {e[1]: e[0] for e in entries}
    expect("glue names", [named.get(c) for c in ("GL01", "GL59", "GL62", "GL63")],
           ["normal", "sinister", "screendim", "starbright"])
    # One pad byte may round the resource to whole 16-bit words.
    expect("terminology length", len(data) - r.at in (0, 1), True)


def check_module(path):
    pe = pefile.PE(path)
    expect("machine", pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
    expect("a DLL", bool(pe.FILE_HEADER.Characteristics & pefile.IMAGE_CHARACTERISTICS["IMAGE_FILE_DLL"]), True)
    exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    names = [s.name.decode() for s in exports.symbols if s.name] if exports else []
    expect("exports", names, ["PluginMain"])
    pipl = resource(pe, "PIPL", 16000)
    if pipl is not None:
        check_property_list(pipl)
    aete = resource(pe, "AETE", 16000)
    if aete is not None:
        check_terminology(aete)


def stub_module(script, folder):
    """The resource script linked into a DLL that exports a PluginMain doing nothing."""
    source = os.path.join(folder, "stub.c")
    with open(source, "w") as f:
        f.write("void PluginMain(short s, void* r, long long* d, short* res) { (void)s; (void)r; (void)d; *res = 0; }\n")
    definitions = os.path.join(folder, "stub.def")
    with open(definitions, "w") as f:
        f.write("EXPORTS\n  PluginMain\n")
    resources = os.path.join(folder, "resources.o")
    module = os.path.join(folder, "Vellastrix.8bf")
    subprocess.run(["x86_64-w64-mingw32-windres", script, "-O", "coff", "-o", resources], check=True)
    subprocess.run(["x86_64-w64-mingw32-gcc", "-shared", "-o", module, source, resources, definitions], check=True)
    return module


def main():
    args = sys.argv[1:]
    try:
        if args[:1] == ["--stub"] and len(args) == 2:
            with tempfile.TemporaryDirectory() as folder:
                check_module(stub_module(args[1], folder))
        elif len(args) == 1:
            check_module(args[0])
        else:
            sys.exit(__doc__)
    except (ValueError, pefile.PEFormatError) as e:
        faults.append(str(e))
    for fault in faults:
        print(fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
