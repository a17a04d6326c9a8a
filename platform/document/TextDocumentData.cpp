#include "platform/document/TextDocumentData.h"

#include "platform/document/DocumentError.h"
#include "platform/document/LetterNumbering.h"
#include "platform/document/OdfNamespaces.h"
#include "platform/document/OdfXml.h"
#include "platform/document/PackageWriter.h"
#include "platform/document/ParagraphText.h"
#include "platform/document/RelativeLinks.h"
#include "platform/document/ValueText.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

const QString TextMimetype = QStringLiteral("application/vnd.oasis.opendocument.text");
const QString TemplateMimetype = QStringLiteral("application/vnd.oasis.opendocument.text-template");
constexpr char16_t ParagraphSeparator = 0x2029;

std::atomic<quint64> nextSerial { 1 };

const char FontFaces[] = R"(<office:font-face-decls><style:font-face style:name="Liberation Serif")"
                         R"( svg:font-family="'Liberation Serif'" style:font-family-generic="roman")"
                         R"( style:font-pitch="variable"/></office:font-face-decls>)";

QByteArray emptyContent()
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)") + OdfNamespaces
        + R"( office:version="1.3">)" + FontFaces
        + R"(<office:automatic-styles/><office:body><office:text><text:sequence-decls>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Illustration"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Table"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Text"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Drawing"/>)"
          R"(<text:sequence-decl text:display-outline-level="0" text:name="Figure"/>)"
          R"(</text:sequence-decls></office:text></office:body></office:document-content>)";
}

QByteArray emptyStyles()
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles)") + OdfNamespaces
        + R"( office:version="1.3">)" + FontFaces
        + R"(<office:styles><style:default-style style:family="paragraph">)"
          R"(<style:paragraph-properties style:writing-mode="page"/>)"
          R"(<style:text-properties style:font-name="Liberation Serif" fo:font-size="12pt")"
          R"( fo:language="it" fo:country="IT"/></style:default-style>)"
          R"(<style:style style:name="Standard" style:family="paragraph" style:class="text"/>)"
          R"(</office:styles><office:automatic-styles><style:page-layout style:name="pm1">)"
          R"(<style:page-layout-properties fo:page-width="21.001cm" fo:page-height="29.7cm")"
          R"( style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm")"
          R"( fo:margin-left="2cm" fo:margin-right="2cm"/></style:page-layout></office:automatic-styles>)"
          R"(<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/>)"
          R"(</office:master-styles></office:document-styles>)";
}

QByteArray emptyMeta()
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta)"
           R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
           R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" office:version="1.3">)"
           R"(<office:meta><meta:generator>Plicora</meta:generator></office:meta></office:document-meta>)";
}

std::shared_ptr<pugi::xml_document> readStyles(
    const std::shared_ptr<OdfPackage> &package, const QString &path)
{
    auto styles = std::make_shared<pugi::xml_document>();
    const QString name = QStringLiteral("styles.xml");
    OdfXml::parse(
        *styles, package && package->hasEntry(name) ? package->entry(name) : emptyStyles(), path, name);
    return styles;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

DocumentError notATextDocument(const QString &path)
{
    return DocumentError(QStringLiteral("Il file \"%1\" non è un documento di testo ODF.").arg(shown(path)));
}

// Parts of the package that describe the document as a whole; everything
// else (pictures, embedded objects) travels with the text.
bool isPackagePart(const QString &name)
{
    static const QSet<QString> parts { "mimetype", "content.xml", "styles.xml", "meta.xml", "settings.xml",
        "manifest.rdf", "layout-cache" };
    return parts.contains(name) || name.startsWith(QLatin1String("META-INF/"))
        || name.startsWith(QLatin1String("Thumbnails/"))
        || name.startsWith(QLatin1String("Configurations2/"));
}

// What a reference in the text names: a picture file, or an embedded
// object's whole folder.
QString resourceUnit(const QString &path)
{
    if (path.startsWith(QLatin1String("Pictures/")) || path.startsWith(QLatin1String("media/")))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    const QString folder = path.left(slash);
    return folder == QLatin1String("ObjectReplacements") ? path : folder;
}

QString freshUnit(const QString &unit, const QSet<QString> &taken)
{
    const qsizetype slash = unit.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = unit.lastIndexOf(QLatin1Char('.'));
    const bool hasSuffix = dot > slash + 1;
    const QString stem = hasSuffix ? unit.left(dot) : unit;
    const QString suffix = hasSuffix ? unit.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + suffix;
        if (!taken.contains(candidate))
            return candidate;
    }
}

