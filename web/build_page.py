#!/usr/bin/env python3
"""Makes the self-contained page: the template with the styles, the scripts,
the WebAssembly program with its glue, the plotting library and the
example's parameter file inlined in place of its @NAME@ markers.

Arguments: the page to write, then page.html, page.css, page.js, worker.js,
the program's glue (with the WebAssembly inside), uPlot's script and
style, the example's holvaneconfig.txt, the version, and uPlot's licence,
whose notice goes into the page with the script it covers."""
import json
import re
import sys

(page, template, css, script, worker, glue, uplot_js, uplot_css, example, version, uplot_license) = sys.argv[1:]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def in_script(text):
    # Inside a script element, "</script" would end it.
    return text.replace("</script", "<\\/script")


parts = {
    "VERSION": version,
    "UPLOT_CSS": read(uplot_css),
    "PAGE_CSS": read(css),
    "UPLOT_JS": in_script("/*! uPlot, the plotting library of this page:\n" + read(uplot_license).replace("*/", "* /")
                          + "*/\n" + read(uplot_js)),
    "WORKER_JS": in_script(read(glue) + "\n" + read(worker)),
    "EXAMPLE_CONFIG": in_script(json.dumps(read(example))),
    "PAGE_JS": in_script(read(script)),
}
html = re.sub(r"@([A-Z_]+)@", lambda m: parts[m.group(1)], read(template))
with open(page, "w", encoding="utf-8", newline="\n") as out:
    out.write(html)
