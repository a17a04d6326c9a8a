/*
 * Asks for a label sheet or an envelope format, and for labels also how many on the first sheet
 * are used up. The kind given to the constructor decides which controls exist and which half of
 * the PostalChoice choice() fills. The formats' names are read back from the list's text, so that
 * text must begin with a name the parser knows.
 */
#include "app/ui/PostalDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>

PostalDialog::PostalDialog(Kind kind, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_format(new QComboBox(this))
{
    setWindowTitle(
        kind == Kind::Labels ? QStringLiteral("Stampa etichette") : QStringLiteral("Stampa buste"));
    m_format->setObjectName(QStringLiteral("Formato"));
    auto *form = new QFormLayout(this);
    if (kind == Kind::Labels) {
        // "3x8 (70 x 37 mm)": the sheet's name comes first.
        m_format->addItems(LabelFormat::builtInNames());
        m_format->setCurrentIndex(1);
        m_skip = new QSpinBox(this);
        m_skip->setObjectName(QStringLiteral("Salta"));
        form->addRow(QStringLiteral("Foglio di etichette:"), m_format);
        form->addRow(QStringLiteral("Etichette già usate:"), m_skip);
        connect(m_format, &QComboBox::currentIndexChanged, this, &PostalDialog::formatChanged);
        // The selection was made before the signal was connected, so the first range has to be set
        // by hand.
        formatChanged();
    } else {
        m_format->addItems({ QStringLiteral("DL (220 x 110 mm)"), QStringLiteral("C5 (229 x 162 mm)"),
            QStringLiteral("C4 (324 x 229 mm)") });
        form->addRow(QStringLiteral("Formato della busta:"), m_format);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Stampa"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void PostalDialog::formatChanged()
{
    const PostalChoice chosen = choice();
    // A sheet of 24 labels allows 0 to 23, leaving at least one to print on. QSpinBox lowers a
    // larger value to the new maximum.
    if (chosen.labels)
        m_skip->setRange(0, chosen.labels->labelsPerSheet() - 1);
}

PostalChoice PostalDialog::choice() const
{
    PostalChoice chosen;
    QString error;
    // "DL (220 x 110 mm)" gives "DL".
    const QString name = m_format->currentText().section(QLatin1Char(' '), 0, 0);
    // m_skip exists only for labels, so it must not be read for envelopes.
    if (m_kind == Kind::Labels) {
        chosen.labels = LabelFormat::parse(name, error);
        chosen.labelsSkip = m_skip->value();
    } else {
        chosen.envelope = EnvelopeFormat::parse(name, error);
    }
    return chosen;
}
