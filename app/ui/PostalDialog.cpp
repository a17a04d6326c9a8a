#include "app/ui/PostalDialog.h"

#include "merge/batch/PaperMail.h"
#include "platform/core/FileChooser.h"
#include "platform/widgets/HelpKey.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

PostalDialog::PostalDialog(
    Kind kind, const QStringList &sender, FileChooser *files, FileViewer *viewer, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_format(new QComboBox(this))
    , m_files(files)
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
        formatChanged();
    } else {
        m_format->addItems({ QStringLiteral("DL (220 x 110 mm)"), QStringLiteral("C5 (229 x 162 mm)"),
            QStringLiteral("C4 (324 x 229 mm)") });
        form->addRow(QStringLiteral("Formato della busta:"), m_format);
        m_sender = new QPlainTextEdit(sender.join(QLatin1Char('\n')), this);
        m_sender->setObjectName(QStringLiteral("TextMittente"));
        m_sender->setPlaceholderText(QStringLiteral("(nessun mittente)"));
        m_sender->setTabChangesFocus(true);
        form->addRow(QStringLiteral("Mittente:"), m_sender);
        auto *fromFile = new QPushButton(QStringLiteral("Da file..."), this);
        fromFile->setObjectName(QStringLiteral("CmdMittenteDaFile"));
        fromFile->setAutoDefault(false);
        fromFile->setEnabled(m_files != nullptr);
        m_senderProblem = new QLabel(this);
        m_senderProblem->setObjectName(QStringLiteral("LabelMittente"));
        m_senderProblem->setWordWrap(true);
        m_senderProblem->setTextFormat(Qt::PlainText);
        auto *senderRow = new QHBoxLayout;
        senderRow->addWidget(m_senderProblem, 1);
        senderRow->addWidget(fromFile, 0, Qt::AlignTop);
        form->addRow(QString(), senderRow);
        connect(fromFile, &QPushButton::clicked, this, &PostalDialog::chooseSenderFile);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Stampa"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(HelpKey::attach(*this, viewer, QStringLiteral("etichette-buste")));
    bottom->addWidget(buttons, 1);
    form->addRow(bottom);
}

void PostalDialog::formatChanged()
{
    const PostalChoice chosen = choice();
    if (chosen.labels)
        m_skip->setRange(0, chosen.labels->labelsPerSheet() - 1);
}

void PostalDialog::chooseSenderFile()
{
    const QString path = m_files->openFile(QStringLiteral("Scegli il file del mittente"), QDir::homePath(),
        { QStringLiteral("Testo (*.txt)"), QStringLiteral("Tutti i file (*)") });
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<QStringList> lines = PaperMail::readSender(path, error);
    m_senderProblem->setText(error);
    if (lines)
        m_sender->setPlainText(lines->join(QLatin1Char('\n')));
}

PostalChoice PostalDialog::choice() const
{
    PostalChoice chosen;
    QString error;
    const QString name = m_format->currentText().section(QLatin1Char(' '), 0, 0);
    if (m_kind == Kind::Labels) {
        chosen.labels = LabelFormat::parse(name, error);
        chosen.labelsSkip = m_skip->value();
    } else {
        chosen.envelope = EnvelopeFormat::parse(name, error);
        for (const QString &line : m_sender->toPlainText().split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                chosen.sender.append(line.trimmed());
        }
    }
    return chosen;
}
