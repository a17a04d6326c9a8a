/*
 * Holds an OpenDocument text as XML trees plus its package entries, fills it from an empty
 * skeleton or a file, takes in blocks copied from other documents and writes the result out as a
 * package. Text travels as fragments: copyBlocks() packs blocks with a snapshot of the front
 * matter, styles and resources of their source, and pasteBlocks() brings those in, renames what
 * the copies refer to and inserts them. pasteLetter() builds on it with page styles, numbering and
 * notes for one letter. The version counter ties the cached snapshot and the identity to the
 * current content, so each change has to go through changed(). attach() must run before anything
 * uses the blocks, and save() settles the letters' headers before it serializes.
 */
#include "platform/document/TextDocumentData.h"

#include "platform/document/DocumentError.h"
#include "platform/document/DocumentInformation.h"
#include "platform/document/EmptyDocument.h"
#include "platform/document/ExternalLinks.h"
#include "platform/document/LetterFields.h"
#include "platform/document/LetterHeaderChain.h"
#include "platform/document/LetterNumbering.h"
#include "platform/document/LetterPageStyle.h"
#include "platform/document/LinkedPictures.h"
#include "platform/document/OdfXml.h"
#include "platform/document/PackageWriter.h"
#include "platform/document/PrintSettings.h"
#include "platform/document/RelativeLinks.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <utility>

namespace {

const QString TextMimetype = QStringLiteral("application/vnd.oasis.opendocument.text");
const QString TemplateMimetype = QStringLiteral("application/vnd.oasis.opendocument.text-template");

// Numbers documents in the order they are attached. It is atomic so that documents attached on
// different threads at the same time still draw different serials.
std::atomic<quint64> nextSerial { 1 };

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

DocumentError notATextDocument(const QString &path)
{
    return DocumentError(QStringLiteral("Il file \"%1\" non è un documento di testo ODF.").arg(shown(path)));
}

// A child that has to be made goes right in front of the given sibling, or to the end of the
// parent when that sibling is a null node.
pugi::xml_node childOrNew(pugi::xml_node parent, const char *name, const pugi::xml_node &before)
{
    pugi::xml_node child = parent.child(name);
    if (!child)
        child = before ? parent.insert_child_before(name, before) : parent.append_child(name);
    return child;
}

// What stands before the text but belongs to it: every copy of the text
// gets its own form controls and tracked changes.
bool isCarriedWithText(const pugi::xml_node &node)
{
    return OdfXml::is(node, "office:forms") || OdfXml::is(node, "text:tracked-changes");
}

// The package path of the embedded object (or of its replacement picture)
// an element shows: "./Object 1" gives "Object 1". Empty for anything else.
QString objectPath(const pugi::xml_node &element)
{
    const bool image = OdfXml::is(element, "draw:image");
    if (!image && !OdfXml::is(element, "draw:object") && !OdfXml::is(element, "draw:object-ole"))
        return {};
    QString path = OdfXml::attribute(element, "xlink:href");
    if (path.startsWith(QLatin1String("./")))
        path.remove(0, 2);
    // A folder may be linked with a closing slash: "./Object 1/" and "./Object 1" must give the
    // same path, since paths are compared as plain strings.
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path.startsWith(QLatin1Char('#')) || !ExternalLinks::isInsidePackage(path))
        return {};
    // An ordinary picture is no object: "Pictures/a.png" gives an empty path, while
    // "./ObjectReplacements/Object 1" gives "ObjectReplacements/Object 1".
    if (image && !path.startsWith(QLatin1String("ObjectReplacements/")))
        return {};
    return path;
}

// Declarations are told apart from the forms and tracked changes because a snapshot hands them
// over under a node of their own and carryWithText() does not copy them.
bool isDeclarations(const pugi::xml_node &node)
{
    return OdfXml::is(node, "text:variable-decls") || OdfXml::is(node, "text:sequence-decls")
        || OdfXml::is(node, "text:user-field-decls") || OdfXml::is(node, "text:dde-connection-decls");
}

} // namespace

// The layout is built over members of this same object, whose blocks and automatic styles get
// their nodes only in attach(). Until then it must not be asked about any block.
TextDocumentData::TextDocumentData(DocumentStyles styles)
    : m_styles(std::move(styles))
    , m_pageLayout(m_blocks, m_automaticStyles, m_styles)
{
}

std::unique_ptr<TextDocumentData> TextDocumentData::createEmpty(bool writeOutLetters)
{
    std::unique_ptr<TextDocumentData> data(new TextDocumentData(DocumentStyles::createEmpty()));
    // Without m_finished, writeOutBefore() does nothing and the letters stay in the tree until
    // save(). A document made by read() never gets one.
    if (writeOutLetters)
        data->m_finished = std::make_unique<FinishedBlocks>();
    data->m_mimetype = TextMimetype;
    OdfXml::parse(data->m_content, EmptyDocument::content(), QString(), QStringLiteral("content.xml"));
    data->m_meta.bytes = EmptyDocument::meta();
    // This is only a prefix: with no package, currentIdentity() always adds serial and version, so
    // two empty documents never pass for the same source.
    data->m_identity = "new";
    data->attach();
    return data;
}

