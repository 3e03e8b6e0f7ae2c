#pragma once
// The connection to an IMAP server under a fetch: libcurl makes it (TLS, STARTTLS, the greeting)
// and we speak over it, one command line and one response at a time. A response is read whole,
// its literals with it; every wait on the server is held to the fetch's limits and asks Cancel.
// A connection that cannot be made is told in ConnectFailureWords (imapsource.h), defined here.
#include "imapsource.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <curl/curl.h>

#include <functional>

// One server response: its text with every literal replaced by "{n}", and the literal that
// follows "BODY[]" (at most kMaxImapMessage bytes; the other literals are read and dropped).
struct ImapResponse {
    QByteArray Text;
    QByteArray Body;
    bool HasBody = false;
    bool BodyTooLarge = false;  // a BODY[] literal of more than kMaxImapMessage bytes was dropped
};

// An IMAP connection: made by libcurl (driven through its multi interface, so that the wait can
// be cut short), spoken over by us. Cancel, TimeoutSeconds and AnswerSeconds of the options hold
// for every wait; the status line goes to the reporter.
class ImapConnection {
public:
    ImapConnection(const ImapFetchOptions &options, const Reporter &r);
    ImapConnection(const ImapConnection &) = delete;
    ImapConnection &operator=(const ImapConnection &) = delete;
    ~ImapConnection();

    // True once Cancel has said stop.
    bool Stopped() const { return m_stopped; }

    // Replaces the status line; a wait on the server adds how long it has lasted to it.
    void Status(const QString &text);

    // Connects to the URL's server, with TLS for imaps:// (or STARTTLS where an imap:// server
    // offers it), and leaves the connection after the greeting, before any login. False with
    // `error` in words a person knows (ConnectFailureWords, ImportStoppedWords).
    bool Open(const ImapUrl &url, QString &error);

    // Ends the connection, if any; Open may be called again.
    void Close();

    // Sends bytes as they are (a command line, or a literal's bytes).
    bool Send(const QByteArray &bytes, QString &error);

    // Sends "<tag> <command>" and gives the tag.
    bool Command(const QByteArray &command, QByteArray &tag, QString &error);

    // One response. Only the literal after "BODY[]" is kept (the first one of at most
    // kMaxImapMessage bytes); every other literal is read and dropped. A literal of more than
    // kMaxImapLiteral bytes, or an answer taking longer than AnswerSeconds, ends the connection.
    bool ReadResponse(ImapResponse &resp, QString &error);

    // False when the server has ended the connection while we were not listening (a "* BYE"
    // waiting, or the connection closed); what else has come stays to be read.
    bool StillOpen();

    // Says LOGOUT and reads up to its answer, a server slow to give it waited for 2 s at most.
    void Logout();

private:
    qint64 Now() const { return m_clock.elapsed(); }
    bool AskCancel(bool always);
    bool WithinLimits(bool always, QString &error);
    void SayWaited(qint64 start, int &saidSeconds, int limitSeconds);
    bool Wait(bool forWriting, QString &error);
    QString LostWords(CURLcode rc) const;
    bool Receive(QString &error);
    bool ReadLine(QByteArray &line, QString &error);
    bool ReadBytes(qint64 n, QByteArray *out, QString &error);
    bool ReadResponseLines(ImapResponse &resp, QString &error);

    std::function<bool()> m_cancel;
    Reporter m_r;
    CURL *m_h = nullptr;
    CURLM *m_multi = nullptr;
    bool m_added = false;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    QByteArray m_in;
    qsizetype m_pos = 0;
    int m_tag = 0;
    int m_timeoutSeconds;
    qint64 m_idleMs;
    qint64 m_answerMs;
    int m_answerSeconds;
    qint64 m_answerEnd = 0;  // when the answer being read must be whole; 0 between answers
    QElapsedTimer m_clock;
    qint64 m_lastAsked;      // when Cancel was asked last
    bool m_stopped = false;
    QString m_status;  // the status line as Status set it last
};
