/*
 * Builds a fixed help page on writing a letter template: a title with a picture, an introduction,
 * three illustrated steps and a note on conditional text. All the work happens in the constructor,
 * which places each part by hand, without a layout, so a longer text does not push the parts below
 * it down. Positions are in twips and converted to pixels, while picture sizes are given in
 * pixels. Qt's parent chain owns everything: the dialog owns the frame, and the frame owns the
 * labels.
 */
#include "designer/widgets/FormInfo.h"

#include "platform/widgets/FormControls.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"

#include <QGroupBox>
#include <QLabel>

namespace {

QLabel *addPicture(QWidget *parent, const QString &name, const QString &picture, int leftTwips, int topTwips,
    const QSize &pictureSize, bool withBorder)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setPixmap(Pictures::pixmap(picture, pictureSize));
    // The frame has to be set before the size hint is taken below, because the hint counts it: a
    // 44 by 49 pixmap with a line of 2 on each side makes a label of 48 by 53.
    if (withBorder) {
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setLineWidth(2);
    }
    // Sized to the picture, border included.
    label->move(Twips::toPixels(leftTwips), Twips::toPixels(topTwips));
    label->resize(label->sizeHint());
    return label;
}

QFont arial(qreal pointSize)
{
    return FormControls::font(QStringLiteral("Arial"), pointSize);
}

} // namespace

FormInfo::FormInfo(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(QStringLiteral(" Informazioni "));
    // Only the size of the rectangle is used; the position is not set here.
    resize(Twips::rect(0, 0, 6420, 7800).size());

    auto *frame1 = new QGroupBox(this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    // Everything below is placed relative to this frame, which starts 15 twips left of the
    // dialog's edge: the title at 225 stands 210 twips into the window.
    frame1->setGeometry(Twips::rect(-15, 0, 6390, 7725));

    QLabel *label1 = FormControls::wrappedLabel(
        frame1, QStringLiteral("Label1"), Twips::rect(225, 330, 4110, 345), FormControls::Blue);
    QFont titleFont = arial(12);
    titleFont.setFamily(QStringLiteral("Arial Black"));
    titleFont.setBold(true);
    label1->setFont(titleFont);
    // The title stays on one line and takes its size from its text and font, so adjustSize comes
    // after both and replaces the size given at creation.
    label1->setWordWrap(false);
    label1->setText(QStringLiteral("Creazione Template Lettera"));
    label1->adjustSize();

    addPicture(frame1, QStringLiteral("Picture4"), QStringLiteral("info-question"), 4770, 150, QSize(102, 83),
        false);

    QLabel *label2 = FormControls::wrappedLabel(
        frame1, QStringLiteral("Label2"), Twips::rect(240, 960, 4395, 1035), QColor(192, 64, 0));
    label2->setFont(arial(9.75));

    // Each step is a tile at 120 twips from the left with its text at 960. The first two texts
    // start 120 twips below the top of their tile (2400 against 2280), the third level with it at
    // 5280.
    const QSize tileSize(44, 49);
    addPicture(frame1, QStringLiteral("Picture1"), QStringLiteral("tile1"), 120, 2280, tileSize, true);
    QLabel *label3 = FormControls::wrappedLabel(
        frame1, QStringLiteral("Label3"), Twips::rect(960, 2400, 5295, 975), FormControls::Blue);
    addPicture(frame1, QStringLiteral("Picture2"), QStringLiteral("tile2"), 120, 3840, tileSize, true);
    QLabel *label4 = FormControls::wrappedLabel(
        frame1, QStringLiteral("Label4"), Twips::rect(960, 3960, 5295, 975), FormControls::Blue);
    addPicture(frame1, QStringLiteral("Picture3"), QStringLiteral("tile3"), 120, 5280, tileSize, false);
    // Ends at 6255 twips (5280 plus 975), just above the note on blocks, which runs from 6300 to
    // 7635 and so stays inside the frame's height of 7725.
    QLabel *label5 = FormControls::wrappedLabel(
        frame1, QStringLiteral("Label5"), Twips::rect(960, 5280, 5295, 975), FormControls::Blue);

    // The introduction is put together from two pieces, each bringing its
    // own blank, so two blanks stand before "AUTOMATICAMENTE".
    label2->setText(QStringLiteral(
        "Con questa Applicazione sarà possibile creare il template ( ovvero il canovvaccio) di "
        "Lettere e Fax da inviare ai clienti, e facendo si che vengano "));
    label2->setText(label2->text()
        + QStringLiteral(" AUTOMATICAMENTE compilati i campi della lettera con i dati del cliente."));
    // Grows downwards with its text.
    label2->resize(label2->width(), qMax(label2->height(), label2->heightForWidth(label2->width())));

    label3->setText(QStringLiteral("Scrivere la Lettera normalmente in LibreOffice Writer con Testo, Figure, "
                                   "Logo Aziendale, etc...;")
        + QStringLiteral("\r\n")
        + QStringLiteral("A tal fine sono allegati al programma un esempio di lettera ed uno di fax."));
    label4->setText(QStringLiteral(
        "Cliccare sul Documento LibreOffice Writer nel punto esatto dove si vuole inserire un campo della "
        "scheda cliente e fare doppio click sul campo nell'elenco."));
    // The blocks of text that depend on a field, on a line of their own
    // below the three steps.
    QLabel *label6 = FormControls::wrappedLabel(
        frame1, QStringLiteral("Label6"), Twips::rect(960, 6300, 5295, 1335), FormControls::Blue);
    // Four backslashes in the source show as two on screen, the way the markers are typed in a
    // document.
    label6->setText(QStringLiteral(
        "Testo che dipende da un campo: selezionarlo e fare doppio click su una voce di \"SE ... FINE\". "
        "Il testo tra //SE Campo\\\\ e //FINE\\\\ resta solo nelle lettere in cui il campo ha un valore, "
        "quello tra //SE NON Campo\\\\ e //FINE\\\\ solo dove è vuoto."));

    label5->setText(
        QStringLiteral("Salvare il documento LibreOffice Writer e chiudere questa finestra di lavoro per "
                       "tornare al programma principale."));
}
