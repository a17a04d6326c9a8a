#!/usr/bin/python3
"""LibreOffice's own mail merge on the work of a Plicora run, for comparison.

    lo_mailmerge.py WORKDIR N [N ...]

WORKDIR/csv-N/clienti.csv holds the first N clients (header line, UTF-8).
A private soffice is started headless; a one-page prototype with the same
17 fields as Plicora's is built with database fields; for each N the
MailMerge service writes one .odt holding N letters. Prints one line per
measure: "startup SECONDS" and "merge N SECONDS".
"""
import os
import subprocess
import sys
import time
import uuid

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

# Field order and repeats of the benchmark prototype (17 occurrences).
FIELDS = ["ID", "CodCli", "RagioneSociale", "Indirizzo", "Citta", "Provincia", "Cap", "PartitaIva",
          "CodiceFiscale", "Tele1", "Tele2", "Cellu", "NoteCliente", "EMail", "RagioneSociale", "Citta",
          "Cap"]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def start_office(workdir):
    pipe = "plicora-bench-" + uuid.uuid4().hex
    profile = uno.systemPathToFileUrl(os.path.join(workdir, "peer-profile"))
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=" + profile, "--headless", "--invisible", "--norestore",
         "--nologo", "--nodefault", "--nolockcheck", "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    started = time.monotonic()
    while True:
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            if office.poll() is not None or time.monotonic() - started > 120:
                sys.exit("soffice did not start")
            time.sleep(0.05)
    return office, context, time.monotonic() - started


def register_source(context, name, folder, workdir):
    databases = context.ServiceManager.createInstanceWithContext("com.sun.star.sdb.DatabaseContext", context)
    if databases.hasByName(name):
        databases.revokeObject(name)
    source = databases.createInstance()
    source.URL = "sdbc:flat:" + uno.systemPathToFileUrl(folder)
    source.Info = (prop("Extension", "csv"), prop("HeaderLine", True), prop("FieldDelimiter", ","),
                   prop("StringDelimiter", '"'), prop("CharSet", "UTF-8"))
    document = os.path.join(workdir, name + "-" + os.path.basename(folder) + ".odb")
    source.DatabaseDocument.storeAsURL(uno.systemPathToFileUrl(document), ())
    databases.registerObject(name, source)


def write_prototype(context, desktop, path, source):
    document = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (prop("Hidden", True),))
    text = document.Text
    cursor = text.createTextCursor()
    for column in FIELDS:
        master = document.createInstance("com.sun.star.text.FieldMaster.Database")
        master.DataBaseName = source
        master.DataTableName = "clienti"
        master.DataColumnName = column
        field = document.createInstance("com.sun.star.text.TextField.Database")
        field.attachTextFieldMaster(master)
        text.insertString(cursor, column + ": ", False)
        text.insertTextContent(cursor, field, False)
        text.insertControlCharacter(cursor, 0, False)  # paragraph break
    document.storeToURL(uno.systemPathToFileUrl(path), (prop("FilterName", "writer8"),))
    document.close(True)


def merge(context, prototype, source, outdir, prefix):
    mail_merge = context.ServiceManager.createInstanceWithContext("com.sun.star.text.MailMerge", context)
    mail_merge.DataSourceName = source
    mail_merge.CommandType = 0
    mail_merge.Command = "clienti"
    mail_merge.DocumentURL = uno.systemPathToFileUrl(prototype)
    mail_merge.OutputType = 2  # FILE
    mail_merge.SaveAsSingleFile = True
    mail_merge.SaveFilter = "writer8"
    mail_merge.OutputURL = uno.systemPathToFileUrl(outdir)
    mail_merge.FileNamePrefix = prefix
    started = time.monotonic()
    mail_merge.execute(())
    return time.monotonic() - started


def main():
    workdir = os.path.abspath(sys.argv[1])
    sizes = [int(n) for n in sys.argv[2:]]
    office, context, startup = start_office(workdir)
    print("startup %.3f" % startup, flush=True)
    try:
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        prototype = os.path.join(workdir, "peer-prototype.odt")
        for n in sizes:
            register_source(context, "PlicoraBench", os.path.join(workdir, "csv-%d" % n), workdir)
            if n == sizes[0]:
                write_prototype(context, desktop, prototype, "PlicoraBench")
            outdir = os.path.join(workdir, "peer-out-%d" % n)
            os.makedirs(outdir, exist_ok=True)
            print("merge %d %.3f" % (n, merge(context, prototype, "PlicoraBench", outdir, "lettere")), flush=True)
        desktop.terminate()
    finally:
        try:
            os.killpg(office.pid, 15)
        except ProcessLookupError:
            pass
        office.wait()


if __name__ == "__main__":
    main()
