// An IMAP mail source as typed into the settings, and a netrc file as found in a home folder:
// both come from people, with every character a keyboard gives.
//
// Besides crashes, the target checks what the URL split promises: the text shown for a source
// is the one ParseImapUrl gives, and read again it names the same user, server, port and folder
// with no password; a text that cannot be read shows nothing between "://" and its last "@".
#include "fuzzsupport.h"

#include "imapsource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    const QString text = QString::fromUtf8(bytes);
    const ImapUrl url = ParseImapUrl(text);
    const QString shown = ShownMailSource(text);
    if (url.Ok) {
        FUZZ_CHECK(shown.trimmed() == url.Shown, "the shown source differs from the parsed one");
        const ImapUrl again = ParseImapUrl(url.Shown);
        FUZZ_CHECK(again.Ok, "the shown source cannot be read again");
        FUZZ_CHECK(again.Password.isEmpty(), "the shown source holds a password");
        FUZZ_CHECK(again.User == url.User && again.Host == url.Host && again.Port == url.Port
                       && again.Folder == url.Folder && again.Tls == url.Tls,
                   "the shown source names another mailbox");
        FUZZ_CHECK(url.Port >= 1 && url.Port <= 65535, "a port out of range");
    } else if (IsImapSource(text.trimmed())) {
        const QString trimmed = text.trimmed();
        const qsizetype start = trimmed.indexOf(QLatin1String("://")) + 3;
        if (trimmed.lastIndexOf(QLatin1Char('@')) >= start)
            FUZZ_CHECK(shown.mid(start, 4) == QLatin1String("***@"),
                       "an unreadable source shows its user part");
    }
    NetrcPasswordIn(bytes, QStringLiteral("mail.example.net"), QStringLiteral("pat"));
    return 0;
}
