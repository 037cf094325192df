#!/usr/bin/env bash
# Replaces ICU's data library (icudt<NN>.dll, the common data package behind the one export icudt<NN>_dat) with
# one of the same name and export that holds only the items listed below. ICU's code is untouched: its other
# DLLs find the same symbol and read fewer items from it.
#   trim-icu-data.sh <icudtNN.dll> <work folder>
# Needs icupkg and genccode (Debian's icu-devtools) and the MinGW-w64 C compiler.
set -euo pipefail
dll="$1"
work="$2"
cc=x86_64-w64-mingw32-gcc-posix
for tool in icupkg genccode "$cc"; do
  command -v "$tool" >/dev/null 2>&1 || { echo "trim-icu-data: $tool not found (install icu-devtools and gcc-mingw-w64-x86-64-posix)" >&2; exit 1; }
done
name="$(basename "$dll" .dll)" # icudt72
[[ "$name" =~ ^icudt[0-9]+$ ]] || { echo "trim-icu-data: $dll is not an ICU data library" >&2; exit 1; }
package="${name}l" # the little-endian ASCII package's name, the prefix of its items

# What is kept: the root, English and English (India) locales (en_IN's parent is en_001), and the tables ICU's
# code loads on demand for emoji and layout properties and for the normalisation forms beyond NFC. Character
# properties, case mapping and NFC are compiled into icuuc itself.
items=(pool.res res_index.res root.res en.res en_001.res en_IN.res
  uemoji.icu ulayout.icu nfkc.nrm nfkc_cf.nrm uts46.nrm)

rm -rf "$work" && mkdir -p "$work/items"
# The package as the library holds it: the bytes its export points at, to the end of their section.
python3 - "$dll" "$name" "$work/$package.dat" <<'PY'
import struct, sys
path, name, target = sys.argv[1], sys.argv[2], sys.argv[3]
image = open(path, "rb").read()
pe = struct.unpack_from("<I", image, 0x3C)[0]
assert image[pe:pe + 4] == b"PE\0\0", "not a PE file"
sections, optional_size = struct.unpack_from("<H", image, pe + 6)[0], struct.unpack_from("<H", image, pe + 20)[0]
optional = pe + 24
assert struct.unpack_from("<H", image, optional)[0] == 0x20B, "not a 64-bit image"
export_rva = struct.unpack_from("<I", image, optional + 112)[0]
table = []
for i in range(sections):
    entry = optional + optional_size + 40 * i
    virtual_size, address, raw_size, raw_at = struct.unpack_from("<IIII", image, entry + 8)
    table.append((address, virtual_size, raw_size, raw_at))
def section_of(rva):
    for address, virtual_size, raw_size, raw_at in table:
        if address <= rva < address + max(virtual_size, raw_size):
            return address, virtual_size, raw_size, raw_at
    raise SystemExit("address outside every section")
def at(rva):
    address, _, _, raw_at = section_of(rva)
    return raw_at + rva - address
export = at(export_rva)
count, functions, names, ordinals = struct.unpack_from("<IIII", image, export + 24)
symbol = None
for i in range(count):
    text_at = at(struct.unpack_from("<I", image, at(names) + 4 * i)[0])
    if image[text_at:image.index(b"\0", text_at)].decode() == name + "_dat":
        ordinal = struct.unpack_from("<H", image, at(ordinals) + 2 * i)[0]
        symbol = struct.unpack_from("<I", image, at(functions) + 4 * ordinal)[0]
if symbol is None:
    raise SystemExit(name + "_dat is not exported")
address, virtual_size, raw_size, raw_at = section_of(symbol)
start = symbol - address
data = image[raw_at + start:raw_at + min(raw_size, virtual_size)]
data += b"\0" * (virtual_size - start - len(data))
# The common data header: its size, then the magic bytes 0xda 0x27.
assert data[2:4] == b"\xda\x27", "no ICU data at the export"
open(target, "wb").write(data)
PY

(cd "$work" && printf '%s\n' "${items[@]}" >keep.txt && icupkg -x keep.txt -d items "$package.dat" &&
  mkdir -p out && icupkg -tl -a keep.txt -s items new "out/$package.dat")
listed="$(icupkg -l "$work/out/$package.dat" | sort | tr '\n' ' ')"
wanted="$(printf '%s\n' "${items[@]}" | sort | tr '\n' ' ')"
[ "$listed" = "$wanted" ] || { echo "trim-icu-data: the new package holds $listed" >&2; exit 1; }

# The package as the same export of a DLL with no code of its own but an entry that does nothing.
(cd "$work/out" && genccode -q -a gcc-mingw64 -e "$name" "$package.dat")
cat >"$work/out/entry.c" <<'C'
int __stdcall DllMainCRTStartup(void* module, unsigned long reason, void* reserved)
{
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
C
printf 'LIBRARY %s.dll\nEXPORTS\n    %s_dat DATA\n' "$name" "$name" >"$work/out/$name.def"
"$cc" -shared -nostdlib -O2 -Wl,--entry,DllMainCRTStartup -o "$work/out/$name.dll" "$work/out/entry.c" \
  "$work/out/${package}_dat.S" "$work/out/$name.def"
before=$(stat -c %s "$dll")
cp "$work/out/$name.dll" "$dll"
echo "ICU data: $name.dll cut from $before to $(stat -c %s "$dll") bytes (${#items[@]} items)"
