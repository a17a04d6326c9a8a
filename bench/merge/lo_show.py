#!/usr/bin/python3
"""LibreOffice showing a finished document, for comparison with a run.

    lo_show.py PIPE DOCUMENT

Connects to the office that accepts UNO on the pipe PIPE (Plicora's own,
still running after its run) and opens DOCUMENT there as the run shows its
output: a new untitled document (AsTemplate), visible at once. Prints
"show SECONDS", the time from the request to the window shown, and closes
that document again.
"""
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main():
    pipe, document = sys.argv[1], sys.argv[2]
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
    desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
    started = time.monotonic()
    shown = desktop.loadComponentFromURL(uno.systemPathToFileUrl(document), "_blank", 0,
                                         (prop("Hidden", False), prop("AsTemplate", True)))
    print("show %.3f" % (time.monotonic() - started), flush=True)
    shown.close(True)


if __name__ == "__main__":
    main()
