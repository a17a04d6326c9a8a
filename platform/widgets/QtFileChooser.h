/*
 * Runs a new modal QFileDialog for each request, parented to the current owner; cancelling returns
 * an empty string.
 */
#pragma once

#include "platform/core/FileChooser.h"

#include <QPointer>
#include <QWidget>

class QtFileChooser : public FileChooser
{
public:
    explicit QtFileChooser(QWidget *owner = nullptr);
    void setOwner(QWidget *owner) { m_owner = owner; }
    QString openFile(const QString &title, const QString &initialFolder, const QStringList &filters) override;
    QString saveFile(const QString &title, const QString &suggestedPath, const QStringList &filters) override;

private:
    /* Turns null when the owner is destroyed, leaving later dialogs without a parent. */
    QPointer<QWidget> m_owner;
};