// Simple case folding that keeps the length, so offsets in the folded text
// are offsets in the text; plain ASCII, the common case, goes fast.
QString foldCase(const QString &text)
{
    QString folded(text.size(), Qt::Uninitialized);
    const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
    char16_t *out = reinterpret_cast<char16_t *>(folded.data());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, in[i + 1]));
            const bool stays = QChar::requiresSurrogates(f);
            out[i] = stays ? QChar::highSurrogate(f) : c;
            out[i + 1] = stays ? QChar::lowSurrogate(f) : in[i + 1];
            ++i;
        } else {
            const char32_t f = QChar::toCaseFolded(char32_t(c));
            out[i] = QChar::requiresSurrogates(f) ? c : char16_t(f);
        }
    }
    return folded;
}

// For files a manifest did not list.
QString mediaTypeOf(const QString &name)
{
    static const QHash<QString, QString> types { { "png", "image/png" }, { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" }, { "gif", "image/gif" }, { "svg", "image/svg+xml" }, { "xml", "text/xml" } };
    return types.value(name.section(QLatin1Char('.'), -1).toLower());
}

void mergeNamespaces(pugi::xml_node target, const pugi::xml_node &source)
{
    for (pugi::xml_attribute attribute = source.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        if (std::strncmp(attribute.name(), "xmlns:", 6) == 0 && !target.attribute(attribute.name()))
            target.append_attribute(attribute.name()).set_value(attribute.value());
    }
}

void collectParagraphs(const pugi::xml_node &node, std::vector<pugi::xml_node> &paragraphs)
{
    if (OdfXml::isParagraph(node)) {
        paragraphs.push_back(node);
        return;
    }
    if (OdfXml::isOutsideMainText(node))
        return;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            collectParagraphs(child, paragraphs);
    }
}

pugi::xml_node childOrNew(pugi::xml_node parent, const char *name, const pugi::xml_node &before = {})
{
    pugi::xml_node child = parent.child(name);
    if (!child)
        child = before ? parent.insert_child_before(name, before) : parent.append_child(name);
    return child;
}

bool isDeclarations(const pugi::xml_node &node)
{
    return OdfXml::is(node, "text:variable-decls") || OdfXml::is(node, "text:sequence-decls")
        || OdfXml::is(node, "text:user-field-decls") || OdfXml::is(node, "text:dde-connection-decls");
}

} // namespace

std::unique_ptr<TextDocumentData> TextDocumentData::createEmpty()
{
    std::unique_ptr<TextDocumentData> data(new TextDocumentData);
    data->m_mimetype = TextMimetype;
    OdfXml::parse(data->m_content, emptyContent(), QString(), QStringLiteral("content.xml"));
    data->m_styles = std::make_shared<pugi::xml_document>();
    OdfXml::parse(*data->m_styles, emptyStyles(), QString(), QStringLiteral("styles.xml"));
    data->m_meta.bytes = emptyMeta();
    data->m_stylesPristine = true;
    data->m_identity = "new";
    data->attach();
    return data;
}

std::unique_ptr<TextDocumentData> TextDocumentData::read(const QString &path)
{
    std::shared_ptr<OdfPackage> package = OdfPackage::read(path);
    std::unique_ptr<TextDocumentData> data(new TextDocumentData);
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
            if (entry.child("manifest:encryption-data"))
                throw DocumentError(QStringLiteral("Il documento \"%1\" è protetto da password: salvarlo "
                                                   "senza password e sceglierlo di nuovo.")
                                        .arg(shown(path)));
            const QString fullPath = OdfXml::attribute(entry, "manifest:full-path");
            const QString mediaType = OdfXml::attribute(entry, "manifest:media-type");
            if (fullPath == QLatin1String("/")) {
                if (mimetype.isEmpty())
                    mimetype = mediaType;
            } else {
                data->m_mediaTypes.insert(fullPath, mediaType);
            }
        }
    }
    if (mimetype != TextMimetype && mimetype != TemplateMimetype)
        throw notATextDocument(path);
    data->m_mimetype = mimetype;

    const QString contentName = QStringLiteral("content.xml");
    if (!package->hasEntry(contentName))
        throw DocumentError(
            QStringLiteral("Il documento \"%1\" è danneggiato: manca \"content.xml\".").arg(shown(path)));
    OdfXml::parse(data->m_content, package->entry(contentName), path, contentName);

    // Styles, settings and meta data are read when first needed: a run reads
    // the prototype for every letter but brings its styles along only once.
    if (package->hasEntry(QStringLiteral("meta.xml")))
        data->m_meta = PackageEntry { package, QStringLiteral("meta.xml"), {} };
    else
        data->m_meta.bytes = emptyMeta();
    if (package->hasEntry(QStringLiteral("settings.xml")))
        data->m_settings = PackageEntry { package, QStringLiteral("settings.xml"), {} };
    for (const QString &name : package->entryNames()) {
        if (!isPackagePart(name) && !name.endsWith(QLatin1Char('/')))
            data->m_resources.insert(name, PackageEntry { package, name, {} });
    }
    data->m_identity = "file:" + package->fingerprint();
    data->attach();
    return data;
}

