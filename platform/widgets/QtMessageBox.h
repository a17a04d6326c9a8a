/*
 * Shows the service's messages as Qt boxes over a replaceable parent.
 */
#pragma once

#include "platform/core/MessageBoxService.h"

#include <QPointer>
#include <QWidget>

class QtMessageBox : public MessageBoxService
{
public:
    explicit QtMessageBox(QWidget *parent = nullptr);
    void setParent(QWidget *parent) { m_parent = parent; }
    void show(Icon icon, const QString &title, const QString &text) override;
    bool ask(const QString &title, const QString &text) override;

private:
    /* Becomes null when the parent is destroyed; later boxes open without one. */
    QPointer<QWidget> m_parent;
};
