/*
 * Rewrites ODF fields so that page numbers, page counts, notes, captions, headings and page
 * references count within one letter of a merged document. In the body, markLetterStart puts the
 * variables' set fields into a letter's first paragraph, and restartInLetter then adds those of
 * the page references behind them. In the styles, countPagesPerLetter turns the header and footer
 * fields into readers of the same variables, so the two sides meet only through the variable
 * names. showsPageCount looks for the very fields that countPagesPerLetter replaces, so it has to
 * be asked first. The functions edit the nodes in place and keep no state from one letter to the
 * next.
 */
#include "platform/document/LetterNumbering.h"

#include "platform/document/OdfXml.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cstring>

namespace LetterNumbering {

namespace {

// The set field, the declaration and the header fields all take this name through
// pageCountVariable(); a different name in one of them would cut the headers off from the letter's
// count.
const char PageCountName[] = "PagineLettera";
// Followed by the target's number in its letter: the letters of one
// prototype share these variables (a variable of each letter's own costs
// the office seconds a thousand letters).
const char PageReferenceVariable[] = "PaginaRiferita";

// Takes the largest value that still fits, again and again: 1994 gives m, cm, xc, iv, so
// "mcmxciv". Zero or less would give an empty text, which formatted() keeps from happening.
QString romanNumber(int number)
{
    // Must stay in falling order with the subtractive pairs in their places: were 1 tried before
    // 4, the number 4 would come out as "iiii".
    static const std::pair<int, const char *> digits[]
        = { { 1000, "m" }, { 900, "cm" }, { 500, "d" }, { 400, "cd" }, { 100, "c" }, { 90, "xc" },
              { 50, "l" }, { 40, "xl" }, { 10, "x" }, { 9, "ix" }, { 5, "v" }, { 4, "iv" }, { 1, "i" } };
    QString text;
    for (const auto &[value, letters] : digits) {
        for (; number >= value; number -= value)
            text += QLatin1String(letters);
    }
    return text;
}

// a, b, ... z, aa, bb, ... as LibreOffice writes letters.
QString letterNumber(int number)
{
    // The letter repeats once more after every 26 numbers: 26 is "z", 27 is "aa", 28 is "bb", 53
    // is "aaa". Needs a number of at least 1.
    const int repeat = (number - 1) / 26 + 1;
    return QString(repeat, QChar(u'a' + (number - 1) % 26));
}

// Writes a number in an ODF number format. A format other than the four letter ones, an empty one
// included, gives plain digits.
QString formatted(int number, const QString &format)
{
    // Neither Roman numerals nor letters have a form for zero or negative numbers, which a
    // negative start value in the notes configuration can lead to.
    if (number < 1)
        return QString::number(number);
    if (format == QLatin1String("i"))
        return romanNumber(number);
    if (format == QLatin1String("I"))
        return romanNumber(number).toUpper();
    if (format == QLatin1String("a"))
        return letterNumber(number);
    if (format == QLatin1String("A"))
        return letterNumber(number).toUpper();
    return QString::number(number);
}

// Gathers the notes below the node in document order, which is the order they are numbered in. It
// does not look inside a note it has found.
void collectNotes(const pugi::xml_node &node, std::vector<pugi::xml_node> &notes)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (OdfXml::is(child, "text:note"))
            notes.push_back(child);
        else
            collectNotes(child, notes);
    }
}

// Renames the field where it stands, so its shown text and its number format survive, and drops
// the attributes that belong to the old kind of field. An empty `variable` is for the page
// variable, which has no name.
void replaceField(pugi::xml_node field, const char *name, const QString &variable)
{
    field.set_name(name);
    for (const char *attribute : { "text:select-page", "text:page-adjust", "text:fixed" })
        field.remove_attribute(attribute);
    if (!variable.isEmpty())
        OdfXml::setAttribute(field, "text:name", variable);
    // A format the field already has, such as "i", is kept.
    if (!field.attribute("style:num-format"))
        OdfXml::setAttribute(field, "style:num-format", QStringLiteral("1"));
}

// Walks everything below a page style, so fields inside tables or frames of a header are reached
// too. Renaming keeps each node in its place, so the walk over the siblings goes on undisturbed.
void countPagesIn(pugi::xml_node node, bool pageNumbers)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (OdfXml::is(child, "text:page-number")) {
            // Only the page numbers are left alone here; page counts are converted whatever
            // `pageNumbers` says.
            if (!pageNumbers)
                continue;
            // The previous or next page's number, or one shifted, has no
            // counterpart in a page variable: left to count the document.
            const QString select = OdfXml::attribute(child, "text:select-page");
            if ((select.isEmpty() || select == QLatin1String("current"))
                && !child.attribute("text:page-adjust"))
                replaceField(child, "text:page-variable-get", {});
        } else if (OdfXml::is(child, "text:page-count")) {
            replaceField(child, "text:variable-get", pageCountVariable());
        } else {
            countPagesIn(child, pageNumbers);
        }
    }
}

