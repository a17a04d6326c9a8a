#pragma once

// Helpers shared by the UNO side of the office library. Only this library's
// sources include it: the generated UNO headers are private to it.

#include "platform/office/OfficeError.h"

#include <QString>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <initializer_list>
#include <rtl/ustring.hxx>

namespace Uno {

// Our own side of UNO, set up on first use and kept for the life of the
// process. Throws OfficeError.
css::uno::Reference<css::uno::XComponentContext> localContext();

inline rtl::OUString toOUString(const QString &text)
{
    return rtl::OUString(reinterpret_cast<const sal_Unicode *>(text.utf16()), text.size());
}

inline QString toQString(const rtl::OUString &text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text.getStr()), text.getLength());
}

// The file URL of a local path, as the office spells it.
rtl::OUString fileUrl(const QString &path);

css::beans::PropertyValue property(const char *name, const css::uno::Any &value);
css::uno::Sequence<css::beans::PropertyValue> properties(
    std::initializer_list<css::beans::PropertyValue> list);

// Inside a catch block: "<type>: <message>" of the UNO exception being
// handled, e.g. "com.sun.star.lang.DisposedException: ...".
QString caughtExceptionText();
// Inside a catch block: whether the exception being handled is of `typeName`.
bool caughtExceptionIs(const char *typeName);

} // namespace Uno