// Throws a DocumentError for an encrypted package, one that is no ODF text, or one without
// content.xml. The order matters: the manifest is looked at before the content is parsed, and
// linked pictures are embedded before links out of the package are removed.
std::unique_ptr<TextDocumentData> TextDocumentData::read(const QString &path, const QString &pictureFolder)
{
    std::shared_ptr<OdfPackage> package = OdfPackage::read(path);
    std::unique_ptr<TextDocumentData> data(new TextDocumentData(DocumentStyles(package, path)));
    data->m_path = path;
    data->m_package = package;

    QString mimetype;
    if (package->hasEntry(QStringLiteral("mimetype")))
        mimetype = QString::fromUtf8(package->entry(QStringLiteral("mimetype"))).trimmed();
    const QString manifestName = QStringLiteral("META-INF/manifest.xml");
    if (package->hasEntry(manifestName)) {
        pugi::xml_document manifest;
        OdfXml::parse(manifest, package->entry(manifestName), path, manifestName);
        for (pugi::xml_node entry : manifest.document_element().children("manifest:file-entry")) {
            // An encrypted package still lists its entries in a readable manifest. Stopping here
            // gives a message about the password instead of a parse error on content.xml.
            if (entry.child("manifest:encryption-data"))
                throw DocumentError(QStringLiteral("Il documento \"%1\" è protetto da password: salvarlo "
                                                   "senza password e sceglierlo di nuovo.")
                                        .arg(shown(path)));
            const QString fullPath = OdfXml::attribute(entry, "manifest:full-path");
            const QString mediaType = OdfXml::attribute(entry, "manifest:media-type");
            if (fullPath == QLatin1String("/")) {
                // The media type of the root entry is a fallback, for packages whose "mimetype"
                // entry is absent or blank.
                if (mimetype.isEmpty())
                    mimetype = mediaType;
            } else {
                data->m_resources.setMediaType(fullPath, mediaType);
            }
        }
    }
    // Templates are accepted as well. The type found is kept, and save() writes it back unchanged.
    if (mimetype != TextMimetype && mimetype != TemplateMimetype)
        throw notATextDocument(path);
    data->m_mimetype = mimetype;

    const QString contentName = QStringLiteral("content.xml");
    if (!package->hasEntry(contentName))
        throw DocumentError(
            QStringLiteral("Il documento \"%1\" è danneggiato: manca \"content.xml\".").arg(shown(path)));
    const QByteArray content = package->entry(contentName);
    OdfXml::parse(data->m_content, content, path, contentName);
    data->m_resources.addPackageEntries(package);
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    QStringList linked;
    // Has to come before the links that lead outside the package are removed, or the pictures
    // beside the document could no longer be found through them. The check on the raw bytes spares
    // documents without such links the walk through the tree.
    if (LinkedPictures::mayLinkPictures(content))
        linked = LinkedPictures::embed(
            data->m_content.document_element(), absolutePath, pictureFolder, data->m_resources);
    ExternalLinks::removeOutsidePackage(data->m_content);
    // Pictures of the page headers and footers linked beside the document
    // come in with it too: styles that link pictures are read now.
    const QString stylesName = QStringLiteral("styles.xml");
    if (package->hasEntry(stylesName) && LinkedPictures::mayLinkPictures(package->entry(stylesName))) {
        try {
            // The pictures found here join those of the text in "linked", and so become part of
            // the identity below.
            data->m_styles.adopt(DocumentStyles::read(package, path, [&](pugi::xml_node root) {
                linked += LinkedPictures::embed(root, absolutePath, pictureFolder, data->m_resources);
            }));
        } catch (const DocumentError &) {
            // Damaged: reported when the styles are first needed.
        }
    }

    // Styles, settings and meta data are read when first needed: a run reads
    // the prototype for every letter but brings its styles along only once.
    if (package->hasEntry(QStringLiteral("meta.xml")))
        data->m_meta = PackageEntry { package, QStringLiteral("meta.xml"), {} };
    else
        data->m_meta.bytes = EmptyDocument::meta();
    // Without this entry the settings stay null, which save() takes as a reason to write no
    // settings.xml unless the document holds letters.
    if (package->hasEntry(QStringLiteral("settings.xml")))
        data->m_settings = PackageEntry { package, QStringLiteral("settings.xml"), {} };
    // The same package with other pictures beside it is another source.
    data->m_identity = "file:" + package->fingerprint() + linked.join(QLatin1Char('\n')).toUtf8();
    data->attach();
    return data;
}

