/*
 * Shows modal message boxes, one with OK alone and one asking yes or no. Both calls block until
 * the box is closed, and an empty title is replaced by programTitle().
 */
#include "platform/widgets/QtMessageBox.h"

#include <QMessageBox>

QtMessageBox::QtMessageBox(QWidget *parent)
    : m_parent(parent)
{
}

void QtMessageBox::show(Icon icon, const QString &title, const QString &text)
{
    QMessageBox::Icon qtIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None:
        break;
    case Icon::Information:
        qtIcon = QMessageBox::Information;
        break;
    case Icon::Exclamation:
        qtIcon = QMessageBox::Warning;
        break;
    case Icon::Critical:
        qtIcon = QMessageBox::Critical;
        break;
    }
    QMessageBox box(qtIcon, title.isEmpty() ? programTitle() : title, text, QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtMessageBox::ask(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? programTitle() : title, text,
        QMessageBox::Yes | QMessageBox::No, m_parent);
    // Pressing Enter straight away answers No; any result other than Yes returns false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}
