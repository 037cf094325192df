#!/usr/bin/env bash
# Lays out the Windows package folder from a cross build: the host program, the engine and plugin DLLs, the data
# folder with the application library, and what they need of the Qt for MinGW-w64 in the build folder (its DLLs,
# platform and image plugins, and the QML modules the application imports, found by Qt's import scanner).
# Every program and DLL is shipped stripped; with WINDOWS_DEBUG_DIR set, the debug sections are kept there
# (same relative paths, ".debug" added) and each stripped file names its debug file.
#   package-windows.sh <build folder> <package folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
out="$2"
qt="$build/qt"
objdump=x86_64-w64-mingw32-objdump
objcopy=x86_64-w64-mingw32-objcopy
strip=x86_64-w64-mingw32-strip
debug_dir="${WINDOWS_DEBUG_DIR:-}"
scanner=/usr/lib/qt6/libexec/qmlimportscanner

rm -rf "$out"
mkdir -p "$out/plugins" "$out/qml"
out="$(cd "$out" && pwd)"

# Ours: the program, the engine and plugins beside it, the data folder.
cp "$build/bin/mivora_suite.exe" "$build/bin/mivora_engine.dll" "$build"/bin/mivora_plugin_*.dll "$out/"
cp -r "$build/bin/data" "$out/data"

# Qt's plugins: the Windows platform, the image formats the screens show, SVG icons, TLS for https.
for plugin in platforms/qwindows.dll imageformats/qsvg.dll imageformats/qjpeg.dll imageformats/qgif.dll \
  imageformats/qico.dll imageformats/qwebp.dll iconengines/qsvgicon.dll tls/qschannelbackend.dll \
  tls/qcertonlybackend.dll; do
  mkdir -p "$out/plugins/$(dirname "$plugin")"
  cp "$qt/plugins/$plugin" "$out/plugins/$plugin"
done

# The QML modules the application's files import, with what those modules import in turn. Each module's own
# folder is copied without the subfolders that are modules of their own (those are copied when needed).
"$scanner" -rootPath "$here/src" -importPath "$qt/qml" >"$build/qml-imports.json"
python3 - "$build/qml-imports.json" "$qt/qml" "$out/qml" <<'PY'
import json, os, shutil, sys
imports, source, target = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
paths = [module.get("path") for module in json.load(open(imports)) if module.get("type") == "module"]
# The dialogs' Quick fallback, for where the platform has no dialog of its own.
paths.append(os.path.join(source, "QtQuick", "Dialogs", "quickimpl"))
for path in paths:
    if not path or not os.path.isdir(path):
        continue
    path = os.path.realpath(path)
    if not path.startswith(source + os.sep):
        continue  # the application's own module, built into its library
    relative = os.path.relpath(path, source)
    os.makedirs(os.path.join(target, relative), exist_ok=True)
    for name in os.listdir(path):
        entry = os.path.join(path, name)
        if os.path.isfile(entry) and not name.endswith((".debug", ".a", ".prl")):
            shutil.copy2(entry, os.path.join(target, relative, name))
        elif os.path.isdir(entry) and not os.path.exists(os.path.join(entry, "qmldir")):
            shutil.copytree(entry, os.path.join(target, relative, name), dirs_exist_ok=True)
PY
# Styles the application never draws with (it sets Material, which falls back to Basic), and the native
# controls only the Windows and macOS styles draw through.
rm -rf "$out/qml/QtQuick/Controls/"{Fusion,Imagine,Universal,Windows,designer} "$out/qml/QtQuick/NativeStyle"

# Every DLL that any of the above links, from the Qt prefix, until nothing new is needed. System DLLs are
# the system's.
while :; do
  added=0
  while read -r dll; do
    [ -f "$out/$dll" ] && continue
    if [ -f "$qt/bin/$dll" ]; then
      cp "$qt/bin/$dll" "$out/$dll"
      added=1
    fi
  done < <(find "$out" \( -name '*.dll' -o -name '*.exe' -o -name '*.so' \) -exec "$objdump" -p {} + 2>/dev/null \
    | sed -n 's/^\s*DLL Name: //p' | sort -u)
  [ "$added" -eq 1 ] || break
done

# ICU serves only the telephone-number rules, whose regular expressions use the character properties built into
# ICU's code: its data library keeps the root and English (India) locales and the property and normalisation
# tables ICU loads on demand, not the 31 MB of every locale, collation, converter and time zone.
icu_data="$(cd "$out" && ls icudt[0-9]*.dll 2>/dev/null || true)"
if [ -n "$icu_data" ]; then
  bash "$here/scripts/trim-icu-data.sh" "$out/$icu_data" "$build/icu-data"
fi

# Without debug sections and symbol tables (the MinGW runtime and Qt's DLLs carry both: libstdc++ alone is 24 MB
# with them, 2 MB without), the debug sections kept apart when asked.
[ -z "$debug_dir" ] || { rm -rf "$debug_dir" && mkdir -p "$debug_dir" && debug_dir="$(cd "$debug_dir" && pwd)"; }
while IFS= read -r -d '' binary; do
  if [ -n "$debug_dir" ]; then
    relative="${binary#"$out"/}"
    mkdir -p "$debug_dir/$(dirname "$relative")"
    "$objcopy" --only-keep-debug "$binary" "$debug_dir/$relative.debug"
    "$strip" --strip-unneeded "$binary"
    (cd "$debug_dir/$(dirname "$relative")" && "$objcopy" --add-gnu-debuglink="$(basename "$relative").debug" "$binary")
  else
    "$strip" --strip-unneeded "$binary"
  fi
done < <(find "$out" -type f \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.so' \) -print0)

# Qt finds its plugins and QML modules beside the program.
cat >"$out/qt.conf" <<'CONF'
[Paths]
Prefix = .
Plugins = plugins
QmlImports = qml
CONF
echo "package folder: $out ($(du -sh "$out" | cut -f1), $(find "$out" -type f | wc -l) files)"