// Points the members at the parsed tree; createEmpty() and read() call it last, once the content
// is in place. Throws when the root or the office:text body is not that of an ODF text, so m_body
// can be relied on afterwards.
void TextDocumentData::attach()
{
    m_root = m_content.document_element();
    m_body = m_root.child("office:body").child("office:text");
    if (!OdfXml::is(m_root, "office:document-content") || !m_body)
        throw notATextDocument(m_path);
    // ODF wants the automatic styles in front of the body, so a missing element is made there and
    // not at the end.
    m_automaticStyles.attach(childOrNew(m_root, "office:automatic-styles", m_root.child("office:body")));
    m_blocks.attach(m_body);
    m_serial = nextSerial++;
}

// Put off until the first paste, so that a document which is only copied from never pays for the
// walk. It must run before pasted blocks enter the tree: otherwise their own objects would already
// count as in use and giveOwnObjects() would copy them needlessly. After this one run, pasting
// itself keeps both sets up to date.
void TextDocumentData::collectNames()
{
    if (m_namesCollected)
        return;
    m_uniqueNames.collect(m_root);
    m_uniqueNames.collect(m_styles.document().document_element());
    OdfXml::forEachElement(m_root, [this](const pugi::xml_node &element) {
        if (const QString path = objectPath(element); !path.isEmpty())
            m_objectsInUse.insert(path);
    });
    m_namesCollected = true;
}

// Must follow each change to the document. Fragments made earlier hold their snapshot by shared
// pointer and keep the former state; the next copy builds a new one.
void TextDocumentData::changed()
{
    ++m_version;
    m_snapshot.reset();
}

// An untouched document read from a file is known by its file alone, so reading the same prototype
// again for another letter gives the same identity. Otherwise serial and version are added: a new
// document with serial 7 and two changes is "new#7.2".
QByteArray TextDocumentData::currentIdentity() const
{
    if (m_version == 0 && m_package)
        return m_identity;
    return m_identity + '#' + QByteArray::number(m_serial) + '.' + QByteArray::number(m_version);
}

// Copies what surrounds the text, not the blocks themselves. The result is kept until changed()
// drops it, so several copyBlocks() calls on an unchanged document share one snapshot.
std::shared_ptr<const SourceSnapshot> TextDocumentData::snapshot() const
{
    if (m_snapshot)
        return m_snapshot;
    auto snapshot = std::make_shared<SourceSnapshot>();
    snapshot->identity = currentIdentity();
    pugi::xml_node root = snapshot->content.append_child(m_root.name());
    for (pugi::xml_attribute attribute = m_root.first_attribute(); attribute;
         attribute = attribute.next_attribute())
        root.append_attribute(attribute.name()).set_value(attribute.value());
    for (const char *name : { "office:font-face-decls", "office:automatic-styles" }) {
        if (pugi::xml_node part = m_root.child(name))
            root.append_copy(part);
    }
    // These two element names are not ODF. They are containers inside the snapshot, and "carried"
    // is the one pasteBlocks() looks up again.
    pugi::xml_node declarations = root.append_child("declarations");
    pugi::xml_node carried = root.append_child("carried");
    for (pugi::xml_node child = m_body.first_child(); child; child = child.next_sibling()) {
        if (isDeclarations(child))
            declarations.append_copy(child);
        else if (isCarriedWithText(child))
            carried.append_copy(child);
    }
    // Shared: the document copies its styles before it next changes them.
    snapshot->styles = m_styles.shared();
    snapshot->package = m_package;
    snapshot->path = m_path;
    snapshot->settings = m_settings;
    snapshot->meta = m_meta;
    // The page count stated in the source's meta data; pasteLetter() hands it on when it marks the
    // start of a letter.
    snapshot->pageCount = LetterNumbering::statedPageCount(m_meta.data());
    snapshot->resources = m_resources;
    m_snapshot = snapshot;
    return m_snapshot;
}

// Copies the blocks from first up to but not including end: copyBlocks(2, 5) gives three. An empty
// range gives a fragment without blocks, whose page start keeps its default.
std::shared_ptr<const FragmentData> TextDocumentData::copyBlocks(int first, int end) const
{
    auto fragment = std::make_shared<FragmentData>();
    fragment->source = snapshot();
    pugi::xml_node root = fragment->blocks.append_child("fragment");
    pugi::xml_node start;
    for (int block = first; block < end; ++block) {
        root.append_copy(m_blocks.block(block));
        // The node in this document is remembered, not its copy in the fragment: the page it
        // starts on depends on what stands around it here.
        if (!start)
            start = OdfXml::firstParagraphOrTable(m_blocks.block(block));
    }
    // Relative links count from the folder of this document and would point elsewhere once pasted
    // into another. A document without a path has no folder to count from.
    if (!m_path.isEmpty())
        RelativeLinks::resolve(root, QFileInfo(m_path).absoluteFilePath());
    fragment->blockCount = end - first;
    if (end > first)
        fragment->pageStart = m_pageLayout.pageStartOf(start, first == 0);
    return fragment;
}

