#pragma once
// The text of an observation file whatever it is packed in. Files OPUS takes are often gzipped
// (.gz), Unix-compressed (.Z), bzip2- or xz-compressed: their data is unpacked on the fly as it is
// read, never held whole. Anything else is passed through as it stands. The packaging is told by
// the data's first bytes, not by the file's name.
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

class ObservationFile;

class ObservationStream {
public:
    // Next raw bytes of the file into `buffer`: the count, 0 at the end, -1 on error (with the
    // reason in `error`).
    using Source = std::function<qint64(char *buffer, qint64 n, QString &error)>;

    explicit ObservationStream(Source source);
    // Reads `file` from its start, whatever was read from it before.
    explicit ObservationStream(ObservationFile &file);
    // Reads bytes held in memory (they must outlive the stream).
    explicit ObservationStream(QByteArrayView bytes);
    ~ObservationStream();
    ObservationStream(const ObservationStream &) = delete;
    ObservationStream &operator=(const ObservationStream &) = delete;

    // Up to `n` bytes of the text: the count, 0 at the end, -1 on error (errorString() says why).
    qint64 read(char *buffer, qint64 n);
    // "gzip", "compress", "bzip2" or "xz" for packed data, empty for plain text; known after
    // the first read().
    QString packaging() const;
    QString errorString() const;
    // Bytes of the text handed out by read() so far (unpacked bytes for packed data).
    qint64 bytesRead() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The packaging whose signature starts `head` ("gzip", "compress", "bzip2", "xz"); empty for
// none. Six bytes are enough to tell.
QString PackagingOf(QByteArrayView head);

// The unpacking library and its version, as "libarchive 3.6.2".
QString UnpackLibraryVersion();
