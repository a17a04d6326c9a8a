/*
 * Plays the browser by fetching the sign-in address and going after its redirects one by one until
 * a page without one is reached, whose body is kept.
 */
#include "tests/support/mail/FollowingBrowser.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

FollowingBrowser::FollowingBrowser()
    : m_network(new QNetworkAccessManager)
{
    // Redirects are left to get(), which counts the hops.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

FollowingBrowser::~FollowingBrowser()
{
    // Also drops a pending timer or reply callback, since both use m_network as context and
    // capture `this`.
    delete m_network;
}

bool FollowingBrowser::open(const QUrl &url)
{
    m_opened = url;
    // A browser starts on its own: the sign-in goes on meanwhile.
    QTimer::singleShot(0, m_network, [this, url] { get(url, 3); });
    return true;
}

void FollowingBrowser::get(const QUrl &url, int hopsLeft)
{
    QNetworkReply *reply = m_network->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, m_network, [this, reply, hopsLeft] {
        reply->deleteLater();
        const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (next.isValid() && hopsLeft > 0)
            get(reply->url().resolved(next), hopsLeft - 1);
        else
            m_page = reply->readAll();
    });
}