void TextDocumentData::attach()
{
    m_root = m_content.document_element();
    m_body = m_root.child("office:body").child("office:text");
    if (!OdfXml::is(m_root, "office:document-content") || !m_body)
        throw notATextDocument(m_path);
    m_automaticStyles = childOrNew(m_root, "office:automatic-styles", m_root.child("office:body"));
    indexAutomaticStyles();
    for (pugi::xml_node child = m_body.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element && !OdfXml::isPreamble(child))
            m_blocks.push_back(child);
    }
    m_texts.resize(m_blocks.size());
    m_serial = nextSerial++;
}

void TextDocumentData::indexAutomaticStyles()
{
    m_automaticStyleByName.clear();
    for (pugi::xml_node node = m_automaticStyles.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            m_automaticStyleByName.insert(OdfXml::attribute(node, "style:name"), node);
    }
    m_styleNamesValid = false;
}

QSet<QString> &TextDocumentData::styleNames()
{
    if (!m_styleNamesValid) {
        m_styleNames = commonStyleNames();
        for (auto it = m_automaticStyleByName.constBegin(); it != m_automaticStyleByName.constEnd(); ++it)
            m_styleNames.insert(it.key());
        m_styleNamesValid = true;
    }
    return m_styleNames;
}

const pugi::xml_document &TextDocumentData::styles() const
{
    if (!m_styles)
        m_styles = readStyles(m_package, m_path);
    return *m_styles;
}

void TextDocumentData::collectNames()
{
    if (m_namesCollected)
        return;
    m_uniqueNames.collect(m_root);
    m_uniqueNames.collect(styles().document_element());
    m_namesCollected = true;
}

QSet<QString> TextDocumentData::commonStyleNames() const
{
    QSet<QString> names;
    const pugi::xml_node common = styles().document_element().child("office:styles");
    for (pugi::xml_node node = common.first_child(); node; node = node.next_sibling()) {
        if (node.attribute("style:name"))
            names.insert(OdfXml::attribute(node, "style:name"));
    }
    return names;
}

pugi::xml_document &TextDocumentData::writableStyles()
{
    // Snapshots and other documents may share the styles: copy on write.
    styles();
    if (m_styles.use_count() > 1) {
        auto copy = std::make_shared<pugi::xml_document>();
        copy->reset(*m_styles);
        m_styles = copy;
    }
    return *m_styles;
}

void TextDocumentData::changed()
{
    ++m_version;
    m_snapshot.reset();
}

QByteArray TextDocumentData::currentIdentity() const
{
    if (m_version == 0 && m_package)
        return m_identity;
    return m_identity + '#' + QByteArray::number(m_serial) + '.' + QByteArray::number(m_version);
}

const TextDocumentData::BlockText &TextDocumentData::blockText(int block) const
{
    std::unique_ptr<BlockText> &cached = m_texts[block];
    if (cached)
        return *cached;
    cached = std::make_unique<BlockText>();
    BlockText &text = *cached;
    text.paragraphs.clear();
    text.starts.clear();
    text.text.clear();
    collectParagraphs(m_blocks[block], text.paragraphs);
    for (const pugi::xml_node &paragraph : text.paragraphs) {
        if (!text.starts.empty())
            text.text += QChar(ParagraphSeparator);
        text.starts.push_back(int(text.text.size()));
        text.text += ParagraphText::plainText(paragraph);
    }
    text.folded = foldCase(text.text);
    return text;
}

int TextDocumentData::boundary(const TextPosition &position) const
{
    const auto invalid = [] { return DocumentError(QStringLiteral("Posizione non valida nel documento.")); };
    if (position.block < 0 || position.block > blockCount() || position.offset < 0)
        throw invalid();
    if (position.offset == 0)
        return position.block;
    if (position.block < blockCount() && position.offset == blockText(position.block).text.size())
        return position.block + 1;
    throw invalid();
}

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
    pugi::xml_node declarations = root.append_child("declarations");
    for (pugi::xml_node child = m_body.first_child(); child; child = child.next_sibling()) {
        if (isDeclarations(child))
            declarations.append_copy(child);
    }
    // Shared: the document copies its styles before it next changes them.
    snapshot->styles = m_styles;
    snapshot->package = m_package;
    snapshot->path = m_path;
    snapshot->settings = m_settings;
    snapshot->pageCount = LetterNumbering::statedPageCount(m_meta.data());
    snapshot->resources = m_resources;
    snapshot->mediaTypes = m_mediaTypes;
    m_snapshot = snapshot;
    return m_snapshot;
}

