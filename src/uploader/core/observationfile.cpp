/*
 * Keeps one file open and compares its state, and that of its name, with an earlier stamp.
 */
#include "observationfile.h"

ObservationFile::ObservationFile(const QString &fileName) : m_name(fileName), m_file(fileName)
{
    // The reason is saved now, because later operations on m_file can replace its error text.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        m_error = m_file.errorString();
}

bool ObservationFile::stamp(platform::FileStatus &s) const
{
    return isOpen() && platform::QueryOpenFileStatus(m_file.handle(), s);
}

qint64 ObservationFile::readAt(qint64 offset, char *buffer, qint64 n)
{
    // Seeking every time makes the read independent of where users of file() left the position.
    if (!isOpen() || !m_file.seek(offset))
        return -1;
    return m_file.read(buffer, n);
}

bool ObservationFile::nameGone() const
{
    platform::FileStatus named;
    return !platform::QueryFileStatus(m_name, named) && named.missing;
}

QString ObservationFile::changeSince(const platform::FileStatus &before) const
{
    platform::FileStatus named;
    // Deletion is asked about first: a deleted file can stay readable through its open handle.
    if (!platform::QueryFileStatus(m_name, named) && named.missing)
        return QStringLiteral("the file was deleted while it was being sent");
    platform::FileStatus open;
    // A name that now leads to another file counts as a change, as does the open file growing.
    if (!stamp(open) || !platform::SameFileVersion(open, before) || !platform::SameFileVersion(named, before))
        return QStringLiteral("the file changed while it was being sent");
    return QString();
}
