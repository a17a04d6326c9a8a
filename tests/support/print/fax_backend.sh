#!/bin/sh
# A CUPS backend standing in for a fax server, as fax4CUPS-style backends
# are called: job id, user, title, copies, options, then the document (or
# standard input). Writes what it received to fax-<job>.txt in the folder
# of the device URI (plicorafax:/FOLDER): the title, the options and the
# pages as pdfinfo counts them. A number listed in FOLDER/fallire (one a
# line) fails as a fax that got no answer.
if [ $# -eq 0 ]; then
    echo 'direct plicorafax "Unknown" "Plicora fax di prova"'
    exit 0
fi
folder=${DEVICE_URI#plicorafax:}
document=$folder/fax-$1.pdf
if [ -n "$6" ]; then cp "$6" "$document"; else cat > "$document"; fi
pages=$(pdfinfo "$document" 2>/dev/null | sed -n 's/^Pages: *//p')
number=
for option in $5; do
    case $option in phone=*) number=${option#phone=} ;; esac
done
{
    echo "title=$3"
    echo "options=$5"
    echo "pages=$pages"
} > "$folder/fax-$1.tmp"
mv "$folder/fax-$1.tmp" "$folder/fax-$1.txt"
if [ -n "$number" ] && [ -f "$folder/fallire" ] && grep -qxF "$number" "$folder/fallire"; then
    echo "ERROR: nessuna risposta dal $number" >&2
    exit 1
fi
exit 0