PageStart TextDocumentData::pageStartOf(const pugi::xml_node &element, bool atDocumentStart) const
{
    PageStart start;
    start.startsDocument = atDocumentStart;
    if (!element)
        return start;
    const bool table = OdfXml::is(element, "table:table");
    start.commonStyle = OdfXml::attribute(element, table ? "table:style-name" : "text:style-name");
    if (const pugi::xml_node automatic = m_automaticStyleByName.value(start.commonStyle)) {
        start.masterPage = OdfXml::attribute(automatic, "style:master-page-name");
        start.commonStyle = OdfXml::attribute(automatic, "style:parent-style-name");
    }
    return start;
}

QString TextDocumentData::masterPageOf(const PageStart &start, const pugi::xml_document &styles)
{
    if (!start.masterPage.isEmpty())
        return start.masterPage;
    const pugi::xml_node root = styles.document_element();
    for (pugi::xml_node style : root.child("office:styles").children("style:style")) {
        if (OdfXml::attribute(style, "style:name") == start.commonStyle) {
            const QString master = OdfXml::attribute(style, "style:master-page-name");
            if (!master.isEmpty())
                return master;
            break;
        }
    }
    if (!start.startsDocument)
        return {};
    // Without a page style of its own, a document starts on the default
    // page style.
    QString first;
    for (pugi::xml_node master : root.child("office:master-styles").children("style:master-page")) {
        const QString name = OdfXml::attribute(master, "style:name");
        if (name == QLatin1String("Standard"))
            return name;
        if (first.isEmpty())
            first = name;
    }
    return first;
}

std::shared_ptr<const FragmentData> TextDocumentData::copyBlocks(int first, int end) const
{
    auto fragment = std::make_shared<FragmentData>();
    fragment->source = snapshot();
    pugi::xml_node root = fragment->blocks.append_child("fragment");
    pugi::xml_node start;
    for (int block = first; block < end; ++block) {
        root.append_copy(m_blocks[block]);
        if (!start)
            start = OdfXml::firstParagraphOrTable(m_blocks[block]);
    }
    if (!m_path.isEmpty())
        RelativeLinks::resolve(root, QFileInfo(m_path).absoluteFilePath());
    fragment->blockCount = end - first;
    if (end > first)
        fragment->pageStart = pageStartOf(start, first == 0);
    return fragment;
}

const TextDocumentData::Import &TextDocumentData::importSource(const SourceSnapshot &source)
{
    static const Import nothing;
    if (source.identity == currentIdentity())
        return nothing;
    const auto known = m_imports.constFind(source.identity);
    if (known != m_imports.constEnd())
        return *known;

    // Read first: a damaged source must leave the document as it was.
    const std::shared_ptr<const pugi::xml_document> sourceStyles
        = source.styles ? source.styles : readStyles(source.package, source.path);
    Import import;
    import.sourceStyles = sourceStyles;
    const pugi::xml_node sourceRoot = source.content.document_element();
    mergeNamespaces(m_root, sourceRoot);
    importResources(source, import);
    if (m_stylesPristine) {
        // The new document has nothing of its own yet: it takes the first
        // source's styles, page layouts, headers and footers as they are.
        m_styles = std::const_pointer_cast<pugi::xml_document>(sourceStyles);
        m_settings = source.settings;
        if (pugi::xml_attribute version = sourceRoot.attribute("office:version"))
            OdfXml::setAttribute(m_root, "office:version", OdfXml::text(version.value()));
        m_stylesPristine = false;
        m_uniqueNames.collect(m_styles->document_element());
    } else {
        mergeStyles(*sourceStyles, import);
    }

    StyleImport::addMissing(childOrNew(m_root, "office:font-face-decls", m_automaticStyles),
        sourceRoot.child("office:font-face-decls"));
    for (pugi::xml_node declarations : sourceRoot.child("declarations").children()) {
        pugi::xml_node target = m_body.child(declarations.name());
        if (!target)
            target = m_body.prepend_child(declarations.name());
        StyleImport::addMissing(target, declarations);
    }

    m_styleNamesValid = false;
    import.styles = StyleImport::importAutomaticStyles(
        m_automaticStyles, sourceRoot.child("office:automatic-styles"), styleNames(), import.paths);
    indexAutomaticStyles();
    return *m_imports.insert(source.identity, import);
}

