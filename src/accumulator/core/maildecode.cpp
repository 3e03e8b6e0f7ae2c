/*
 * Gets the plain text out of a saved mail so that a report can be read from it, and hands other
 * input back untouched. ReportBodyBytes picks the path: a compound file goes to
 * OutlookMessageText, a text with mail headers to MimeMessageText, and either one's failure leads
 * back to the original bytes with a log line. Both decoders end in DecodeCharset, directly or
 * through CodePageText, which turns 8-bit text into a QString. The only shared state is the mail
 * libraries' one-time set-up, so each function that calls GMime, libgsf or the converter runs
 * InitMailLibraries first or is reached from one that did.
 */
#include "maildecode.h"

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>
#pragma pop_macro("signals")

#include "htmltext.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <cerrno>
#include <iconv.h>
#include <memory>

namespace {

// Nested multiparts and forwarded messages deeper than this are left unread: no mail program
// makes them, and a crafted file could otherwise exhaust the stack.
constexpr int kMaxMimeDepth = 64;

// Message property tags in the property stream: PR_MESSAGE_CODEPAGE and PR_INTERNET_CPID, both
// 32-bit integers.
constexpr quint32 kTagMessageCodePage = 0x3FFD0003;
constexpr quint32 kTagInternetCodePage = 0x3FDE0003;
// The property stream of the message itself opens with 32 bytes of counts; 16 bytes per
// property follow (tag, flags, value).
constexpr qsizetype kTopPropertyHeader = 32;
// An entry holds the tag at offset 0 and the value at offset 8; IntegerProperty steps by this size
// and relies on both offsets.
constexpr qsizetype kPropertyEntry = 16;
// The code page of last resort: CodePageText uses it both when the message names none and when the
// converter does not know the one it names.
constexpr quint32 kWindows1252 = 1252;

void InitMailLibraries()
{
    // A function-local static is initialised once, even when several threads arrive together, so
    // callers may repeat this call at no cost.
    static const bool done = [] {
        g_mime_init();
        gsf_init();
        // A damaged compound file makes libgsf warn on standard error; our own log line says
        // what happened to the file.
        g_log_set_handler("libgsf:msole", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                          [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
        return true;
    }();
    (void)done;
}

// Deleter for GPtr: gives up the one reference the pointer holds, which frees the object only when
// nobody else holds another.
struct GObjectUnref {
    void operator()(void *p) const
    {
        if (p)
            g_object_unref(p);
    }
};
// Owns one reference to a GObject. Use it for what a constructor or gsf_infile_child_by_name
// returns; a borrowed pointer put in here would be released once too often.
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

QString NoBreakSpacesAsBlanks(QString text)
{
    // HTML bodies and mail programs put U+00A0 where a report has an ordinary blank, and code that
    // splits at ' ' would not see a separator there.
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    return text;
}

// Printable ASCII without blank and colon, as mail headers require. The blank matters most: "Dear
// Sir: hello" has a colon, but the blank at its fifth character shows that it is no header field.
bool IsFieldNameChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 33 && u <= 126 && c != ':';
}

// Where the header block begins: after an mbox "From " line, if there is one.
qsizetype HeaderStart(QByteArrayView bytes)
{
    // The blank after "From" tells the mbox separator from the ordinary "From:" field, which has
    // to stay in the header block.
    if (!bytes.startsWith("From "))
        return 0;
    const qsizetype lf = bytes.indexOf('\n');
    return lf < 0 ? bytes.size() : lf + 1;
}

// ---- Compound files ---------------------------------------------------------------------------

// One stream of a storage: absent (`present` false), read (`ok`), or there but unreadable.
struct Stream {
    bool present = false;
    bool ok = false;
    QByteArray data;
};

// Looks the child up by name and copies it whole. `limit` is the size of the file; it keeps a
// damaged size entry from causing a huge allocation. Callers that must tell a missing stream from
// a damaged one look at `present` as well as `ok`.
Stream ReadStream(GsfInfile *storage, const char *name, qsizetype limit)
{
    Stream s;
    GPtr<GsfInput> child(gsf_infile_child_by_name(storage, name));
    if (!child)
        return s;
    s.present = true;
    const gsf_off_t size = gsf_input_size(child.get());
    // No stream of an intact file is larger than the file itself.
    if (size < 0 || size > limit)
        return s;
    s.data.resize(qsizetype(size));
    // An empty stream counts as read without asking libgsf, whose read reports failure by a null
    // pointer.
    s.ok = size == 0 || gsf_input_read(child.get(), size_t(size), reinterpret_cast<guint8 *>(s.data.data()));
    return s;
}

quint32 LittleEndian32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Each byte is widened before the shift, since a plain byte would be promoted to a signed int
    // and could overflow at << 24. The bytes 03 00 FD 3F give 0x3FFD0003, the form in which the
    // tags above are written.
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// The value of a 32-bit property of the message, or 0 when it is not there.
quint32 IntegerProperty(const QByteArray &properties, quint32 tag)
{
    // A stream of 64 bytes has entries at 32 and 48; a tail shorter than one entry is not looked
    // at. A stored value of 0 reads like a missing property, which suits the callers, as they take
    // 0 for "unknown".
    for (qsizetype at = kTopPropertyHeader; at + kPropertyEntry <= properties.size(); at += kPropertyEntry)
        if (LittleEndian32(properties.constData() + at) == tag)
            return LittleEndian32(properties.constData() + at + 8);
    return 0;
}

QString Utf16Text(const QByteArray &data)
{
    // The length is in 16-bit units, so an odd last byte is dropped.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2);
    // Strings are stored with their terminating NUL.
    while (text.endsWith(QChar(u'\0')))
        text.chop(1);
    return text;
}

// 8-bit text in the code page, or in Windows-1252 when that is unknown.
QString CodePageText(QByteArray data, quint32 codePage)
{
    while (data.endsWith('\0'))
        data.chop(1);
    bool known = false;
    // A code page of 0 means that the message gave none. `known` turns false only when the
    // converter has no such character set; single bad bytes are marked in the text and do not
    // cause the second attempt.
    QString text = DecodeCharset(data, CodePageCharset(codePage ? codePage : kWindows1252), &known);
    if (!known)
        text = DecodeCharset(data, CodePageCharset(kWindows1252));
    return text;
}

// A string property of a storage, UTF-16 or 8-bit; empty when absent or unreadable.
QString StringProperty(GsfInfile *storage, const char *id, quint32 codePage, qsizetype limit)
{
    // The stream's name is the property's id followed by its type: 001F for UTF-16, 001E for 8-bit
    // text. The UTF-16 form is tried first because it needs no code page.
    const Stream wide = ReadStream(storage, QByteArray(QByteArray("__substg1.0_") + id + "001F").constData(), limit);
    if (wide.ok)
        return Utf16Text(wide.data);
    const Stream narrow = ReadStream(storage, QByteArray(QByteArray("__substg1.0_") + id + "001E").constData(), limit);
    return narrow.ok ? CodePageText(narrow.data, codePage) : QString();
}

// The data of every attachment that is a text file (a ".txt" name or a text/plain type), in
// attachment order: a report forwarded as an attachment is read as it always was.
QList<QByteArray> TextAttachments(GsfInfile *root, quint32 codePage, qsizetype limit)
{
    QStringList names;
    const int count = gsf_infile_num_children(root);
    for (int i = 0; i < count; ++i) {
        const char *name = gsf_infile_name_by_index(root, i);
        if (name && QByteArrayView(name).startsWith("__attach_version1.0_"))
            names << QString::fromUtf8(name);
    }
    // The storages are listed in the file's own order. Their names end in a number of fixed width,
    // so sorting them as text sorts them by that number.
    names.sort();
    QList<QByteArray> texts;
    for (const QString &name : std::as_const(names)) {
        GPtr<GsfInput> child(gsf_infile_child_by_name(root, name.toUtf8().constData()));
        // A plain stream may carry such a name too; only a storage has children to read, so the
        // cast below has to wait for this check.
        if (!child || !GSF_IS_INFILE(child.get()))
            continue;
        auto *storage = GSF_INFILE(child.get());
        // The blanks between the three strings keep ".txt" from arising where the end of one meets
        // the start of the next. Lower case makes "REPORT.TXT" count as well.
        const QString file = (StringProperty(storage, "3707", codePage, limit) + u' '
                              + StringProperty(storage, "3704", codePage, limit) + u' '
                              + StringProperty(storage, "3703", codePage, limit)).toLower();
        const QString mime = StringProperty(storage, "370E", codePage, limit).toLower();
        if (!file.contains(QStringLiteral(".txt")) && !mime.startsWith(QStringLiteral("text/plain")))
            continue;
        // An attachment whose data stream is missing or unreadable is left out silently; unlike a
        // damaged body it does not make the message fail.
        const Stream data = ReadStream(storage, "__substg1.0_37010102", limit);
        if (data.ok)
            texts << data.data;
    }
    return texts;
}

} // namespace

// Compares the first eight bytes only, so shorter input gives false. Other kinds of compound file
// and damaged ones pass too; OutlookMessageText then reports the error.
bool IsCompoundFile(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

// Walks the header lines up to the first empty one and gives up at the first line that is neither
// a field nor a continuation. A MIME-Version or Content-Type field is required as well, because a
// plain report could open with lines like "FILE: abc" that look like header fields.
bool LooksLikeMimeMessage(QByteArrayView bytes)
{
    qsizetype at = HeaderStart(bytes);
    bool field = false;
    bool mime = false;
    while (at < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(at, end - at);
        at = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // The empty line ends the header block, so the body is not examined.
        if (line.isEmpty())
            return field && mime;
        if (line.front() == ' ' || line.front() == '\t') {
            // An indented line continues the field before it; with no field yet, the text merely
            // starts with a blank and is no mail.
            if (!field)
                return false;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Stops both a line without a colon (-1) and one that starts with a colon (0), which would
        // be a field without a name.
        if (colon <= 0 || !std::all_of(line.begin(), line.begin() + colon, IsFieldNameChar))
            return false;
        field = true;
        const QByteArrayView name = line.first(colon);
        mime = mime || name.compare("MIME-Version", Qt::CaseInsensitive) == 0
               || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
    }
    // Reached when the input ends without an empty line: a message of headers alone still counts.
    return field && mime;
}

// Converts bytes in a named character set, ignoring the name's case and surrounding blanks. It
// returns text in every case: an unknown set is read as Latin-1 with `known` false, and `known`
// may be null for callers that do not care.
QString DecodeCharset(QByteArrayView bytes, const QByteArray &charset, bool *known)
{
    if (known)
        *known = true;
    const QByteArray name = charset.trimmed().toLower();
    if (name.isEmpty() || name == "us-ascii" || name == "ascii") {
        // Unlabelled 8-bit text is UTF-8 where it reads as such, else the usual 8-bit set.
        QStringDecoder utf8(QStringDecoder::Utf8);
        // The error flag is valid only after the decoding, so the text is made first and dropped
        // if the bytes were not UTF-8.
        QString text = utf8.decode(bytes);
        return utf8.hasError() ? QString::fromLatin1(bytes) : text;
    }
    if (name == "utf-8" || name == "utf8")
        return QString::fromUtf8(bytes);
    if (name == "iso-8859-1" || name == "latin1")
        return QString::fromLatin1(bytes);

    InitMailLibraries();
    const iconv_t cd = g_mime_iconv_open("UTF-8", name.constData());
    if (cd == iconv_t(-1)) {
        if (known)
            *known = false;
        return QString::fromLatin1(bytes);
    }
    // A first guess at the size, 36 bytes for 10 of input; the loop enlarges it on E2BIG. `done`
    // counts the bytes written so far.
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    qsizetype done = 0;
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    const auto room = [&out, &done](qsizetype need) {
        if (out.size() - done < need)
            out.resize(std::max(out.size() * 2, done + need));
    };
    // Passes with in == nullptr flush the converter's shift state at the end.
    for (bool flushing = false;;) {
        // Taken anew on each pass, because a resize may have moved the buffer.
        char *outp = out.data() + done;
        size_t outLeft = size_t(out.size() - done);
        const size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outp, &outLeft)
                                   : iconv(cd, &in, &inLeft, &outp, &outLeft);
        done = outp - out.data();
        if (rc != size_t(-1)) {
            if (flushing)
                break;
            flushing = true;
            continue;
        }
        // The output is full. iconv has already moved `in` and `inLeft` past what it converted, so
        // the next pass goes on from there with a larger buffer.
        if (errno == E2BIG) {
            room(out.size() + 16);
            continue;
        }
        if (flushing)
            break;
        // A byte that belongs to no character of the set: marked, and the text goes on after it.
        room(3);
        // Overwrites three bytes in place with U+FFFD in UTF-8; room(3) must come first, or the
        // array's length and `done` would no longer fit together.
        out.replace(done, 3, "\xEF\xBF\xBD", 3);
        done += 3;
        // One byte is skipped per error, so the loop comes to an end even on input that is wrong
        // throughout. A character cut off at the end of the input takes this path too.
        ++in;
        --inLeft;
        // Puts the converter back into its initial shift state, so the bytes after the bad one are
        // read from a defined state.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    g_mime_iconv_close(cd);
    out.truncate(done);
    return QString::fromUtf8(out);
}

// Gives the name under which DecodeCharset knows a Windows code page. The number is not checked:
// one without a match becomes "CP" and its digits, and the converter decides whether that exists.
QByteArray CodePageCharset(quint32 codePage)
{
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 65000:
        return "UTF-7";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 12000:
        return "UTF-32LE";
    case 12001:
        return "UTF-32BE";
    case 20127:
        return "US-ASCII";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 50220:
    case 50221:
    case 50222:
        return "ISO-2022-JP";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 10000:
        return "MACINTOSH";
    case 28603:
        return "ISO-8859-13";
    case 28605:
        return "ISO-8859-15";
    default:
        // 28592 gives 28592 - 28590 = 2, so "ISO-8859-2". Parts 13 and 15 lie outside this range
        // and have cases of their own.
        if (codePage >= 28591 && codePage <= 28599)
            return "ISO-8859-" + QByteArray::number(codePage - 28590);
        return "CP" + QByteArray::number(codePage);
    }
}

// Collects the text/plain parts and the text/html parts in separate lists while walking the part
// tree, and uses the HTML only when there is no plain part. A multipart/alternative message, which
// carries the same text in both forms, thus gives it once.
MailText MimeMessageText(const QByteArray &bytes)
{
    InitMailLibraries();
    MailText result;
    const qsizetype start = HeaderStart(bytes);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData() + start, size_t(bytes.size() - start)));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) {
        result.Error = QStringLiteral("the header block cannot be parsed");
        return result;
    }

    QStringList plain, html;
    // Depth-first, in the order the parts stand in the message.
    const std::function<void(GMimeObject *, int)> walk = [&](GMimeObject *part, int depth) {
        if (!part || depth > kMaxMimeDepth)
            return;
        // A forwarded message is entered like a multipart. The objects these getters return still
        // belong to their parents, so they are not put into a GPtr.
        if (GMIME_IS_MESSAGE_PART(part)) {
            GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part));
            if (inner)
                walk(g_mime_message_get_mime_part(inner), depth + 1);
        } else if (GMIME_IS_MULTIPART(part)) {
            auto *multipart = GMIME_MULTIPART(part);
            const int count = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < count; ++i)
                walk(g_mime_multipart_get_part(multipart, i), depth + 1);
        } else if (GMIME_IS_PART(part)) {
            GMimeContentType *type = g_mime_object_get_content_type(part);
            const bool isPlain = type && g_mime_content_type_is_type(type, "text", "plain");
            const bool isHtml = type && g_mime_content_type_is_type(type, "text", "html");
            if (!isPlain && !isHtml)
                return;
            GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
            if (!content)
                return;
            GPtr<GMimeStream> decoded(g_mime_stream_mem_new());
            // Writing the wrapper to a stream undoes the transfer encoding, such as base64 or
            // quoted-printable; the result is still in the part's own character set.
            g_mime_data_wrapper_write_to_stream(content, decoded.get());
            const GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
            const QByteArrayView raw(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
            // Null when the part names no character set; the QByteArray is then empty, and
            // DecodeCharset tries UTF-8 before Latin-1.
            const char *charset = g_mime_object_get_content_type_parameter(part, "charset");
            (isPlain ? plain : html) << DecodeCharset(raw, QByteArray(charset));
        }
    };
    walk(g_mime_message_get_mime_part(message.get()), 0);

    if (plain.isEmpty()) {
        for (const QString &page : std::as_const(html))
            plain << HtmlToPlainText(page);
    }
    if (plain.isEmpty()) {
        result.Error = QStringLiteral("no text part");
        return result;
    }
    result.Ok = true;
    result.Text = NoBreakSpacesAsBlanks(plain.join(QStringLiteral("\r\n")));
    return result;
}