// Brings in what pasted blocks need from their source and returns how names and paths changed on
// the way. A source with this document's own identity needs nothing: the result is then an empty
// import, so nothing is renamed and pasteBlocks() goes by the styles already here.
const SourceImport::Import &TextDocumentData::importSource(const SourceSnapshot &source)
{
    static const SourceImport::Import nothing;
    if (source.identity == currentIdentity())
        return nothing;
    return m_imports.bring(
        source, { m_root, m_body, m_styles, m_automaticStyles, m_resources, m_settings, m_uniqueNames });
}

// Inserts copies of the fragment's blocks at the given block, or at the end when at equals the
// block count. Returns the end of the pasted range as the page layout reports it, which callers
// should use rather than work it out from the fragment.
int TextDocumentData::pasteBlocks(int at, const FragmentData &fragment)
{
    // Taken before the insertion raises the count: it tells the page layout whether the blocks
    // went to the very end.
    const int countBefore = blockCount();
    collectNames();
    const SourceImport::Import &import = importSource(*fragment.source);
    const pugi::xml_node before = at < blockCount() ? m_blocks.block(at) : pugi::xml_node();
    std::vector<pugi::xml_node> pasted;
    for (pugi::xml_node block : fragment.blocks.document_element().children()) {
        // Whitespace or comments between elements are not blocks and would upset the block
        // positions.
        if (block.type() != pugi::node_element)
            continue;
        pugi::xml_node copy = before ? m_body.insert_copy_before(block, before) : m_body.append_copy(block);
        // Renames in the copy, leaving the fragment as it was, so that it can be pasted again.
        StyleImport::renameReferences(copy, import.styles, import.paths);
        pasted.push_back(copy);
    }
    giveOwnObjects(pasted);
    // Blocks and the forms or changes carried with them are renamed in one go, so that a name and
    // the references to it in the other group can be changed together.
    std::vector<pugi::xml_node> named = pasted;
    for (const pugi::xml_node &carried :
        carryWithText(fragment.source->content.document_element().child("carried"))) {
        StyleImport::renameReferences(carried, import.styles, import.paths);
        named.push_back(carried);
    }
    m_uniqueNames.makeUnique(named);
    m_blocks.insert(at, pasted);
    const int end = m_pageLayout.pasted(at, at + int(pasted.size()), at == countBefore, fragment.pageStart,
        import.sourceStyles ? *import.sourceStyles : m_styles.document());
    changed();
    return end;
}

// Pastes a fragment as one more letter and returns the end of its blocks. The steps depend on each
// other: moving to a front page and gathering endnotes can both change that end, so the blocks are
// listed only afterwards.
int TextDocumentData::pasteLetter(int at, const FragmentData &fragment, bool onFrontPage)
{
    int end = pasteBlocks(at, fragment);
    if (onFrontPage) {
        end = m_pageLayout.startOnFrontPage(at, end);
        m_lettersOnFrontPages = true;
    }
    // Nothing searched the new blocks yet: their text is still to be read.
    // The office counts each letter's pages only where a page shows them:
    // counting costs it the layout of the whole document. The letter starts
    // where its first page does, never inside a section the office hides.
    const bool countPages = LetterNumbering::showsPageCount(m_styles.document().document_element());
    pugi::xml_node startParagraph = m_pageLayout.letterStart(at, end);
    if (startParagraph && !OdfXml::isParagraph(startParagraph)) {
        // A table: its first paragraph.
        std::vector<pugi::xml_node> paragraphs;
        OdfXml::collectParagraphs(startParagraph, paragraphs);
        startParagraph = paragraphs.empty() ? pugi::xml_node() : paragraphs.front();
    }
    // A letter without any paragraph has no place to carry the mark and goes without.
    if (startParagraph)
        LetterNumbering::markLetterStart(startParagraph, fragment.source->pageCount, countPages);
    // A new document of letters tells what its prototype tells of itself.
    if (!m_hasLetters && !m_package)
        m_meta = PackageEntry { {}, {}, DocumentInformation::forLetters(fragment.source->meta.data()) };
    // May fold all the blocks into a single section: a letter in blocks 4 to 6 has end 7 before
    // and end 5 after. startParagraph remains usable, as its node is moved and not copied.
    end = keepEndnotesInLetter(at, end);
    std::vector<pugi::xml_node> blocks;
    for (int block = at; block < end; ++block)
        blocks.push_back(m_blocks.block(block));
    LetterNumbering::restartInLetter(
        blocks, m_styles.document().document_element(), startParagraph, m_body, m_letters + 1);
    // Up to here this letter's number is m_letters + 1, from here on it is m_letters itself; the
    // first letter is number 1 on both sides. Steps that use the number must not cross this line
    // unadjusted.
    ++m_letters;
    attachPageStyle(at, end);
    LetterNumbering::numberNotes(blocks, m_styles.document().document_element());
    for (const pugi::xml_node &block : blocks)
        LetterFields::keepPrototypeFileName(block);
    // One declaration serves the whole document, so it is added with the first letter that shows a
    // page count.
    if (countPages && !m_declaresPageCount) {
        LetterNumbering::declarePageCount(m_body);
        m_declaresPageCount = true;
    }
    m_hasLetters = true;
    changed();
    return end;
}