void TextDocumentData::importResources(const SourceSnapshot &source, Import &import)
{
    QMap<QString, QStringList> units;
    for (auto it = source.resources.constBegin(); it != source.resources.constEnd(); ++it)
        units[resourceUnit(it.key())].append(it.key());
    QSet<QString> taken;
    for (auto it = m_resources.constBegin(); it != m_resources.constEnd(); ++it) {
        taken.insert(it.key());
        taken.insert(resourceUnit(it.key()));
    }

    for (auto unit = units.constBegin(); unit != units.constEnd(); ++unit) {
        bool present = false;
        bool same = true;
        for (const QString &name : unit.value()) {
            const auto existing = m_resources.constFind(name);
            if (existing == m_resources.constEnd()) {
                same = false;
            } else {
                present = true;
                same = same && existing->sameContent(source.resources.value(name));
            }
        }
        if (present && same)
            continue;
        QString target = unit.key();
        if (present) {
            // Another picture of the same name: this one moves aside.
            target = freshUnit(unit.key(), taken);
            import.paths.insert(unit.key(), target);
        }
        taken.insert(target);
        for (const QString &name : unit.value()) {
            const QString renamed = target + name.mid(unit.key().size());
            m_resources.insert(renamed, source.resources.value(name));
            taken.insert(renamed);
            if (source.mediaTypes.contains(name))
                m_mediaTypes.insert(renamed, source.mediaTypes.value(name));
        }
        const QString folder = unit.key() + QLatin1Char('/');
        if (source.mediaTypes.contains(folder))
            m_mediaTypes.insert(target + QLatin1Char('/'), source.mediaTypes.value(folder));
    }
}

void TextDocumentData::mergeStyles(const pugi::xml_document &styles, Import &import)
{
    // A second, different source: the document keeps its own styles and
    // page styles and gains those it lacks; the source's automatic styles
    // are renamed where they clash.
    const pugi::xml_node target = writableStyles().document_element();
    const pugi::xml_node source = styles.document_element();
    mergeNamespaces(target, source);
    StyleImport::addMissing(
        childOrNew(target, "office:font-face-decls"), source.child("office:font-face-decls"));
    for (pugi::xml_node added :
        StyleImport::addMissing(childOrNew(target, "office:styles"), source.child("office:styles")))
        StyleImport::renameReferences(added, {}, import.paths);

    pugi::xml_node automatic = childOrNew(target, "office:automatic-styles");
    QSet<QString> reserved = commonStyleNames();
    for (pugi::xml_node node : automatic.children())
        reserved.insert(OdfXml::attribute(node, "style:name"));
    const StyleImport::Renames renames = StyleImport::importAutomaticStyles(
        automatic, source.child("office:automatic-styles"), reserved, import.paths);
    for (pugi::xml_node added : StyleImport::addMissing(
             childOrNew(target, "office:master-styles"), source.child("office:master-styles")))
        StyleImport::renameReferences(added, renames, import.paths);
    m_uniqueNames.collect(target);
}

int TextDocumentData::pasteBlocks(int at, const FragmentData &fragment)
{
    const int countBefore = blockCount();
    collectNames();
    const Import &import = importSource(*fragment.source);
    const pugi::xml_node before = at < blockCount() ? m_blocks[at] : pugi::xml_node();
    std::vector<pugi::xml_node> pasted;
    for (pugi::xml_node block : fragment.blocks.document_element().children()) {
        if (block.type() != pugi::node_element)
            continue;
        pugi::xml_node copy = before ? m_body.insert_copy_before(block, before) : m_body.append_copy(block);
        StyleImport::renameReferences(copy, import.styles, import.paths);
        pasted.push_back(copy);
    }
    m_uniqueNames.makeUnique(pasted);
    m_blocks.insert(m_blocks.begin() + at, pasted.begin(), pasted.end());
    m_texts.resize(m_texts.size() + pasted.size());
    std::move_backward(m_texts.begin() + at, m_texts.end() - pasted.size(), m_texts.end());
    int end = anchorPageFramesToText(at, at + int(pasted.size()));

    if (!m_pendingBreakStyle.isEmpty() && at == countBefore) {
        pugi::xml_node start;
        for (int block = at; block < end && !start; ++block)
            start = OdfXml::firstParagraphOrTable(m_blocks[block]);
        if (start) {
            applyPageBreak(start,
                masterPageOf(fragment.pageStart, import.sourceStyles ? *import.sourceStyles : styles()));
            m_pendingBreakStyle.clear();
        }
    }
    changed();
    return end;
}

