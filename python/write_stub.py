"""write_stub.py TEMPLATE OUTPUT: the package's stub from its template, each
line '@run@', '@scan@' or '@committor@' replaced by the keywords of Run, scan
or committor, one a line at its indent, as the built module's field tables
give them (the package's own signatures read the same tables at import). Run
with the built package on PYTHONPATH."""

import re
import sys

# The built package, not the sources beside this script.
sys.path.remove(sys.path[0])
from nelvar import _nelvar  # noqa: E402


def keyword_lines(of, indent):
    return "".join(f"{indent}{keyword}: {annotation}" + (f" = {default}" if default else "") + ",\n"
                   for keyword, _, annotation, default, _ in _nelvar.fields(of))


def main(template, output):
    with open(template, encoding="utf-8") as source:
        text = source.read()
    text = re.sub(r"^( *)@(run|scan|committor)@\n", lambda m: keyword_lines(m[2], m[1]), text,
                  flags=re.MULTILINE)
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
