# Sourced by the file-format scripts: damaged copies of a generated file.

# write_damaged_copy <file> <copy> <a Python statement on the file's bytes b>
write_damaged_copy() {
    python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
exec(sys.argv[3])
open(sys.argv[2], "wb").write(b)
PY
}
