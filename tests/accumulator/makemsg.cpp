// Writes the Outlook .msg fixtures of tests/data/accumulator/mail from one of our plain reports,
// with libgsf's compound file writer (GsfOutfileMSOle):
//
//   makemsg <report.txt> <folder>
//
// The fixtures are made from tests/data/accumulator/reports/current_crlf.txt into
// tests/data/accumulator/mail (the program is build/tests/accumulator/acc_makemsg).
//
// unicode_body.msg      the body as UTF-16LE (__substg1.0_1000001F), with subject and code page
// interleaved_body.msg  the same body, its sectors alternating with those of a compressed-RTF
//                       stream, as in a message saved again after editing
// codepage_body.msg     an 8-bit body (__substg1.0_1000001E) in code page 65001, which only the
//                       property stream names; indents as no-break spaces
// cp1252_body.msg       an 8-bit body and no code page (Windows-1252); indents as no-break spaces
// html_body.msg         only the HTML body (__substg1.0_10130102), one paragraph a line, as
//                       Outlook writes plain text as HTML
// attached_report.msg   a short body, and the report as a .txt attachment
// no_body.msg           a message with a subject and no body at all
// damaged.msg           unicode_body.msg with a sector size no reader accepts
//
// The ASCII report (CR LF or LF line ends) is the body; every fixture must read as it does.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kCodePageTag = 0x3FFD0003;   // PR_MESSAGE_CODEPAGE
constexpr std::uint32_t kInternetCpTag = 0x3FDE0003; // PR_INTERNET_CPID

Bytes ReadFile(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + name);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string &name, const Bytes &bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + name);
}

// The report's lines with CR LF line ends.
std::string CrLf(const Bytes &report)
{
    std::string text;
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (report[i] == '\n' && (i == 0 || report[i - 1] != '\r'))
            text += '\r';
        text += char(report[i]);
    }
    return text;
}

// Each line's leading blanks as the given no-break space bytes.
Bytes IndentsAsNoBreakSpaces(const std::string &text, const Bytes &nbsp)
{
    Bytes out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == ' ') {
            out.insert(out.end(), nbsp.begin(), nbsp.end());
            continue;
        }
        lineStart = c == '\n';
        out.push_back(std::uint8_t(c));
    }
    return out;
}

Bytes Utf16(const std::string &ascii)
{
    Bytes out;
    for (char c : ascii) {
        out.push_back(std::uint8_t(c));
        out.push_back(0);
    }
    return out;
}

void Put32(Bytes &b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t Get32(const Bytes &b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}

// The property stream of a message: 32 bytes of counts, then the 32-bit properties given.
Bytes MessageProperties(const std::map<std::uint32_t, std::uint32_t> &integers, std::uint32_t attachments)
{
    Bytes b(32, 0);
    Put32(b, 12, attachments); // next attachment id
    Put32(b, 20, attachments); // attachment count
    for (const auto &[tag, value] : integers) {
        const std::size_t at = b.size();
        b.resize(at + 16, 0);
        Put32(b, at, tag);
        Put32(b, at + 4, 0x6); // readable, writable
        Put32(b, at + 8, value);
    }
    return b;
}

struct Stream {
    std::string name;
    Bytes data;
};

struct Storage {
    std::string name;
    std::vector<Stream> streams;
};

Bytes Compound(const std::vector<Stream> &streams, const std::vector<Storage> &storages = {})
{
    GsfOutput *sink = gsf_output_memory_new();
    GsfOutfile *root = gsf_outfile_msole_new(sink);
    const auto write = [](GsfOutfile *dir, const Stream &s) {
        GsfOutput *child = gsf_outfile_new_child(dir, s.name.c_str(), FALSE);
        if (!s.data.empty())
            gsf_output_write(child, s.data.size(), s.data.data());
        gsf_output_close(child);
        g_object_unref(child);
    };
    for (const Stream &s : streams)
        write(root, s);
    for (const Storage &st : storages) {
        GsfOutput *dir = gsf_outfile_new_child(root, st.name.c_str(), TRUE);
        for (const Stream &s : st.streams)
            write(GSF_OUTFILE(dir), s);
        gsf_output_close(dir);
        g_object_unref(dir);
    }
    gsf_output_close(GSF_OUTPUT(root));
    g_object_unref(root);
    const guint8 *data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink));
    Bytes bytes(data, data + gsf_output_size(sink));
    g_object_unref(sink);
    return bytes;
}

