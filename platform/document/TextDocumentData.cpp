#include "platform/document/TextDocumentData.h"

#include "platform/document/DocumentError.h"
#include "platform/document/EmptyDocument.h"
#include "platform/document/OdfXml.h"
#include "platform/document/PackageWriter.h"

#include <QDir>
#include <atomic>

namespace {

const QString TextMimetype = QStringLiteral("application/vnd.oasis.opendocument.text");
const QString TemplateMimetype = QStringLiteral("application/vnd.oasis.opendocument.text-template");

std::atomic<quint64> nextSerial { 1 };

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

DocumentError notATextDocument(const QString &path)
{
    return DocumentError(QStringLiteral("Il file \"%1\" non è un documento di testo ODF.").arg(shown(path)));
}

pugi::xml_node childOrNew(pugi::xml_node parent, const char *name, const pugi::xml_node &before)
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

TextDocumentData::TextDocumentData(DocumentStyles styles)
    : m_styles(std::move(styles))
    , m_pageLayout(m_blocks, m_automaticStyles, m_styles)
{
}

std::unique_ptr<TextDocumentData> TextDocumentData::createEmpty()
{
    std::unique_ptr<TextDocumentData> data(new TextDocumentData(DocumentStyles::createEmpty()));
    data->m_mimetype = TextMimetype;
    OdfXml::parse(data->m_content, EmptyDocument::content(), QString(), QStringLiteral("content.xml"));
    data->m_meta.bytes = EmptyDocument::meta();
    data->m_identity = "new";
    data->attach();
    return data;
}

std::unique_ptr<TextDocumentData> TextDocumentData::read(const QString &path)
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
                data->m_resources.setMediaType(fullPath, mediaType);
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
        data->m_meta.bytes = EmptyDocument::meta();
    if (package->hasEntry(QStringLiteral("settings.xml")))
        data->m_settings = PackageEntry { package, QStringLiteral("settings.xml"), {} };
    data->m_resources.addPackageEntries(package);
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
    m_automaticStyles.attach(childOrNew(m_root, "office:automatic-styles", m_root.child("office:body")));
    m_blocks.attach(m_body);
    m_serial = nextSerial++;
}

void TextDocumentData::collectNames()
{
    if (m_namesCollected)
        return;
    m_uniqueNames.collect(m_root);
    m_uniqueNames.collect(m_styles.document().document_element());
    m_namesCollected = true;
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
    snapshot->styles = m_styles.shared();
    snapshot->package = m_package;
    snapshot->path = m_path;
    snapshot->settings = m_settings;
    snapshot->resources = m_resources;
    m_snapshot = snapshot;
    return m_snapshot;
}

std::shared_ptr<const FragmentData> TextDocumentData::copyBlocks(int first, int end) const
{
    auto fragment = std::make_shared<FragmentData>();
    fragment->source = snapshot();
    pugi::xml_node root = fragment->blocks.append_child("fragment");
    pugi::xml_node start;
    for (int block = first; block < end; ++block) {
        root.append_copy(m_blocks.block(block));
        if (!start)
            start = OdfXml::firstParagraphOrTable(m_blocks.block(block));
    }
    fragment->blockCount = end - first;
    if (end > first)
        fragment->pageStart = m_pageLayout.pageStartOf(start, first == 0);
    return fragment;
}

const SourceImport::Import &TextDocumentData::importSource(const SourceSnapshot &source)
{
    static const SourceImport::Import nothing;
    if (source.identity == currentIdentity())
        return nothing;
    return m_imports.bring(
        source, { m_root, m_body, m_styles, m_automaticStyles, m_resources, m_settings, m_uniqueNames });
}

int TextDocumentData::pasteBlocks(int at, const FragmentData &fragment)
{
    const int countBefore = blockCount();
    collectNames();
    const SourceImport::Import &import = importSource(*fragment.source);
    const pugi::xml_node before = at < blockCount() ? m_blocks.block(at) : pugi::xml_node();
    std::vector<pugi::xml_node> pasted;
    for (pugi::xml_node block : fragment.blocks.document_element().children()) {
        if (block.type() != pugi::node_element)
            continue;
        pugi::xml_node copy = before ? m_body.insert_copy_before(block, before) : m_body.append_copy(block);
        StyleImport::renameReferences(copy, import.styles, import.paths);
        pasted.push_back(copy);
    }
    m_uniqueNames.makeUnique(pasted);
    m_blocks.insert(at, pasted);
    const int end = m_pageLayout.pasted(at, at + int(pasted.size()), at == countBefore, fragment.pageStart,
        import.sourceStyles ? *import.sourceStyles : m_styles.document());
    changed();
    return end;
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

void TextDocumentData::save(const QString &path) const
{
    m_blocks.settle();
    QByteArray content = OdfXml::serialize(m_content);
    if (const QString &breakStyle = m_pageLayout.pendingBreakStyle(); !breakStyle.isEmpty()) {
        const QByteArray paragraph
            = "<text:p text:style-name=\"" + breakStyle.toHtmlEscaped().toUtf8() + "\"/>";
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
    writer.add(parts[1], OdfXml::serialize(m_styles.document()), PackageWriter::Compression::Deflate);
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
    m_resources.write(writer, addEntry);
    writer.add(QStringLiteral("META-INF/manifest.xml"), OdfXml::serialize(manifest),
        PackageWriter::Compression::Deflate);
    writer.save(path);
}