// Returns the end of the letter's blocks: unchanged when it has no endnotes, first + 1 when they
// now stand in one section. Footnotes do not count, as they stay on their page.
int TextDocumentData::keepEndnotesInLetter(int first, int end)
{
    // The office collects endnotes at the end of the document: a letter
    // that has some becomes a section that collects its own.
    bool hasEndnotes = false;
    for (int block = first; block < end && !hasEndnotes; ++block)
        hasEndnotes = bool(m_blocks.block(block).find_node([](const pugi::xml_node &node) {
            return OdfXml::is(node, "text:note")
                && OdfXml::attribute(node, "text:note-class") == QLatin1String("endnote");
        }));
    if (!hasEndnotes)
        return end;
    // The section style is made for the first letter that needs it and shared by the later ones.
    // Its notes configuration for endnotes is what makes a section collect its own.
    if (m_endnoteSectionStyle.isEmpty()) {
        m_endnoteSectionStyle = m_automaticStyles.freshName(QStringLiteral("LetterEndnotes"), m_styles);
        pugi::xml_node style = m_automaticStyles.element().append_child("style:style");
        OdfXml::setAttribute(style, "style:name", m_endnoteSectionStyle);
        OdfXml::setAttribute(style, "style:family", QStringLiteral("section"));
        pugi::xml_node notes
            = style.append_child("style:section-properties").append_child("text:notes-configuration");
        OdfXml::setAttribute(notes, "text:note-class", QStringLiteral("endnote"));
        m_automaticStyles.add(m_endnoteSectionStyle, style);
    }
    pugi::xml_node section = m_body.insert_child_before("text:section", m_blocks.block(first));
    OdfXml::setAttribute(section, "text:style-name", m_endnoteSectionStyle);
    OdfXml::setAttribute(section, "text:name", QStringLiteral("Lettera%1_note").arg(m_letters + 1));
    // Goes from the last block to the first: putting each in front of the ones already moved keeps
    // their order, and erasing from the back leaves the positions still to be visited unchanged.
    for (int block = end - 1; block >= first; --block) {
        section.prepend_move(m_blocks.block(block));
        m_blocks.erase(block);
    }
    m_blocks.insert(first, { section });
    return first + 1;
}

// Works on the first block that holds a paragraph or table and then returns; blocks before it are
// passed over. Expects m_letters to count this letter already.
void TextDocumentData::attachPageStyle(int first, int end)
{
    // The letter's headers and footers are searched with its first block.
    for (int block = first; block < end; ++block) {
        const pugi::xml_node element = OdfXml::firstParagraphOrTable(m_blocks.block(block));
        if (!element)
            continue;
        QString pageStyle = m_pageLayout.pageStyleOf(element);
        // The office shows a first page's own header only where the page
        // style changes: a letter that starts on the same page style as the
        // one before starts on a copy of it instead.
        const QString previous = std::exchange(m_lastLetterPageStyle, pageStyle);
        if (pageStyle == previous
            && LetterPageStyle::hasFirstPageHeader(pageStyle, m_styles.document().document_element())) {
            // The copy is made once for each page style and then reused, however many letters
            // alternate with it.
            QString &alternate = m_alternatePageStyles[pageStyle];
            if (alternate.isEmpty()) {
                const pugi::xml_node styles = m_styles.writable().document_element();
                const std::vector<pugi::xml_node> copies = LetterPageStyle::copyPageStyles(styles,
                    LetterPageStyle::pageStylesFrom({ pageStyle }, styles), QStringLiteral("_B"),
                    m_pageStyleNames);
                if (!copies.empty())
                    alternate = OdfXml::attribute(copies.front(), "style:name");
            }
            if (!alternate.isEmpty()) {
                m_pageLayout.startOnPageStyle(element, alternate);
                pageStyle = alternate;
                // Forgotten so that the next letter returns to the page style itself. With letters
                // that all start on "Standard", the first stays on it, the second takes the copy,
                // the third finds no previous style and is on "Standard" again.
                m_lastLetterPageStyle = QString();
            }
        }
        // Every page style the letter's pages use: those it switches to
        // later (a second Word section, an enclosure) too.
        std::vector<LetterPageStyle::PageStyleSwitch> switches;
        QStringList starts { pageStyle };
        for (int inner = block; inner < end; ++inner)
            collectPageStyleSwitches(m_blocks.block(inner), element, switches);
        for (const LetterPageStyle::PageStyleSwitch &at : switches) {
            if (!starts.contains(at.pageStyle))
                starts.append(at.pageStyle);
        }
        // Fetched only now: writable() above may have given the document a new styles tree of its
        // own, when a snapshot shared the former one.
        const pugi::xml_node styles = m_styles.document().document_element();
        QStringList pageStyles = LetterPageStyle::pageStylesFrom(starts, styles);
        if (pageStyles.isEmpty())
            return;
        // Letters that use the same page styles in the same order share one chain; a different
        // list, such as one with an enclosure's page style, starts another.
        std::shared_ptr<LetterHeaderChain> &chain = m_headerChains[pageStyles.join(QLatin1Char('\n'))];
        if (!chain)
            chain = std::make_shared<LetterHeaderChain>(pageStyles);
        const auto letter = std::make_shared<LetterPageStyle>(
            m_styles, m_pageLayout, m_pageStyleNames, element, *chain, m_letters);
        letter->setPageStyleSwitches(std::move(switches));
        // Left and right pages counted from the letter's own first page,
        // as the prototype printed alone has them: page number 1 is a
        // right page.
        if (LetterPageStyle::hasLeftPages(pageStyles, styles))
            letter->restartPageNumbers();
        chain->addLetter(letter);
        m_blocks.attach(block, letter);
        // Only needed when letters leave the tree early: writeOutBefore() goes through this list
        // to find the elements the letters still refer to.
        if (m_finished)
            m_lettersInTree.push_back(letter);
        return;
    }
}

