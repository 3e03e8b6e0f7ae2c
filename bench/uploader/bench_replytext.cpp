// Cleans a reply of small tags for the log the way a submission does (ReplyLogText: tags
// stripped, blanks collapsed outside quotes), for 1 MB and for the 8 MiB a reply is cut to, and
// prints the seconds each took; the time is to grow with the size, not with its square.
// Usage: bench_replytext
#include "opusupload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// `size` bytes of "<b>x</b> 'q' " over and over: tags, blanks and quotes, as dense as they come.
QByteArray SmallTags(qsizetype size)
{
    const QByteArray piece = "<b>x</b> 'q' <i>\"y\"</i>  ";
    QByteArray reply;
    reply.reserve(size);
    while (reply.size() < size)
        reply += piece;
    reply.truncate(size);
    return reply;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    for (const qsizetype size : {qsizetype(1) << 20, qsizetype(kReplyKeptBytes)}) {
        const QByteArray reply = SmallTags(size);
        QElapsedTimer clock;
        clock.start();
        const QString text = ReplyLogText(reply);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        std::printf("%lld %.3f %lld\n", static_cast<long long>(size), seconds, static_cast<long long>(text.size()));
    }
    return 0;
}
