#pragma once

#include "platform/oauth/UrlOpener.h"

#include <QByteArray>
#include <QUrl>

class QNetworkAccessManager;

// The browser of the sign-in tests: open() follows the address itself, in
// the caller's event loop, as a browser whose user consents at once: the
// provider's page, its redirect to the loopback port, and the page found
// there, which page() then holds.
class FollowingBrowser : public UrlOpener
{
public:
    FollowingBrowser();
    ~FollowingBrowser() override;

    bool open(const QUrl &url) override;

    const QUrl &opened() const { return m_opened; }
    // The loopback page the redirect led to; empty until then.
    const QByteArray &page() const { return m_page; }

private:
    void get(const QUrl &url, int hopsLeft);

    QNetworkAccessManager *m_network;
    QUrl m_opened;
    QByteArray m_page;
};
