/*
 * Asks how labels or envelopes are to be printed and hands the answer back as a PostalChoice. One
 * class serves both kinds: the constructor builds the rows of the kind asked for, and choice()
 * reads the same ones. For labels, each change of the sheet's text goes through formatChanged(),
 * which parses it, limits the count of used labels and allows printing just for a valid sheet.
 * "Foglio di prova" closes the dialog like "Stampa" but leaves a flag that choice() reports, so
 * the caller reads choice() after the dialog was accepted.
 */
#include "app/ui/PostalDialog.h"

#include "merge/batch/PaperMail.h"
#include "merge/post/PostSettings.h"
#include "platform/core/FileChooser.h"
#include "platform/widgets/HelpKey.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

namespace {

QDoubleSpinBox *offsetBox(double value, const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(-PostSettings::largestOffsetMm, PostSettings::largestOffsetMm);
    box->setDecimals(1);
    box->setSingleStep(0.5);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}

} // namespace

// The initializer list makes the widgets both kinds share. m_skip and m_testSheet are created for
// labels only, m_window, m_sender and m_senderProblem for envelopes only, so other methods must
// look at the kind before using them.
PostalDialog::PostalDialog(Kind kind, const PostalLayout &layout, const QStringList &sender,
    FileChooser *files, FileViewer *viewer, QWidget *parent)
    : QDialog(parent)
    , m_kind(kind)
    , m_format(new QComboBox(this))
    , m_capitals(new QCheckBox(QStringLiteral("Indirizzi in maiuscolo"), this))
    , m_offsetX(offsetBox(layout.offsetMm.x(), QStringLiteral("ScostamentoX"), this))
    , m_offsetY(offsetBox(layout.offsetMm.y(), QStringLiteral("ScostamentoY"), this))
    , m_problem(new QLabel(this))
    , m_files(files)
{
    setWindowTitle(
        kind == Kind::Labels ? QStringLiteral("Stampa etichette") : QStringLiteral("Stampa buste"));
    m_format->setObjectName(QStringLiteral("Formato"));
    m_capitals->setObjectName(QStringLiteral("Maiuscolo"));
    m_capitals->setChecked(layout.capitals);
    m_capitals->setToolTip(
        QStringLiteral("L'ultima riga (CAP LOCALITÀ SIGLA) in maiuscolo, come vuole Poste"));
    m_problem->setObjectName(QStringLiteral("Problema"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    auto *form = new QFormLayout(this);
    if (kind == Kind::Labels) {
        // "3x8 (70 x 37 mm)": the sheet's name comes first; any sheet of the
        // catalogue, or a shape of one's own, can be typed.
        m_format->setEditable(true);
        m_format->addItems(LabelFormat::builtInNames());
        // Kept as a member because parsing a typed name, in choice() and formatChanged(), needs
        // the same catalogue that filled the list.
        m_catalogue = LabelCatalogue::load(LabelCatalogue::installedFolder());
        for (const LabelCatalogue::Sheet &sheet : m_catalogue.sheets())
            m_format->addItem(sheet.format.name);
        m_format->completer()->setCompletionMode(QCompleter::PopupCompletion);
        // Matches anywhere in the name, so typing a part from its middle also finds a sheet.
        m_format->completer()->setFilterMode(Qt::MatchContains);
        m_format->setCurrentIndex(1);
        m_skip = new QSpinBox(this);
        m_skip->setObjectName(QStringLiteral("Salta"));
        form->addRow(QStringLiteral("Foglio di etichette:"), m_format);
        form->addRow(QString(), m_problem);
        form->addRow(QStringLiteral("Etichette già usate:"), m_skip);
        // Connected after the list is filled and the start entry set: formatChanged() uses m_print
        // and m_testSheet, which are created further down. The call at the end of the constructor
        // makes up for the changes missed.
        connect(m_format, &QComboBox::currentTextChanged, this, &PostalDialog::formatChanged);
    } else {
        // This list is not editable, so an envelope name needs no check while the dialog is open,
        // and "Stampa" stays enabled.
        m_format->addItems(EnvelopeFormat::names());
        m_window = new QComboBox(this);
        m_window->setObjectName(QStringLiteral("Finestra"));
        m_window->addItems({ QStringLiteral("a destra"), QStringLiteral("a sinistra") });
        form->addRow(QStringLiteral("Formato della busta:"), m_format);
        form->addRow(QStringLiteral("Finestra:"), m_window);
        m_sender = new QPlainTextEdit(sender.join(QLatin1Char('\n')), this);
        m_sender->setObjectName(QStringLiteral("TextMittente"));
        m_sender->setPlaceholderText(QStringLiteral("(nessun mittente)"));
        // Otherwise Tab would insert a tab character into the sender instead of moving to the next
        // field.
        m_sender->setTabChangesFocus(true);
        form->addRow(QStringLiteral("Mittente:"), m_sender);
        auto *fromFile = new QPushButton(QStringLiteral("Da file..."), this);
        fromFile->setObjectName(QStringLiteral("CmdMittenteDaFile"));
        fromFile->setAutoDefault(false);
        // chooseSenderFile() uses m_files without a test; disabling the button here is what keeps
        // it from running without a file chooser.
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
    form->addRow(QString(), m_capitals);
    auto *offset = new QHBoxLayout;
    offset->addWidget(new QLabel(QStringLiteral("a destra"), this));
    offset->addWidget(m_offsetX);
    offset->addWidget(new QLabel(QStringLiteral("in basso"), this));
    offset->addWidget(m_offsetY);
    form->addRow(QStringLiteral("Scostamento della stampante:"), offset);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_print = buttons->button(QDialogButtonBox::Ok);
    m_print->setText(QStringLiteral("Stampa"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annulla"));
    if (kind == Kind::Labels) {
        // A button with ActionRole does not accept the dialog by itself; askTestSheet() does that.
        m_testSheet = buttons->addButton(QStringLiteral("Foglio di prova"), QDialogButtonBox::ActionRole);
        m_testSheet->setObjectName(QStringLiteral("FoglioDiProva"));
        m_testSheet->setToolTip(QStringLiteral(
            "I bordi delle etichette e una scala in millimetri negli angoli, per leggere lo scostamento"));
        connect(m_testSheet, &QPushButton::clicked, this, &PostalDialog::askTestSheet);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(HelpKey::attach(*this, viewer, QStringLiteral("etichette-buste")));
    bottom->addWidget(buttons, 1);
    form->addRow(bottom);
    if (kind == Kind::Labels)
        formatChanged();
}

void PostalDialog::askTestSheet()
{
    // Set before accept(), so the flag is in place for whoever reads choice() as soon as the
    // dialog closes.
    m_testSheetAsked = true;
    accept();
}

// For labels only. An unreadable sheet disables both print buttons and leaves the range of used
// labels as the last valid sheet set it.
void PostalDialog::formatChanged()
{
    const PostalChoice chosen = choice();
    m_print->setEnabled(chosen.labels.has_value());
    m_testSheet->setEnabled(chosen.labels.has_value());
    // At least one label must be left on the first sheet: with 24 per sheet the range is 0 to 23.
    // Changing to a sheet of 12 lowers a count of 20 to 11.
    if (chosen.labels)
        m_skip->setRange(0, chosen.labels->labelsPerSheet() - 1);
    // choice() discards the reason for a failure, so the text is parsed once more to get it. A
    // blank text shows no message, though printing stays disabled.
    QString error;
    // The built-in sheets are listed with their size after the name.
    const QString text = m_format->currentText().section(QStringLiteral(" ("), 0, 0);
    if (!chosen.labels && !text.trimmed().isEmpty())
        LabelFormat::parse(text, error, m_catalogue);
    m_problem->setText(error);
    m_problem->setVisible(!error.isEmpty());
}

void PostalDialog::chooseSenderFile()
{
    const QString path = m_files->openFile(QStringLiteral("Scegli il file del mittente"), QDir::homePath(),
        { QStringLiteral("Testo (*.txt)"), QStringLiteral("Tutti i file (*)") });
    if (path.isEmpty())
        return;
    QString error;
    const std::optional<QStringList> lines = PaperMail::readSender(path, error);
    // Set on success as well, so the message of an earlier file does not linger. When reading
    // fails, the sender already in the box is kept.
    m_senderProblem->setText(error);
    if (lines)
        m_sender->setPlainText(lines->join(QLatin1Char('\n')));
}

// Reads the widgets as they are now, so it can be called while the dialog is open, as
// formatChanged() does, or after it closed. A format that cannot be parsed leaves labels or
// envelope without a value.
PostalChoice PostalDialog::choice() const
{
    PostalChoice chosen;
    QString error;
    // Cuts the size off a listed name: "3x8 (70 x 37 mm)" gives "3x8". A text without " (" passes
    // whole.
    const QString name = m_format->currentText().section(QStringLiteral(" ("), 0, 0);
    if (m_kind == Kind::Labels) {
        chosen.labels = LabelFormat::parse(name, error, m_catalogue);
        chosen.labelsSkip = m_skip->value();
        chosen.testSheet = m_testSheetAsked;
    } else {
        chosen.envelope = EnvelopeFormat::parse(name, error);
        // Index 0, "a destra", leaves the window where the format has it; just index 1 moves it.
        if (chosen.envelope && m_window->currentIndex() == 1)
            chosen.envelope->placeWindow(QStringLiteral("left"));
        // Blank lines are dropped and the others trimmed, so "Ditta", an empty line and " Via Roma
        // 1 " give two lines. An empty box adds no sender line.
        for (const QString &line : m_sender->toPlainText().split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                chosen.sender.append(line.trimmed());
        }
    }
    chosen.layout.capitals = m_capitals->isChecked();
    // In millimetres, x to the right and y downwards, as the labels beside the two boxes say.
    chosen.layout.offsetMm = { m_offsetX->value(), m_offsetY->value() };
    return chosen;
}
