#include "designer/widgets/Form1.h"

#include "designer/widgets/FormInfo.h"
#include "platform/office/Office.h"
#include "platform/widgets/FormControls.h"
#include "platform/widgets/Pictures.h"
#include "platform/widgets/Twips.h"

#include <QKeyEvent>
#include <QToolButton>
#include <QTreeWidget>

// The field tree stays above Writer: a double click brings Writer's document
// to the front, and the user goes on double-clicking fields.
Form1::Form1(Office &office, QWidget *parent)
    : QDialog(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , m_treeView1(new FieldTree(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Doppio Click sul Nome del Campo"));
    setWindowIcon(FieldTree::rootIcon());
    setGeometry(Twips::rect(1200, 915, 4065, 7050));

    m_treeView1->setObjectName(QStringLiteral("TreeView1"));
    m_treeView1->setGeometry(Twips::rect(0, 0, 3735, 5175));
    m_treeView1->setIconSize(QSize(32, 32));
    m_treeView1->setFont(FormControls::font(QStringLiteral("Arial"), 8.25, true));
    m_treeView1->viewport()->setMouseTracking(true);
    m_treeView1->viewport()->installEventFilter(this);

    const QRect command1 = Twips::rect(2880, 120, 900, 675);
    m_command1 = FormControls::pictureButton(this, QStringLiteral("Command1"), command1,
        QIcon(Pictures::pixmap(QStringLiteral("info-book"), command1.size())));

    // The button overlaps the tree's top right corner; keep it in front.
    connect(m_treeView1, &QTreeWidget::itemCollapsed, m_command1, &QWidget::raise);
    connect(m_treeView1, &QTreeWidget::itemDoubleClicked, this, &Form1::typeMarker);
    connect(m_command1, &QToolButton::clicked, this, &Form1::showInstructions);

    // Without a word processor the window still opens, with an empty tree.
    try {
        m_designDocument = office.createDesignDocument();
    } catch (const std::exception &) {
        return;
    }
    CaricaCampi();
}

Form1::~Form1()
{
    closeDesignDocument();
}

void Form1::CaricaCampi()
{
    m_treeView1->CaricaCampi();
}

void Form1::typeMarker(const QTreeWidgetItem *item)
{
    const QString marker = FieldTree::markerOf(item);
    const std::optional<FieldTree::Block> block = FieldTree::blockOf(item);
    if (!m_designDocument || (marker.isEmpty() && !block))
        return;
    try {
        if (block)
            m_designDocument->surroundSelection(block->opening, block->closing);
        else
            m_designDocument->insertAtCursor(marker);
    } catch (const std::exception &) {
        // The user has closed the document: nothing to type into.
    }
}

void Form1::showInstructions()
{
    FormInfo formInfo(this);
    formInfo.exec();
}

void Form1::layOut()
{
    if (isMinimized())
        return;
    // The rule counts in the window's outer size, caption and borders included.
    const int outerWidth = Twips::fromPixels(frameGeometry().width());
    const int outerHeight = Twips::fromPixels(frameGeometry().height());
    const int treeWidth = outerWidth - 120;
    const int treeHeight = outerHeight - 420;
    if (treeWidth < 0 || treeHeight < 0)
        return;
    m_treeView1->resize(Twips::toPixels(treeWidth), Twips::toPixels(treeHeight));
    m_command1->move(Twips::toPixels(outerWidth - 1400), m_command1->y());
}

void Form1::closeDesignDocument()
{
    if (!m_designDocument)
        return;
    m_designDocument->close();
    m_designDocument.reset();
}

void Form1::done(int result)
{
    closeDesignDocument();
    QDialog::done(result);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_treeView1->viewport() && event->type() == QEvent::MouseMove)
        m_command1->raise();
    return QDialog::eventFilter(watched, event);
}

void Form1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Back in front of the word processor that has just shown its document.
    activateWindow();
    raise();
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layOut();
}

void Form1::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // A window restored from the task bar is laid out again.
    if (event->type() == QEvent::WindowStateChange)
        layOut();
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    // Only the close box ends the designer; Escape must not close the
    // user's document by accident.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
