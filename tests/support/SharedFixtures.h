#pragma once

#include <QFileInfo>
#include <QString>
#include <QTest>

// The fixtures kept beside the source tree in ../shared/fixtures (genuine
// Access files and others no test can make). A checkout may lack them: the
// tests that need them then skip. On CI (CI=true) they are part of what is
// tested, and a missing one fails the test instead.
namespace SharedFixtures {

// The fixture at `relativePath` below the shared fixtures folder.
inline QString path(const QString &relativePath)
{
    return QStringLiteral(PLICORA_SHARED_FIXTURES "/") + relativePath;
}

// Whether the fixture at `file` is there. On CI a missing one also fails
// the current test.
inline bool present(const QString &file)
{
    if (QFileInfo::exists(file))
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QTest::qFail(qPrintable(QStringLiteral("shared fixture missing: %1").arg(file)), __FILE__, __LINE__);
    return false;
}

} // namespace SharedFixtures

// Ends the test function when the fixture at `file` is missing: skipped, or
// failed on CI.
#define SKIP_WITHOUT_SHARED_FIXTURE(file)                                                                    \
    do {                                                                                                     \
        if (!SharedFixtures::present(file)) {                                                                \
            if (QTest::currentTestFailed())                                                                  \
                return;                                                                                      \
            QSKIP("shared fixtures not available");                                                          \
        }                                                                                                    \
    } while (false)