int TextDocumentData::pasteLetter(int at, const FragmentData &fragment, bool onFrontPage)
{
    const int end = pasteBlocks(at, fragment);
    if (onFrontPage) {
        pugi::xml_node start;
        for (int block = at; block < end && !start; ++block)
            start = OdfXml::firstParagraphOrTable(m_blocks[block]);
        if (start)
            startOnFrontPage(start);
    }
    const std::vector<pugi::xml_node> blocks(m_blocks.begin() + at, m_blocks.begin() + end);
    for (int block = at; block < end; ++block) {
        std::vector<pugi::xml_node> paragraphs;
        collectParagraphs(m_blocks[block], paragraphs);
        if (!paragraphs.empty()) {
            LetterNumbering::markLetterStart(paragraphs.front(), fragment.source->pageCount);
            m_texts[block].reset();
            break;
        }
    }
    LetterNumbering::numberNotes(blocks, styles().document_element());
    if (!m_hasLetters) {
        LetterNumbering::declarePageCount(m_body);
        m_hasLetters = true;
    }
    changed();
    return end;
}

int TextDocumentData::anchorPageFramesToText(int first, int end)
{
    // Frames anchored to a page name an absolute page number: in a copy
    // they would all land on the document's first pages. Anchored to the
    // copy's first paragraph, at the same place on its page, they follow it.
    std::vector<int> frames;
    pugi::xml_node anchor;
    for (int block = first; block < end; ++block) {
        const pugi::xml_node node = m_blocks[block];
        if (OdfXml::hasPrefix(node, "draw:")) {
            if (OdfXml::attribute(node, "text:anchor-type") == QLatin1String("page"))
                frames.push_back(block);
        } else if (!anchor) {
            std::vector<pugi::xml_node> paragraphs;
            collectParagraphs(node, paragraphs);
            if (!paragraphs.empty())
                anchor = paragraphs.front();
        }
    }
    if (frames.empty() || !anchor)
        return end;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        pugi::xml_node frame = m_blocks[*it];
        OdfXml::setAttribute(frame, "text:anchor-type", QStringLiteral("paragraph"));
        frame.remove_attribute("text:anchor-page-number");
        OdfXml::setAttribute(
            frame, "draw:style-name", pageFrameStyle(OdfXml::attribute(frame, "draw:style-name")));
        anchor.prepend_move(frame);
        m_blocks.erase(m_blocks.begin() + *it);
        m_texts.erase(m_texts.begin() + *it);
    }
    return end - int(frames.size());
}

QString TextDocumentData::pageFrameStyle(const QString &base)
{
    const auto known = m_pageFrameStyles.constFind(base);
    if (known != m_pageFrameStyles.constEnd())
        return *known;
    const pugi::xml_node automatic = m_automaticStyleByName.value(base);
    const pugi::xml_node properties = automatic.child("style:graphic-properties");
    const auto isPage = [&](const char *name) {
        return OdfXml::attribute(properties, name).startsWith(QLatin1String("page"));
    };
    QString name = base;
    if (!automatic || !isPage("style:vertical-rel") || !isPage("style:horizontal-rel")) {
        name = StyleImport::freshName(QStringLiteral("fr"), styleNames());
        pugi::xml_node style;
        if (automatic) {
            style = m_automaticStyles.append_copy(automatic);
        } else {
            style = m_automaticStyles.append_child("style:style");
            OdfXml::setAttribute(style, "style:family", QStringLiteral("graphic"));
            if (!base.isEmpty())
                OdfXml::setAttribute(style, "style:parent-style-name", base);
        }
        OdfXml::setAttribute(style, "style:name", name);
        pugi::xml_node graphic = childOrNew(style, "style:graphic-properties");
        for (const char *rel : { "style:vertical-rel", "style:horizontal-rel" }) {
            if (!OdfXml::attribute(graphic, rel).startsWith(QLatin1String("page")))
                OdfXml::setAttribute(graphic, rel, QStringLiteral("page"));
        }
        if (!graphic.attribute("style:vertical-pos"))
            OdfXml::setAttribute(graphic, "style:vertical-pos", QStringLiteral("from-top"));
        if (!graphic.attribute("style:horizontal-pos"))
            OdfXml::setAttribute(graphic, "style:horizontal-pos", QStringLiteral("from-left"));
        m_automaticStyleByName.insert(name, style);
        m_styleNames.insert(name);
    }
    m_pageFrameStyles.insert(base, name);
    return name;
}