// Moves the sectors of streams `a` and `b` so that they alternate (a b a b ...) over the places
// both held, and rewrites their FAT chains and directory entries to match. Both streams must be
// at least 4096 bytes long (held in regular sectors); the FAT must fit the header's 109 places.
Bytes Interleave(Bytes file, const std::string &a, const std::string &b)
{
    const std::size_t sector = std::size_t(1) << (file[0x1E] | file[0x1F] << 8);
    const auto offset = [sector](std::uint32_t s) { return (std::size_t(s) + 1) * sector; };
    const std::uint32_t fatSectors = Get32(file, 0x2C);
    std::vector<std::uint32_t> fatPlaces;
    for (std::uint32_t i = 0; i < fatSectors; ++i)
        fatPlaces.push_back(Get32(file, 0x4C + 4 * i));
    std::vector<std::uint32_t> fat;
    for (std::uint32_t place : fatPlaces)
        for (std::size_t i = 0; i < sector; i += 4)
            fat.push_back(Get32(file, offset(place) + i));
    const auto chain = [&fat](std::uint32_t first) {
        std::vector<std::uint32_t> c;
        for (std::uint32_t s = first; s < 0xFFFFFFFA; s = fat.at(s))
            c.push_back(s);
        return c;
    };

    // Directory entries of the two streams: name, start sector.
    std::map<std::string, std::size_t> entries;
    for (std::uint32_t s : chain(Get32(file, 0x30))) {
        for (std::size_t e = offset(s); e < offset(s) + sector; e += 128) {
            std::string name;
            for (std::size_t i = 0; i + 2 < std::size_t(file[e + 0x40] | file[e + 0x41] << 8); i += 2)
                name += char(file[e + i]);
            entries[name] = e;
        }
    }
    const std::size_t entryA = entries.at(a), entryB = entries.at(b);
    const std::vector<std::uint32_t> chainA = chain(Get32(file, entryA + 0x74));
    const std::vector<std::uint32_t> chainB = chain(Get32(file, entryB + 0x74));

    std::vector<std::uint32_t> places(chainA);
    places.insert(places.end(), chainB.begin(), chainB.end());
    std::sort(places.begin(), places.end());
    std::vector<std::uint32_t> order; // old sectors in their new order
    for (std::size_t i = 0; i < std::max(chainA.size(), chainB.size()); ++i) {
        if (i < chainA.size())
            order.push_back(chainA[i]);
        if (i < chainB.size())
            order.push_back(chainB[i]);
    }
    std::map<std::uint32_t, std::uint32_t> moved;
    const Bytes before = file;
    for (std::size_t i = 0; i < order.size(); ++i) {
        moved[order[i]] = places[i];
        std::copy_n(before.begin() + std::ptrdiff_t(offset(order[i])), sector,
                    file.begin() + std::ptrdiff_t(offset(places[i])));
    }
    for (const std::vector<std::uint32_t> *c : {&chainA, &chainB}) {
        for (std::size_t i = 0; i < c->size(); ++i)
            fat[moved[(*c)[i]]] = i + 1 < c->size() ? moved[(*c)[i + 1]] : kEndOfChain;
    }
    Put32(file, entryA + 0x74, moved[chainA.front()]);
    Put32(file, entryB + 0x74, moved[chainB.front()]);
    for (std::size_t p = 0; p < fatPlaces.size(); ++p)
        for (std::size_t i = 0; i < sector / 4; ++i)
            Put32(file, offset(fatPlaces[p]) + 4 * i, fat[p * (sector / 4) + i]);
    return file;
}

// Filler that stands for a compressed RTF body: readable, so that reading the file's bytes as
// text would splice it into the report's lines.
Bytes RtfFiller(std::size_t size)
{
    const std::string words = "{\\rtf1\\ansi\\ansicpg1252\\fromtext \\fbidis \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}";
    Bytes b;
    while (b.size() < size)
        b.insert(b.end(), words.begin(), words.end());
    b.resize(size);
    return b;
}