// Goes down through sections and other containers in document order, so the switches come out in
// the order of the pages. The letter's own first element is left out, since it is where the letter
// starts and not a switch.
void TextDocumentData::collectPageStyleSwitches(const pugi::xml_node &node, const pugi::xml_node &letterStart,
    std::vector<LetterPageStyle::PageStyleSwitch> &switches) const
{
    if (node.type() != pugi::node_element || OdfXml::isOutsideMainText(node))
        return;
    // A page starts at a paragraph or table, never inside one.
    if (OdfXml::isParagraph(node) || OdfXml::is(node, "table:table")) {
        if (node == letterStart)
            return;
        if (const QString pageStyle = m_pageLayout.pageStyleSwitchedTo(node); !pageStyle.isEmpty())
            switches.push_back({ node, pageStyle });
        return;
    }
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        collectPageStyleSwitches(child, letterStart, switches);
}

// The first element to show a path keeps it. If "./Object 1" is pasted twice, the first paste
// leaves the link alone and the second points it at a copy. The replacement picture has a path of
// its own and is treated in the same way.
void TextDocumentData::giveOwnObjects(const std::vector<pugi::xml_node> &blocks)
{
    // An object shown by two frames shows in the first only: a further copy
    // of the text gets copies of the objects it shows.
    QHash<QString, QString> copies;
    for (const pugi::xml_node &block : blocks) {
        OdfXml::forEachElement(block, [&](pugi::xml_node element) {
            const QString path = objectPath(element);
            if (path.isEmpty())
                return;
            QString own = path;
            if (m_objectsInUse.contains(path)) {
                auto copy = copies.find(path);
                if (copy == copies.end())
                    copy = copies.insert(path, m_resources.copyObject(path));
                own = *copy;
            }
            m_objectsInUse.insert(own);
            if (own != path) {
                const QString href = OdfXml::attribute(element, "xlink:href");
                // The new link keeps the "./" only if the former one had it.
                OdfXml::setAttribute(element, "xlink:href",
                    (href.startsWith(QLatin1String("./")) ? QStringLiteral("./") : QString()) + own);
            }
        });
    }
}

// Returns the copies, still under the names of their source: the caller has to rename them along
// with the pasted blocks.
std::vector<pugi::xml_node> TextDocumentData::carryWithText(const pugi::xml_node &carried)
{
    // Forms first, then tracked changes, then the declarations: the order
    // ODF gives what stands before the text.
    std::vector<pugi::xml_node> copies;
    for (const char *name : { "office:forms", "text:tracked-changes" }) {
        const pugi::xml_node source = carried.child(name);
        if (!source || !source.first_child())
            continue;
        // Later letters add to the element the first one made; its attributes are copied only when
        // it is created.
        pugi::xml_node target = m_body.child(name);
        if (!target) {
            const pugi::xml_node forms = m_body.child("office:forms");
            // Forms always go to the very front, and tracked changes right after them if there are
            // any. The order therefore holds even when a later letter is the first to bring forms.
            target = forms ? m_body.insert_child_after(name, forms) : m_body.prepend_child(name);
            for (pugi::xml_attribute attribute = source.first_attribute(); attribute;
                 attribute = attribute.next_attribute())
                target.append_attribute(attribute.name()).set_value(attribute.value());
        }
        for (pugi::xml_node child : source.children())
            copies.push_back(target.append_copy(child));
    }
    return copies;
}

