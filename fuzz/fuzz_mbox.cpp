// An mbox file as the mail import reads it: split into messages at "From " lines, each message
// named by the header lines of an imported file or decoded and searched for a solution report.
// Mailboxes hold whatever anybody sent.
//
// Besides crashes, the target checks what the splitting promises: the messages never hold more
// bytes than the file, message numbers only grow, and a solution's file name cannot leave the
// report folder.
#include "fuzzsupport.h"

#include "mailimport.h"
#include "reportreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString name = fuzz::ScratchFolder() + QStringLiteral("mbox");
    fuzz::WriteFile(name, data, size);

    MboxReader reader(name);
    FUZZ_CHECK(reader.Open(), "the mbox did not open");
    QByteArray message;
    int number = 0, last = 0;
    qint64 total = 0;
    while (reader.Next(message, number)) {
        FUZZ_CHECK(number > last, "message numbers went back");
        last = number;
        total += message.size();
        FUZZ_CHECK(total <= qint64(size), "the messages hold more bytes than the mbox");
        ImportedKeys(message);
        const SolutionIdentity id = IdentifySolution(ReadReportLines(message, name, fuzz::QuietReporter(false)));
        if (id.Found) {
            FUZZ_CHECK(id.FileName.endsWith(QLatin1String(".eml")), "a solution's name without .eml");
            FUZZ_CHECK(!id.FileName.contains(QLatin1Char('/')) && !id.FileName.startsWith(QLatin1Char('.')),
                       "a solution's name that could leave the folder");
        }
    }
    FUZZ_CHECK(reader.Error().isEmpty(), "reading the mbox failed");
    reader.TakeSkipped();
    return 0;
}