QString TextDocumentData::pageBreakStyle(
    const QString &family, const QString &base, const QString &masterPage)
{
    const QString key = family + QLatin1Char('\n') + base + QLatin1Char('\n') + masterPage;
    const auto known = m_pageBreakStyles.constFind(key);
    if (known != m_pageBreakStyles.constEnd())
        return *known;

    pugi::xml_node style;
    const pugi::xml_node automatic = m_automaticStyleByName.value(base);
    if (automatic && OdfXml::attribute(automatic, "style:family") == family) {
        style = m_automaticStyles.append_copy(automatic);
    } else {
        style = m_automaticStyles.append_child("style:style");
        OdfXml::setAttribute(style, "style:family", family);
        if (!base.isEmpty())
            OdfXml::setAttribute(style, "style:parent-style-name", base);
    }
    const QString name = StyleImport::freshName(QStringLiteral("PageBreak"), styleNames());
    OdfXml::setAttribute(style, "style:name", name);
    if (!masterPage.isEmpty())
        OdfXml::setAttribute(style, "style:master-page-name", masterPage);
    const bool table = family == QLatin1String("table");
    const char *propertiesName = table ? "style:table-properties" : "style:paragraph-properties";
    pugi::xml_node properties = style.child(propertiesName);
    if (!properties)
        properties = style.prepend_child(propertiesName);
    OdfXml::setAttribute(properties, "fo:break-before", QStringLiteral("page"));
    m_automaticStyleByName.insert(name, style);
    m_styleNames.insert(name);
    m_pageBreakStyles.insert(key, name);
    return name;
}

void TextDocumentData::startOnFrontPage(pugi::xml_node element)
{
    // Page number 1 is an odd number: the office starts the page on the
    // right, with a blank page before it when needed. Letters count their
    // pages by themselves (see LetterNumbering), so the restart shows
    // nowhere else.
    const bool table = OdfXml::is(element, "table:table");
    const char *attribute = table ? "table:style-name" : "text:style-name";
    const QString base = OdfXml::attribute(element, attribute);
    QString name = m_frontPageStyles.value(base);
    if (name.isEmpty()) {
        // A page number goes with a page style: the copy's own, or the
        // default one.
        const QString masterPage = masterPageOf(pageStartOf(element, true), styles());
        const QString family = table ? QStringLiteral("table") : QStringLiteral("paragraph");
        pugi::xml_node style;
        const pugi::xml_node automatic = m_automaticStyleByName.value(base);
        if (automatic && OdfXml::attribute(automatic, "style:family") == family) {
            style = m_automaticStyles.append_copy(automatic);
        } else {
            style = m_automaticStyles.append_child("style:style");
            OdfXml::setAttribute(style, "style:family", family);
            if (!base.isEmpty())
                OdfXml::setAttribute(style, "style:parent-style-name", base);
        }
        name = StyleImport::freshName(QStringLiteral("FrontPage"), styleNames());
        OdfXml::setAttribute(style, "style:name", name);
        if (!masterPage.isEmpty())
            OdfXml::setAttribute(style, "style:master-page-name", masterPage);
        const char *propertiesName = table ? "style:table-properties" : "style:paragraph-properties";
        pugi::xml_node properties = style.child(propertiesName);
        if (!properties)
            properties = style.prepend_child(propertiesName);
        OdfXml::setAttribute(properties, "style:page-number", QStringLiteral("1"));
        m_automaticStyleByName.insert(name, style);
        m_styleNames.insert(name);
        m_frontPageStyles.insert(base, name);
    }
    OdfXml::setAttribute(element, attribute, name);
}

void TextDocumentData::applyPageBreak(pugi::xml_node element, const QString &masterPage)
{
    const bool table = OdfXml::is(element, "table:table");
    const char *attribute = table ? "table:style-name" : "text:style-name";
    OdfXml::setAttribute(element, attribute,
        pageBreakStyle(table ? QStringLiteral("table") : QStringLiteral("paragraph"),
            OdfXml::attribute(element, attribute), masterPage));
}

void TextDocumentData::insertPageBreak(int at)
{
    pugi::xml_node start;
    for (int block = at; block < blockCount() && !start; ++block)
        start = OdfXml::firstParagraphOrTable(m_blocks[block]);
    if (start) {
        applyPageBreak(start, masterPageOf(pageStartOf(start, false), styles()));
    } else {
        // Nothing to start the new page with yet: the next paste does, or an
        // empty paragraph when the document is saved as it is.
        m_pendingBreakStyle = pageBreakStyle(QStringLiteral("paragraph"), QString(), QString());
    }
    changed();
}