// Reads the body from the first form present (UTF-16, 8-bit, HTML) and appends the text
// attachments. Without a readable body it fails, even if there are attachments.
MailText OutlookMessageText(const QByteArray &bytes)
{
    InitMailLibraries();
    MailText result;
    GPtr<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8 *>(bytes.constData()), bytes.size(), FALSE));
    GError *error = nullptr;
    GPtr<GsfInfile> root(gsf_infile_msole_new(input.get(), &error));
    if (!root) {
        result.Error = QStringLiteral("damaged compound file");
        if (error) {
            result.Error += QStringLiteral(": ") + QString::fromUtf8(error->message);
            g_error_free(error);
        }
        return result;
    }
    const qsizetype limit = bytes.size();

    const Stream properties = ReadStream(root.get(), "__properties_version1.0", limit);
    const quint32 codePage = properties.ok ? IntegerProperty(properties.data, kTagMessageCodePage) : 0;
    const quint32 internetCodePage = properties.ok ? IntegerProperty(properties.data, kTagInternetCodePage) : 0;

    const Stream wide = ReadStream(root.get(), "__substg1.0_1000001F", limit);
    const Stream narrow = ReadStream(root.get(), "__substg1.0_1000001E", limit);
    const Stream html = ReadStream(root.get(), "__substg1.0_10130102", limit);
    // A missing form is normal, as a message need not hold all three. One that is there but
    // unreadable fails the whole message, so that damage is reported instead of hidden behind
    // another form.
    for (const Stream *s : {&wide, &narrow, &html}) {
        if (s->present && !s->ok) {
            result.Error = QStringLiteral("a body stream cannot be read");
            return result;
        }
    }
    QString body;
    if (wide.ok)
        body = Utf16Text(wide.data);
    else if (narrow.ok)
        body = CodePageText(narrow.data, codePage);
    else if (html.ok)
        body = HtmlToPlainText(CodePageText(html.data, internetCodePage ? internetCodePage : codePage));
    else {
        result.Error = QStringLiteral("no message body");
        return result;
    }

    result.Ok = true;
    result.Text = NoBreakSpacesAsBlanks(body);
    const QList<QByteArray> attachments = TextAttachments(root.get(), codePage, limit);
    for (const QByteArray &data : attachments) {
        // Attached files are read byte for byte, as the reader reads a report file.
        result.Text += QStringLiteral("\r\n") + QString::fromLatin1(data);
    }
    return result;
}

