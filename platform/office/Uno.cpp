#include "platform/office/Uno.h"

#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/exc_hlp.hxx>
#include <csignal>
#include <mutex>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>

namespace Uno {

css::uno::Reference<css::uno::XComponentContext> localContext()
{
    // Kept for good: tearing it down while bridges may still run their
    // threads at exit is not safe.
    static css::uno::Reference<css::uno::XComponentContext> *context = nullptr;
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] {
        // A bridge writes to its pipe without MSG_NOSIGNAL: an office that
        // dies (or a user closing it) would otherwise kill us with SIGPIPE
        // instead of failing the call.
        std::signal(SIGPIPE, SIG_IGN);
        try {
            // Without it the local service manager cannot find its types.
            rtl::Bootstrap::set(rtl::OUString("URE_BOOTSTRAP"),
                rtl::OUString("vnd.sun.star.pathname:/usr/lib/libreoffice/program/fundamentalrc"));
            context = new css::uno::Reference<css::uno::XComponentContext>(
                cppu::defaultBootstrap_InitialComponentContext());
        } catch (const css::uno::Exception &) {
            failure = caughtExceptionText();
        }
    });
    if (!context)
        throw OfficeError(
            QStringLiteral("Impossibile preparare il collegamento con LibreOffice: %1.").arg(failure));
    return *context;
}

rtl::OUString fileUrl(const QString &path)
{
    rtl::OUString url;
    if (osl::FileBase::getFileURLFromSystemPath(toOUString(path), url) != osl::FileBase::E_None)
        throw OfficeError(QStringLiteral("Percorso non valido: \"%1\".").arg(path));
    return url;
}

css::beans::PropertyValue property(const char *name, const css::uno::Any &value)
{
    css::beans::PropertyValue result;
    result.Name = rtl::OUString::createFromAscii(name);
    result.Value = value;
    return result;
}

css::uno::Sequence<css::beans::PropertyValue> properties(
    std::initializer_list<css::beans::PropertyValue> list)
{
    return css::uno::Sequence<css::beans::PropertyValue>(list.begin(), static_cast<sal_Int32>(list.size()));
}

QString caughtExceptionText()
{
    const css::uno::Any caught = cppu::getCaughtException();
    QString text = toQString(caught.getValueTypeName());
    const auto *exception = static_cast<const css::uno::Exception *>(caught.getValue());
    if (exception && !exception->Message.isEmpty())
        text += QStringLiteral(": ") + toQString(exception->Message);
    return text;
}

bool caughtExceptionIs(const char *typeName)
{
    return cppu::getCaughtException().getValueTypeName().equalsAscii(typeName);
}

} // namespace Uno