std::optional<TextRange> TextDocumentData::find(
    const TextRange &within, const TextPosition &from, const QString &text) const
{
    if (text.isEmpty() || text.contains(QChar(ParagraphSeparator))
        || text.contains(QChar(ParagraphText::ObjectCharacter)))
        return std::nullopt;
    const TextPosition start = std::max({ within.start(), from, TextPosition { 0, 0 } });
    const TextPosition end = within.end();
    const QString folded = foldCase(text);
    for (int block = start.block; block < blockCount() && block <= end.block; ++block) {
        const BlockText &blockText = this->blockText(block);
        const int offset = block == start.block ? start.offset : 0;
        if (offset > blockText.text.size())
            continue;
        const qsizetype found = blockText.folded.indexOf(folded, offset);
        if (found < 0)
            continue;
        const TextPosition foundEnd { block, int(found + text.size()) };
        if (end < foundEnd)
            return std::nullopt;
        return TextRange({ block, int(found) }, foundEnd);
    }
    return std::nullopt;
}

TextRange TextDocumentData::replace(const TextRange &found, const QString &value)
{
    const int block = found.start().block;
    blockText(block);
    BlockText &text = *m_texts[block];
    const int from = found.start().offset;
    const auto after = std::upper_bound(text.starts.begin(), text.starts.end(), from);
    const int paragraph = int(after - text.starts.begin()) - 1;
    const ValueText inserted(value);
    const pugi::xml_node node = text.paragraphs[paragraph];
    ParagraphText(node).replace(from - text.starts[paragraph], found.end().offset - from, inserted);

    // Only this paragraph's text changed: update it in the block's text.
    const int start = text.starts[paragraph];
    const int end
        = paragraph + 1 < int(text.starts.size()) ? text.starts[paragraph + 1] - 1 : int(text.text.size());
    const QString updated = ParagraphText::plainText(node);
    text.text.replace(start, end - start, updated);
    text.folded.replace(start, end - start, foldCase(updated));
    const int delta = int(updated.size()) - (end - start);
    for (size_t next = paragraph + 1; next < text.starts.size(); ++next)
        text.starts[next] += delta;
    changed();
    return TextRange({ block, from }, { block, from + inserted.length() });
}

QStringList TextDocumentData::paragraphTexts() const
{
    QStringList texts;
    for (int block = 0; block < blockCount(); ++block) {
        for (const pugi::xml_node &paragraph : blockText(block).paragraphs)
            texts.append(ParagraphText::plainText(paragraph).remove(QChar(ParagraphText::ObjectCharacter)));
    }
    return texts;
}

void TextDocumentData::save(const QString &path) const
{
    QByteArray content = OdfXml::serialize(m_content);
    if (!m_pendingBreakStyle.isEmpty()) {
        const QByteArray paragraph
            = "<text:p text:style-name=\"" + m_pendingBreakStyle.toHtmlEscaped().toUtf8() + "\"/>";
        const qsizetype close = content.lastIndexOf("</office:text>");
        if (close >= 0)
            content.insert(close, paragraph);
        else
            content.replace("<office:text/>", "<office:text>" + paragraph + "</office:text>");
    }

    PackageWriter writer;
    writer.add(QStringLiteral("mimetype"), m_mimetype.toUtf8(), PackageWriter::Compression::Store);
    QStringList parts { QStringLiteral("content.xml"), QStringLiteral("styles.xml"),
        QStringLiteral("meta.xml") };
    writer.add(parts[0], content, PackageWriter::Compression::Deflate);
    if (m_hasLetters) {
        pugi::xml_document letterStyles;
        letterStyles.reset(styles());
        LetterNumbering::countPagesPerLetter(letterStyles.document_element());
        writer.add(parts[1], OdfXml::serialize(letterStyles), PackageWriter::Compression::Deflate);
    } else {
        writer.add(parts[1], OdfXml::serialize(styles()), PackageWriter::Compression::Deflate);
    }
    writer.add(parts[2], m_meta.data(), PackageWriter::Compression::Deflate);
    if (!m_settings.isNull()) {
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

    QSet<QString> folders;
    for (auto it = m_resources.constBegin(); it != m_resources.constEnd(); ++it) {
        const QString &name = it.key();
        const qsizetype slash = name.indexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QString() : name.left(slash + 1);
        if (!folder.isEmpty() && m_mediaTypes.contains(folder) && !folders.contains(folder)) {
            folders.insert(folder);
            addEntry(folder, m_mediaTypes.value(folder));
        }
        const QString mediaType = m_mediaTypes.contains(name) ? m_mediaTypes.value(name) : mediaTypeOf(name);
        addEntry(name, mediaType);
        const bool compressed = mediaType == QLatin1String("image/png")
            || mediaType == QLatin1String("image/jpeg") || mediaType == QLatin1String("image/gif");
        writer.add(name, it->data(),
            compressed ? PackageWriter::Compression::Store : PackageWriter::Compression::Deflate);
    }
    writer.add(QStringLiteral("META-INF/manifest.xml"), OdfXml::serialize(manifest),
        PackageWriter::Compression::Deflate);
    writer.save(path);
}
