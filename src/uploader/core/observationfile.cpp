#include "observationfile.h"

ObservationFile::ObservationFile(const QString &fileName) : m_name(fileName), m_file(fileName)
{
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_error = m_file.errorString();
}

bool ObservationFile::stamp(FileStamp &s) const
{
    return isOpen() && StampOfOpenFile(m_file.handle(), s);
}

qint64 ObservationFile::readAt(qint64 offset, char *buffer, qint64 n)
{
    if (!isOpen() || !m_file.seek(offset))
        return -1;
    return m_file.read(buffer, n);
}

bool ObservationFile::nameGone() const
{
    FileStamp named;
    bool missing = false;
    return !StampOfNamedFile(m_name, named, &missing) && missing;
}

QString ObservationFile::changeSince(const FileStamp &before) const
{
    FileStamp named;
    bool missing = false;
    if (!StampOfNamedFile(m_name, named, &missing) && missing)
        return QStringLiteral("the file was deleted while it was being sent");
    FileStamp open;
    // A name that now leads to another file counts as a change, as does the open file growing.
    if (!stamp(open) || !(open == before) || !(named == before))
        return QStringLiteral("the file changed while it was being sent");
    return QString();
}
