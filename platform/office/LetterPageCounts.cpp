#include "platform/office/LetterPageCounts.h"

#include "platform/document/LetterNumbering.h"
#include "platform/office/Uno.h"

#include <algorithm>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/text/XDependentTextField.hpp>
#include <com/sun/star/text/XPageCursor.hpp>
#include <com/sun/star/text/XTextField.hpp>
#include <com/sun/star/text/XTextFieldsSupplier.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/text/XTextViewCursorSupplier.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XRefreshable.hpp>
#include <vector>

using namespace css;

namespace LetterPageCounts {

namespace {

struct LetterStart
{
    uno::Reference<text::XTextField> field;
    sal_Int16 page = 0;
};

QString variableOf(const uno::Reference<text::XTextField> &field)
{
    const uno::Reference<text::XDependentTextField> dependent(field, uno::UNO_QUERY);
    if (!dependent.is())
        return {};
    const uno::Reference<beans::XPropertySet> master(dependent->getTextFieldMaster(), uno::UNO_QUERY);
    rtl::OUString name;
    return master.is() && (master->getPropertyValue("Name") >>= name) ? Uno::toQString(name) : QString();
}

// Shows a variable: its name is its content.
QString shownVariableOf(const uno::Reference<text::XTextField> &field)
{
    const uno::Reference<beans::XPropertySet> properties(field, uno::UNO_QUERY);
    rtl::OUString name;
    return properties.is() && (properties->getPropertyValue("Content") >>= name) ? Uno::toQString(name)
                                                                                 : QString();
}

} // namespace

void update(const uno::Reference<frame::XModel> &document)
{
    const uno::Reference<text::XTextFieldsSupplier> supplier(document, uno::UNO_QUERY_THROW);
    const uno::Reference<container::XEnumerationAccess> fields = supplier->getTextFields();
    const QString variable = LetterNumbering::pageCountVariable();
    std::vector<LetterStart> letters;
    bool shown = false;
    const uno::Reference<container::XEnumeration> each = fields->createEnumeration();
    while (each->hasMoreElements()) {
        const uno::Reference<text::XTextField> field(each->nextElement(), uno::UNO_QUERY);
        const uno::Reference<lang::XServiceInfo> info(field, uno::UNO_QUERY);
        if (!info.is())
            continue;
        if (info->supportsService("com.sun.star.text.TextField.SetExpression")
            && variableOf(field) == variable)
            letters.push_back({ field, 0 });
        else if (info->supportsService("com.sun.star.text.TextField.GetExpression"))
            shown = shown || shownVariableOf(field) == variable;
    }
    // Nothing shows a letter's page count: no need to wait for the layout.
    if (letters.empty() || !shown)
        return;

    // Pages as laid out: where each letter starts and where its text ends
    // (a blank page the office puts before the next letter is no page of
    // this one).
    const uno::Reference<text::XTextViewCursor> cursor = uno::Reference<text::XTextViewCursorSupplier>(
        document->getCurrentController(), uno::UNO_QUERY_THROW)
                                                             ->getViewCursor();
    const uno::Reference<text::XPageCursor> pages(cursor, uno::UNO_QUERY_THROW);
    for (LetterStart &letter : letters) {
        cursor->gotoRange(letter.field->getAnchor()->getStart(), false);
        letter.page = pages->getPage();
    }
    std::stable_sort(letters.begin(), letters.end(),
        [](const LetterStart &a, const LetterStart &b) { return a.page < b.page; });

    // Setting what the layout says is no change of the user's.
    const uno::Reference<util::XModifiable> modifiable(document, uno::UNO_QUERY_THROW);
    const bool wasModified = modifiable->isModified();
    for (size_t i = 0; i < letters.size(); ++i) {
        if (i + 1 < letters.size()) {
            cursor->gotoRange(letters[i + 1].field->getAnchor()->getStart(), false);
            cursor->goLeft(1, false);
        } else {
            pages->jumpToLastPage();
        }
        const int count = std::max(1, pages->getPage() - letters[i].page + 1);
        const uno::Reference<beans::XPropertySet> properties(letters[i].field, uno::UNO_QUERY_THROW);
        properties->setPropertyValue("Content", uno::Any(rtl::OUString::number(count)));
        properties->setPropertyValue("Value", uno::Any(double(count)));
    }
    cursor->gotoStart(false);
    uno::Reference<util::XRefreshable>(fields, uno::UNO_QUERY_THROW)->refresh();
    modifiable->setModified(wasModified);
}

} // namespace LetterPageCounts
