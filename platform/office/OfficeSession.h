#pragma once

#include "platform/office/OfficeError.h"
#include "platform/office/OfficeProcess.h"
#include "platform/office/ProfileClaim.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <com/sun/star/bridge/XBridge.hpp>
#include <com/sun/star/connection/XConnection.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <memory>

// One office that we started and our UNO bridge to it.
//
// Each office runs on one of eight private profiles, claimed for as long as
// the session lives (ProfileClaim). A start takes the first profile no
// running Plicora holds; an office found there, left by a Plicora that was
// killed, is asked through UNO for its session token and ended when it shows
// no window. One that shows a letter is the user's: its profile is skipped.
// "troppe copie già aperte" means all eight are held or show letters.
//
// Ending a session closes our hidden documents and stops the office, unless
// it still shows windows to the user: then it is left running, and since no
// bridge holds it any longer, LibreOffice ends by itself when the user closes
// its last window.
class OfficeSession
{
public:
    struct Options
    {
        QString program;
        bool headless = true;
        // The private profile tried first; offices started side by side
        // must not race for the same one.
        int firstProfile = 1;
        std::chrono::milliseconds startLimit { 30000 };
    };

    // Starts and connects; throws OfficeError. Gives up when `cancel` is set.
    static std::unique_ptr<OfficeSession> start(const Options &options, const std::atomic<bool> &cancel);
    ~OfficeSession();

    OfficeSession(const OfficeSession &) = delete;
    OfficeSession &operator=(const OfficeSession &) = delete;

    bool isAlive();
    bool isHeadless() const { return m_headless; }
    qint64 processId() const { return m_process.pid(); }
    const QString &pipeName() const { return m_pipeName; }

    const css::uno::Reference<css::uno::XComponentContext> &context() const { return m_context; }
    const css::uno::Reference<css::frame::XDesktop2> &desktop() const { return m_desktop; }

    // Inside a catch block of a UNO call: an OfficeError that says what
    // failed, and plainly that LibreOffice has gone when it has.
    OfficeError failure(const QString &what);

private:
    OfficeSession() = default;
    // Both leave m_ours false when an office already running on the profile
    // took the request.
    void launch(const Options &options, const QString &profile, const std::atomic<bool> &cancel);
    void connect(const std::atomic<bool> &cancel, std::chrono::milliseconds limit);
    // Bridges over `link`; gives the office's session token. Throws uno::Exception.
    QString bridgeTo(const css::uno::Reference<css::connection::XConnection> &link);
    // Ends the office `left` recorded on a profile whose holder has ended,
    // unless it shows windows. True when the profile is free of it.
    static bool endLeftOffice(const ProfileClaim::Office &left);
    bool hasVisibleWindows();
    void disconnect();

    OfficeProcess m_process;
    std::unique_ptr<ProfileClaim> m_claim;
    bool m_ours = false;
    bool m_headless = true;
    QString m_pipeName;
    std::shared_ptr<std::atomic<bool>> m_bridgeAlive = std::make_shared<std::atomic<bool>>(false);
    css::uno::Reference<css::bridge::XBridge> m_bridge;
    css::uno::Reference<css::uno::XComponentContext> m_context;
    css::uno::Reference<css::frame::XDesktop2> m_desktop;
};