std::string Html(const std::string &text)
{
    std::string html = "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\r\n<head>\r\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=us-ascii\">\r\n"
                       "<style><!-- p.MsoPlainText {margin:0in; font-family:\"Courier New\";} --></style>\r\n"
                       "</head>\r\n<body lang=EN-US>\r\n<div class=WordSection1>\r\n";
    std::string line;
    const auto flush = [&html, &line] {
        // Runs of blanks as Outlook writes them: every blank but the last of a run, and a blank
        // at the start of the line, as "&nbsp;".
        std::string p;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c == ' ' && (i == 0 || (i + 1 < line.size() && line[i + 1] == ' ')))
                p += "&nbsp;";
            else if (c == '<')
                p += "&lt;";
            else if (c == '>')
                p += "&gt;";
            else if (c == '&')
                p += "&amp;";
            else
                p += c;
        }
        html += "<p class=MsoPlainText>" + (p.empty() ? std::string("<o:p>&nbsp;</o:p>") : p) + "</p>\r\n";
        line.clear();
    };
    for (char c : text) {
        if (c == '\r')
            continue;
        if (c == '\n')
            flush();
        else
            line += c;
    }
    if (!line.empty())
        flush();
    return html + "</div>\r\n</body>\r\n</html>\r\n";
}

Stream Subject()
{
    return {"__substg1.0_0037001F", Utf16("OPUS solution : tmbr142b.24o OP1716399669218")};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <report.txt> <folder>\n", argv[0]);
        return 2;
    }
    try {
        gsf_init();
        const std::string text = CrLf(ReadFile(argv[1]));
        const std::string folder = std::string(argv[2]) + "/";
        const Bytes props1252 = MessageProperties({{kCodePageTag, 1252}}, 0);

        const Bytes unicode =
            Compound({{"__properties_version1.0", props1252}, Subject(), {"__substg1.0_1000001F", Utf16(text)}});
        WriteFile(folder + "unicode_body.msg", unicode);

        WriteFile(folder + "interleaved_body.msg",
                  Interleave(Compound({{"__properties_version1.0", props1252},
                                       Subject(),
                                       {"__substg1.0_1000001F", Utf16(text)},
                                       {"__substg1.0_10090102", RtfFiller(4600)}}),
                             "__substg1.0_1000001F", "__substg1.0_10090102"));

        WriteFile(folder + "codepage_body.msg",
                  Compound({{"__properties_version1.0", MessageProperties({{kCodePageTag, 65001}}, 0)},
                            Subject(),
                            {"__substg1.0_1000001E", IndentsAsNoBreakSpaces(text, {0xC2, 0xA0})}}));

        WriteFile(folder + "cp1252_body.msg",
                  Compound({{"__properties_version1.0", MessageProperties({}, 0)},
                            Subject(),
                            {"__substg1.0_1000001E", IndentsAsNoBreakSpaces(text, {0xA0})}}));

        const std::string html = Html(text);
        WriteFile(folder + "html_body.msg",
                  Compound({{"__properties_version1.0", MessageProperties({{kInternetCpTag, 20127}}, 0)},
                            Subject(),
                            {"__substg1.0_10130102", Bytes(html.begin(), html.end())}}));

        const std::string note = "Dana,\r\n\r\nthe solution for TMBR is attached.\r\n\r\nPat\r\n";
        WriteFile(folder + "attached_report.msg",
                  Compound({{"__properties_version1.0", MessageProperties({{kCodePageTag, 1252}}, 1)},
                            Subject(),
                            {"__substg1.0_1000001F", Utf16(note)}},
                           {{"__attach_version1.0_#00000000",
                             {{"__properties_version1.0", Bytes(8, 0)},
                              {"__substg1.0_3707001F", Utf16("tmbr142b-opus.txt")},
                              {"__substg1.0_3703001F", Utf16(".txt")},
                              {"__substg1.0_37010102", Bytes(text.begin(), text.end())}}}}));

        WriteFile(folder + "no_body.msg", Compound({{"__properties_version1.0", props1252}, Subject()}));

        Bytes damaged = unicode;
        damaged[0x1E] = 0x20; // a sector of 2^32 bytes
        WriteFile(folder + "damaged.msg", damaged);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "makemsg: %s\n", e.what());
        return 1;
    }
    return 0;
}