// The page references of a letter and the marks they may point to, found
// as the letter's text is walked.
class PageReferences
{
public:
    // Only takes note of the element. Nothing can be rewritten yet, because a reference may stand
    // before the mark it points to.
    void visit(pugi::xml_node element)
    {
        const char *name = element.name();
        // Where a mark starts: its first element of that name.
        const auto note = [&](QHash<QString, pugi::xml_node> &marks) {
            // The lookup adds a null node for a name not met before, so a null entry means this is
            // the first element of that name; later ones do not replace it.
            pugi::xml_node &first = marks[OdfXml::attribute(element, "text:name")];
            if (!first)
                first = element;
        };
        if (std::strcmp(name, "text:bookmark") == 0 || std::strcmp(name, "text:bookmark-start") == 0)
            note(m_bookmarks);
        else if (std::strcmp(name, "text:reference-mark") == 0
            || std::strcmp(name, "text:reference-mark-start") == 0)
            note(m_referenceMarks);
        else if ((std::strcmp(name, "text:bookmark-ref") == 0 || std::strcmp(name, "text:reference-ref") == 0)
            && std::strcmp(element.attribute("text:reference-format").value(), "page") == 0)
            m_references.push_back(element);
    }

    // Each reference to a mark of the letter reads a variable set at the
    // letter's start; a bookmark at the mark, named after the variable and
    // the letter, shows the office where the page to count is.
    void referToLetterPages(pugi::xml_node firstParagraph, pugi::xml_node body, int letter) const
    {
        // Keyed by element rather than by name: several references to one mark share a variable,
        // while a bookmark and a reference mark of the same name get one each.
        QHash<const void *, QString> variables; // by the mark's element
        // The field markLetterStart put there. Each new set field goes behind the last one, so
        // they stand in the order of their numbers; without a page variable the first goes to the
        // front of the paragraph.
        pugi::xml_node after = firstParagraph.child("text:page-variable-set");
        for (pugi::xml_node reference : m_references) {
            const QString target = OdfXml::attribute(reference, "text:ref-name");
            const pugi::xml_node mark
                = (OdfXml::is(reference, "text:bookmark-ref") ? m_bookmarks : m_referenceMarks).value(target);
            if (!mark)
                continue; // another letter's, or nothing's: the office's own count
            // What the prototype shows; a page it could not tell stays the
            // office's to find.
            bool isNumber = false;
            // " 3 " is read as 3; "iii" or an empty text is no number and leaves the reference
            // untouched.
            const int page = QString::fromUtf8(reference.child_value()).trimmed().toInt(&isNumber);
            if (!isNumber || page < 1)
                continue;
            const QString shown = QString::number(page);
            // The lookup already adds the entry, so the size taken below counts it: the letter's
            // first target gets PaginaRiferita1, the second PaginaRiferita2. In letter 4 the first
            // one's bookmark is then _PaginaRiferita1_4, the form pageReferenceVariable() reads
            // back.
            QString &variable = variables[mark.internal_object()];
            if (variable.isEmpty()) {
                variable = QLatin1String(PageReferenceVariable) + QString::number(variables.size());
                pugi::xml_node value = after ? firstParagraph.insert_child_after("text:variable-set", after)
                                             : firstParagraph.prepend_child("text:variable-set");
                OdfXml::setAttribute(value, "text:name", variable);
                OdfXml::setAttribute(value, "text:display", QStringLiteral("none"));
                OdfXml::setAttribute(value, "office:value-type", QStringLiteral("float"));
                OdfXml::setAttribute(value, "office:value", shown);
                value.append_child(pugi::node_pcdata).set_value(shown.toUtf8().constData());
                after = value;
                // Every letter comes by here with the same names; declareVariable adds each only
                // once.
                declareVariable(body, variable, QStringLiteral("float"));
                // Hidden in Word, as bookmarks starting with '_' are.
                OdfXml::setAttribute(mark.parent().insert_child_before("text:bookmark", mark), "text:name",
                    QStringLiteral("_%1_%2").arg(variable).arg(letter));
            }
            // From here on the field reads the variable, and its text is replaced by the same
            // number the variable was set to, so both agree until the office updates them.
            reference.set_name("text:variable-get");
            for (const char *attribute : { "text:ref-name", "text:reference-format" })
                reference.remove_attribute(attribute);
            OdfXml::setAttribute(reference, "text:name", variable);
            while (reference.first_child())
                reference.remove_child(reference.first_child());
            reference.append_child(pugi::node_pcdata).set_value(shown.toUtf8().constData());
        }
    }

private:
    QHash<QString, pugi::xml_node> m_bookmarks;
    QHash<QString, pugi::xml_node> m_referenceMarks;
    std::vector<pugi::xml_node> m_references;
};

} // namespace

