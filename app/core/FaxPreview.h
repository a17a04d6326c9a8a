#pragma once

#include "archive/core/Recipient.h"
#include "merge/fax/FaxSettings.h"

#include <QList>
#include <QString>

// Where each letter's fax goes, as "Invio per fax" shows it before anything
// is sent, and how many letters can go by fax at all.
namespace FaxPreview {

// "+390832241179 (390832241179@fax.esempio.it)", "+390832241179 (coda
// fax)", or why the letter will not go.
QString to(const FaxSettings &settings, const Recipient &letter);

// "con numero 3, senza numero 1, numero non valido 0"
QString countsText(const FaxSettings &settings, const QList<Recipient> &filled);

} // namespace FaxPreview
