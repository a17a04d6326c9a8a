// "Stampa etichette" and "Stampa buste": what the dialog hands back for the
// sheet typed or chosen, the printer's offset, capitals and the test sheet.
#include "app/ui/PostalDialog.h"
#include "merge/post/LabelCatalogue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

// The slots build a PostalDialog without running it, set its widgets as a user would and read
// choice() back. Widgets are found by object name, so renaming one in the dialog breaks these
// tests.
class TestPostalDialog : public QObject
{
    Q_OBJECT

private slots:
    void labelsAsTyped();
    void testSheetAsked();
    void envelopeWindowOnTheLeft();
};

namespace {

// Null when the dialog has no child of that name and type; envelopeWindowOnTheLeft relies on this
// to show that a button is absent.
template <typename Widget> Widget *child(const QDialog &dialog, const char *name)
{
    return dialog.findChild<Widget *>(QString::fromLatin1(name));
}

// Found by its caption, so a changed caption gives null here.
QPushButton *printButton(const QDialog &dialog)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text() == QLatin1String("Stampa"))
            return button;
    }
    return nullptr;
}

} // namespace

void TestPostalDialog::labelsAsTyped()
{
    // The settings handed in, capitals off and an offset of 1.5 and -2 mm, must show in the
    // widgets and come back in the choice.
    PostalDialog dialog(PostalDialog::Kind::Labels, { false, { 1.5, -2 } });
    QVERIFY(!child<QCheckBox>(dialog, "Maiuscolo")->isChecked());
    QCOMPARE(child<QDoubleSpinBox>(dialog, "ScostamentoX")->value(), 1.5);
    QCOMPARE(child<QDoubleSpinBox>(dialog, "ScostamentoY")->value(), -2.0);
    QComboBox *format = child<QComboBox>(dialog, "Formato");
    QVERIFY(printButton(dialog));

    // A sheet with gaps, typed.
    format->setEditText(QStringLiteral("3x7:63,5x38,1:7,5x15,5:66x38,1"));
    PostalChoice chosen = dialog.choice();
    QVERIFY(chosen.labels);
    // Label 1 is the second one, counting from 0: left margin 7.5 plus one column pitch of 66
    // gives 73.5 mm.
    QCOMPARE(chosen.labels->labelRect(1).left(), 73.5);
    // Of the 3 x 7 = 21 labels at least one must remain to print on, so 20 may be skipped.
    QCOMPARE(child<QSpinBox>(dialog, "Salta")->maximum(), 20);
    QVERIFY(printButton(dialog)->isEnabled());
    QVERIFY(!chosen.layout.capitals);
    QCOMPARE(chosen.layout.offsetMm, QPointF(1.5, -2));
    QVERIFY(!chosen.testSheet);

    // Not a sheet: said at once, nothing to print.
    format->setEditText(QStringLiteral("3x7:63,5x38,1:7,5x15,5:60x38,1"));
    // A pitch of 60 mm is less than the label's width of 63.5, so neighbours would overlap.
    QVERIFY(!dialog.choice().labels);
    QVERIFY(!printButton(dialog)->isEnabled());
    QVERIFY(child<QLabel>(dialog, "Problema")
                ->text()
                .startsWith(QStringLiteral("Etichette di 63,5 x 38,1 mm sovrapposte")));

    // A part number of the catalogue, when it is installed.
    if (!LabelCatalogue::load(LabelCatalogue::installedFolder()).isEmpty()) {
        // The number is typed without its brand and the catalogue supplies the full name. A sheet
        // of 2 x 7 = 14 labels allows 13 to be skipped.
        format->setEditText(QStringLiteral("L7163"));
        QCOMPARE(dialog.choice().labels->name, QStringLiteral("Avery L7163"));
        QCOMPARE(child<QSpinBox>(dialog, "Salta")->maximum(), 13);
        // The earlier complaint has gone. isHidden is asked because the dialog itself is never
        // shown, and isVisible would be false in any case.
        QVERIFY(child<QLabel>(dialog, "Problema")->isHidden());
    }
}

void TestPostalDialog::testSheetAsked()
{
    // Without settings of its own the dialog starts with capitals on and no offset, hence the 0
    // for Y at the end.
    PostalDialog dialog(PostalDialog::Kind::Labels, {});
    QVERIFY(child<QCheckBox>(dialog, "Maiuscolo")->isChecked());
    child<QDoubleSpinBox>(dialog, "ScostamentoX")->setValue(-0.5);
    QPushButton *testSheet = child<QPushButton>(dialog, "FoglioDiProva");
    QVERIFY(testSheet);
    QTest::mouseClick(testSheet, Qt::LeftButton);
    // The click alone closes the dialog as accepted; the print button plays no part.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const PostalChoice chosen = dialog.choice();
    QVERIFY(chosen.testSheet);
    QVERIFY(chosen.labels);
    QCOMPARE(chosen.layout.offsetMm, QPointF(-0.5, 0));
}

void TestPostalDialog::envelopeWindowOnTheLeft()
{
    PostalDialog dialog(PostalDialog::Kind::Envelopes, {});
    // Envelopes have no test sheet, so the button must not be there at all.
    QVERIFY(!child<QPushButton>(dialog, "FoglioDiProva"));
    QComboBox *format = child<QComboBox>(dialog, "Formato");
    format->setCurrentIndex(format->findText(QStringLiteral("C6 (162 x 114 mm)")));
    child<QComboBox>(dialog, "Finestra")->setCurrentIndex(1);
    const PostalChoice chosen = dialog.choice();
    QVERIFY(chosen.envelope);
    QCOMPARE(chosen.envelope->name, QStringLiteral("C6"));
    // The window starts 20 mm from the left and ends at 110 of the 162 mm. Its lower edge lies at
    // 54 + 45 = 99 mm, 15 mm above the bottom of the envelope.
    QCOMPARE(chosen.envelope->window, QRectF(20, 54, 90, 45));
}

// Widgets need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestPostalDialog)
#include "tst_postal_dialog.moc"