// Moves the finished blocks out of the tree and returns where the given position is now. It acts
// only when at is the end of the document: with 40 blocks, 40 gives 0 and an empty tree, while 12
// gives 12 and nothing happens.
int TextDocumentData::writeOutBefore(int at)
{
    if (!m_finished || at == 0 || at != blockCount())
        return at;
    m_blocks.settle();
    // The first elements of the letters and where they switch page style,
    // by the block that holds them: they take their page headers' values
    // (or their own page styles) only when the document is saved. -1 is a
    // letter's first element, any other number one of its switches.
    using KeptElement = std::pair<std::shared_ptr<LetterPageStyle>, int>;
    QHash<const void *, std::vector<KeptElement>> keptByBlock;
    const auto keep = [&](const std::shared_ptr<LetterPageStyle> &letter, pugi::xml_node element, int index) {
        // Climbs to the child of the body that holds the element, because the loop below looks
        // elements up by the node of their block.
        while (element && element.parent() != m_body)
            element = element.parent();
        keptByBlock[element.internal_object()].push_back({ letter, index });
    };
    for (const std::shared_ptr<LetterPageStyle> &letter : m_lettersInTree) {
        keep(letter, letter->firstElement(), -1);
        for (int i = 0; i < int(letter->pageStyleSwitches().size()); ++i)
            keep(letter, letter->pageStyleSwitches()[size_t(i)].element, i);
    }
    m_lettersInTree.clear();
    for (int block = 0; block < at; ++block) {
        const pugi::xml_node node = m_blocks.block(block);
        OdfXml::forEachElement(node, [this](const pugi::xml_node &element) {
            // Noted before the nodes leave the tree. save() finds objects by walking the tree and
            // would otherwise not know that these are still shown.
            if (const QString path = objectPath(element); !path.isEmpty())
                m_objectsWrittenOut.insert(path);
        });
        // Taking the entries out leaves in the hash only elements that stand in none of these
        // blocks.
        const std::vector<KeptElement> elements = keptByBlock.take(node.internal_object());
        std::vector<pugi::xml_node> kept;
        for (const auto &[letter, index] : elements)
            kept.push_back(
                index < 0 ? letter->firstElement() : letter->pageStyleSwitches()[size_t(index)].element);
        const std::vector<pugi::xml_node> moved = m_finished->writeOut(node, kept);
        for (size_t i = 0; i < elements.size(); ++i) {
            const auto &[letter, index] = elements[i];
            // The kept elements now live elsewhere, so the letters must be given the new nodes.
            // "moved" is read by the index of "elements", which means writeOut() has to return one
            // node for each kept one, in the same order.
            if (index < 0)
                letter->setFirstElement(moved[i]);
            else
                letter->movePageStyleSwitch(size_t(index), moved[i]);
        }
    }
    // Any other stays where it is.
    for (const std::vector<KeptElement> &elements : std::as_const(keptByBlock)) {
        for (const auto &[letter, index] : elements) {
            // Only the entry of the first element counts, so a letter with several switches is not
            // listed more than once.
            if (index < 0)
                m_lettersInTree.push_back(letter);
        }
    }
    // The block list still names the nodes that have left, so it is built anew from what remains
    // in the body.
    m_blocks.attach(m_body);
    changed();
    return 0;
}

void TextDocumentData::insertPageBreak(int at)
{
    m_pageLayout.insertPageBreak(at);
    changed();
}

std::optional<TextRange> TextDocumentData::find(
    const TextRange &within, const TextPosition &from, const QString &text) const
{
    return m_blocks.find(within, from, text);
}

TextRange TextDocumentData::replace(const TextRange &found, const QString &value)
{
    const TextRange inserted = m_blocks.replace(found, value);
    changed();
    return inserted;
}

void TextDocumentData::settleLetterHeaders()
{
    m_blocks.settle();
    bool changedText = false;
    // settle() stands on the left of the || on purpose: the other way round, the first chain that
    // changed something would keep all later ones from being settled.
    for (const std::shared_ptr<LetterHeaderChain> &chain : std::as_const(m_headerChains))
        changedText = chain->settle(m_styles, m_body, m_headerVariables, m_headersForWord) || changedText;
    if (changedText) {
        m_blocks.forgetTexts();
        changed();
    }
}

