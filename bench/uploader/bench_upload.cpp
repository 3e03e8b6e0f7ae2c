// Uploads one file to a given URL through SubmitUpload, the call the window makes, so the
// whole process can be timed and its peak memory read against curl's.
// Usage: bench_upload FILE URL
#include "opusupload.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: bench_upload FILE URL\n");
        return 2;
    }
    qputenv("QUORVEL_UPLOAD_URL", args.at(2).toUtf8());
    UploadForm form;
    form.fileName = args.at(1);
    form.eMail = QStringLiteral("bench@example.com");
    form.extended = true;
    form.antenna = QStringLiteral("TRM57971.00     NONE");
    form.height = QStringLiteral("1.5000");
    form.incCORS = QStringLiteral(" ");
    form.excCORS = QStringLiteral(" ");
    Reporter reporter;
    reporter.log = [](const QString &s) { std::fprintf(stderr, "%s\n", qPrintable(s)); };
    UploadHooks hooks;
    // The window pumps its events here; the benchmark pays for the call, not for a window.
    hooks.idle = [] { QCoreApplication::processEvents(); };
    // And it formats the progress text as the window's status line does.
    qsizetype progressChars = 0;
    hooks.progress = [&progressChars](const UploadProgress &p) { progressChars += UploadProgressText(p).size(); };
    try {
        const UploadResult r = SubmitUpload(form, {}, reporter, hooks);
        return Answered(r) && progressChars > 0 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