QString pageCountVariable()
{
    return QString::fromLatin1(PageCountName);
}

// Both fields are prepended, so the later one ends up in front: the count first, then the page
// variable, then whatever restartInLetter adds. An unstated count, which statedPageCount gives as
// 0, is written as 1.
void markLetterStart(pugi::xml_node firstParagraph, int pages, bool countPages)
{
    pugi::xml_node pageSet = firstParagraph.prepend_child("text:page-variable-set");
    OdfXml::setAttribute(pageSet, "text:active", QStringLiteral("true"));
    OdfXml::setAttribute(pageSet, "text:page-adjust", QStringLiteral("0"));
    if (!countPages)
        return;
    // First in the paragraph: the office finds the letter's start by it.
    const QString count = QString::number(std::max(1, pages));
    pugi::xml_node countSet = firstParagraph.prepend_child("text:variable-set");
    OdfXml::setAttribute(countSet, "text:name", pageCountVariable());
    OdfXml::setAttribute(countSet, "text:display", QStringLiteral("none"));
    OdfXml::setAttribute(countSet, "office:value-type", QStringLiteral("float"));
    OdfXml::setAttribute(countSet, "office:value", count);
    countSet.append_child(pugi::node_pcdata).set_value(count.toUtf8().constData());
}

// Creates the list of declarations when the body has none. A name declared before keeps its first
// value type, whatever is asked for now.
void declareVariable(pugi::xml_node body, const QString &name, const QString &valueType)
{
    pugi::xml_node declarations = body.child("text:variable-decls");
    if (!declarations) {
        // After the forms and tracked changes, first of the declarations.
        pugi::xml_node before = body.first_child();
        while (before && (OdfXml::is(before, "office:forms") || OdfXml::is(before, "text:tracked-changes")))
            before = before.next_sibling();
        // `before` is null when the body is empty or holds nothing but forms and tracked changes;
        // the list then goes at the end.
        declarations = before ? body.insert_child_before("text:variable-decls", before)
                              : body.append_child("text:variable-decls");
    }
    for (pugi::xml_node declaration : declarations.children("text:variable-decl")) {
        if (OdfXml::attribute(declaration, "text:name") == name)
            return;
    }
    pugi::xml_node declaration = declarations.append_child("text:variable-decl");
    OdfXml::setAttribute(declaration, "office:value-type", valueType);
    OdfXml::setAttribute(declaration, "text:name", name);
}

void declarePageCount(pugi::xml_node body)
{
    declareVariable(body, pageCountVariable(), QStringLiteral("float"));
}