// Returns UTF-8 when a mail was decoded, otherwise `bytes` exactly as given. `FN` serves only the
// log line, and a failed decoding is no error to the caller.
QByteArray ReportBodyBytes(const QByteArray &bytes, const QString &FN, const Reporter &r)
{
    MailText mail;
    QString kind;
    // The signature is tested first because it is exact, while the header test is a judgement on
    // text.
    if (IsCompoundFile(bytes)) {
        mail = OutlookMessageText(bytes);
        kind = QStringLiteral("an Outlook message");
    } else if (LooksLikeMimeMessage(bytes)) {
        mail = MimeMessageText(bytes);
        kind = QStringLiteral("a MIME message");
    } else {
        return bytes;
    }
    if (mail.Ok)
        return mail.Text.toUtf8();
    ReportLog(r, QStringLiteral("!!!!! Cannot decode ") + FN + QStringLiteral(" as ") + kind + QStringLiteral(" (") + mail.Error
                     + QStringLiteral("); read as plain text"));
    return bytes;
}

QStringList MailLibraries()
{
    // These are variables in the libraries themselves, so the text names the versions loaded at
    // run time, not those of the headers.
    return {QStringLiteral("GMime %1.%2.%3").arg(gmime_major_version).arg(gmime_minor_version).arg(gmime_micro_version),
            QStringLiteral("libgsf %1.%2.%3")
                .arg(libgsf_major_version)
                .arg(libgsf_minor_version)
                .arg(libgsf_micro_version)};
}