// Writes the package to the path. The placeholder, the pending break and the changes to the styles
// of letters go into the output alone, so the document can be worked on and saved again; only
// settling the headers changes it for good.
void TextDocumentData::save(const QString &path)
{
    settleLetterHeaders();
    // The blocks written out go before the first one still in the tree.
    const bool writtenOut = m_finished && !m_finished->isEmpty();
    pugi::xml_node place;
    if (writtenOut) {
        const char *name = m_finished->placeholder().constData();
        place = m_blocks.count() > 0 ? m_body.insert_child_before(name, m_blocks.block(0))
                                     : m_body.append_child(name);
    }
    // The placeholder is in the tree just for this call and marks in the bytes where the text
    // written out belongs.
    QByteArray content = OdfXml::serialize(m_content);
    if (place)
        m_body.remove_child(place);
    // A page break still waiting at the end has no paragraph to carry it. An empty one with the
    // break style is put into the bytes and not into the tree, where it would become a block.
    if (const QString &breakStyle = m_pageLayout.pendingBreakStyle(); !breakStyle.isEmpty()) {
        const QByteArray paragraph
            = "<text:p text:style-name=\"" + breakStyle.toHtmlEscaped().toUtf8() + "\"/>";
        // The last closing tag is the body's own. A body without children is serialized as one
        // empty tag and has none, which the other branch covers.
        const qsizetype close = content.lastIndexOf("</office:text>");
        if (close >= 0)
            content.insert(close, paragraph);
        else
            content.replace("<office:text/>", "<office:text>" + paragraph + "</office:text>");
    }

    PackageWriter writer;
    // ODF wants this entry first in the package and uncompressed, so that the file type can be
    // read from the first bytes.
    writer.add(QStringLiteral("mimetype"), m_mimetype.toUtf8(), PackageWriter::Compression::Store);
    QStringList parts { QStringLiteral("content.xml"), QStringLiteral("styles.xml"),
        QStringLiteral("meta.xml") };
    if (writtenOut) {
        const QByteArray mark = '<' + m_finished->placeholder() + "/>";
        // Searched only after the break paragraph is in, so that the position fits the final
        // bytes. What stands before and after the mark is streamed around the finished blocks.
        const qsizetype at = content.indexOf(mark);
        writer.addStream(parts[0], m_finished->text(content.left(at), content.mid(at + mark.size())));
    } else {
        writer.add(parts[0], content, PackageWriter::Compression::Deflate);
    }
    if (m_hasLetters) {
        pugi::xml_document letterStyles;
        // A copy of the styles is changed here, leaving the document's own as they are for further
        // letters or another save.
        letterStyles.reset(m_styles.document());
        LetterNumbering::countPagesPerLetter(letterStyles.document_element(), !m_headersForWord);
        LetterFields::keepPrototypeFileName(letterStyles.document_element().child("office:master-styles"));
        writer.add(parts[1], OdfXml::serialize(letterStyles), PackageWriter::Compression::Deflate);
    } else {
        writer.add(parts[1], OdfXml::serialize(m_styles.document()), PackageWriter::Compression::Deflate);
    }
    writer.add(parts[2], m_meta.data(), PackageWriter::Compression::Deflate);
    if (m_hasLetters) {
        // Blank pages the office puts in to start a page on the right side
        // are printed only for two-sided printing.
        parts.append(QStringLiteral("settings.xml"));
        writer.add(parts.last(), PrintSettings::withBlankPages(m_settings.data(), m_lettersOnFrontPages),
            PackageWriter::Compression::Deflate);
    } else if (!m_settings.isNull()) {
        parts.append(QStringLiteral("settings.xml"));
        writer.add(parts.last(), m_settings.data(), PackageWriter::Compression::Deflate);
    }

    const QString version = OdfXml::attribute(m_root, "office:version");
    pugi::xml_document manifest;
    pugi::xml_node root = manifest.append_child("manifest:manifest");
    root.append_attribute("xmlns:manifest").set_value("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
    if (!version.isEmpty())
        OdfXml::setAttribute(root, "manifest:version", version);
    const auto addEntry = [&](const QString &fullPath, const QString &mediaType) {
        pugi::xml_node entry = root.append_child("manifest:file-entry");
        OdfXml::setAttribute(entry, "manifest:full-path", fullPath);
        if (fullPath == QLatin1String("/") && !version.isEmpty())
            OdfXml::setAttribute(entry, "manifest:version", version);
        OdfXml::setAttribute(entry, "manifest:media-type", mediaType);
    };
    addEntry(QStringLiteral("/"), m_mimetype);
    for (const QString &part : parts)
        addEntry(part, QStringLiteral("text/xml"));
    // Starts from the objects of blocks no longer in the tree. The styles are walked too, since
    // page headers and footers can show objects.
    QSet<QString> objectsShown = m_objectsWrittenOut;
    for (const pugi::xml_node &root : { m_root, m_styles.document().document_element() }) {
        OdfXml::forEachElement(root, [&](const pugi::xml_node &element) {
            if (const QString path = objectPath(element); !path.isEmpty())
                objectsShown.insert(path);
        });
    }
    // Adds manifest entries through addEntry, so it must run before the manifest is serialized
    // below.
    m_resources.write(writer, addEntry, objectsShown);
    writer.add(QStringLiteral("META-INF/manifest.xml"), OdfXml::serialize(manifest),
        PackageWriter::Compression::Deflate);
    writer.save(path);
}