// "_PaginaRiferita2_7" gives "PaginaRiferita2". The pattern covers the whole name, so a bookmark
// that merely contains such a name gives an empty text.
QString pageReferenceVariable(const QString &bookmark)
{
    static const QRegularExpression mark(
        QStringLiteral("^_(%1[0-9]+)_[0-9]+$").arg(QLatin1String(PageReferenceVariable)));
    const QRegularExpressionMatch match = mark.match(bookmark);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Numbers run through the blocks in the order given, footnotes and endnotes apart. The number
// becomes the note's label, which the office shows in place of its own count.
void numberNotes(const std::vector<pugi::xml_node> &blocks, const pugi::xml_node &styles)
{
    std::vector<pugi::xml_node> notes;
    for (const pugi::xml_node &block : blocks) {
        // A block can itself be a note, while collectNotes looks only at what is below a node.
        if (OdfXml::is(block, "text:note"))
            notes.push_back(block);
        else
            collectNotes(block, notes);
    }
    if (notes.empty())
        return;

    struct Numbering
    {
        // What a note class without a configuration gets: plain digits from 1.
        QString format = QStringLiteral("1");
        int next = 1;
    };
    QHash<QString, Numbering> numberings;
    for (pugi::xml_node configuration : styles.child("office:styles").children("text:notes-configuration")) {
        Numbering &numbering = numberings[OdfXml::attribute(configuration, "text:note-class")];
        if (configuration.attribute("style:num-format"))
            numbering.format = OdfXml::attribute(configuration, "style:num-format");
        // LibreOffice writes the number before the first.
        numbering.next = configuration.attribute("text:start-value").as_int(0) + 1;
    }
    // The start value read above is one below the first number: a missing one or "0" starts at 1,
    // "4" starts at 5.
    for (pugi::xml_node note : notes) {
        pugi::xml_node citation = note.child("text:note-citation");
        // A labelled note uses up no number: automatic, "*", automatic become 1, "*", 2. As the
        // labels are written here too, a second run over the same notes changes nothing.
        if (!citation || citation.attribute("text:label"))
            continue;
        Numbering &numbering = numberings[OdfXml::attribute(note, "text:note-class")];
        const QString mark = formatted(numbering.next++, numbering.format);
        OdfXml::setAttribute(citation, "text:label", mark);
        while (citation.first_child())
            citation.remove_child(citation.first_child());
        citation.append_child(pugi::node_pcdata).set_value(mark.toUtf8().constData());
    }
}

// Goes through the letter once, restarting captions and the first heading on the way, and resolves
// the page references only at the end, when all the letter's marks are known. Call it after
// markLetterStart, whose page variable the references' set fields are put behind.
void restartInLetter(const std::vector<pugi::xml_node> &blocks, const pugi::xml_node &styles,
    pugi::xml_node firstParagraph, pugi::xml_node body, int letter)
{
    QSet<QString> sequences;
    bool heading = false;
    PageReferences pageReferences;
    for (const pugi::xml_node &block : blocks) {
        OdfXml::forEachElement(block, [&](pugi::xml_node element) {
            if (OdfXml::is(element, "text:sequence")) {
                // The first of each sequence states its number outright;
                // the others count on from it as they did.
                const QString name = OdfXml::attribute(element, "text:name");
                // Leaves only this element; the walk goes on.
                if (sequences.contains(name))
                    return;
                sequences.insert(name);
                QString number = element.child_value();
                bool isNumber = false;
                number.toInt(&isNumber);
                // A caption numbered 3 in plain digits gives the formula "ooow:3". Any other
                // number format, or a text that is no number, starts at 1.
                if (!isNumber || OdfXml::attribute(element, "style:num-format") != QLatin1String("1"))
                    number = QStringLiteral("1");
                OdfXml::setAttribute(element, "text:formula", QStringLiteral("ooow:") + number);
            } else if (!heading && OdfXml::is(element, "text:h") && !element.attribute("text:is-list-header")
                && !element.attribute("text:restart-numbering")) {
                heading = true;
                // From the outline numbering's own start, as the prototype's
                // first heading.
                const pugi::xml_node level
                    = styles.child("office:styles")
                          .child("text:outline-style")
                          .find_child_by_attribute("text:outline-level-style", "text:level",
                              element.attribute("text:outline-level").as_string("1"));
                // A level the outline style does not describe gives a null node, and its start
                // value then reads as 1.
                OdfXml::setAttribute(element, "text:restart-numbering", QStringLiteral("true"));
                OdfXml::setAttribute(element, "text:start-value",
                    QString::number(level.attribute("text:start-value").as_int(1)));
            } else {
                pageReferences.visit(element);
            }
        });
    }
    // Without a first paragraph there is nowhere to set the variables.
    if (firstParagraph)
        pageReferences.referToLetterPages(firstParagraph, body, letter);
}

void countPagesPerLetter(pugi::xml_node styles, bool pageNumbers)
{
    for (pugi::xml_node master : styles.child("office:master-styles").children("style:master-page"))
        countPagesIn(master, pageNumbers);
}

// Searches the whole of each page style, nested tables and frames included, and stops at the first
// page count found.
bool showsPageCount(const pugi::xml_node &styles)
{
    for (pugi::xml_node master : styles.child("office:master-styles").children("style:master-page")) {
        if (master.find_node([](const pugi::xml_node &node) { return OdfXml::is(node, "text:page-count"); }))
            return true;
    }
    return false;
}

// Searches the raw text rather than parsing the XML. A number too large for an int also gives 0.
int statedPageCount(const QByteArray &meta)
{
    static const QRegularExpression pageCount(QStringLiteral("meta:page-count=\"(\\d+)\""));
    const QRegularExpressionMatch match = pageCount.match(QString::fromUtf8(meta));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace LetterNumbering
